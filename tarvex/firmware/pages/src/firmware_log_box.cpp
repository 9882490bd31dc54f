/*
 * Keeps the log twice: text_ holds the text exactly as the loaders sent it, and the widget shows
 * it after toScreenText; both writers update both copies, then scroll to the bottom.
 */
#include "tarvex/firmware/firmware_log_box.h"

#include <QScrollBar>
#include <QTextCursor>

#include "tarvex/text_rules.h"

namespace tarvex::firmware {

FirmwareLogBox::FirmwareLogBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void FirmwareLogBox::appendText(const std::string& text) {
    text_ += text;
    // A cursor of its own at the end, so the user's selection does not decide where new text
    // lands.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromStdString(toScreenText(text)));
    scrollToNewest();
}

void FirmwareLogBox::setText(const std::string& text) {
    text_ = text;
    setPlainText(QString::fromStdString(toScreenText(text)));
    scrollToNewest();
}

void FirmwareLogBox::scrollToNewest() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace tarvex::firmware
