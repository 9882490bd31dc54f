// The Misc page: MAC text, dates, temperature and the checks on "Send", the IO-data-size
// question included.
#include <gtest/gtest.h>

#include "tarvex/pages/misc_rules.h"

using namespace tarvex;

// MAC text uses only the low three bytes after a fixed prefix, and text that isn't a whole number
// gives "". Temperature is signed thousandths: 77123 shows "77.123", and −1500 stored as a u32
// shows "-1.500".
TEST(MiscRules, Texts) {
    EXPECT_EQ(macAddressText(0x012345), "02-4B-7A-01-23-45");
    EXPECT_EQ(macAddressText(0xAB012345), "02-4B-7A-01-23-45") << "three low bytes";
    EXPECT_EQ(macAddressTextOf(" 74565 "), "02-4B-7A-01-23-45");
    EXPECT_EQ(macAddressTextOf("7456x"), "");
    EXPECT_EQ(temperatureText(77123), "77.123");
    EXPECT_EQ(temperatureText(static_cast<std::uint32_t>(-1500)), "-1.500");
    EXPECT_EQ(chargePumpChoices()[2].text, "Length = 1880 mm and Greater");
    EXPECT_EQ(chargePumpChoices()[2].value, 2);
    EXPECT_EQ(
        ioDataSizeQuestion(24),
        "The XDD file must must be configured properly to accomidate this number. Configure object 0x1A00 "
        "correctly\rwith the proper objects and their size adding up to 24.Object 0x1F98, sub objects 1,2, 4 "
        "and 5 must\rbe set to 24.\r\rAre you sure you want to change the IO Data Size?");
}

// Parsing needs three slash-separated whole numbers: 99/99/429495 gives 4294950000 + 9900 + 99 =
// 4294959999, still within 32 bits. Month 100 and negative parts are refused.
TEST(MiscRules, ManufactureDates) {
    EXPECT_EQ(formatManufactureDate(20071231), "12/31/2007");
    EXPECT_EQ(formatManufactureDate(0), "0/0/0");
    EXPECT_EQ(manufactureDate(2025, 3, 14), 20250314u);
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"12/31/2007", 20071231u},     {" 3/14/2025 ", 20250314u},   {"0/0/0", 0u},
        {"99/99/429495", 4294959999u}, {"12/31", std::nullopt},      {"12-31-2007", std::nullopt},
        {"13/x/2007", std::nullopt},   {"100/1/2007", std::nullopt}, {"-1/1/2007", std::nullopt},
        {"1//2007", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseManufactureDate(c.text), c.value) << c.text;
    // Whatever the sensor holds comes back unchanged.
    for (std::uint32_t raw : {20071231u, 0u, 20251399u, 7u})
        EXPECT_EQ(parseManufactureDate(formatManufactureDate(static_cast<std::int32_t>(raw))), raw) << raw;
}

namespace {

// A complete set of fields that passes checkMisc when the stored IO data size is 12; tests change
// only the fields they need.
MiscFields goodFields() {
    MiscFields f;
    f.chargePump = 1;
    f.manufactureDate = "3/14/2025";
    f.serialNumber = "4711";
    f.velocityWindow = "10";
    f.macAddress = "70247";
    f.maximumPosition = "22000000";
    f.minimumPosition = "0";
    f.mailboxUpdateTime = "10";
    f.ioDataSize = "12";
    f.magnetCount = "1";
    return f;
}

// Records each question checkMisc asks and returns the fixed answer. The lambda captures this, so
// the Questions object must outlive the check call.
struct Questions {
    std::vector<std::string> asked;
    bool answer = true;
    std::function<bool(const std::string&)> confirm() {
        return [this](const std::string& q) {
            asked.push_back(q);
            return answer;
        };
    }
};

} // namespace

// The stored size 12 matches the field "12", so no question is asked, and the date text 3/14/2025
// returns as 20250314.
TEST(MiscRules, SendValues) {
    Questions questions;
    const auto values = checkMisc(goodFields(), 12u, questions.confirm());
    ASSERT_TRUE(values.ok()) << values.refusal.message;
    EXPECT_TRUE(questions.asked.empty()) << "an unchanged size is not asked about";
    EXPECT_EQ(values.value->chargePump, 1u);
    EXPECT_EQ(values.value->manufactureDate, 20250314u);
    EXPECT_EQ(values.value->macAddress, 70247u);
    EXPECT_EQ(values.value->maximumPosition, 22000000u);
    EXPECT_EQ(values.value->ioDataSize, 12u);
}

// A changed size is asked about exactly once, with ioDataSizeQuestion's text. Yes lets the check
// pass; No refuses with an empty message.
TEST(MiscRules, ChangedIoDataSizeIsAskedAbout) {
    MiscFields f = goodFields();
    f.ioDataSize = "24";
    Questions yes;
    EXPECT_TRUE(checkMisc(f, 12u, yes.confirm()).ok());
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(yes.asked[0], ioDataSizeQuestion(24));

    Questions no;
    no.answer = false;
    const auto declined = checkMisc(f, 12u, no.confirm());
    ASSERT_FALSE(declined.ok());
    EXPECT_EQ(declined.refusal.message, "") << "declining stops without a further message";

    // Asked before the magnet count is checked; an unknown size counts as changed.
    f.magnetCount = "5";
    Questions unknown;
    const auto result = checkMisc(f, std::nullopt, unknown.confirm());
    EXPECT_EQ(unknown.asked.size(), 1u);
    // The answer defaults to true, so the check goes on to the magnet count and refuses there.
    EXPECT_EQ(result.refusal.message, "Max number of magnets must be between 1 - 4");
}

// Most cases break two fields and expect the one checked first. Charge pump comes first; then
// empty entries, where magnet count precedes maximum position's range; then serial number,
// positions and their order, velocity window, IO data size in multiples of 12, MAC above 10000,
// and magnet count 1..4.
TEST(MiscRules, SendRefusalsInOrder) {
    const std::string macMessage =
        "You must enter a value above 10000. Also, please make sure you are not duplicating this "
        "number,\rthe MAC "
        "address is the ethernet serial number for this unit and it must be unique.";
    const struct {
        std::function<void(MiscFields&)> change;
        MiscField field;
        std::string message;
    } cases[] = {
        {[](MiscFields& f) { f.chargePump = -1, f.serialNumber = ""; }, kChargePumpField,
         "Selection Required"},
        {[](MiscFields& f) { f.manufactureDate = ""; }, kManufactureDateField, "Entry Required"},
        {[](MiscFields& f) { f.magnetCount = " ", f.maximumPosition = "0"; }, kMagnetCountField,
         "Entry Required"},
        {[](MiscFields& f) { f.manufactureDate = "2025-03-14"; }, kManufactureDateField,
         "Manufacture Date must be a date as month/day/year."},
        {[](MiscFields& f) { f.serialNumber = "47 11"; }, kSerialNumberField,
         "Serial Number must be a whole number from 0 to 4294967295."},
        {[](MiscFields& f) { f.maximumPosition = "0"; }, kMaximumPositionField,
         "Value must be between 1 and 22 meters."},
        {[](MiscFields& f) { f.maximumPosition = "22000001"; }, kMaximumPositionField,
         "Value must be between 1 and 22 meters."},
        {[](MiscFields& f) { f.minimumPosition = "22000001"; }, kMinimumPositionField,
         "Value must be between 0 and 22 meters."},
        {[](MiscFields& f) { f.maximumPosition = "1000", f.minimumPosition = "1001"; }, kMinimumPositionField,
         "Limit values must be in the proper order."},
        {[](MiscFields& f) { f.velocityWindow = "0", f.ioDataSize = "13"; }, kVelocityWindowField,
         "Value must be greater than Zero."},
        {[](MiscFields& f) { f.ioDataSize = "13", f.macAddress = "10000"; }, kIoDataSizeField,
         "You must enter values in multiples of 12 bytes due to the data being passed as Position, Velocity "
         "and "
         "Status (all 4 bytes each)."},
        {[](MiscFields& f) { f.macAddress = "10000", f.magnetCount = "0"; }, kMacAddressField, macMessage},
        {[](MiscFields& f) { f.magnetCount = "0"; }, kMagnetCountField,
         "Max number of magnets must be between 1 - 4"},
        {[](MiscFields& f) { f.magnetCount = "5"; }, kMagnetCountField,
         "Max number of magnets must be between 1 - 4"},
    };
    // Each case starts from goodFields with stored size 12, so only the changed fields can fail,
    // and every refusal has the caption "Error".
    for (const auto& c : cases) {
        MiscFields f = goodFields();
        c.change(f);
        Questions questions;
        const auto result = checkMisc(f, 12u, questions.confirm());
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.refusal.field, c.field) << c.message;
        EXPECT_EQ(result.refusal.message, c.message);
        EXPECT_EQ(result.refusal.caption, "Error");
    }
}
