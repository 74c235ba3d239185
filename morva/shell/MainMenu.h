#pragma once
// The application's one menu model: every command as a title, an action sent to the first
// responder that answers it (the key editor window, its sub-controllers, then the application's
// delegate), a shortcut and a tag. Each editor window shows its own menu bar made from it; items
// are validated when their menu opens and again when triggered. Main thread only.

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

struct MenuItemModel {
    // "%@" stands for the application's name. Empty with no action: a separator.
    QString title;
    std::string action;
    QKeySequence shortcut;
    int64_t tag = 0;
    std::vector<MenuItemModel> submenu;
    bool enabled = true; // false for a note that can never be chosen
    // Another key for the same command, where desktops differ in the one they teach.
    QKeySequence secondShortcut = {};
    // A held key acts once: a command that toggles (Play) would flip with every repeat.
    bool actsOnRepeat = true;
};

struct MenuModel {
    QString title;
    std::vector<MenuItemModel> items;
};

namespace MainMenu {

// The plug-in menu, named for the plug-ins Linux users install.
inline constexpr const char* kAudioUnitsTitle = "LV2 Plug-ins";
inline constexpr const char* kOpenRecentTitle = "Open Recent";
// The Play item's tag, by which its validation knows it while it pauses.
inline constexpr int64_t kPlayItemTag = 23;
// The property of an Open Recent item that holds its path.
inline constexpr const char* kRecentPathProperty = "recentPath";

// The fixed menus, in menu-bar order; the Audio Units menu holds its two fixed items.
std::vector<MenuModel> model();
// The Audio Units menu before the plug-ins are known: its two fixed items and a separator. Any
// thread.
MenuModel fixedAudioUnitsMenu();
// The Audio Units menu while the installed plug-ins are read, every menu bar's until the list
// arrives: the fixed items and a disabled "Looking for plug-ins…". Any thread.
MenuModel lookingForAudioUnitsMenu();
// A menu bar for a window, with the current Audio Units menu.
QMenuBar* makeMenuBar();
// Replaces the Audio Units menu in the model and in every menu bar made so far.
void setAudioUnitsMenu(const MenuModel& menu);
// Fills a menu from a model (the items, their actions, shortcuts, tags and submenus).
void fillMenu(QMenu& menu, const std::vector<MenuItemModel>& items);
// Gives a window without a menu bar the shortcut of the command that sends `action`, so the
// application's commands (Quit) reach the delegate from there too.
void addCommandShortcut(QWidget& window, const std::string& action);

} // namespace MainMenu
