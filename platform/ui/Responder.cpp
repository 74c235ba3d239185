#include "platform/ui/Responder.h"

#include <QAction>
#include <QApplication>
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

} // namespace

void Responder::respondTo(std::string action, ActionHandler handler) {
    m_actions.insert_or_assign(std::move(action), std::move(handler));
}

bool Responder::respondsTo(const std::string& action) const {
    return m_actions.count(action) > 0;
}

bool Responder::tryToPerform(const std::string& action, QObject* sender) {
    auto it = m_actions.find(action);
    if (it == m_actions.end()) return false;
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

bool sendAction(const std::string& action, QObject* target, QObject* sender) {
    if (target) {
        auto* responder = asResponder(target);
        return responder && responder->tryToPerform(action, sender);
    }
    for (Responder* responder = firstResponder(); responder; responder = responder->nextResponder()) {
        if (responder->tryToPerform(action, sender)) return true;
    }
    auto* last = asResponder(applicationResponder());
    return last && last->tryToPerform(action, sender);
}

void postAction(const std::string& action, QObject* target, QObject* sender) {
    // A target that has gone by then leaves the action to the responder chain.
    QTimer::singleShot(0, qApp,
                       [action, target = QPointer<QObject>(target), sender = QPointer<QObject>(sender)] {
                           if (sender) sendAction(action, target.data(), sender);
                       });
}

void setMenuItemAction(QAction* item, const std::string& action, QObject* target) {
    QObject::connect(item, &QAction::triggered, item, [item, action, target = QPointer<QObject>(target)] {
        sendAction(action, target.data(), item);
    });
}

} // namespace uip
