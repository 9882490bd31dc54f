#pragma once
// The main window's status bar: an LED (pane 0), the status text (pane 1) and the port (pane 2),
// 2 %, 85 % and 13 % of its width.
//
// The LED: gray in its initial state (-1); 1 shows green; any other state red, blinking red and
// gray every 500 ms. Setting the state it already has changes nothing.
#include <QStatusBar>
#include <QTimer>

#include "pages/translated_text.h"

class QLabel;

namespace quenta {

class LedStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    static constexpr int kBlinkMs = 500;

    explicit LedStatusBar(QWidget* parent = nullptr);

    void setLed(int state);
    int ledState() const { return state_; }
    bool blinking() const { return blink_.isActive(); }
    // The bitmap the LED shows now ("BMP_QUENTA_GREENLED" ...).
    QString ledBitmap() const { return shown_; }

    void setStatusText(const TranslatedText& text);
    QString statusText() const;
    // Port 0 means none.
    void setPort(int port);
    QString portText() const;

    // The texts in the current language.
    void translate();

  private:
    void show(const QString& bitmapName);

    QLabel* led_;
    QLabel* text_;
    QLabel* port_;
    int state_ = -1;
    int portNumber_ = 0;
    TranslatedText statusText_;
    QString shown_;
    QTimer blink_;
};

} // namespace quenta
