#pragma once
// A text of the language modules together with the values that fill it, kept as such so that
// it can be shown again in another language.
#include <QString>

#include <string>
#include <vector>

#include "outside/text_format.h"

namespace quenta {

struct TranslatedText {
    int stringNumber = 0; // 0: no text
    std::vector<std::string> arguments;

    // The text in the current language, filled with the arguments.
    QString toString() const;
    bool operator==(const TranslatedText& other) const {
        return stringNumber == other.stringNumber && arguments == other.arguments;
    }
};

// The text of a string number in the current language, filled with the arguments.
QString localText(int stringNumber, const std::vector<std::string>& arguments = {});

// printf into a std::string, for the fixed formats of the pages ("%01.03f", "%02X" ...).
using outside::printed;

} // namespace quenta
