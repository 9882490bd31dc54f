/*
 * Shows the program's prompts and file questions with the Qt toolkit. ask turns a Prompt's text,
 * caption, icon and button set into a modal message box and maps the pressed button back to a
 * PromptAnswer. chooseFile builds an open-file dialog from a FileQuestion and gives back the
 * chosen path, or nothing when the user cancels. Both dialogs are children of parent_.
 */
#include "tarvex/qt_prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "tarvex/text_rules.h"

namespace tarvex {

PromptAnswer QtPrompter::ask(const Prompt& prompt) {
    QMessageBox box(parent_);
    box.setText(QString::fromStdString(toScreenText(prompt.text)));
    // An empty title would be replaced by the program's name; a box without caption shows none.
    box.setWindowTitle(prompt.caption.empty() ? QStringLiteral(" ") : QString::fromStdString(prompt.caption));
    // PromptIcon::None leaves the box without any icon.
    switch (prompt.icon) {
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case PromptIcon::None:
        break;
    }
    switch (prompt.buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case PromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case PromptButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    if (prompt.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the standard button that was pressed.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    default:
        // Any other result, such as Ok, becomes Ok, except for a Yes/No box, where it counts as
        // No.
        return prompt.buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
    }
}

std::optional<std::string> QtPrompter::chooseFile(const FileQuestion& question) {
    QFileDialog dialog(parent_, QString::fromStdString(question.title),
                       QString::fromStdString(question.initialPath));
    // The dialog stays in open mode even with AnyFile, so a name that does not exist yet can be
    // typed without an overwrite question.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(question.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& filter : question.filters) {
        // The toolkit takes the patterns from the parentheses of the name.
        const QString name = QString::fromStdString(filter.name);
        // For example, name "Text files" with pattern "*.txt" becomes "Text files (*.txt)". A name
        // that already holds "(" is used unchanged.
        filters << (name.contains('(')
                        ? name
                        : QString("%1 (%2)").arg(name, QString::fromStdString(filter.pattern)));
    }
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!question.defaultSuffix.empty())
        dialog.setDefaultSuffix(QString::fromStdString(question.defaultSuffix));
    // Cancelling, or accepting with no selection, gives no path. Otherwise the first selected file
    // is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

} // namespace tarvex
