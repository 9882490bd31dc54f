/*
 * Checks resolveDrawColours against a palette whose roles hold distinct greys, so each expected
 * colour shows which role was picked. It also checks that blink phases select the blink colours,
 * and that the CColorStatic and CColorEdit controls apply these rules to their palettes and blink
 * timers.
 */
#include "tarvex/colour_controls.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Base (1,1,1), Text (2,2,2), Button (3,3,3), ButtonText (4,4,4) and Window (5,5,5) are all
// different, so a result names its source role.
QPalette testPalette() {
    QPalette p;
    p.setColor(QPalette::Base, QColor(1, 1, 1));
    p.setColor(QPalette::Text, QColor(2, 2, 2));
    p.setColor(QPalette::Button, QColor(3, 3, 3));
    p.setColor(QPalette::ButtonText, QColor(4, 4, 4));
    p.setColor(QPalette::Window, QColor(5, 5, 5));
    return p;
}

struct ResolveCase {
    const char* name;
    ColourRef text;
    ColourRef background;
    ControlKind kind;
    bool systemDraws;
    QColor expectedText;
    QColor expectedBackground;
};

} // namespace

TEST(ColourRequest, ResolvesDefaultsSystemAndRgbColoursByKind) {
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // For example, 0x80000005 is system index 5 (Window), which maps to Base and so gives (1,1,1);
    // a dialog with a default background gets Button, (3,3,3).
    const ResolveCase cases[] = {
        {"both default looks ordinary", kDefaultColour, kDefaultColour, ControlKind::Static, true, {}, {}},
        {"rgb is 0x00BBGGRR", 0x0000FF, 0xFF0000, ControlKind::Static, false, red, blue},
        {"system window colour", 0x0000FF, 0x80000005, ControlKind::Static, false, red, QColor(1, 1, 1)},
        {"default text on a button", kDefaultColour, 0xFF0000, ControlKind::Button, false, QColor(4, 4, 4), blue},
        {"default text elsewhere", kDefaultColour, 0xFF0000, ControlKind::Edit, false, QColor(2, 2, 2), blue},
        {"default background of a static", 0x0000FF, kDefaultColour, ControlKind::Static, false, red,
         QColor(3, 3, 3)},
        {"default background of a dialog", 0x0000FF, kDefaultColour, ControlKind::Dialog, false, red,
         QColor(3, 3, 3)},
        {"default background of an edit", 0x0000FF, kDefaultColour, ControlKind::Edit, false, red, QColor(1, 1, 1)},
        {"default background of a list", 0x0000FF, kDefaultColour, ControlKind::ListBox, false, red,
         QColor(1, 1, 1)},
        {"scroll bar with default background", 0x0000FF, kDefaultColour, ControlKind::ScrollBar, true, {}, {}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourSettings s;
        s.text = c.text;
        s.background = c.background;
        const DrawColours d = resolveDrawColours(s, 0, c.kind, testPalette());
        EXPECT_EQ(d.systemDraws, c.systemDraws);
        // The colours are compared only when the control draws itself, since a system-drawn result
        // carries no meaningful colours.
        if (!c.systemDraws) {
            EXPECT_EQ(d.text, c.expectedText);
            EXPECT_EQ(d.background, c.expectedBackground);
        }
    }
}

// Only the background blinks here: phase 0 picks 0x0000FF (red) and phase 1 picks 0x00FF00
// (green), while the text stays 0x000000.
TEST(ColourRequest, BlinkingUsesThePhaseColours) {
    ColourSettings s;
    s.text = 0x000000;
    s.background = 0xFFFFFF;
    s.backgroundBlinking = true;
    s.backgroundBlink[0] = 0x0000FF;
    s.backgroundBlink[1] = 0x00FF00;
    EXPECT_EQ(resolveDrawColours(s, 0, ControlKind::Static, testPalette()).background, QColor(255, 0, 0));
    EXPECT_EQ(resolveDrawColours(s, 1, ControlKind::Static, testPalette()).background, QColor(0, 255, 0));
    EXPECT_EQ(resolveDrawColours(s, 1, ControlKind::Static, testPalette()).text, QColor(0, 0, 0))
        << "the text does not blink while only the background does";
}

// The label's text colour is red (0x0000FF) and its blink pair is green then blue; the timer must
// follow the blink switch.
TEST(ColourControl, BlinkTimerFollowsTheSwitchesAndOnlyFlipsWhileBlinking) {
    CColorStatic label;
    label.setTextColour(0x0000FF);
    label.setBackgroundColour(0x000000);
    label.setTextBlinkColours(0x00FF00, 0xFF0000);
    EXPECT_FALSE(label.blinkTimerRunning());

    // A tick while neither switch is on must leave the phase at 0.
    label.blinkTick();
    EXPECT_EQ(label.blinkPhase(), 0) << "with both switches off a tick changes nothing";

    label.setBlinkPeriod(20);
    label.setTextBlinking(true);
    EXPECT_TRUE(label.blinkTimerRunning());
    // Turning blinking on shows phase 0's colour, 0x00FF00 (green), at once, before any tick.
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 255, 0));
    label.blinkTick();
    EXPECT_EQ(label.blinkPhase(), 1);
    // After one tick the phase is 1, and 0xFF0000 gives blue.
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));

    label.setTextBlinking(false);
    EXPECT_FALSE(label.blinkTimerRunning());
    // Turning blinking off stops the timer, resets the phase to 0, and puts back the plain text
    // colour.
    EXPECT_EQ(label.blinkPhase(), 0);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0)) << "back to the plain text colour";
}

// Setting a colour and then setting it back to kDefaultColour must return the edit to the
// system-drawn state, with no background fill and its original text colour.
TEST(ColourControl, DefaultColoursLeaveTheControlOrdinary) {
    CColorEdit edit;
    const QPalette ordinary = edit.palette();
    edit.setTextColour(0x0000FF);
    edit.setTextColour(kDefaultColour);
    EXPECT_TRUE(edit.drawColours().systemDraws);
    EXPECT_FALSE(edit.autoFillBackground());
    EXPECT_EQ(edit.palette().color(QPalette::Text), ordinary.color(QPalette::Text));
    // The colour edit is expected to be read-only.
    EXPECT_TRUE(edit.isReadOnly());
}
