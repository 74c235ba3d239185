#include "platform/ui/PopUpMenu.h"

#include "platform/ui/View.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include <utility>
#include <vector>

namespace uip {

namespace {

// Silences a menu, its submenus and all their items for as long as it lives.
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
        m_blocked.emplace_back(&menu, menu.blockSignals(true));
        for (QAction* item : menu.actions()) {
            m_blocked.emplace_back(item, item->blockSignals(true));
            if (QMenu* submenu = item->menu()) block(*submenu);
        }
    }

    std::vector<std::pair<QObject*, bool>> m_blocked;
};

QAction* checkedItem(const QMenu& menu) {
    for (QAction* item : menu.actions()) {
        if (item->isChecked()) return item;
    }
    return nullptr;
}

// Runs the menu with every signal held back, then lets the chosen item fire.
QAction* runMenu(QMenu& menu, const QPoint& at, QAction* overItem,
                 const std::function<void(QAction*)>& willSend) {
    QAction* chosen = nullptr;
    {
        SignalBlocker blocker(menu);
        chosen = menu.exec(at, overItem);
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
    if (maxWidth > 0) menu.setMaximumWidth(int(maxWidth));
    if (pullsDown)
        return runMenu(menu, view.mapToGlobal(view.mapFromBounds({0, 0}).toPoint()), nullptr, willSend);
    const QPoint topLeft = view.mapToGlobal(view.mapFromBounds({0, view.bounds().height()}).toPoint());
    return runMenu(menu, topLeft, checkedItem(menu), willSend);
}

QAction* popUpContextMenu(QMenu& menu, const Event& event, View& view) {
    return runMenu(menu, view.mapToGlobal(view.mapFromBounds(event.location).toPoint()), nullptr, {});
}

} // namespace uip
