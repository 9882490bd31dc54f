#pragma once
// Status texts that draw their text and background in colours of their own and can
// blink between two colours on a timer of their own.
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>

#include <cstdint>

namespace tarvex {

// 32-bit colour as the profile and the status displays give it: 0x00BBGGRR for an RGB
// colour, 0x80xxxxxx for the system colour with index xxxxxx, 0xFF000000 for the
// default colour of the control's kind.
using ColourRef = std::uint32_t;
constexpr ColourRef kDefaultColour = 0xFF000000;

constexpr ColourRef rgbColour(int red, int green, int blue) {
    return static_cast<ColourRef>(red & 0xFF) | static_cast<ColourRef>(green & 0xFF) << 8 |
           static_cast<ColourRef>(blue & 0xFF) << 16;
}

// The kinds of control whose default colours differ.
enum class ControlKind { MessageBox, Edit, ListBox, Button, Dialog, ScrollBar, Static };

struct ColourSettings {
    ColourRef text = kDefaultColour;
    ColourRef background = kDefaultColour;
    ColourRef textBlink[2] = {kDefaultColour, kDefaultColour};
    ColourRef backgroundBlink[2] = {kDefaultColour, kDefaultColour};
    bool textBlinking = false;
    bool backgroundBlinking = false;
};

// What a control of `kind` draws with in blink `phase`: nothing of its own when the
// system is left to draw it, else the resolved text and background colours.
struct DrawColours {
    bool systemDraws = true;
    QColor text;
    QColor background;
};

// Resolves a system colour index to the matching colour of `palette`.
QColor systemColour(std::uint32_t index, const QPalette& palette);
DrawColours resolveDrawColours(const ColourSettings& settings, int phase, ControlKind kind,
                               const QPalette& palette);

// The colour behaviour shared by the static and the edit variant.
template <class Widget, ControlKind Kind>
class ColourControl : public Widget {
public:
    explicit ColourControl(QWidget* parent = nullptr) : Widget(parent) {
        blinkTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&blinkTimer_, &QTimer::timeout, this, [this] { blinkTick(); });
    }

    void setTextColour(ColourRef colour) { settings_.text = colour; repaintColours(); }
    void setBackgroundColour(ColourRef colour) { settings_.background = colour; repaintColours(); }
    void setTextBlinkColours(ColourRef phase0, ColourRef phase1) {
        settings_.textBlink[0] = phase0;
        settings_.textBlink[1] = phase1;
        repaintColours();
    }
    void setBackgroundBlinkColours(ColourRef phase0, ColourRef phase1) {
        settings_.backgroundBlink[0] = phase0;
        settings_.backgroundBlink[1] = phase1;
        repaintColours();
    }
    void setBlinkPeriod(int milliseconds) {
        blinkPeriodMs_ = milliseconds > 0 ? milliseconds : 1;
        if (blinkTimer_.isActive()) blinkTimer_.start(blinkPeriodMs_);
    }
    void setTextBlinking(bool on) { settings_.textBlinking = on; updateBlinkTimer(); }
    void setBackgroundBlinking(bool on) { settings_.backgroundBlinking = on; updateBlinkTimer(); }

    bool textBlinking() const { return settings_.textBlinking; }
    bool backgroundBlinking() const { return settings_.backgroundBlinking; }
    ColourRef textColour() const { return settings_.text; }
    ColourRef backgroundColour() const { return settings_.background; }
    int blinkPhase() const { return phase_; }
    bool blinkTimerRunning() const { return blinkTimer_.isActive(); }
    // The colours the control draws with now.
    DrawColours drawColours() const { return resolveDrawColours(settings_, phase_, Kind, systemPalette_); }

    // One period of the blink timer: flips the phase while either blinking is on.
    void blinkTick() {
        if (!settings_.textBlinking && !settings_.backgroundBlinking) return;
        phase_ ^= 1;
        repaintColours();
    }

private:
    void updateBlinkTimer() {
        const bool blinking = settings_.textBlinking || settings_.backgroundBlinking;
        if (blinking && !blinkTimer_.isActive()) blinkTimer_.start(blinkPeriodMs_);
        if (!blinking) {
            blinkTimer_.stop();
            phase_ = 0;
        }
        repaintColours();
    }

    void repaintColours() {
        const DrawColours colours = drawColours();
        QPalette palette = systemPalette_;
        if (!colours.systemDraws) {
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, colours.text);
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
                palette.setColor(role, colours.background);
        }
        this->setAutoFillBackground(!colours.systemDraws);
        this->setPalette(palette);
        this->update();
    }

    ColourSettings settings_;
    QPalette systemPalette_ = Widget::palette();
    QTimer blinkTimer_;
    int blinkPeriodMs_ = 500;
    int phase_ = 0;
};

class CColorStatic : public ColourControl<QLabel, ControlKind::Static> {
public:
    using ColourControl::ColourControl;
};

class CColorEdit : public ColourControl<QLineEdit, ControlKind::Edit> {
public:
    explicit CColorEdit(QWidget* parent = nullptr) : ColourControl(parent) { setReadOnly(true); }
};

} // namespace tarvex
