#pragma once
// Shared by the tests of the switch, selectors, pickers and charts: the animator's test clock, a
// shown and active window (hover reaches views only in the active window), the button tests' real
// Qt mouse events, and a target that counts its actions.

#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Event.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QApplication>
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
