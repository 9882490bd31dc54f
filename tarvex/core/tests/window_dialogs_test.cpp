// The windows that open beside the main window: where they appear and where the typing goes.
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "scripted_prompts.h"
#include "tarvex/adapter_hint.h"
#include "tarvex/setup_inputs.h"

using namespace tarvex;

// Traced from the cases: the hint is centred on the list and kept 50 pixels from it. "Fits above"
// puts the bottom at 450 against the list top of 500. When neither side fits, it is pinned to the
// top. Horizontally it is clamped to the screen, so centring at 1230 gives x 780. A hint wider
// than the screen is cut to 1280.
TEST(AdapterHint, GoesAboveTheListWhereItFitsElseBelowAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1280, 770);
    const struct {
        const char* what;
        QSize hint;
        QRect list;
        QRect placed;
    } cases[] = {
        {"fits above", {500, 300}, {300, 500, 400, 25}, {250, 150, 500, 300}},
        {"too near the top: below", {500, 300}, {300, 100, 400, 25}, {250, 175, 500, 300}},
        {"fits neither: against the top", {500, 600}, {300, 300, 400, 25}, {250, 0, 500, 600}},
        {"list at the left edge", {500, 300}, {0, 500, 200, 25}, {0, 150, 500, 300}},
        {"list at the right edge", {500, 300}, {1180, 500, 100, 25}, {780, 150, 500, 300}},
        {"wider than the screen", {1500, 300}, {300, 500, 400, 25}, {0, 150, 1280, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdapterHint::place(c.hint, c.list, screen), c.placed) << c.what;
}

TEST(AdapterHint, ShownForAListAtTheTopOfTheScreenItOpensBelowIt) {
    QWidget window;
    // The window touches the top of the screen, so there is no room above the list and the hint
    // must open below it.
    window.setGeometry(100, 0, 600, 200);
    auto* list = new QWidget(&window);
    list->setGeometry(50, 10, 400, 25);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AdapterHint hint(&window);
    hint.showNear("Ethernet Adapter has an invalid IP address of 0.0.0.0\n\nStatus: Waiting", list);
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(hint.geometry()));
    // The bound is checked against the list's bottom in screen coordinates plus the gap, with two
    // pixels of tolerance either way.
    EXPECT_GE(hint.y(), list->mapToGlobal(QPoint(0, list->height())).y() + AdapterHint::kGapToList - 2)
        << "below the list (the platform's window frame may shift it by a pixel or two)";
    EXPECT_LE(hint.y(), list->mapToGlobal(QPoint(0, list->height())).y() + AdapterHint::kGapToList + 2);
    // A click anywhere on the hint hides it.
    QTest::mouseClick(&hint, Qt::LeftButton);
    EXPECT_FALSE(hint.isVisible()) << "a click closes it";
}

TEST(ChangeAddressDialog, OpensOnTheScreenWithTheTypingInTheNewAddress) {
    tarvex_test::ScriptedPrompter prompter;
    QWidget owner;
    // Most of the owner lies outside a 1280x800 screen, so the dialog has to be moved back onto
    // the screen rather than centred on its owner.
    owner.setGeometry(1100, 650, 500, 300); // mostly off the screen's right and bottom edges
    owner.show();
    ChangeAddressDialog dialog(5, prompter, &owner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.geometry()));
    // Focus must already be in the new-address field, so typing needs no click first.
    ASSERT_EQ(dialog.focusWidget(), dialog.newAddressField());
    QTest::keyClicks(dialog.focusWidget(), "12");
    // Return accepts the dialog with 12 as the address. No prompt was recorded, so a valid address
    // raises no message box.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.newAddress(), 12);
    EXPECT_TRUE(prompter.prompts.empty());
}
