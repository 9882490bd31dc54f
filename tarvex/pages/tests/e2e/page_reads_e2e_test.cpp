// Each factory page reads its objects, in its list's order, into its fields when it is shown;
// runs of two pages and the window's own traffic never hand one page another's answers.
#include <QCheckBox>
#include <QRegularExpression>

#include "pages_fixture.h"

using namespace tarvex_test;
namespace control = tarvex::control;

namespace {

// Distinct values, so that an answer shown in the wrong field shows.
void setDistinctValues(sim::powerlink::PowerlinkSensorSim& sim) {
    // Signed and packed values test the conversions. 0xFFFFFFFD is -3, shown as "Add 10 mV".
    // 0xFFF92550 is -449200. 0x21 checks two flags. 20071231 shows as "12/31/2007". 0x012345 shows
    // as MAC "…-01-23-45" and as "74565". Raw 116 shows "2.49".
    const std::pair<std::uint16_t, std::uint32_t> values[] = {
        {0x2124, 1},          {0x2125, 2},   {0x2126, 3},          {0x2127, 4},  {0x2128, 5},
        {0x2129, 2000},       {0x212A, 7},   {0x2139, 0x21},       {0x2138, 9},  {0x2116, 116},
        {0x2119, 0xFFFFFFFD}, {0x2001, 1},   {0x2106, 0xFFF92550}, {0x2107, 2},  {0x2108, 20071231},
        {0x210F, 0x012345},   {0x2111, 250}, {0x2009, 11},         {0x2002, 12},
    };
    for (const auto& [index, value] : values)
        ASSERT_TRUE(sim.setObjectU32(0, index, 0, value)) << std::hex << index;
    // The Diagnostics page reads sub-index 2 of these two objects. Their 4 and 6 are expected in
    // rows 14 and 17.
    ASSERT_TRUE(sim.setObjectU32(0, 0x1C0C, 2, 4));
    ASSERT_TRUE(sim.setObjectU32(0, 0x1C0A, 2, 6));
}

struct FieldCase {
    int tab;
    int id;
    const char* expected;
};

// Expected texts for objects that setDistinctValues does not set, such as the Measurement fields
// and the reverse offset, come from the simulator as it starts.
const FieldCase kFields[] = {
    {kThresholds, control::kFirstThreshold + 0, "1"}, // Collision 0x2124
    {kThresholds, control::kFirstThreshold + 1, "2"}, // Loss SoC 0x2125
    {kThresholds, control::kFirstThreshold + 3, "5"}, // Loss SoA 0x2128
    {kThresholds, control::kFirstThreshold + 4, "4"}, // SoC Jitter 0x2127
    {kThresholds, control::kFirstThreshold + 5, "7"}, // CRC 0x212A
    {kThresholds, control::kFirstThreshold + 6, "2000"},
    {kMeasurement, control::kLength, "1114"},
    {kMeasurement, control::kGradient, "2830.00"},
    {kMeasurement, control::kScaleFactor, "2C3800"},
    {kMeasurement, control::kCycleTime, "716"},
    {kMeasurement, control::kDelayTime, "25D"},
    {kTrimming, control::kUpperLimit, "2.49"},
    {kTrimming, control::kStartValue, "128"},
    {kTrimming, control::kInterval, "1000"},
    {kOffsets, control::kFactoryOffset, "-449200"},
    {kOffsets, control::kReverseOffset, "1000000"},
    {kMisc, control::kManufactureDate, "12/31/2007"},
    {kMisc, control::kSerialNumber, "4711"},
    {kMisc, control::kVelocityWindow, "12"},
    {kMisc, control::kMacAddress, "74565"},
    {kMisc, control::kMaximumPosition, "22000000"},
    {kMisc, control::kMinimumPosition, "250"},
    {kMisc, control::kMailboxUpdateTime, "11"},
    {kMisc, control::kIoDataSize, "12"},
    {kMisc, control::kMagnetCount, "1"},
};

const FieldCase kChoices[] = {
    {kTrimming, control::kTrimMode, "Auto"},
    {kTrimming, control::kAdjustment, "Add 10 mV"},
    {kOffsets, control::kDirection, "Reverse"},
    {kMisc, control::kChargePump, "Length = 1880 mm and Greater"},
};

// Reads of each page, in order (the enable code is never read).
const std::pair<int, std::vector<std::uint16_t>> kReadOrder[] = {
    {kThresholds, {0x2125, 0x2126, 0x2128, 0x2127, 0x2124, 0x2129, 0x212A, 0x2139}},
    {kMeasurement, {0x2102, 0x210A, 0x2103, 0x2109, 0x210C}},
    {kTrimming, {0x2115, 0x2116, 0x2117, 0x2118, 0x2119}},
    {kOffsets, {0x2001, 0x2106, 0x2105}},
    {kMisc, {0x2123, 0x2107, 0x2108, 0x2101, 0x2002, 0x210F, 0x2110, 0x2111, 0x2009, 0x2100, 0x2000}},
};

} // namespace

TEST_F(PagesTest, EachPageReadsItsObjectsIntoItsFields) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    setDistinctValues(sim_);

    // mark and servedSince pick out only the objects served while this one tab was being shown, in
    // the order they were served.
    for (const auto& [tab, order] : kReadOrder) {
        const auto before = mark();
        show(tab);
        std::vector<std::uint16_t> reads;
        for (const Served& s : servedSince(before))
            reads.push_back(s.index);
        EXPECT_EQ(reads, order) << "tab " << tab;
    }
    for (const auto& f : kFields)
        EXPECT_EQ(text(f.tab, f.id).toStdString(), f.expected) << "tab " << f.tab << " control " << f.id;
    for (const auto& f : kChoices)
        EXPECT_EQ(choice(f.tab, f.id).toStdString(), f.expected) << "tab " << f.tab << " control " << f.id;

    // 0x21 has only bits 0x01 and 0x20 set, so only the first and sixth boxes are checked.
    const bool flags[] = {true, false, false, false, false, true}; // 0x21
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(on<QCheckBox>(kThresholds, control::kFirstThresholdFlag + i)->isChecked(), flags[i]) << i;
    // The label shows the low 24 bits of 0x012345 after the fixed prefix.
    EXPECT_EQ(on<QLabel>(kMisc, control::kMacAddressText)->text(), "02-4B-7A-01-23-45");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{3}$").match(text(kMisc, control::kTemperature)).hasMatch())
        << text(kMisc, control::kTemperature).toStdString();
    // Reading pages must not raise any question or message.
    EXPECT_TRUE(prompter_.prompts.empty());

    // Diagnostics: 18 rows, the last four from sub-index 2 of the error-counter records.
    const auto before = mark();
    show(kDiagnostics);
    auto* list = on<QTreeWidget>(kDiagnostics, control::kDiagnosticsList);
    // The page shows 18 rows, and the sim serves 18 objects for it.
    ASSERT_EQ(list->topLevelItemCount(), 18);
    const std::pair<int, const char*> rows[] = {{0, "0"},  {2, "253"}, {5, "1"},  {13, "9"},
                                                {14, "4"}, {15, "1"},  {16, "0"}, {17, "6"}};
    for (const auto& [row, value] : rows)
        EXPECT_EQ(list->topLevelItem(row)->text(1).toStdString(), value)
            << list->topLevelItem(row)->text(0).toStdString();
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Instrnal State");
    EXPECT_EQ(list->topLevelItem(14)->text(0), "SoA Threshold Counts");
    const auto diagnostics = servedSince(before);
    ASSERT_EQ(diagnostics.size(), 18u);
    // The 15th and 18th reads are sub-index 2 of 0x1C0C and 0x1C0A, answering the 4 and 6 set in
    // setDistinctValues.
    EXPECT_EQ(diagnostics[14], (Served{false, 0x1C0C, 2, 4, 0}));
    EXPECT_EQ(diagnostics[17], (Served{false, 0x1C0A, 2, 6, 0}));
}

TEST_F(PagesTest, MeasurementUnitsConvertTheFieldsAndAreKept) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    show(kMeasurement);
    auto* units = on<QComboBox>(kMeasurement, control::kMeasurementUnits);
    // Setting the index does not emit activated, so the test emits it by hand to reach the page's
    // handler.
    units->setCurrentIndex(1);
    emit units->activated(1);
    // 1114 / 25.4 ≈ 43.86, shown as 43.9. 0.0254 / 2830 s ≈ 8.97527 µs, matching the "us/in"
    // label.
    EXPECT_EQ(text(kMeasurement, control::kLength), "43.9");
    EXPECT_EQ(text(kMeasurement, control::kGradient), "8.97527");
    EXPECT_EQ(on<QLabel>(kMeasurement, control::kLengthUnit)->text(), "In");
    EXPECT_EQ(on<QLabel>(kMeasurement, control::kGradientUnit)->text(), "us/in");
    // The unit choice is saved in the profile under Settings.
    EXPECT_EQ(profile_->getString("Settings", "MeasurementCalcUnits"), "English");

    // Read again in English units.
    setText(kMeasurement, control::kGradient, "");
    click(kMeasurement, control::kGet);
    ASSERT_TRUE(waitIdle(kMeasurement));
    EXPECT_EQ(text(kMeasurement, control::kGradient), "8.97527");
    EXPECT_EQ(text(kMeasurement, control::kLength), "43.9");
}

// While a read run is going on, neither a second start nor showing the tab again may start another
// run. The Get button comes back only when the run ends.
TEST_F(PagesTest, ARunIsNotRestartedWhileItGoesOn) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    const auto before = mark();
    control<QTabWidget>(1049)->setCurrentIndex(kDiagnostics);
    ASSERT_EQ(page(kDiagnostics)->run(), tarvex::FactoryPage::Run::Reading);
    EXPECT_FALSE(on<QPushButton>(kDiagnostics, control::kGet)->isEnabled());
    page(kDiagnostics)->startReadRun(); // a second "Get", however it comes
    control<QTabWidget>(1049)->setCurrentIndex(kMisc);
    control<QTabWidget>(1049)->setCurrentIndex(kDiagnostics); // shown again
    ASSERT_TRUE(waitIdle(kDiagnostics));
    ASSERT_TRUE(waitIdle(kMisc));
    int counterReads = 0;
    for (const Served& s : servedSince(before))
        counterReads += s.index == 0x212B;
    EXPECT_EQ(counterReads, 1);
    EXPECT_TRUE(on<QPushButton>(kDiagnostics, control::kGet)->isEnabled());
}

// Two pages' runs step by step side by side, one of them hidden: each page shows only its own
// answers.
TEST_F(PagesTest, APageGetsNoAnswersOfAnotherTabsWork) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    setDistinctValues(sim_);
    // Showing Misc starts its run. Switching straight to Thresholds starts a second run while Misc
    // is still reading.
    control<QTabWidget>(1049)->setCurrentIndex(kMisc);
    control<QTabWidget>(1049)->setCurrentIndex(kThresholds);
    ASSERT_EQ(page(kMisc)->run(), tarvex::FactoryPage::Run::Reading) << "Misc goes on while hidden";
    control<QTabWidget>(1049)->setCurrentIndex(0);
    ASSERT_TRUE(waitIdle(kMisc));
    ASSERT_TRUE(waitIdle(kThresholds));
    // Only the two pages that ran are checked, each against its own distinct values.
    for (const auto& f : kFields) {
        if (f.tab == kMisc || f.tab == kThresholds) {
            EXPECT_EQ(text(f.tab, f.id).toStdString(), f.expected) << "tab " << f.tab << " control " << f.id;
        }
    }
    // Neither run raised a prompt.
    EXPECT_EQ(prompter_.texts(), std::vector<std::string>{});
}
