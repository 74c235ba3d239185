#pragma once
// What a menu draws for an item, read from the menu itself rather than worked out again.

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace uitest {

// The text the item's first menu hands its style to draw: the title, then after a tab the key
// column. Empty when the item is in no menu.
inline QString shownMenuItemText(const QAction& item) {
    // The menu's initStyleOption is protected; a pointer to it taken through a subclass is not.
    struct Peek : QMenu {
        using QMenu::initStyleOption;
    };
    for (QObject* owner : item.associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            QStyleOptionMenuItem option;
            (menu->*&Peek::initStyleOption)(&option, &item);
            return option.text;
        }
    }
    return {};
}

// The key column alone.
inline QString shownMenuItemKeys(const QAction& item) {
    return shownMenuItemText(item).section(u'\t', 1);
}

} // namespace uitest
