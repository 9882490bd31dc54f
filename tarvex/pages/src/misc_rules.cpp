/*
 * Checks the Misc page's entries and turns them into the values written to the sensor, and formats
 * some read values for display. checkMisc stops at the first problem and refuses it in a fixed
 * order: the charge pump selection, blank entries, parse failures in page order, range rules, then
 * the IO Data Size confirmation, and last the magnet count. A manufacture date is kept as the
 * single number year×10000 + month×100 + day. manufactureDate builds that number, and
 * parseManufactureDate reads it from month/day/year text.
 */
#include "tarvex/pages/misc_rules.h"

#include <array>

namespace tarvex {
namespace {

// In microns this is 22 meters, which is the upper bound named in the Maximum and Minimum Position
// refusals.
constexpr std::uint32_t kMaximumPositionMicrons = 22000000;
// An IO Data Size that is not a multiple of this is refused in checkMisc.
constexpr std::uint32_t kBytesPerMagnet = 12; // position, velocity and status, 4 bytes each

// The result always has at least one part, because each separator starts a new part that may be
// empty. So "1//2" gives "1", "" and "2", and "" gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

} // namespace

const ChoiceList& chargePumpChoices() {
    static const ChoiceList choices = {
        {"Length = 0 - 629.9 mm", 0}, {"Length = 630 - 1879.9 mm", 1}, {"Length = 1880 mm and Greater", 2}};
    return choices;
}

// The raw bits are read as signed before they are scaled by 0.001. So 0xFFFFFC18 (-1000) shows as
// "-1.000" and 25500 shows as "25.500".
std::string temperatureText(std::uint32_t raw) {
    return format("%0.3f", static_cast<std::int32_t>(raw) * 0.001);
}

std::optional<std::uint32_t> parseManufactureDate(const std::string& text) {
    const auto parts = split(text, '/');
    // Empty parts are possible, as in "12//2007", but they pass the count check, so
    // parseWholeNumber must reject them.
    if (parts.size() != 3) return std::nullopt;
    std::array<std::int64_t, 3> mdy{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto number = parseWholeNumber(parts[i]);
        // A '+' or '-' anywhere in a part is refused even if parseWholeNumber would accept it.
        if (!number || *number < 0 || parts[i].find_first_of("+-") != std::string::npos) return std::nullopt;
        mdy[i] = *number;
    }
    // Month and day are only limited to two digits, not to calendar values. Year 429495 gives
    // 4294950000 + 9999 = 4294959999, which is still below 2^32, so manufactureDate cannot wrap
    // for input that passes this check.
    if (mdy[0] > 99 || mdy[1] > 99 || mdy[2] > 429495) return std::nullopt;
    return manufactureDate(static_cast<int>(mdy[2]), static_cast<int>(mdy[0]), static_cast<int>(mdy[1]));
}

// Packs the date as the decimal digits YYYYMMDD: (2007, 12, 31) becomes 20071231. The arithmetic
// is unsigned, so callers must keep year small enough that the result does not wrap.
std::uint32_t manufactureDate(int year, int month, int day) {
    return static_cast<std::uint32_t>(year) * 10000 + static_cast<std::uint32_t>(month) * 100 +
           static_cast<std::uint32_t>(day);
}

// Only the low 24 bits are used, each byte as two uppercase hex digits after the fixed prefix.
// 0x012345 (74565) shows as "02-4B-7A-01-23-45", and bits above 24 are dropped.
std::string macAddressText(std::uint32_t value) {
    return format("02-4B-7A-%02X-%02X-%02X", (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Returns an empty string when the field does not parse, which leaves the MAC label blank.
std::string macAddressTextOf(const std::string& field) {
    const auto value = parseObjectNumber(field);
    return value ? macAddressText(*value) : std::string();
}

std::string ioDataSizeQuestion(std::uint32_t size) {
    return format(
        "The XDD file must must be configured properly to accomidate this number. Configure object "
        "0x1A00 correctly\rwith the proper objects and their size adding up to %u.Object 0x1F98, sub "
        "objects 1,2, 4 and 5 must\rbe set to %u.\r\rAre you sure you want to change the IO Data Size?",
        size, size);
}

// confirm is called at most once, and only after every earlier check has passed. When the user
// declines, the result is a refusal of the IO Data Size field with an empty message.
Checked<MiscValues> checkMisc(const MiscFields& f, std::optional<std::uint32_t> ioDataSizeRead,
                              const std::function<bool(const std::string& question)>& confirm) {
    // A negative index means nothing is selected. A non-negative index is used directly to pick
    // from chargePumpChoices below, so it must lie within that list.
    if (f.chargePump < 0) return Refusal{kChargePumpField, kSelectionRequired};

    // Every field, in the order the page shows them.
    const struct {
        const std::string& text;
        MiscField field;
        const char* label;
        // A pointer to member lets one loop store each parsed number in its own MiscValues field.
        std::uint32_t MiscValues::*value;
    } numbers[] = {
        {f.serialNumber, kSerialNumberField, "Serial Number", &MiscValues::serialNumber},
        {f.velocityWindow, kVelocityWindowField, "Velocity Window", &MiscValues::velocityWindow},
        {f.macAddress, kMacAddressField, "MAC Address", &MiscValues::macAddress},
        {f.maximumPosition, kMaximumPositionField, "Maximum Position", &MiscValues::maximumPosition},
        {f.minimumPosition, kMinimumPositionField, "Minimum Position", &MiscValues::minimumPosition},
        {f.mailboxUpdateTime, kMailboxUpdateTimeField, "Mailbox Update Time", &MiscValues::mailboxUpdateTime},
        {f.ioDataSize, kIoDataSizeField, "IO Data Size", &MiscValues::ioDataSize},
        {f.magnetCount, kMagnetCountField, "Number of magnets", &MiscValues::magnetCount},
    };
    // Blanks are all checked before any parsing, so a blank later field is reported ahead of a
    // malformed earlier one.
    if (isBlank(f.manufactureDate)) return Refusal{kManufactureDateField, kEntryRequired};
    for (const auto& number : numbers)
        if (isBlank(number.text)) return Refusal{number.field, kEntryRequired};

    MiscValues v;
    v.chargePump =
        static_cast<std::uint32_t>(chargePumpChoices()[static_cast<std::size_t>(f.chargePump)].value);
    const auto date = parseManufactureDate(f.manufactureDate);
    if (!date) return Refusal{kManufactureDateField, "Manufacture Date must be a date as month/day/year."};
    v.manufactureDate = *date;
    // Numbers are parsed in table order. The first one that fails is refused with its label.
    for (const auto& number : numbers) {
        const auto value = parseObjectNumber(number.text);
        if (!value) return notAWholeNumber(number.field, number.label);
        v.*number.value = *value;
    }

    // Positions are in microns. The maximum must be 1..22000000, the minimum 0..22000000 and not
    // above the maximum; equal limits pass.
    if (v.maximumPosition < 1 || v.maximumPosition > kMaximumPositionMicrons)
        return Refusal{kMaximumPositionField, "Value must be between 1 and 22 meters."};
    if (v.minimumPosition > kMaximumPositionMicrons)
        return Refusal{kMinimumPositionField, "Value must be between 0 and 22 meters."};
    if (v.minimumPosition > v.maximumPosition)
        return Refusal{kMinimumPositionField, "Limit values must be in the proper order."};
    if (v.velocityWindow == 0) return Refusal{kVelocityWindowField, "Value must be greater than Zero."};
    // 24 passes and 20 is refused. 0 also passes this check.
    if (v.ioDataSize % kBytesPerMagnet != 0)
        return Refusal{kIoDataSizeField,
                       "You must enter values in multiples of 12 bytes due to the data being "
                       "passed as Position, Velocity and Status (all 4 bytes each)."};
    // Exactly 10000 is refused; the smallest accepted value is 10001.
    if (v.macAddress <= 10000)
        return Refusal{
            kMacAddressField,
            "You must enter a value above 10000. Also, please make sure you are not duplicating this "
            "number,\rthe MAC address is the ethernet serial number for this unit and it must be "
            "unique."};
    // ioDataSizeRead is an optional. When nothing was read, the comparison is always true, so the
    // user is always asked.
    if (v.ioDataSize != ioDataSizeRead && !confirm(ioDataSizeQuestion(v.ioDataSize)))
        return Refusal{kIoDataSizeField, std::string()};
    // The sensor reports at most four magnets, whatever "Greater Than 5 Magnets Allowed" says.
    if (v.magnetCount < 1 || v.magnetCount > 4)
        return Refusal{kMagnetCountField, "Max number of magnets must be between 1 - 4"};
    return v;
}

} // namespace tarvex
