/*
 * Supplies Qt versions of the message and file prompts and a desktop document opener;
 * installQtServices() plugs them into messagePrompt(), filePrompt() and the LanguageManager.
 * Prompt buttons and icons are mapped to QMessageBox values, and the clicked button is mapped back
 * to a PromptAnswer. languageText() turns LanguageManager strings into QStrings for widgets.
 */
#include "outside/qt_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include "outside/language_manager.h"

namespace outside {
namespace {

QMessageBox::StandardButtons buttonsOf(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case PromptButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

PromptAnswer answerOf(int button, PromptButtons offered) {
    switch (button) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    case QMessageBox::Abort:
        return PromptAnswer::Abort;
    case QMessageBox::Ignore:
        return PromptAnswer::Ignore;
    default:
        return cautiousAnswer(offered); // the box was closed some other way
    }
}

// These live for the whole program, because their addresses are installed as the process-wide
// prompts.
QtMessagePrompt qtPrompt;
QtFilePrompt qtFilePrompt;

} // namespace

PromptAnswer QtMessagePrompt::ask(const PromptRequest& request) {
    // Widgets live on the user-interface thread only; elsewhere the message can only be logged.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        qWarning("%s", request.text.c_str());
        return cautiousAnswer(request.buttons);
    }
    QString caption = QString::fromStdString(request.caption);
    // An empty caption is replaced by language string 119.
    if (caption.isEmpty()) caption = languageText(119);
    QMessageBox box(iconOf(request.icon), caption, QString::fromStdString(request.text),
                    buttonsOf(request.buttons), QApplication::activeWindow());
    // exec() blocks until the box closes.
    return answerOf(box.exec(), request.buttons);
}

std::optional<std::string> QtFilePrompt::choose(const FileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    // The filter is split on ";;", so "Text (*.txt);;All (*)" gives two filters.
    dialog.setNameFilters(QString::fromStdString(request.filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (request.access == FileAccess::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile); // Qt asks before it overwrites
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A cancel or an empty selection gives no path; otherwise only the first selected file is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

bool openWithDesktop(const std::string& path, int& error) {
    error = 0;
    // openUrl reports only success or failure, so error is always 0.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void installQtServices() {
    installMessagePrompt(&qtPrompt);
    installFilePrompt(&qtFilePrompt);
    LanguageManager::instance().setDocumentOpener(openWithDesktop);
}

// Empty when the string number is unknown, which menus treat as "keep the old text".
QString languageText(int stringNumber) {
    return QString::fromStdString(LanguageManager::instance().getString(stringNumber));
}

} // namespace outside
