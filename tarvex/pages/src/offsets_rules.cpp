/*
 * Holds the Offsets page's direction choices, the offset command captions with the values they
 * write, and the check of the page's entries. checkOffsets refuses a missing selection or a blank
 * offset first, and only then parses the two offsets. Both the parse and its refusal text get the
 * extra true argument.
 */
#include "tarvex/pages/offsets_rules.h"

namespace tarvex {

const ChoiceList& directionChoices() {
    static const ChoiceList choices = {{"Forward", 0}, {"Reverse", 1}};
    return choices;
}

const std::array<OffsetCommand, 3>& offsetCommands() {
    static const std::array<OffsetCommand, 3> commands = {{
        {"Calculate 50.8 mm Offset from Magnet 1 Now", 253},
        {"Calculate 28 mm  Offset from Magnet 1 Now", 124},
        {"Calculate Linearity Table Offset from Magnet 1 Now", 191},
    }};
    return commands;
}

Checked<OffsetsValues> checkOffsets(const OffsetsFields& f) {
    // A non-negative direction is used directly as an index into directionChoices, so it must be
    // within that list.
    if (f.direction < 0) return Refusal{kDirectionField, kSelectionRequired};
    if (isBlank(f.factoryOffset)) return Refusal{kFactoryOffsetField, kEntryRequired};
    if (isBlank(f.reverseOffset)) return Refusal{kReverseOffsetField, kEntryRequired};
    OffsetsValues v;
    v.direction = static_cast<std::uint32_t>(directionChoices()[static_cast<std::size_t>(f.direction)].value);
    const auto factory = parseObjectNumber(f.factoryOffset, true);
    if (!factory) return notAWholeNumber(kFactoryOffsetField, "Factory Offset", true);
    v.factoryOffset = *factory;
    const auto reverse = parseObjectNumber(f.reverseOffset, true);
    if (!reverse) return notAWholeNumber(kReverseOffsetField, "Reverse Offset", true);
    v.reverseOffset = *reverse;
    return v;
}

} // namespace tarvex
