#pragma once
// A text of the language modules together with the values that fill it, kept as such so that
// it can be shown again in another language.
#include <QString>

#include <string>
#include <vector>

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

// printf of one number, for the fixed formats of the pages ("%01.03f", "%02X" ...).
std::string printed(const char* format, double value);
std::string printed(const char* format, long value);

} // namespace quenta
