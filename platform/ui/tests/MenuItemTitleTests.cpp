// A menu item with several keys shows them all, whatever titles it is given later, and its keys
// and mnemonic still work.
#include "platform/ui/MenuItemTitle.h"

#include "platform/ui/Responder.h"
#include "platform/ui/tests/MenuTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct KeysCase {
    const char* name;
    QList<QKeySequence> keys;
    QString shown;
};

class MenuItemKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(MenuItemKeys, TheMenuShowsEveryKeyAfterTheTitle) {
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Delete"));
    uip::setMenuItemShortcuts(item, GetParam().keys);
    EXPECT_EQ(uitest::shownMenuItemText(*item), GetParam().shown);
    EXPECT_EQ(uip::menuItemTitle(item), "Delete");
    EXPECT_EQ(item->shortcuts(), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuItemKeys,
    ::testing::Values(KeysCase{"None", {}, QStringLiteral("Delete")},
                      // One key the menu shows by itself.
                      KeysCase{"One", {QKeySequence(Qt::Key_Backspace)}, QStringLiteral("Delete\tBackspace")},
                      KeysCase{"Two",
                               {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)},
                               QStringLiteral("Delete\tBackspace, Del")},
                      KeysCase{"Three",
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                QKeySequence(Qt::CTRL | Qt::Key_Y),
                                QKeySequence(Qt::ALT | Qt::Key_Backspace)},
                               QStringLiteral("Delete\tCtrl+Shift+Z, Ctrl+Y, Alt+Backspace")},
                      // A key named "&" is shown as one, not as a mnemonic.
                      KeysCase{"Ampersand",
                               {QKeySequence(Qt::CTRL | Qt::Key_Ampersand), QKeySequence(Qt::Key_Delete)},
                               QStringLiteral("Delete\tCtrl+&&, Del")}),
    [](const auto& info) { return std::string(info.param.name); });

// Titles the item as an undo history would, from what it can redo.
class History : public QObject, public uip::Responder {
public:
    QString step;
    bool validateMenuItem(uip::MenuItemState& item) override {
        item.title = step.isEmpty() ? QStringLiteral("&Redo") : QStringLiteral("&Redo '%1'").arg(step);
        return true;
    }
};

struct RedoMenu {
    QWidget window;
    QMenu menu;
    QAction* redo = menu.addAction(QStringLiteral("&Redo"));
    History history;
    int redone = 0;

    RedoMenu() {
        uip::setApplicationResponder(&history);
        uip::setMenuItemShortcuts(
            redo, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
        uip::setMenuItemAction(redo, "redo:");
        history.respondTo("redo:", [this](QObject*) { ++redone; });
        uip::validateMenuOnShow(&menu);
    }
    ~RedoMenu() { uip::setApplicationResponder(nullptr); }
};

TEST(MenuItemTitle, ARetitledItemKeepsItsKeyColumn) {
    RedoMenu fixture;
    QAction& redo = *fixture.redo;
    fixture.history.step = QStringLiteral("Cut");
    EXPECT_TRUE(uip::validateMenuItem(&redo));
    EXPECT_EQ(uitest::shownMenuItemText(redo), "&Redo 'Cut'\tCtrl+Shift+Z, Ctrl+Y");
    EXPECT_EQ(uip::menuItemTitle(&redo), "&Redo 'Cut'");
    fixture.history.step.clear();
    EXPECT_TRUE(uip::validateMenuItem(&redo));
    EXPECT_EQ(uitest::shownMenuItemText(redo), "&Redo\tCtrl+Shift+Z, Ctrl+Y");

    // Fewer keys later: the menu's own column again, the title as it was.
    uip::setMenuItemShortcuts(&redo, {QKeySequence(Qt::CTRL | Qt::Key_Y)});
    EXPECT_EQ(redo.text(), "&Redo");
    EXPECT_EQ(uitest::shownMenuItemText(redo), "&Redo\tCtrl+Y");

    // A tab in a title from elsewhere is the title's own.
    QAction preset(QStringLiteral("Warm\tHall"));
    EXPECT_EQ(uip::menuItemTitle(&preset), "Warm\tHall");
}

TEST(MenuItemTitle, EveryKeyAndTheMnemonicStillChooseTheItem) {
    RedoMenu fixture;
    fixture.history.step = QStringLiteral("Cut");
    fixture.window.addAction(fixture.redo);
    fixture.window.show();
    fixture.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window, uitest::kStateWaitMs));
    QTest::keyClick(&fixture.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fixture.redone, 1) << "Ctrl+Shift+Z";
    QTest::keyClick(&fixture.window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(fixture.redone, 2) << "Ctrl+Y";

    // The menu opens, validation retitles the item, and its letter chooses it.
    fixture.menu.popup(fixture.window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(uitest::waitFor([&] { return fixture.menu.isVisible(); }));
    EXPECT_EQ(uip::menuItemTitle(fixture.redo), "&Redo 'Cut'");
    QTest::keyClick(&fixture.menu, Qt::Key_R);
    EXPECT_EQ(fixture.redone, 3) << "the mnemonic R";
    EXPECT_FALSE(fixture.menu.isVisible());
}

// Assistive tools read the title without its mnemonic mark, then the keys after a tab, as menu
// items of other toolkits name themselves.
TEST(MenuItemTitle, TheAccessibleNameIsTheTitleAndKeys) {
    RedoMenu fixture;
    fixture.history.step = QStringLiteral("Cut");
    ASSERT_TRUE(uip::validateMenuItem(fixture.redo));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&fixture.menu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->childCount(), 1);
    EXPECT_EQ(menu->child(0)->text(QAccessible::Name), "Redo 'Cut'\tCtrl+Shift+Z, Ctrl+Y");
}

} // namespace
