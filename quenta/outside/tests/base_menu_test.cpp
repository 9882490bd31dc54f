/*
 * Tests BaseMenu on a menu bar. Popups and items are built from command and string numbers and
 * labelled in the current language. Triggered items are reported through commandTriggered, and
 * items are checked and enabled by command number. Opening a popup emits popupAboutToShow with
 * that popup, and translate() relabels everything after a language switch.
 */
#include "outside/base_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "qt_test_app.h"

using outside::BaseMenu;

class BaseMenuTest : public QtLanguageTest {};

TEST_F(BaseMenuTest, BuildsTranslatesAndReportsCommands) {
    QMenuBar bar;
    BaseMenu menu(&bar);
    // addPopup returns the child menu. addItem takes the command number first, then the string
    // number.
    BaseMenu* port = menu.addPopup(108);
    port->addItem(1038, 107);
    port->addSeparator();
    port->addItem(1039, 109);
    BaseMenu* language = menu.addPopup(209);
    language->addItem(1041, 204);
    language->addItem(1042, 205);
    menu.addItem(1053, 106);

    ASSERT_EQ(bar.actions().size(), 3);
    EXPECT_EQ(bar.actions()[0]->text(), "Communication");
    EXPECT_EQ(bar.actions()[2]->text(), "Exit");
    ASSERT_EQ(port->popup()->actions().size(), 3);
    EXPECT_TRUE(port->popup()->actions()[1]->isSeparator());
    EXPECT_EQ(menu.item(1038)->text(), "Select Communications Port");
    EXPECT_EQ(BaseMenu::commandOf(menu.item(1039)), 1039);
    // item() finds commands inside popups as well as at the top level. An unknown number gives
    // null.
    EXPECT_EQ(menu.item(1234), nullptr);

    QSignalSpy commands(&menu, &BaseMenu::commandTriggered);
    menu.item(1039)->trigger();
    menu.item(1053)->trigger();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0][0].toInt(), 1039);
    EXPECT_EQ(commands[1][0].toInt(), 1053);

    EXPECT_TRUE(menu.checkItem(1042, true));
    EXPECT_TRUE(menu.enableItem(1041, false));
    // enableItem returns false when no item has that command number.
    EXPECT_FALSE(menu.enableItem(1234, false));
    EXPECT_TRUE(menu.item(1042)->isChecked());
    EXPECT_FALSE(menu.item(1041)->isEnabled());

    QSignalSpy opening(&menu, &BaseMenu::popupAboutToShow);
    emit language->popup()->aboutToShow();
    ASSERT_EQ(opening.size(), 1);
    EXPECT_EQ(opening[0][0].value<BaseMenu*>(), language);

    ASSERT_EQ(manager().loadLanguage(outside::LanguageManager::German), 1);
    menu.translate();
    EXPECT_EQ(bar.actions()[0]->text(), "Kommunikation");
    EXPECT_EQ(menu.item(1038)->text(), "Schnittstelle wählen");
    EXPECT_EQ(menu.item(1053)->text(), "Beenden");
    EXPECT_EQ(language->popup()->title(), "Sprache");
}
