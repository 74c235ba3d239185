#include "platform/ui/Responder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <vector>

using uip::Responder;

namespace {

class ResponderWidget : public QWidget, public Responder {
public:
    using QWidget::QWidget;
};

class Controller : public QObject, public Responder {};

// A window with a controller and a focused view inside a container, recording who performed what.
struct Chain {
    std::vector<std::string> log;
    ResponderWidget window;
    Controller controller;
    Controller application;
    ResponderWidget* container = new ResponderWidget(&window);
    ResponderWidget* focused = new ResponderWidget(container);

    Chain() {

        window.setNextResponder(&controller);
        uip::setApplicationResponder(&application);
        focused->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        focused->setFocus();
    }
    ~Chain() { uip::setApplicationResponder(nullptr); }

    void answer(Responder& responder, const std::string& name, const std::string& action) {
        responder.respondTo(action, [this, name](QObject*) { log.push_back(name); });
    }
};

} // namespace

TEST(Responder, ActionWithoutTargetClimbsFromTheFocusedViewToTheApplication) {
    Chain chain;
    ASSERT_EQ(uip::firstResponder(), chain.focused);
    chain.answer(*chain.container, "container", "cut:");
    chain.answer(chain.controller, "controller", "cut:");
    chain.answer(chain.controller, "controller", "paste:");
    chain.answer(chain.application, "application", "newDocument:");
    QObject sender;
    EXPECT_TRUE(uip::sendAction("cut:", nullptr, &sender));
    EXPECT_TRUE(uip::sendAction("paste:", nullptr, &sender));
    EXPECT_TRUE(uip::sendAction("newDocument:", nullptr, &sender));
    EXPECT_FALSE(uip::sendAction("nobodyAnswers:", nullptr, &sender));
    EXPECT_EQ(chain.log, (std::vector<std::string>{"container", "controller", "application"}));
}

TEST(Responder, PostedActionReachesItsTargetAfterTheEventAndTheChainOnceTheTargetIsGone) {
    Chain chain;
    chain.answer(chain.controller, "chain", "deleteMarkers:");
    QObject sender;
    auto target = std::make_unique<Controller>();
    chain.answer(*target, "target", "deleteMarkers:");

    uip::postAction("deleteMarkers:", target.get(), &sender);
    EXPECT_TRUE(chain.log.empty()); // not before the current event is done
    QCoreApplication::processEvents();
    uip::postAction("deleteMarkers:", target.get(), &sender);
    target.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(chain.log, (std::vector<std::string>{"target", "chain"}));

    auto goneSender = std::make_unique<QObject>();
    uip::postAction("deleteMarkers:", nullptr, goneSender.get());
    goneSender.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(chain.log.size(), 2u);
}

TEST(Responder, MenuItemsSendTheirActionWithTheItemAsSender) {
    Chain chain;
    QObject* seen = nullptr;
    chain.controller.respondTo("editSelectedMarker:", [&](QObject* sender) { seen = sender; });
    QAction item("Edit Marker");
    uip::setMenuItemAction(&item, "editSelectedMarker:");
    item.trigger();
    EXPECT_EQ(seen, &item);
}
