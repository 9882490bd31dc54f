// How the main window looks on each page, in each language, at its default size: no text is cut
// off and nothing overlaps. With QUENTA_SCREENSHOT_DIR set, every state is also saved as a PNG
// (run under xvfb-run with QT_QPA_PLATFORM=xcb to see the real window).
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "backup/backup_restore_dialog.h"
#include "frame/about_dialog.h"
#include "frame/select_port_dialog.h"
#include "pages/calculate_offset_dialog.h"
#include "pages/password_dialog.h"
#include "quenta_fixture.h"

using namespace quenta_test;
using quenta::QuentaMainWindow;

namespace {

// Visible texts that do not fit their control.
std::vector<std::string> clippedTexts(QWidget* root) {
    std::vector<std::string> clipped;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() == 0) continue;
        const bool fixedText = qobject_cast<QAbstractButton*>(widget) ||
                               (qobject_cast<QLabel*>(widget) && !static_cast<QLabel*>(widget)->wordWrap() &&
                                static_cast<QLabel*>(widget)->pixmap().isNull()) ||
                               qobject_cast<QComboBox*>(widget);
        if (fixedText && widget->width() < widget->sizeHint().width())
            clipped.push_back(widget->metaObject()->className() + std::string(" ") +
                              widget->objectName().toStdString() + " " + std::to_string(widget->width()) +
                              " < " + std::to_string(widget->sizeHint().width()));
        if (auto* group = qobject_cast<QGroupBox*>(widget);
            group && group->width() < group->minimumSizeHint().width())
            clipped.push_back("group " + group->objectName().toStdString());
    }
    return clipped;
}

class WindowLook : public QuentaWindowTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(WindowLook, EveryPageFitsItsDefaultSize) {
    const int language = GetParam();
    startSensorOfFamily(2);
    openWindow();
    if (language != outside::LanguageManager::English)
        window_->onCommand(QuentaMainWindow::FirstLanguage + 1);
    ASSERT_EQ(languages().getCurrentLanguage(), language);
    const QByteArray folder = qgetenv("QUENTA_SCREENSHOT_DIR");
    for (int index = 0; index < QuentaMainWindow::PageCount; ++index) {
        readPage(index);
        QCoreApplication::processEvents();
        EXPECT_EQ(clippedTexts(window_.get()), std::vector<std::string>()) << "page " << index;
        const QRect area = window_->page(index)->geometry();
        EXPECT_GE(area.height(), window_->page(index)->minimumSizeHint().height()) << "page " << index;
        if (!folder.isEmpty())
            window_->grab().save(
                QString("%1/quenta-%2-page%3.png").arg(QString(folder)).arg(language).arg(index));
    }
}

TEST_P(WindowLook, EveryDialogFitsItsDefaultSize) {
    startSensorOfFamily(2);
    openWindow();
    if (GetParam() != outside::LanguageManager::English)
        window_->onCommand(QuentaMainWindow::FirstLanguage + 1);
    QWidget* parent = window_.get();
    std::vector<std::pair<std::string, std::unique_ptr<QDialog>>> dialogs;
    dialogs.emplace_back("offset", std::make_unique<quenta::CalculateOffsetDialog>(true, 1000, parent));
    dialogs.emplace_back("password", std::make_unique<quenta::PasswordDialog>(240, parent));
    dialogs.emplace_back("port", std::make_unique<quenta::SelectPortDialog>(4, parent));
    dialogs.emplace_back("about", std::make_unique<quenta::AboutDialog>(parent));
    dialogs.emplace_back("backup",
                         std::make_unique<quenta::BackupRestoreDialog>(
                             link_.get(), quenta::BackupRestoreDialog::Restore, "unused", parent, nullptr));
    const QByteArray folder = qgetenv("QUENTA_SCREENSHOT_DIR");
    for (auto& [name, dialog] : dialogs) {
        // Shown without running: the backup dialog would start its exchange.
        auto* base = static_cast<outside::BaseDialog*>(dialog.get());
        base->ensureInitialised();
        dialog->adjustSize();
        EXPECT_EQ(clippedTexts(dialog.get()), std::vector<std::string>()) << name;
        EXPECT_FALSE(dialog->windowTitle().isEmpty()) << name;
        if (!folder.isEmpty())
            dialog->grab().save(QString("%1/quenta-%2-%3.png")
                                    .arg(QString(folder))
                                    .arg(GetParam())
                                    .arg(QString::fromStdString(name)));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLook, ::testing::Values(1, 2));
