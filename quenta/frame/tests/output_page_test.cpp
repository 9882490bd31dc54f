// The output setup page against the simulated sensor: what it reads, what Apply writes and
// stores, the checks before anything is written, the offset calculation and the unlock.
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "pages/calculate_offset_dialog.h"
#include "pages/output_setup_page.h"
#include "pages/password_dialog.h"
#include "quenta_fixture.h"

using namespace quenta_test;
using quenta::CalculateOffsetDialog;
using quenta::OutputSetupPage;
using quenta::QuentaMainWindow;

namespace {

class OutputPage : public QuentaWindowTest {
  protected:
    // Fixture for the output page tests; outputPage and control find the page and one of its
    // children by control id, cast to the type asked for.
    OutputSetupPage* outputPage() { return page<OutputSetupPage>(QuentaMainWindow::OutputPage); }
    template <class Control> Control* control(int id) { return outputPage()->getControl<Control>(id); }
    // Chooses the item with the value, as the user does.
    void choose(int list, int value) {
        auto* combo = control<QComboBox>(list);
        // findData looks up the item by its data value, not its text. The ASSERT only leaves
        // choose, not the calling test.
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << list << " " << value;
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run
        // the page's reaction to a user choice.
        emit combo->activated(index);
    }
    void open(int family) {
        // open reads the output page and then clears the frames, so frames() holds only what later
        // steps send.
        startSensorOfFamily(family);
        openWindow();
        readPage(QuentaMainWindow::OutputPage);
        clearFrames();
    }
    // The frames that set values or store them.
    std::vector<std::string> sets() {
        std::vector<std::string> found;
        for (const std::string& frame : frames())
            if (frame.size() >= 2 && frame[1] == 'N') found.push_back(frame);
        return found;
    }
    void applyAndWait() {
        control<QPushButton>(OutputSetupPage::Apply)->click();
        // Apply ends on status 126, and if the wait times out the current status is printed.
        ASSERT_TRUE(waitForPage(126)) << status();
    }
};

class OutputPageOfType : public OutputPage, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(OutputPageOfType, ReadsThenWritesTheChangedResolutionAndStores) {
    const int family = GetParam();
    startSensorOfFamily(family);
    setParameter('N', "0003E8"); // 1000 counts: 5 mm at 0.005 mm
    openWindow();
    readPage(QuentaMainWindow::OutputPage);
    // Only family 2 also reads K for the output page.
    EXPECT_EQ(frames(), gets(family == 2 ? "DAUNLK" : "DAUNL"));
    EXPECT_EQ(control<QComboBox>(OutputSetupPage::DataBits)->currentText(), "25");
    EXPECT_EQ(control<QComboBox>(OutputSetupPage::Resolution)->currentText(), "0.005 mm");
    EXPECT_EQ(control<QLineEdit>(OutputSetupPage::ErrorSkip)->text(), "5");
    // The error skip count is read-only until it is unlocked.
    EXPECT_FALSE(control<QLineEdit>(OutputSetupPage::ErrorSkip)->isEnabled());
    EXPECT_EQ(control<QWidget>(OutputSetupPage::AdvancedGroup)->isVisible(), family == 2);
    // Apply stays disabled until something is changed.
    EXPECT_FALSE(control<QPushButton>(OutputSetupPage::Apply)->isEnabled());

    clearFrames();
    choose(OutputSetupPage::Resolution, 10);
    EXPECT_TRUE(control<QPushButton>(OutputSetupPage::Apply)->isEnabled());
    applyAndWait();
    // N keeps the offset in mm at the new resolution; S follows the resolution.
    std::vector<std::string> expected = {"DN000519", "AN00000010", "SN000514", "NN0001F4"};
    if (family == 2) expected.push_back("KN000001");
    // Only family 2 writes K, and the final store frame is EN for family 1 and CN for the others.
    expected.push_back(family == 1 ? "EN" : "CN");
    EXPECT_EQ(frames(), expected);
    EXPECT_EQ(stored('A'), "00000010");
    EXPECT_EQ(stored('N'), "0001F4");
    // Once the write has succeeded, Apply is disabled again until the next change.
    EXPECT_FALSE(control<QPushButton>(OutputSetupPage::Apply)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(SsiTypes, OutputPageOfType, ::testing::Values(0, 1, 2));

TEST_F(OutputPage, ApplyChecksTheChoicesBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        int family;
        std::function<void()> arrange;
        int message;
    };
    // The case lambdas need the fixture's protected helpers, so they capture this as self.
    auto* self = this;
    const std::vector<Case> cases = {
        {"finer than 0.010 mm on SsiType 0", 0, [self] { self->choose(OutputSetupPage::Format, 1); }, 182},
        {"synchronous on SsiType 0", 0,
         [self] {
             self->choose(OutputSetupPage::Resolution, 10);
             self->choose(OutputSetupPage::Mode, 1);
         },
         183},
        {"reverse and synchronous", 2,
         [self] {
             self->choose(OutputSetupPage::Direction, 1);
             self->choose(OutputSetupPage::Mode, 1);
         },
         242},
        {"no error skip count", 2,
         [self] {
             self->control<QLineEdit>(OutputSetupPage::ErrorSkip)->clear();
             self->choose(OutputSetupPage::Format, 1);
         },
         181},
        {"error skip count beyond one byte", 2,
         [self] {
             self->control<QLineEdit>(OutputSetupPage::ErrorSkip)->setText("300");
             self->choose(OutputSetupPage::Format, 1);
         },
         246},
        {"no magnets chosen", 2,
         [self] {
             auto* one = self->control<QRadioButton>(OutputSetupPage::OneMagnet);
             // An exclusive group will not let its checked button be unchecked, so exclusivity is
             // lifted to leave no magnet chosen.
             one->group()->setExclusive(false); // as after a reading without K
             one->setChecked(false);
             one->group()->setExclusive(true);
             self->choose(OutputSetupPage::Format, 1);
         },
         181},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restarts the sensor of its own family and reads the output page afresh.
        readPageOfFamily(c.family, QuentaMainWindow::OutputPage);
        c.arrange();
        const std::size_t before = messages_.texts().size();
        control<QPushButton>(OutputSetupPage::Apply)->click();
        // Each refusal shows exactly one message, sends no set or store frame and leaves the
        // window idle.
        ASSERT_EQ(messages_.texts().size(), before + 1);
        EXPECT_EQ(messages_.texts().back(), text(c.message));
        EXPECT_EQ(sets(), std::vector<std::string>());
        EXPECT_FALSE(window_->busy());
    }
}

TEST_F(OutputPage, ApplyWaitsForACompleteReading) {
    open(2);
    withSensor([](ssi_sim::SensorModel& m) { m.setFault(ssi_sim::Fault::Silent); });
    window_->onCommand(QuentaMainWindow::ReadPage);
    // The silent sensor makes the get of D fail, so the reading stops at status 123 with D as its
    // argument.
    ASSERT_TRUE(waitForPage(123, {"D"}));
    withSensor([](ssi_sim::SensorModel& m) { m.setFault(ssi_sim::Fault::None); });
    // Every list is given a value so that Apply is enabled, yet the page refuses with message 245
    // because the reading was incomplete.
    for (int list : {OutputSetupPage::DataBits, OutputSetupPage::Format, OutputSetupPage::Direction,
                     OutputSetupPage::Mode, OutputSetupPage::Resolution})
        choose(list, list == OutputSetupPage::DataBits ? 25 : list == OutputSetupPage::Resolution ? 10 : 0);
    control<QPushButton>(OutputSetupPage::Apply)->click();
    EXPECT_EQ(messages_.texts().back(), text(245));
    EXPECT_EQ(sets(), std::vector<std::string>()) << "nothing computed from values never read";
}

TEST_F(OutputPage, ChangingTheDirectionAsksForTheOffset) {
    struct Case {
        const char* what;
        std::string outputWord; // as the sensor holds it
        int direction;          // chosen
        std::function<void(CalculateOffsetDialog*)> enter;
        std::vector<std::string> sets; // none: the apply stops
    };
    auto field = [](CalculateOffsetDialog* d, int id) { return d->getControl<QLineEdit>(id); };
    auto ok = [](CalculateOffsetDialog* d) {
        d->getControl<QPushButton>(CalculateOffsetDialog::kOkId)->click();
    };
    const std::vector<Case> cases = {
        {"to forward: minus the SE distance",
         "010519",
         0,
         [=](CalculateOffsetDialog* d) {
             EXPECT_FALSE(field(d, CalculateOffsetDialog::kStrokeId)->isEnabled());
             // The stroke field is disabled when changing to forward, so focus starts on the SE
             // distance.
             EXPECT_EQ(d->focusWidget(), field(d, CalculateOffsetDialog::kSeDistanceId));
             field(d, CalculateOffsetDialog::kSeDistanceId)->setText("50");
             ok(d);
         },
         {"DN000519", "AN00000005", "SN000A28", "NNFFD8F0", "KN000001", "CN"}},
        {"to reverse: a package's geometry and the stroke",
         "000519",
         1,
         [=](CalculateOffsetDialog* d) {
             EXPECT_EQ(field(d, CalculateOffsetDialog::kStrokeId)->text(), "1000.0");
             auto* packages = d->getControl<QComboBox>(CalculateOffsetDialog::kSensorTypeId);
             ASSERT_EQ(packages->count(), 1);
             packages->setCurrentIndex(0);
             emit packages->textActivated(packages->currentText());
             EXPECT_EQ(field(d, CalculateOffsetDialog::kSeDistanceId)->text(), "30.000");
             EXPECT_EQ(field(d, CalculateOffsetDialog::kDeadZoneId)->text(), "63.500");
             ok(d); // 30 + 1000 + 63.5 mm
         },
         {"DN010519", "AN00000005", "SN000A28", "NN03564C", "KN000001", "CN"}},
        {"an empty field is asked for, Cancel stops",
         "000519",
         1,
         [=](CalculateOffsetDialog* d) {
             field(d, CalculateOffsetDialog::kSeDistanceId)->setText("30");
             field(d, CalculateOffsetDialog::kDeadZoneId)->clear();
             ok(d);
             // OK with an empty field keeps the dialog open and moves focus to that field; the
             // message 181 it shows is the one checked at the end.
             EXPECT_TRUE(d->isVisible());
             EXPECT_EQ(d->focusWidget(), field(d, CalculateOffsetDialog::kDeadZoneId));
             d->reject();
         },
         {}},
    };
    open(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setParameter('D', c.outputWord);
        readPage(QuentaMainWindow::OutputPage);
        clearFrames();
        choose(OutputSetupPage::Direction, c.direction);
        whenModal<CalculateOffsetDialog>(c.enter);
        control<QPushButton>(OutputSetupPage::Apply)->click();
        // After Cancel nothing is written, so there is no status to wait for.
        if (!c.sets.empty()) {
            ASSERT_TRUE(waitForPage(126));
        }
        EXPECT_EQ(sets(), c.sets);
    }
    // Across all three cases, only the empty-field case shows a message.
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{text(181)});
}

TEST_F(OutputPage, ThePasswordUnlocksTheErrorSkipCount) {
    struct Case {
        std::string setting; // registry line, if any
        std::string typed;
        bool unlocks;
    };
    const Case cases[] = {
        {"UnlockPassword=RARUZIRAD", "wrong", false},
        {"UnlockPassword=RARUZIRAD", "raruzirad", true},
        {"UnlockPassword=Shop-7", "RARUZIRAD", false},
        {"UnlockPassword=Shop-7", "shop-7", true},
        {"", "raruzirad", false}, // no password set: nothing unlocks, and the message says where to set it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + " " + c.typed);
        TearDown();
        SetUp();
        if (!c.setting.empty())
            addToRegistry("[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta]\n" + c.setting + "\n");
        open(2);
        // The handler is registered before the click because the dialog is modal and blocks inside
        // the click.
        whenModal<quenta::PasswordDialog>([&](quenta::PasswordDialog* d) {
            auto* edit = d->getControl<QLineEdit>(quenta::PasswordDialog::kPasswordId);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            edit->setText(QString::fromStdString(c.typed));
            d->getControl<QPushButton>(quenta::PasswordDialog::kOkId)->click();
        });
        const std::size_t before = messages_.texts().size();
        control<QPushButton>(OutputSetupPage::Unlock)->click();
        auto* errorSkip = control<QLineEdit>(OutputSetupPage::ErrorSkip);
        EXPECT_EQ(errorSkip->isEnabled(), c.unlocks);
        const auto said = messages_.texts();
        // With no password setting, the refusal is message 249, naming kPasswordValue and
        // kPasswordKey; otherwise it is message 235.
        const std::string refusal =
            c.setting.empty() ? text(249, {OutputSetupPage::kPasswordValue, OutputSetupPage::kPasswordKey})
                              : text(235);
        EXPECT_EQ(std::vector<std::string>(said.begin() + long(before), said.end()),
                  c.unlocks ? std::vector<std::string>() : std::vector<std::string>{refusal});
        if (!c.unlocks) continue;
        errorSkip->selectAll();
        // The typed count replaces the 5 read earlier, once the field has been unlocked.
        QTest::keyClicks(errorSkip, "12");
        ASSERT_TRUE(control<QPushButton>(OutputSetupPage::Apply)->isEnabled());
        applyAndWait();
        ASSERT_FALSE(sets().empty());
        // The typed 12 is 0x0C, and it takes the place of the 05 in the D word.
        EXPECT_EQ(sets().front(), "DN000C19");
    }
}
