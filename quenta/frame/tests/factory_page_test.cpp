// The factory parameters page against the simulated sensor: what it reads, the in-place editor,
// the eleven sets and the store, and the checks before writing.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "pages/factory_params_page.h"
#include "pages/parameter_list.h"
#include "quenta_fixture.h"

using namespace quenta_test;
using quenta::FactoryParamsPage;
using quenta::QuentaMainWindow;

namespace {

class FactoryPage : public QuentaWindowTest {
  protected:
    FactoryParamsPage* factoryPage() { return page<FactoryParamsPage>(QuentaMainWindow::FactoryPage); }
    std::string row(int r) { return factoryPage()->list()->value(r).toStdString(); }
    // D is set before the window opens, so identification and the page read both see that word.
    void open(int family, const std::string& outputWord = "000519") {
        startSensorOfFamily(family);
        setParameter('D', outputWord);
        openWindow();
        readPage(QuentaMainWindow::FactoryPage);
    }
    // Types into a value cell as the user does: a click on it, the text, Return.
    void edit(int r, const std::string& value) {
        quenta::ParameterList* list = factoryPage()->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->valueRect(r).center());
        QLineEdit* editor = factoryPage()->editor();
        ASSERT_NE(editor, nullptr) << "row " << r;
        // The click must open the editor already holding the cell's current text.
        EXPECT_EQ(editor->text().toStdString(), row(r)) << "the editor starts with the cell's text";
        editor->setText(QString::fromStdString(value));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(row(r), value);
    }
    void apply() {
        clearFrames();
        // The Apply button is found by its control id.
        factoryPage()->getControl<QPushButton>(FactoryParamsPage::kApplyId)->click();
    }
};

class FactoryPageOfType : public FactoryPage, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(FactoryPageOfType, ReadsEditsWritesElevenSetsAndStores) {
    const int family = GetParam();
    const struct {
        std::string gets;
        int editableRows;
        std::string m, j; // set data
    } types[] = {{"FDLUPAN", 7, "06A900", "000000"},
                 {"FDLUPANM", 8, "06A900", "000000"},
                 {"FDLUPANMJO", 10, "06A900", "000ABC"}};
    const auto& t = types[family];
    open(family, "C00519"); // count multiplier 8
    EXPECT_EQ(frames(), gets(t.gets));
    EXPECT_EQ(factoryPage()->editableRowCount(), t.editableRows);
    // Rows 0 to 6 show the same values on every type.
    const std::vector<std::string> shown = {"SN004711", "AB", "1000", "25.40", "8", "PN000042", "0.000"};
    for (int r = 0; r < int(shown.size()); ++r)
        EXPECT_EQ(row(r), shown[std::size_t(r)]) << r;
    // Row 7 is empty on type 0, and row 8 is filled only on type 2.
    EXPECT_EQ(row(7), family >= 1 ? "00" : "");
    EXPECT_EQ(row(8), family == 2 ? "000ABC" : "");

    // Rows beyond the sensor's type cannot be edited.
    quenta::ParameterList* list = factoryPage()->list();
    // A click on the last editable row opens the editor; the check below shows the next row does
    // not.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->valueRect(t.editableRows - 1).center());
    EXPECT_NE(factoryPage()->editor(), nullptr);
    if (t.editableRows < FactoryParamsPage::kRowCount) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->valueRect(t.editableRows).center());
        EXPECT_EQ(factoryPage()->editor(), nullptr);
    }

    // Row 4 shows the multiplier ("8" for the word C00519); entering 2 makes the next write send D
    // as 400519.
    edit(4, "2");
    apply();
    ASSERT_TRUE(waitForPage(126));
    const std::string store = family == 1 ? "EN" : "CN";
    // Twelve frames: eleven sets followed by the store command.
    EXPECT_EQ(frames(), (std::vector<std::string>{"FNSN004711", "LNAB1000", "UN002540", "SN000A28",
                                                  "ZN06A932", "PNPN000042", "DN400519", "NN000000",
                                                  "MN" + t.m, "JN" + t.j, "ON000000", store}));
    EXPECT_EQ(stored('D'), "400519");

    // Again without reading in between: the flag byte keeps the bits read, with the new multiplier.
    edit(2, "50");
    edit(4, "2");
    apply();
    ASSERT_TRUE(waitForPage(126));
    const auto written = frames();
    ASSERT_EQ(written.size(), 12u);
    // L is written with the new value 50 as AB0050.
    EXPECT_EQ(written[1], "LNAB0050");
    EXPECT_EQ(written[4], "ZN033B32");
    EXPECT_EQ(written[6], "DN400519");
    // Only the start of M is checked.
    EXPECT_EQ(written[8].substr(0, 6), "MN011A");
}

INSTANTIATE_TEST_SUITE_P(SsiTypes, FactoryPageOfType, ::testing::Values(0, 1, 2));

TEST_F(FactoryPage, ApplyChecksTheRowsBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        int family;
        int row;
        std::string value;
        int message; // 0: written
    } cases[] = {
        {"an empty editable row", 2, 5, "", 181},
        {"J beyond 2 on SsiType 2", 2, 8, "3", 243},
        {"J is not checked on SsiType 1", 1, 8, "3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        readPageOfFamily(c.family, QuentaMainWindow::FactoryPage);
        // Rows this type cannot edit are given their value straight in the list, after row 0 is
        // re-entered with its own text.
        if (c.row < factoryPage()->editableRowCount()) {
            edit(c.row, c.value);
        } else { // a value the user cannot reach on this type
            edit(0, row(0));
            factoryPage()->list()->setValue(c.row, QString::fromStdString(c.value));
        }
        const std::size_t before = messages_.texts().size();
        apply();
        if (c.message == 0) {
            ASSERT_TRUE(waitForPage(126));
            // A check that passes writes all twelve frames.
            EXPECT_EQ(frames().size(), 12u);
            continue;
        }
        ASSERT_EQ(messages_.texts().size(), before + 1);
        EXPECT_EQ(messages_.texts().back(), text(c.message));
        // When a check refuses, the offending row is made current.
        EXPECT_EQ(factoryPage()->list()->currentRow(), c.row) << "the row is selected";
        EXPECT_EQ(frames(), std::vector<std::string>());
    }
}

TEST_F(FactoryPage, ApplyWaitsForACompleteReading) {
    open(2);
    // The silent sensor makes the read fail at F with text 123.
    withSensor([](ssi_sim::SensorModel& m) { m.setFault(ssi_sim::Fault::Silent); });
    window_->onCommand(QuentaMainWindow::ReadPage);
    ASSERT_TRUE(waitForPage(123, {"F"}));
    withSensor([](ssi_sim::SensorModel& m) { m.setFault(ssi_sim::Fault::None); });
    // Every row is filled, so only the incomplete reading can stop Apply, with text 245.
    for (int r = 0; r < FactoryParamsPage::kRowCount; ++r)
        edit(r, "1");
    apply();
    EXPECT_EQ(messages_.texts().back(), text(245));
    EXPECT_EQ(frames(), std::vector<std::string>());
}
