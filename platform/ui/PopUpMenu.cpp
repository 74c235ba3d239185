#include "platform/ui/PopUpMenu.h"

#include "platform/ui/View.h"

#include <QAction>
#include <QMenu>

#include <utility>
#include <vector>

namespace uip {

namespace {

// Silences a menu, its submenus and all their items for as long as it lives.
class SignalBlocker {
public:
    explicit SignalBlocker(QMenu& menu) { block(menu); }
    ~SignalBlocker() {
        for (auto& [object, wasBlocked] : m_blocked) object->blockSignals(wasBlocked);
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

} // namespace

QAction* popUpMenu(QMenu& menu, View& view, double maxWidth, bool pullsDown,
                   const std::function<void(QAction* item)>& willSend) {
    if (maxWidth > 0) menu.setMaximumWidth(int(maxWidth));
    const QMarginsF overflow = view.overflowMargins();
    QAction* chosen = nullptr;
    if (pullsDown) {
        const QPoint below(int(overflow.left()), int(view.height() - overflow.bottom()));
        SignalBlocker blocker(menu);
        chosen = menu.exec(view.mapToGlobal(below));
    } else {
        const QPoint topLeft(int(overflow.left()), int(overflow.top()));
        QAction* over = checkedItem(menu);
        SignalBlocker blocker(menu);
        chosen = menu.exec(view.mapToGlobal(topLeft), over);
    }
    if (!chosen) return nullptr;
    if (willSend) willSend(chosen);
    // Signals are public in Qt 6: the item fires now, as it would have inside exec().
    chosen->triggered(chosen->isChecked());
    return chosen;
}

} // namespace uip
