/*
 * Tests installQtServices. showMessage opens a real QMessageBox whose title is Quenta unless one
 * is passed, and the pressed button becomes the answer. Calls from another thread get the cautious
 * answer and no box. Help opens as a file URL through QDesktopServices. Because showMessage blocks
 * in the box's own event loop, a timer-driven helper presses the button.
 */
#include "outside/qt_services.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <thread>

#include "outside/language_manager.h"
#include "qt_test_app.h"
#include "temp_folder.h"

using namespace outside;

namespace {

// Receives the URLs that the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Presses a button of the message box that is about to open; gives up after a few tries.
void pressWhenShown(QMessageBox::StandardButton button, QString* seenText, QString* seenTitle,
                    int triesLeft = 50) {
    // Runs on the event loop that keeps turning inside the message box's exec, checking every 20
    // ms. After 50 tries with no box, the timer chain stops.
    QTimer::singleShot(20, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (triesLeft > 0) pressWhenShown(button, seenText, seenTitle, triesLeft - 1);
            return;
        }
        *seenText = box->text();
        *seenTitle = box->windowTitle();
        box->button(button)->click();
    });
}

} // namespace

class QtServicesTest : public QtLanguageTest {
  protected:
    // Removes the Qt prompt and document opener so later tests in the same program start without
    // them. The base then shuts the language manager down.
    void TearDown() override {
        installMessagePrompt(nullptr);
        manager().setDocumentOpener({});
        QtLanguageTest::TearDown();
    }
};

TEST_F(QtServicesTest, PromptsShowMessageBoxesAndReturnTheChosenButton) {
    installQtServices();
    QString text, title;
    pressWhenShown(QMessageBox::Ignore, &text, &title);
    EXPECT_EQ(showMessage("Unable to open the communications port COM3.", PromptButtons::AbortRetryIgnore,
                          PromptIcon::Warning),
              PromptAnswer::Ignore);
    EXPECT_EQ(text, "Unable to open the communications port COM3.");
    EXPECT_EQ(title, "Quenta");

    pressWhenShown(QMessageBox::Yes, &text, &title);
    EXPECT_EQ(showMessage("Overwrite?", PromptButtons::YesNo, PromptIcon::Question, "Backup"),
              PromptAnswer::Yes);
    EXPECT_EQ(title, "Backup");
}

TEST_F(QtServicesTest, PromptsFromOtherThreadsGetTheCautiousAnswerWithoutABox) {
    installQtServices();
    PromptAnswer answer = PromptAnswer::Ok;
    // join() waits for the worker, so reading answer afterwards is ordered after its write.
    std::thread worker([&] { answer = showMessage("from the worker", PromptButtons::AbortRetryIgnore); });
    worker.join();
    EXPECT_EQ(answer, PromptAnswer::Abort);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtServicesTest, HelpOpensAsAFileUrlWithTheDesktopViewer) {
    installQtServices();
    TempFolder folder;
    // The file name holds spaces, a semicolon and shell-like text. The test checks that the path
    // reaches the URL handler unchanged, as a local file.
    const std::string help = folder.write("Quenta help; $(rm -rf).pdf", "%PDF");
    UrlRecorder recorder;
    // Sends file URLs to the recorder's open slot instead of the desktop. The handler is unset
    // before the assertions, so a failed assertion cannot leave it installed.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    manager().setHelpFile(LanguageManager::English, help);
    int error = -1;
    EXPECT_EQ(manager().displayHelpFile(LanguageManager::English, error), LanguageManager::HelpShown);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(recorder.urls[0].isLocalFile());
    EXPECT_EQ(recorder.urls[0].toLocalFile().toStdString(), help);
}

#include "qt_services_test.moc"
