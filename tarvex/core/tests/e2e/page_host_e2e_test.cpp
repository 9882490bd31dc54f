// The page host: a page reads and writes through the window and gets exactly one answer per
// request, failures included, before the operation returns, and never an answer it did not ask for.
#include "window_fixture.h"

using namespace tarvex_test;

namespace {

class RecordingPage : public tarvex::SetupPage {
  public:
    using SetupPage::MarkUnsaved;
    using SetupPage::ReadObject;
    using SetupPage::SetupPage;
    using SetupPage::WriteObject;
    void OnNodeData(std::uint32_t value, bool error) override { answers.push_back({value, error}); }
    std::vector<std::pair<std::uint32_t, bool>> answers;
};

// The window in factory mode, against the sensor at node 5, with a recording page at tab 2.
class PageHostTest : public WindowTest {
  protected:
    RecordingPage* openWindowWithRecordingPage() {
        profile_->writeString("Settings", "NodeAddress", "5");
        profile_->writeString("Settings", "Factory", "1");
        startSensor(5);
        RecordingPage* page = nullptr;
        tarvex::SetupOptions options;
        options.profilePath = profile_->path();
        options.prompter = &prompter_;
        options.inputs = &inputs_;
        options.factoryPages[0] = [&page](tarvex::CSetupDlg* dlg, QWidget* parent) {
            page = new RecordingPage(dlg, parent);
            return page;
        };
        dlg_ = std::make_unique<tarvex::CSetupDlg>(options);
        dlg_->OnInitDialog();
        dlg_->show();
        return page;
    }
};

} // namespace

TEST_F(PageHostTest, FactoryPagesReadAndWriteThroughTheWindow) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    RecordingPage* page = openWindowWithRecordingPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dlg_->page(2), page);
    ASSERT_TRUE(waitForParameterList());
    control<QTabWidget>(1049)->setCurrentIndex(2);

    tarvex::ObjectOutcome outcome = page->ReadObject(0x2101);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value, *sim_.objectU32(0, 0x2101, 0));
    ASSERT_EQ(page->answers.size(), 1u);
    EXPECT_EQ(page->answers[0], std::make_pair(*sim_.objectU32(0, 0x2101, 0), false));

    outcome = page->WriteObject(0x2002, 4, 12);
    EXPECT_TRUE(outcome.ok());
    ASSERT_EQ(page->answers.size(), 2u);
    EXPECT_EQ(page->answers[1], std::make_pair(0u, false));
    EXPECT_EQ(sim_.objectU32(0, 0x2002, 0), 12u);

    // A refused read arrives through the write confirmation; it is the read's failure all the same.
    sim_.abortObject(0, 0x2110, 0, 0x06020000);
    outcome = page->ReadObject(0x2110);
    EXPECT_EQ(outcome.status, tarvex::ObjectOutcome::Status::Failed);
    EXPECT_EQ(static_cast<std::uint32_t>(outcome.code), 0x06020000u);
    EXPECT_NE(tarvex::describeOutcome(outcome).find("0x06020000"), std::string::npos);
    ASSERT_EQ(page->answers.size(), 3u);
    EXPECT_TRUE(page->answers[2].second) << "a failed read reaches the page as an error";
    outcome = page->WriteObject(0x2110, 4, 1);
    EXPECT_FALSE(outcome.ok());
    ASSERT_EQ(page->answers.size(), 4u);
    EXPECT_TRUE(page->answers[3].second);
    EXPECT_TRUE(prompter_.prompts.empty()) << "the page reports its own errors";

    // A read posted by the page (WM_READ_FOR_PAGE) is run by the window and answered to that page.
    auto* readForPage = new tarvex::WindowMessage(tarvex::WM_READ_FOR_PAGE, 0x1C0B, 2);
    readForPage->sender = page;
    QCoreApplication::postEvent(dlg_.get(), readForPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->answers.size() == 5; }, 3000));
    EXPECT_EQ(page->answers[4], std::make_pair(*sim_.objectU32(0, 0x1C0B, 2), false));

    // The window's own traffic (a parameter-list pass) never reaches the page shown.
    control<QPushButton>(1045)->click();
    ASSERT_TRUE(waitForParameterList());
    QTest::qWait(300);
    EXPECT_EQ(page->answers.size(), 5u);

    page->MarkUnsaved();
    EXPECT_TRUE(dlg_->state().storeReminderBlinking);
}

// The parameter pass leaves the node with the poll reads' short time-out (100 ms); a page's
// request has the start's time-out all the same, so a sensor that answers late still answers it.
TEST_F(PageHostTest, APageRequestHasTheStartTimeOut) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    RecordingPage* page = openWindowWithRecordingPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForFirstPass()); // its poll reads leave the node with 100 ms
    sim_.setAnswerDelay(0, std::chrono::milliseconds(250));
    const tarvex::ObjectOutcome outcome = page->ReadObject(0x2101);
    EXPECT_TRUE(outcome.ok()) << tarvex::describeOutcome(outcome);
    EXPECT_EQ(outcome.value, *sim_.objectU32(0, 0x2101, 0));
}
