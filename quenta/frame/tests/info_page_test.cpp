// The sensor information page against the simulated sensor of each family.
#include "pages/parameter_list.h"
#include "pages/sensor_info_page.h"
#include "quenta_fixture.h"

using namespace quenta_test;
using quenta::QuentaMainWindow;

namespace {

// Fixture for the info page tests; row returns the value column of one row of the page's parameter
// list as a plain string, so each assertion compares text directly.
class InfoPage : public QuentaWindowTest {
  protected:
    std::string row(int r) {
        return page<quenta::SensorInfoPage>(QuentaMainWindow::InfoPage)->list()->value(r).toStdString();
    }
};

} // namespace

class InfoPageOfType : public InfoPage, public ::testing::WithParamInterface<int> {};

// Each family reads its own run of codes after the identification "VA". Families that read fewer
// codes leave more rows at the end showing text 152, starting at firstUnavailableRow: row 14 for
// family 0, 15 for family 1 and 18 for family 2.
TEST_P(InfoPageOfType, ReadsTheCodesOfTheSensorTypeAndShowsThem) {
    const struct {
        std::string codes; // the gets after the identification, in order
        int firstUnavailableRow;
    } cases[] = {{"DALFVUSPZN", 14}, {"DALFVUSPZNM", 15}, {"DALFVUSPZNMJKO", 18}};
    const int family = GetParam();
    // cases is indexed by the test parameter, so the instantiation values must stay within 0 to 2.
    const auto& c = cases[family];
    startSensorOfFamily(family);
    setParameter('D', "CB0519"); // Gray, reverse, synchronous, multiplier 8
    openWindow();
    std::vector<std::string> expected = {"VA"};
    const auto pageGets = gets(c.codes);
    expected.insert(expected.end(), pageGets.begin(), pageGets.end());
    // Comparing the whole frame list proves that each code is read once and that no code outside
    // the family's string is read.
    EXPECT_EQ(frames(), expected);
    EXPECT_EQ(link_->ssiType(), family);

    EXPECT_EQ(row(0), "Gray, 25 bits");
    EXPECT_EQ(row(1), "Reverse, Synchronous");
    EXPECT_EQ(row(2), text(134));
    EXPECT_EQ(row(3), "0.005");
    EXPECT_EQ(row(4), "1000");
    EXPECT_EQ(row(5), "05");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(row(7), "SN004711");
    // The family's revision is expected above the low 16 bits with 0x0100 below it, so a revision
    // r shows as 65536·r + 256 in decimal.
    EXPECT_EQ(row(8), std::to_string(0x10000 * ssi_sim::revisionOfFamily(family) + 0x0100));
    EXPECT_EQ(row(9), "25.40 (1000.00000)");
    EXPECT_EQ(row(12), "06A9");
    EXPECT_EQ(row(13), "000000");
    // The loop covers the rows from firstUnavailableRow up to, but not including, kRowCount, and
    // the streamed r names any row that differs.
    for (int r = c.firstUnavailableRow; r < quenta::SensorInfoPage::kRowCount; ++r)
        EXPECT_EQ(row(r), text(152)) << r;
    // Only family 2 reads the codes that fill rows 14 to 16.
    if (family == 2) {
        EXPECT_EQ(row(14), "06A9");
        EXPECT_EQ(row(15), "000ABC");
        EXPECT_EQ(row(16), "1 Magnet, Normal Position Output, No Extension");
    }
    EXPECT_EQ(status(), text(126));
    EXPECT_EQ(window_->ledStatusBar()->ledBitmap(), "BMP_QUENTA_GREENLED");
}

INSTANTIATE_TEST_SUITE_P(SsiTypes, InfoPageOfType, ::testing::Values(0, 1, 2));

TEST_F(InfoPage, DecodesTheRarerValues) {
    startSensorOfFamily(2);
    setParameter('D', "440418"); // Binary, forward, third mode, multiplier 2, 24 bits
    setParameter('U', "000000");
    setParameter('K', "020203");
    setParameter('O', "00abcd");
    openWindow();
    EXPECT_EQ(row(0), "Binary, 24 bits");
    EXPECT_EQ(row(1), "Forward, Synchronous, mode 2");
    EXPECT_EQ(row(2), text(135));
    EXPECT_EQ(row(9), "0.00") << "no bracket without a positive value";
    EXPECT_EQ(row(16), "unknown number of magnets, Velocity, Temperature");
    EXPECT_EQ(row(17), "00ABCD");
}

TEST_F(InfoPage, AFailedGetEndsTheReadingWithTheValuesSoFar) {
    // A sensor taken for SsiType 2 that has no M: the reading stops there.
    addToRegistry("[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds]\n"
                  "Type0Low=0x50\nType0High=0x5F\nType2Low=0x10\nType2High=0x1F\n");
    startSensorOfFamily(0);
    openWindow(false);
    // Waits for status 123 with M as its argument, which the page shows when the get of M fails.
    ASSERT_TRUE(waitForPage(123, {"M"}));
    // The registry bounds override the revision ranges, so the family-0 sensor is classed as
    // SsiType 2 and is asked for codes it does not answer.
    EXPECT_EQ(link_->ssiType(), 2);
    const std::vector<std::string> read = frames();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), "MA") << "nothing is read after the failed get";
    EXPECT_EQ(row(13), "000000") << "values read before stay";
    // The rows after the failed get stay empty instead of showing text 152, because the reading
    // stopped rather than finished.
    for (int r = 14; r < quenta::SensorInfoPage::kRowCount; ++r)
        EXPECT_EQ(row(r), "") << r;
    // A failed get leaves the LED in state 0 and blinking, the same as a failed identification.
    EXPECT_EQ(window_->ledStatusBar()->ledState(), 0);
    EXPECT_TRUE(window_->ledStatusBar()->blinking());
}
