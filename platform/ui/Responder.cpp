#include "platform/ui/Responder.h"

#include "platform/ui/Beep.h"
#include "platform/ui/MenuItemTitle.h"
#include "platform/ui/PressMoments.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace uip {

namespace {

QPointer<QObject>& applicationResponder() {
    static QPointer<QObject> responder;
    return responder;
}

Responder* asResponder(QObject* object) {
    return dynamic_cast<Responder*>(object);
}

constexpr const char* kActionProperty = "uipAction";
constexpr const char* kTargetProperty = "uipTarget";
constexpr const char* kTagProperty = "uipTag";

QObject* menuItemTarget(const QAction* item) {
    return item->property(kTargetProperty).value<QObject*>();
}

// Setting a dynamic property sends the object an event, and a menu bar has a hundred items: a
// property whose value would be the default (no target, tag 0) is set only to replace another.
void setPropertyUnlessDefault(QAction* item, const char* name, const QVariant& value, bool isDefault) {
    if (isDefault && !item->property(name).isValid()) return;
    item->setProperty(name, value);
}

} // namespace

std::string menuItemAction(const QAction* item) {
    return item->property(kActionProperty).toString().toStdString();
}

void Responder::respondTo(std::string action, ActionHandler handler) {
    m_actions.insert_or_assign(std::move(action), std::move(handler));
}

bool Responder::respondsTo(const std::string& action) const {
    return m_actions.count(action) > 0;
}

bool Responder::tryToPerform(const std::string& action, QObject* sender) {
    auto it = m_actions.find(action);
    if (it == m_actions.end()) return false;
    if (!mayPerform(action)) {
        uip::beep();
        return true;
    }
    // The handler may replace itself or end this responder's life.
    ActionHandler handler = it->second;
    handler(sender);
    return true;
}

Responder* Responder::nextResponder() const {
    if (m_nextResponder) return asResponder(m_nextResponder);
    auto* widget = dynamic_cast<const QWidget*>(this);
    if (!widget) return nullptr;
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* responder = asResponder(parent)) return responder;
    }
    return nullptr;
}

void setApplicationResponder(QObject* responder) {
    applicationResponder() = responder;
}

Responder* firstResponder() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = QApplication::activeWindow();
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (auto* responder = asResponder(widget)) return responder;
    }
    return nullptr;
}

Responder* firstInChainAnswering(Responder* start, const std::string& action) {
    for (Responder* responder = start; responder; responder = responder->nextResponder()) {
        if (responder->respondsTo(action)) return responder;
    }
    return nullptr;
}

Responder* responderForAction(const std::string& action, QObject* target) {
    if (target) {
        auto* responder = asResponder(target);
        return responder && responder->respondsTo(action) ? responder : nullptr;
    }
    if (Responder* responder = firstInChainAnswering(firstResponder(), action)) return responder;
    auto* last = asResponder(applicationResponder());
    return last && last->respondsTo(action) ? last : nullptr;
}

bool sendAction(const std::string& action, QObject* target, QObject* sender) {
    Responder* responder = responderForAction(action, target);
    return responder && responder->tryToPerform(action, sender);
}

void postAction(const std::string& action, QObject* target, QObject* sender) {
    // A target that has gone by then leaves the action to the responder chain.
    QTimer::singleShot(0, qApp,
                       [action, target = QPointer<QObject>(target), sender = QPointer<QObject>(sender)] {
                           if (sender) sendAction(action, target.data(), sender);
                       });
}

void setMenuItemAction(QAction* item, const std::string& action, QObject* target) {
    item->setProperty(kActionProperty, QString::fromStdString(action));
    setPropertyUnlessDefault(item, kTargetProperty, QVariant::fromValue(target), target == nullptr);
    QObject::connect(item, &QAction::triggered, item, [item, target = QPointer<QObject>(target)] {
        // An item that acts once per press (a toggle such as Play) ignores a held key's repeats.
        if (!item->autoRepeat() && latestPressIsARepeat()) return;
        // The state may have changed since the menu showed (a shortcut skips the menu), and
        // validation may have given the item another action.
        if (validateMenuItem(item))
            sendAction(menuItemAction(item), target.data(), item);
        else
            uip::beep();
        // A disabled item's shortcut would never reach this check again.
        item->setEnabled(true);
    });
}

void setMenuItemTag(QAction* item, int64_t tag) {
    setPropertyUnlessDefault(item, kTagProperty, QVariant::fromValue<qlonglong>(tag), tag == 0);
}

int64_t menuItemTag(const QAction* item) {
    return item->property(kTagProperty).toLongLong();
}

bool validateMenuItem(QAction* item) {
    const std::string action = menuItemAction(item);
    if (action.empty()) return item->isEnabled();
    const QString title = menuItemTitle(item);
    MenuItemState state{action, title, menuItemTag(item), item->isChecked()};
    Responder* responder = responderForAction(action, menuItemTarget(item));
    const bool enabled = responder && responder->validateMenuItem(state);
    item->setEnabled(enabled);
    if (state.title != title) setMenuItemTitle(item, state.title);
    if (state.action != action) item->setProperty(kActionProperty, QString::fromStdString(state.action));
    if (state.tag != menuItemTag(item)) setMenuItemTag(item, state.tag);
    if (state.checked != item->isChecked()) {
        item->setCheckable(item->isCheckable() || state.checked);
        item->setChecked(state.checked);
    }
    return enabled;
}

void validateMenuOnShow(QMenu* menu) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* item : menu->actions()) {
            if (!item->menu()) validateMenuItem(item);
        }
    });
    // Shortcuts work only on enabled items; their trigger validates them again.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* item : menu->actions()) {
            if (!menuItemAction(item).empty()) item->setEnabled(true);
        }
    });
}

} // namespace uip
