/*
 * Shows the connection LED, the status text and the port in three status-bar panes. setLed shows
 * green for state 1; for any other state it shows red and starts a 500 ms timer whose handler
 * alternates red and gray. show records the bitmap's name and fetches the bitmap from the cache.
 * The status text is kept as a TranslatedText, so translate can redraw both text panes in the
 * current language.
 */
#include "frame/led_status_bar.h"

#include <QLabel>

#include "frame/bitmaps.h"

namespace quenta {
namespace {

const char* const kRed = "BMP_QUENTA_REDLED";
const char* const kGreen = "BMP_QUENTA_GREENLED";
const char* const kGray = "BMP_QUENTA_GRAYLED";

} // namespace

LedStatusBar::LedStatusBar(QWidget* parent) : QStatusBar(parent) {
    led_ = new QLabel;
    led_->setAlignment(Qt::AlignCenter);
    text_ = new QLabel;
    port_ = new QLabel;
    // 17 px leaves a small margin around the 13 px LED.
    led_->setFixedWidth(17);
    // The text and port panes share the rest of the width as 85 to 13.
    addWidget(led_);
    addWidget(text_, 85);
    addWidget(port_, 13);
    // The toggle follows the bitmap now shown, not the state, so each tick swaps red and gray.
    connect(&blink_, &QTimer::timeout, this, [this] { show(shown_ == kRed ? kGray : kRed); });
    show(kGray);
    translate();
}

void LedStatusBar::setLed(int state) {
    // A repeated call returns here, so a second non-green state does not restart the timer or
    // reset its phase; setLed(-1) at start-up leaves the LED gray and not blinking.
    if (state == state_) return;
    state_ = state;
    if (state == 1) {
        blink_.stop();
        show(kGreen);
    } else {
        show(kRed);
        blink_.start(kBlinkMs);
    }
}

void LedStatusBar::show(const QString& bitmapName) {
    shown_ = bitmapName;
    led_->setPixmap(bitmap(bitmapName));
    // The accessible name follows each bitmap, so the LED's colour can be read without looking at
    // pixels.
    led_->setAccessibleName(bitmapName == kGreen ? "LED green" : bitmapName == kRed ? "LED red" : "LED gray");
}

void LedStatusBar::setStatusText(const TranslatedText& text) {
    // The text is kept so that translate can render it again after a language change.
    statusText_ = text;
    text_->setText(text.toString());
}

QString LedStatusBar::statusText() const {
    return text_->text();
}

void LedStatusBar::setPort(int port) {
    portNumber_ = port;
    translate();
}

QString LedStatusBar::portText() const {
    return port_->text();
}

void LedStatusBar::translate() {
    text_->setText(statusText_.toString());
    // A port of 0 or below shows string 115; any positive port shows string 114 with the number
    // filled in.
    port_->setText(portNumber_ > 0 ? localText(114, {std::to_string(portNumber_)}) : localText(115));
}

} // namespace quenta
