#pragma once
// The Misc page: identity, limits and communication settings of the sensor.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tarvex/pages/choice_list.h"
#include "tarvex/pages/field_rules.h"

namespace tarvex {

enum MiscField {
    kChargePumpField,
    kManufactureDateField,
    kSerialNumberField,
    kVelocityWindowField,
    kMacAddressField,
    kMaximumPositionField,
    kMinimumPositionField,
    kMailboxUpdateTimeField,
    kIoDataSizeField,
    kMagnetCountField,
};

// 0x2107: the list position is the object's value.
const ChoiceList& chargePumpChoices();

// 0x2123 in milli-degrees Fahrenheit, shown in degrees.
std::string temperatureText(std::uint32_t raw);

// 0x2108 holds the date as the decimal number yyyymmdd; the field shows it as month/day/year
// (formatManufactureDate). The field's text back to yyyymmdd: three whole numbers split by "/"
// (month and day up to 99, so that any value the sensor holds comes back unchanged); nullopt when
// the text is not of that form.
std::optional<std::uint32_t> parseManufactureDate(const std::string& text);
std::uint32_t manufactureDate(int year, int month, int day);

// The Ethernet address made from 0x210F's three low bytes: 0x012345 is "02-4B-7A-01-23-45".
std::string macAddressText(std::uint32_t value);
// The MAC text for what the field holds now, "" when it holds no number.
std::string macAddressTextOf(const std::string& field);

// The question asked before a changed IO data size is written.
std::string ioDataSizeQuestion(std::uint32_t size);

struct MiscFields {
    int chargePump = -1;
    std::string manufactureDate;
    std::string serialNumber;
    std::string velocityWindow;
    std::string macAddress;
    std::string maximumPosition;
    std::string minimumPosition;
    std::string mailboxUpdateTime;
    std::string ioDataSize;
    std::string magnetCount;
};
struct MiscValues {
    std::uint32_t chargePump = 0;        // 0x2107
    std::uint32_t manufactureDate = 0;   // 0x2108
    std::uint32_t serialNumber = 0;      // 0x2101
    std::uint32_t velocityWindow = 0;    // 0x2002
    std::uint32_t macAddress = 0;        // 0x210F
    std::uint32_t maximumPosition = 0;   // 0x2110
    std::uint32_t minimumPosition = 0;   // 0x2111
    std::uint32_t mailboxUpdateTime = 0; // 0x2009
    std::uint32_t ioDataSize = 0;        // 0x2100
    std::uint32_t magnetCount = 0;       // 0x2000
};
// `ioDataSizeRead` is the size last read from the sensor (none: unknown). A size that differs is
// written only when `confirm` (given the question) says yes; otherwise the refusal has no message.
Checked<MiscValues> checkMisc(const MiscFields& fields, std::optional<std::uint32_t> ioDataSizeRead,
                              const std::function<bool(const std::string& question)>& confirm);

} // namespace tarvex
