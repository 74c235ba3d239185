#include "platform/ui/PopUpMenu.h"

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include <optional>
#include <utility>
#include <vector>

namespace uip {

namespace {

// Silences the items of a menu and of its submenus for as long as it lives. The menus themselves
// still say when they show, so their items are validated (and filled) as in the menu bar.
class SignalBlocker {
public:
    explicit SignalBlocker(QMenu& menu) { block(menu); }
    ~SignalBlocker() {
        for (auto& [object, wasBlocked] : m_blocked)
            object->blockSignals(wasBlocked);
    }
    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    void block(QMenu& menu) {
        for (QAction* item : menu.actions()) {
            m_blocked.emplace_back(item, item->blockSignals(true));
            if (QMenu* submenu = item->menu()) block(*submenu);
        }
    }

    std::vector<std::pair<QObject*, bool>> m_blocked;
};

// Asks the responders for every item of the menu and its submenus, as the menu bar does: an item
// nobody would perform shows disabled.
void validateItems(QMenu& menu) {
    for (QAction* item : menu.actions()) {
        if (QMenu* submenu = item->menu())
            validateItems(*submenu);
        else
            validateMenuItem(item);
    }
}

QAction* checkedItem(const QMenu& menu) {
    for (QAction* item : menu.actions()) {
        if (item->isChecked()) return item;
    }
    return nullptr;
}

// Gives a menu width limits for as long as it is shown from one attachment rectangle, so the
// caller's menu keeps its own.
class WidthLimits {
public:
    WidthLimits(QMenu& menu, double minimum, double maximum)
        : m_menu(menu), m_minimum(menu.minimumWidth()), m_maximum(menu.maximumWidth()) {
        menu.setMinimumWidth(int(minimum));
        if (maximum > 0) menu.setMaximumWidth(int(maximum));
    }
    ~WidthLimits() {
        m_menu.setMinimumWidth(m_minimum);
        m_menu.setMaximumWidth(m_maximum);
    }
    WidthLimits(const WidthLimits&) = delete;
    WidthLimits& operator=(const WidthLimits&) = delete;

private:
    QMenu& m_menu;
    int m_minimum, m_maximum;
};

struct Placement {
    QPoint at;
    QAction* overItem = nullptr;
    // Minimum and maximum width while shown; none keeps the menu's own.
    std::optional<std::pair<double, double>> widths;
};

// Runs the menu with its items' signals held back, then lets the chosen item fire.
QAction* runMenu(QMenu& menu, const Placement& placement, const std::function<void(QAction*)>& willSend) {
    QAction* chosen = nullptr;
    validateItems(menu);
    {
        SignalBlocker blocker(menu);
        std::optional<WidthLimits> limits;
        if (placement.widths) limits.emplace(menu, placement.widths->first, placement.widths->second);
        chosen = menu.exec(placement.at, placement.overItem);
    }
    if (!chosen) return nullptr;
    if (willSend) willSend(chosen);
    // Signals are public in Qt 6: the item fires now, as it would have inside exec().
    chosen->triggered(chosen->isChecked());
    return chosen;
}

} // namespace

QAction* popUpMenu(QMenu& menu, View& view, double maxWidth, bool pullsDown,
                   const std::function<void(QAction* item)>& willSend) {
    // The menu hangs from the view, at least as wide as the view; a narrower limit centres it.
    double left = 0, width = view.bounds().width();
    if (maxWidth > 0 && width > maxWidth) {
        left = width / 2 - maxWidth / 2;
        width = maxWidth;
    }
    const QPointF corner(left, pullsDown ? 0 : view.bounds().height());
    const Placement placement{view.mapToGlobal(view.mapFromBounds(corner).toPoint()),
                              pullsDown ? nullptr : checkedItem(menu), std::pair(width, maxWidth)};
    return runMenu(menu, placement, willSend);
}

void tickOnlyItem(QMenu& menu, qsizetype index) {
    const QList<QAction*> items = menu.actions();
    // An item left checkable draws an empty check box: only the ticked one is.
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setCheckable(i == index);
        items[i]->setChecked(i == index);
    }
}

QAction* popUpContextMenu(QMenu& menu, const Event& event, View& view,
                          const std::function<void(QAction* item)>& willSend) {
    return runMenu(menu,
                   {view.mapToGlobal(view.mapFromBounds(event.location).toPoint()), nullptr, std::nullopt},
                   willSend);
}

} // namespace uip
