/*
 * Turns string numbers into localized QStrings through the language manager, filling in arguments
 * only when some are given; string number 0 yields an empty string.
 */
#include "pages/translated_text.h"

#include "outside/language_manager.h"
#include "outside/text_format.h"

namespace quenta {

QString TranslatedText::toString() const {
    return stringNumber == 0 ? QString() : localText(stringNumber, arguments);
}

QString localText(int stringNumber, const std::vector<std::string>& arguments) {
    const std::string pattern = outside::LanguageManager::instance().getString(stringNumber);
    return QString::fromStdString(arguments.empty() ? pattern : outside::fillText(pattern, arguments));
}

} // namespace quenta
