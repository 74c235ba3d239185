// Pop-up, pull-down and context menus of views. Qt fires an item's triggered signal before exec()
// returns; here the item's action goes out only after the menu has closed and the owning
// control has taken the new selection, so the action can read the control's selected item.
// The tick on a control's selected item is set afresh each time its menu opens, and every item is
// validated through the responder chain as the menu bar's are. Main thread only.
#pragma once

#include <QtGlobal>

#include <functional>

class QAction;
class QMenu;

namespace uip {

struct Event;
class View;

// Shows menu at view: a pull-down below it, a pop-up with its checked item over the view, at least
// as wide as the view. A maxWidth above 0 caps the menu's width and, for a wider view, centres the
// menu on it; the menu keeps its own width limits afterwards. When an item is chosen,
// willSend(item) runs first (the control updates its selection), then the item's triggered
// signal. Returns the item or nullptr.
QAction* popUpMenu(QMenu& menu, View& view, double maxWidth, bool pullsDown,
                   const std::function<void(QAction* item)>& willSend = {});

// Ticks the item at index, when the menu has one there, and makes every other item a plain one
// (no check box): a control's selected item, shown ticked each time its menu opens.
void tickOnlyItem(QMenu& menu, qsizetype index);

// Shows menu as the context menu of event (a click in view) at the click. The chosen item fires
// after the menu has closed, after willSend(item); the caller's code after the call runs once the
// menu is gone.
QAction* popUpContextMenu(QMenu& menu, const Event& event, View& view,
                          const std::function<void(QAction* item)>& willSend = {});

} // namespace uip
