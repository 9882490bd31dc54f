/*
 * Turns a control's colour settings into the text and background colours to paint, or leaves
 * painting to the ordinary style. A ColourRef is either default (top byte 0xFF), a system colour
 * (top byte 0x80 with an index in the low 24 bits, mapped onto QPalette roles by systemColour), or
 * an RGB value stored as 0x00BBGGRR. resolveDrawColours first takes the blink phase's entries,
 * then fills any default colour from the palette according to the control's kind.
 */
#include "tarvex/colour_controls.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kSystemColourMark = 0x80000000;

// Indices of the system colours that the status displays use.
enum SystemColourIndex : std::uint32_t {
    Scrollbar = 0,
    Background = 1,
    Window = 5,
    WindowText = 8,
    Highlight = 13,
    HighlightText = 14,
    ButtonFace = 15,
    ButtonShadow = 16,
    GrayText = 17,
    ButtonText = 18,
    ButtonHighlight = 20,
    InfoText = 23,
    InfoBackground = 24,
};

bool isDefault(ColourRef c) { return (c >> 24) == 0xFF; }

// Only an exact top byte of 0x80 selects a system colour; every other top byte except 0xFF is read
// as RGB.
QColor resolve(ColourRef c, const QPalette& palette) {
    if ((c & 0xFF000000u) == kSystemColourMark) return systemColour(c & 0x00FFFFFFu, palette);
    // Red is the low byte, then green, then blue: 0x0000FF gives QColor(255, 0, 0) and 0xFF0000
    // gives QColor(0, 0, 255).
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

} // namespace

QColor systemColour(std::uint32_t index, const QPalette& palette) {
    switch (index) {
    case Window: return palette.color(QPalette::Base);
    case WindowText: return palette.color(QPalette::Text);
    case Highlight: return palette.color(QPalette::Highlight);
    case HighlightText: return palette.color(QPalette::HighlightedText);
    case ButtonFace: return palette.color(QPalette::Button);
    case ButtonShadow: return palette.color(QPalette::Dark);
    case GrayText: return palette.color(QPalette::Disabled, QPalette::Text);
    case ButtonText: return palette.color(QPalette::ButtonText);
    case ButtonHighlight: return palette.color(QPalette::Light);
    case InfoText: return palette.color(QPalette::ToolTipText);
    case InfoBackground: return palette.color(QPalette::ToolTipBase);
    case Scrollbar:
    case Background:
    // Scrollbar, Background and any index not listed all share the palette's Window colour.
    default: return palette.color(QPalette::Window);
    }
}

DrawColours resolveDrawColours(const ColourSettings& s, int phase, ControlKind kind, const QPalette& palette) {
    // Only bit 0 of phase is used, so phases 2 and 3 reuse entries 0 and 1.
    const ColourRef text = s.textBlinking ? s.textBlink[phase & 1] : s.text;
    const ColourRef background = s.backgroundBlinking ? s.backgroundBlink[phase & 1] : s.background;

    DrawColours out;
    // The returned DrawColours keeps its default systemDraws, so the caller paints nothing itself.
    if (isDefault(text) && isDefault(background)) return out; // looks like an ordinary control
    // A scroll bar with a default background stays system-drawn even if its text colour is set.
    if (isDefault(background) && kind == ControlKind::ScrollBar) return out;

    out.systemDraws = false;
    // A default text colour on a button becomes ButtonText (palette ButtonText); on every other
    // kind it becomes WindowText (palette Text).
    if (isDefault(text))
        out.text = systemColour(kind == ControlKind::Button ? ButtonText : WindowText, palette);
    else
        out.text = resolve(text, palette);

    if (!isDefault(background)) {
        out.background = resolve(background, palette);
    } else if (kind == ControlKind::Edit || kind == ControlKind::ListBox) {
        out.background = systemColour(Window, palette);
    } else {
        out.background = systemColour(ButtonFace, palette);
    }
    return out;
}

} // namespace tarvex
