#pragma once
// Shared by the tests of the switch, selectors, pickers and charts: the animator's test clock, a
// shown and active window (hover reaches views only in the active window), real Qt mouse events
// sent through a view at points of its y-up bounds, and a target that counts its actions.

#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Event.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>

// The buttons' fixture: the animator on its test clock, stepped by advance(seconds).
using ControlTest = ButtonTest;

// A window of its own, shown and active, so that views in it get hover events.
struct ActiveWindow {
    QWidget window;
    explicit ActiveWindow(int width = 400, int height = 300) {
        window.resize(width, height);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
};

// A view of the window, shown: a hidden child takes its new size only when shown.
template <class T> T* shownIn(ActiveWindow& window, const QRectF& frame) {
    T* view = uip::View::create<T>(frame, &window.window);
    view->show();
    return view;
}

// Counts the actions that reach it; sent() first delivers the actions posted so far.
struct ActionCounter : QObject, uip::Responder {
    int count = 0;
    QObject* lastSender = nullptr;
    explicit ActionCounter(uip::View& control, const std::string& action = "changed:") {
        respondTo(action, [this](QObject* sender) {
            ++count;
            lastSender = sender;
        });
        control.setTarget(this);
        control.setAction(action);
    }
    int sent() {
        QApplication::processEvents();
        return count;
    }
};

// A pointer event at a point of the view's y-up bounds, for handlers called directly.
inline uip::Event at(double x, double y, uip::ModifierFlags modifiers = 0, int clickCount = 1) {
    uip::Event event;
    event.location = {x, y};
    event.modifierFlags = modifiers;
    event.clickCount = clickCount;
    return event;
}

// Real Qt mouse events through the view's own event handling.
namespace mouse {

inline void send(uip::View& view, QEvent::Type type, const QPointF& boundsPoint, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF local = view.mapFromBounds(boundsPoint);
    QMouseEvent event(type, local, view.mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(&view, &event);
}
inline void press(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(view, QEvent::MouseButtonPress, p, button, button, modifiers);
}
inline void drag(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton) {
    send(view, QEvent::MouseMove, p, Qt::NoButton, button);
}
inline void release(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(view, QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
}
inline void move(uip::View& view, const QPointF& p) {
    send(view, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
inline void click(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    press(view, p, button, modifiers);
    release(view, p, button, modifiers);
}
inline void enter(uip::View& view, const QPointF& p) {
    const QPointF local = view.mapFromBounds(p);
    QEnterEvent event(local, local, view.mapToGlobal(local));
    QApplication::sendEvent(&view, &event);
}
inline void leave(uip::View& view) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&view, &event);
}

} // namespace mouse
