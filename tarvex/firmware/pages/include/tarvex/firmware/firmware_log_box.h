#pragma once
// The firmware pages' log: read-only, multi-line, scrolling. Text arrives as the loaders write
// it, with "\r\n", "\n" or "\r" line ends; it is kept as it came (text()) and shown with plain
// line breaks, the newest text always in view. Nothing is trimmed, so a long run keeps every line.
#include <QPlainTextEdit>
#include <string>

namespace tarvex::firmware {

class FirmwareLogBox : public QPlainTextEdit {
  public:
    explicit FirmwareLogBox(QWidget* parent = nullptr);

    void appendText(const std::string& text);
    void setText(const std::string& text);
    // Everything shown, with the line ends it came with.
    const std::string& text() const { return text_; }

  private:
    void scrollToNewest();

    std::string text_;
};

} // namespace tarvex::firmware
