/*
 * Finds a choice's list position by value with a linear scan; the first match wins, -1 when none.
 */
#include "tarvex/pages/choice_list.h"

namespace tarvex {

int choiceIndexOf(const ChoiceList& choices, std::int32_t value) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return static_cast<int>(i);
    return -1;
}

} // namespace tarvex
