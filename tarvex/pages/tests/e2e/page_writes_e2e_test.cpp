// "Send" on each factory page: the enable code first, then the page's objects in its list's
// order; a failed check writes nothing; a transfer error stops the run and leaves what was
// written. The Offsets commands and "Reset Sensor" write at once.
#include <QDate>

#include "pages_fixture.h"

using namespace tarvex_test;
namespace control = tarvex::control;
using tarvex::kWriteEnableCode;

namespace {

// Transfer-error prompts are matched only on this start, because the page adds details after it,
// such as the index of the refused object.
constexpr const char* kConnectionError = "An Error has occured, please check the connection.";

// Compares just the first start.size() characters; when start is longer than text the compare is
// unequal, so the result is false.
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

// Read, then "Send" unchanged: every value goes back as it was read, in the list's order.
TEST_F(PagesTest, SendWritesBackWhatWasReadInListOrder) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    // Changes a Trimming object after the window opened but before its tab is read, so the
    // Trimming send must carry this value back as well.
    ASSERT_TRUE(sim_.setObjectU32(0, 0x2119, 0, 0xFFFFFFFD)); // "Add 10 mV"
    const struct {
        int tab;
        std::vector<std::uint16_t> objects;
        // Only the Offsets and Measurement sends set the store reminder; the other three leave it
        // off.
        bool marksUnsaved;
    } pages[] = {
        {kThresholds, {0x2125, 0x2126, 0x2128, 0x2127, 0x2124, 0x2129, 0x212A, 0x2139}, false},
        {kTrimming, {0x2115, 0x2116, 0x2117, 0x2118, 0x2119}, false},
        {kMisc, {0x2107, 0x2108, 0x2101, 0x2002, 0x210F, 0x2110, 0x2111, 0x2009, 0x2100, 0x2000}, false},
        {kOffsets, {0x2001, 0x2106, 0x2105}, true},
        {kMeasurement, {0x2102, 0x210A, 0x2103, 0x2109, 0x210C}, true},
    };
    // show() reads the tab first, so sensor(index) then holds exactly what the page displays, and
    // an unchanged send must echo each of those values.
    for (const auto& p : pages) {
        show(p.tab);
        // Each write run begins with the enable code at 0x2114, then makes one write per object in
        // the list's order.
        std::vector<Served> expected = {written(0x2114, kWriteEnableCode)};
        for (std::uint16_t index : p.objects)
            expected.push_back(written(index, sensor(index)));
        const auto before = mark();
        // Prompts from earlier tabs are cleared, so the single success message is the only text
        // left to compare.
        prompter_.prompts.clear();
        send(p.tab);
        EXPECT_EQ(servedSince(before), expected) << "tab " << p.tab;
        EXPECT_EQ(prompter_.texts(), std::vector<std::string>{"Write was successful"}) << "tab " << p.tab;
        EXPECT_EQ(dlg_->state().storeReminderBlinking.load(), p.marksUnsaved) << "tab " << p.tab;
    }
}

// The worked case: L = 1000 mm, G = 2830 m/s, R = 1.
TEST_F(PagesTest, MeasurementCalcAndSend) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    // Stores 500 as the length so that the later write of 1114 is a visible change.
    ASSERT_TRUE(sim_.setObjectU32(0, 0x2102, 0, 500));
    show(kMeasurement);
    setText(kMeasurement, control::kLength, "1000");
    setText(kMeasurement, control::kGradient, "2830");
    setText(kMeasurement, control::kResolution, "1");
    // With L = 1000 mm, Calc gives a length of 1114.3 mm, which is 1000 plus the 114.3 mm
    // allowance. The three derived fields are shown as hex without a prefix.
    click(kMeasurement, control::kCalc);
    EXPECT_EQ(text(kMeasurement, control::kScaleFactor), "2C3800");
    EXPECT_EQ(text(kMeasurement, control::kCycleTime), "716");
    EXPECT_EQ(text(kMeasurement, control::kDelayTime), "25D");
    EXPECT_TRUE(prompter_.prompts.empty());

    const auto before = mark();
    send(kMeasurement);
    // 1114.3 truncates to 1114 and 2830 m/s is written in hundredths as 283000. The hex fields are
    // written as their values, e.g. "716" as 0x716.
    const std::vector<Served> expected = {
        written(0x2114, kWriteEnableCode), written(0x2102, 1114),  written(0x210A, 283000),
        written(0x2103, 0x2C3800),         written(0x2109, 0x716), written(0x210C, 0x25D)};
    EXPECT_EQ(servedSince(before), expected);
    EXPECT_TRUE(dlg_->state().storeReminderBlinking);

    // A length typed after "Calc >" is not written until it is computed.
    on<QLineEdit>(kMeasurement, control::kLength)->clear();
    QTest::keyClicks(on<QLineEdit>(kMeasurement, control::kLength), "2000");
    const auto unchanged = mark();
    click(kMeasurement, control::kSend);
    EXPECT_EQ(prompter_.texts().back(), "The length changed: press \"Calc >\" before \"Send\".");
    // Only writes are compared, so any reads served in the meantime cannot make the list
    // non-empty.
    EXPECT_TRUE(servedSince(unchanged, true).empty());
}

TEST_F(PagesTest, AFailedCheckWritesNothing) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    // Each case puts one bad text in one field. The expected message also serves as the label on
    // failures.
    const struct {
        int tab;
        int id;
        const char* text;
        const char* message;
    } cases[] = {
        {kThresholds, control::kFirstThreshold + 2, "1000001", "Value must be between 0 and 1000000."},
        {kThresholds, control::kFirstThreshold + 6, "", "Entry Required"},
        {kMeasurement, control::kScaleFactor, "12G4",
         "Scale Factor must be a hexadecimal number from 0 to FFFFFFFF."},
        {kTrimming, control::kUpperLimit, "2.6", "Value must be greater than 0 and at most 2.50."},
        {kOffsets, control::kReverseOffset, "", "Entry Required"},
        {kMisc, control::kMacAddress, "10000",
         "You must enter a value above 10000. Also, please make sure you are not duplicating this "
         "number,\rthe MAC address is the ethernet serial number for this unit and it must be unique."},
        {kMisc, control::kMinimumPosition, "22000001", "Value must be between 0 and 22 meters."},
    };
    // Prompts and the log mark are reset for each case, so a case is judged only by its own click.
    for (const auto& c : cases) {
        show(c.tab);
        setText(c.tab, c.id, c.text);
        prompter_.prompts.clear();
        const auto before = mark();
        click(c.tab, control::kSend);
        // Right after the click, run() is still None: the check fails before any run starts.
        EXPECT_EQ(page(c.tab)->run(), tarvex::FactoryPage::Run::None);
        ASSERT_EQ(prompter_.prompts.size(), 1u) << c.message;
        EXPECT_EQ(prompter_.prompts[0].text, c.message);
        EXPECT_EQ(prompter_.prompts[0].caption, "Error");
        EXPECT_TRUE(servedSince(before, true).empty()) << c.message;
        // A refusal must also move keyboard focus to the offending field.
        EXPECT_EQ(dlg_->focusWidget(), on<QWidget>(c.tab, c.id))
            << "the cursor goes to the field: " << c.message;
    }

    // A changed IO data size asks first; "No" writes nothing.
    show(kMisc);
    setText(kMisc, control::kIoDataSize, "24");
    prompter_.prompts.clear();
    // The scripted prompter answers No to the single question that the changed size raises.
    prompter_.answers = {tarvex::PromptAnswer::No};
    const auto before = mark();
    click(kMisc, control::kSend);
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    // The IO-data-size question is the only one asked, and it offers Yes and No.
    EXPECT_EQ(prompter_.prompts[0].buttons, tarvex::PromptButtons::YesNo);
    EXPECT_TRUE(startsWith(prompter_.prompts[0].text, "The XDD file must must be configured"))
        << prompter_.prompts[0].text;
    EXPECT_TRUE(servedSince(before, true).empty());
}

TEST_F(PagesTest, ATransferErrorStopsTheRunAndKeepsWhatWasWritten) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();

    // A write refused part way.
    show(kMisc);
    setText(kMisc, control::kSerialNumber, "815");
    setText(kMisc, control::kMaximumPosition, "21000000");
    // Makes the simulated sensor abort writes to 0x2110. In the Misc list, 0x2107, 0x2108, 0x2101,
    // 0x2002 and 0x210F come before it, so the refused write is the seventh command after the
    // enable code.
    sim_.abortObject(0, 0x2110, 0, 0x06090030);
    prompter_.prompts.clear();
    auto before = mark();
    send(kMisc);
    const auto writes = servedSince(before);
    // Seven commands: the enable code, five successful writes and the refused one. Nothing after
    // 0x2110 is attempted.
    ASSERT_EQ(writes.size(), 7u);
    EXPECT_EQ(writes[0], written(0x2114, kWriteEnableCode));
    EXPECT_EQ(writes[6], written(0x2110, 21000000, 0x06090030));
    // 0x2101 took 815 ahead of the error and keeps it; 0x2110 keeps the value it held before.
    EXPECT_EQ(sensor(0x2101), 815u) << "written before the error, and kept";
    EXPECT_EQ(sensor(0x2110), 22000000u);
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    EXPECT_TRUE(startsWith(prompter_.prompts[0].text, kConnectionError)) << prompter_.prompts[0].text;
    EXPECT_NE(prompter_.prompts[0].text.find("0x2110"), std::string::npos) << prompter_.prompts[0].text;
    // Send is usable again after the failed run.
    EXPECT_TRUE(on<QPushButton>(kMisc, control::kSend)->isEnabled());
    // Clears the abort so that later runs in this test are not refused.
    sim_.clearAbortObject(0, 0x2110, 0);

    // A read refused part way: the run stops there, "Send" is enabled again.
    sim_.abortObject(0, 0x2128, 0, 0x06020000);
    // The field is blanked while Misc is still shown. If it is still blank after show(), 0x2124
    // was never read.
    setText(kThresholds, control::kFirstThreshold + 0, "");
    prompter_.prompts.clear();
    before = mark();
    // Switching from Misc to Thresholds starts that tab's read run.
    show(kThresholds);
    const auto reads = servedSince(before);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[2].abortCode, 0x06020000u);
    EXPECT_EQ(text(kThresholds, control::kFirstThreshold + 0), "") << "0x2124 comes after the error";
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    EXPECT_TRUE(startsWith(prompter_.prompts[0].text, kConnectionError));
    EXPECT_TRUE(on<QPushButton>(kThresholds, control::kSend)->isEnabled());
}

TEST_F(PagesTest, OffsetCommandsWriteAtOnceAndShowTheNewOffset) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    show(kOffsets);
    const struct {
        int button;
        std::uint32_t code;
        std::int32_t offset; // magnet 1 is held at 500000 um
    } commands[] = {{0, 253, 50800 - 500000}, {1, 124, 28000 - 500000}, {2, 191, -500000}};
    for (const auto& c : commands) {
        const auto before = mark();
        click(kOffsets, control::kFirstOffsetCommand + c.button);
        // The click returns before the command's run ends, so the test waits before reading the
        // log.
        ASSERT_TRUE(waitIdle(kOffsets));
        const auto writes = servedSince(before, true);
        // Exactly one write goes to 0x210B for each command.
        EXPECT_EQ(writes, std::vector<Served>{written(0x210B, c.code)}) << "no enable code before it";
        EXPECT_EQ(text(kOffsets, control::kFactoryOffset), QString::number(c.offset));
    }
    EXPECT_TRUE(prompter_.prompts.empty());
}

TEST_F(PagesTest, MiscSetsTodaysDateAndResetsTheSensor) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openFactoryWindow();
    show(kMisc);
    click(kMisc, control::kSetManufactureDate);
    // The date shows as month/day/year without zero padding, e.g. 3/14/2025.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(text(kMisc, control::kManufactureDate),
              QString("%1/%2/%3").arg(today.month()).arg(today.day()).arg(today.year()));
    setText(kMisc, control::kMacAddress, "74565");
    // 74565 is 0x012345, whose three bytes make the last three groups of the MAC text.
    EXPECT_EQ(on<QLabel>(kMisc, control::kMacAddressText)->text(), "02-4B-7A-01-23-45");
    send(kMisc);
    // The date is stored as year·10000 + month·100 + day, so 3/14/2025 becomes 20250314.
    EXPECT_EQ(sensor(0x2108),
              static_cast<std::uint32_t>(today.year() * 10000 + today.month() * 100 + today.day()));
    EXPECT_EQ(sensor(0x210F), 74565u);

    // "Reset Sensor" says what it writes; "No" writes nothing.
    prompter_.prompts.clear();
    prompter_.answers = {tarvex::PromptAnswer::No};
    auto before = mark();
    click(kMisc, control::kResetSensor);
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    // The question names the object that the reset would write.
    EXPECT_NE(prompter_.prompts[0].text.find("0x2110"), std::string::npos);
    EXPECT_TRUE(servedSince(before, true).empty());

    // "Yes": 1 goes to 0x2110 without the enable code; after the wait the page shows what the
    // sensor holds now (the simulated sensor keeps it as its maximum position).
    before = mark();
    click(kMisc, control::kResetSensor);
    // After Yes the page waits with Send disabled until the reset's run ends.
    EXPECT_EQ(page(kMisc)->run(), tarvex::FactoryPage::Run::Waiting);
    EXPECT_FALSE(on<QPushButton>(kMisc, control::kSend)->isEnabled());
    // The wait allows up to 15 s, longer than the default 10 s.
    ASSERT_TRUE(waitIdle(kMisc, 15000));
    const auto served = servedSince(before);
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served[0], written(0x2110, 1));
    // The page reads the object again once the wait ends, so the field shows the 1 just written.
    EXPECT_EQ(text(kMisc, control::kMaximumPosition), "1");
}
