#pragma once
// A drop-down list whose entries stand for object values.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

struct Choice {
    std::string text;
    std::int32_t value;
};
using ChoiceList = std::vector<Choice>;

// Position of the first entry with `value`, -1 when none has it.
int choiceIndexOf(const ChoiceList& choices, std::int32_t value);

} // namespace tarvex
