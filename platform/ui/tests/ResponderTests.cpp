/*
 * Checks how a named action finds the object that performs it, and how a menu item is validated
 * before its action goes out. Most tests build a Chain: a focused view in a container in a window,
 * whose next responder is a controller, with a second controller registered for the application.
 * Actions are sent directly, posted or triggered from a QAction, and the handlers record who ran.
 * The application's responder is global state that Chain sets and clears, so a second Chain alive
 * at once would replace the first one's. A posted action shows its effect after processEvents.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Beep.h"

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
    // Declared first, so it is destroyed last: the handlers made by answer() write to it.
    std::vector<std::string> log;
    ResponderWidget window;
    Controller controller;
    Controller application;
    // Both views are children on the heap, deleted by Qt with their parent. The window has to be
    // declared above them because these initialisers use it.
    ResponderWidget* container = new ResponderWidget(&window);
    ResponderWidget* focused = new ResponderWidget(container);

    Chain() {

        // The controller gets no next responder of its own, so a search that passes it goes on to
        // the application's responder.
        window.setNextResponder(&controller);
        uip::setApplicationResponder(&application);
        focused->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        // Focus moves at once only within an active window, so this comes before setFocus; the
        // tests start from firstResponder() being the focused view.
        QApplication::setActiveWindow(&window);
        focused->setFocus();
    }
    // The application member dies right after this body, so the global pointer to it must be
    // cleared here.
    ~Chain() { uip::setApplicationResponder(nullptr); }

    // The handler logs the responder's name and not the action, so one action registered on
    // several responders shows which of them ran. It captures this Chain, which must outlive any
    // send to that responder.
    void answer(Responder& responder, const std::string& name, const std::string& action) {
        responder.respondTo(action, [this, name](QObject*) { log.push_back(name); });
    }
};

} // namespace

TEST(Responder, ActionWithoutTargetClimbsFromTheFocusedViewToTheApplication) {
    Chain chain;
    ASSERT_EQ(uip::firstResponder(), chain.focused);
    // Both the container and the controller answer "cut:"; the nearer one wins and the climb stops
    // there, so the log gets "container" alone.
    chain.answer(*chain.container, "container", "cut:");
    chain.answer(chain.controller, "controller", "cut:");
    chain.answer(chain.controller, "controller", "paste:");
    chain.answer(chain.application, "application", "newDocument:");
    QObject sender;
    EXPECT_TRUE(uip::sendAction("cut:", nullptr, &sender));
    EXPECT_TRUE(uip::sendAction("paste:", nullptr, &sender));
    EXPECT_TRUE(uip::sendAction("newDocument:", nullptr, &sender));
    // False means that no responder on the way up answered; nothing is logged.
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
    // The target dies between posting and delivery. The action then looks for an answer along the
    // chain, and the controller logs "chain".
    uip::postAction("deleteMarkers:", target.get(), &sender);
    target.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(chain.log, (std::vector<std::string>{"target", "chain"}));

    // With the sender gone the action is dropped, although the controller would answer it: the log
    // stays at two entries.
    auto goneSender = std::make_unique<QObject>();
    uip::postAction("deleteMarkers:", nullptr, goneSender.get());
    goneSender.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(chain.log.size(), 2u);
}

// A rule a responder holds for every sender: a posted action, a direct send and a menu item alike.
TEST(Responder, AnActionItsResponderMayNotPerformNowIsRefusedWithABeepWhoeverSendsIt) {
    struct Guarded : Controller {
        bool accepts = false;
        bool mayPerform(const std::string& action) const override { return accepts || action != "cut:"; }
    };
    Chain chain;
    Guarded guarded;
    chain.window.setNextResponder(&guarded);
    chain.answer(guarded, "cut", "cut:");
    chain.answer(guarded, "copy", "copy:");
    // A refusal that let the action climb further would put "application" in the log.
    chain.answer(chain.application, "application", "cut:");
    QObject sender;
    QAction item("Cut");
    uip::setMenuItemAction(&item, "cut:");
    // Taken as a starting value, so beeps from earlier tests do not count.
    const int64_t beeps = uip::beepCount();

    EXPECT_TRUE(uip::sendAction("cut:", nullptr, &sender)); // answered, not passed up the chain
    uip::postAction("cut:", nullptr, &sender);
    QCoreApplication::processEvents();
    item.trigger();
    EXPECT_TRUE(uip::sendAction("copy:", nullptr, &sender));
    EXPECT_EQ(chain.log, (std::vector<std::string>{"copy"}));
    // One beep for each refused "cut:": the direct send, the posted one and the menu item. The
    // permitted "copy:" adds none.
    EXPECT_EQ(uip::beepCount(), beeps + 3);

    // Permission is asked again at each send, so the same item now gets through without being set
    // up anew.
    guarded.accepts = true;
    item.trigger();
    EXPECT_EQ(chain.log, (std::vector<std::string>{"copy", "cut"}));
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

namespace {

// Answers "undo:" and "scheme:" and validates them the way a window controller would.
class ValidatingController : public QObject, public Responder {
public:
    bool canUndo = false;
    int64_t scheme = 0;

    ValidatingController() {
        respondTo("undo:", [](QObject*) {});
        respondTo("scheme:", [](QObject*) {});
    }
    // The item is passed in and out: what is written to it shows up on the QAction, and the result
    // decides whether the item is enabled.
    bool validateMenuItem(uip::MenuItemState& item) override {
        if (item.action == "undo:") {
            item.title = canUndo ? QStringLiteral("Undo 'Cut'") : QStringLiteral("Undo");
            return canUndo;
        }
        // Reached for "scheme:". Items sharing this action are told apart by tag: with scheme 1,
        // an item tagged 1 is checked and one tagged 0 is not.
        item.checked = item.tag == scheme;
        return true;
    }
};

} // namespace

TEST(Responder, MenuValidationAsksTheAnsweringResponderAndDisablesWhatNobodyAnswers) {
    Chain chain;
    ValidatingController validating;
    chain.controller.setNextResponder(&validating);
    QAction undo("Undo"), orphan("Orphan"), light("Light"), dark("Dark");
    uip::setMenuItemAction(&undo, "undo:");
    uip::setMenuItemAction(&orphan, "nobodyAnswers:");
    uip::setMenuItemAction(&light, "scheme:");
    uip::setMenuItemAction(&dark, "scheme:");
    // The light item gets no tag and so keeps the default, 0.
    uip::setMenuItemTag(&dark, 1);

    EXPECT_FALSE(uip::validateMenuItem(&undo));
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_FALSE(uip::validateMenuItem(&orphan));
    validating.canUndo = true;
    EXPECT_TRUE(uip::validateMenuItem(&undo));
    EXPECT_EQ(undo.text(), "Undo 'Cut'");

    validating.scheme = 1;
    uip::validateMenuItem(&light);
    uip::validateMenuItem(&dark);
    EXPECT_FALSE(light.isChecked());
    EXPECT_TRUE(dark.isChecked());
}

TEST(Responder, TriggeredItemIsValidatedAgainBeforeItsActionIsSent) {
    Chain chain;
    int performed = 0;
    ValidatingController validating;
    // Registered over the empty handler from the constructor; the count reaching 1 shows that this
    // later one runs.
    validating.respondTo("undo:", [&](QObject*) { ++performed; });
    chain.controller.setNextResponder(&validating);
    QAction undo("Undo");
    uip::setMenuItemAction(&undo, "undo:");
    undo.trigger(); // enabled when made, but the controller cannot undo
    EXPECT_EQ(performed, 0);
    EXPECT_TRUE(undo.isEnabled()); // so the shortcut reaches the check next time
    validating.canUndo = true;
    undo.trigger();
    EXPECT_EQ(performed, 1);
}

TEST(Responder, ValidationMayGiveAnItemAnotherActionAndTagWhichTheTriggerSends) {
    Chain chain;
    std::vector<std::string> sent;
    bool playing = false;
    struct Toggling : QObject, Responder {
        bool* playing;
        bool validateMenuItem(uip::MenuItemState& item) override {
            // Either name may come in, and the one written here is sent. That is why the responder
            // answers both "play:" and "pause:".
            item.action = *playing ? "pause:" : "play:";
            item.tag = 23;
            return true;
        }
    } toggling;
    // Shares the test's own flag, so flipping it changes what the next trigger's validation
    // chooses.
    toggling.playing = &playing;
    toggling.respondTo("play:", [&](QObject*) { sent.push_back("play:"); });
    toggling.respondTo("pause:", [&](QObject*) { sent.push_back("pause:"); });
    chain.controller.setNextResponder(&toggling);
    QAction play("Play");
    uip::setMenuItemAction(&play, "play:");

    play.trigger();
    EXPECT_EQ(uip::menuItemTag(&play), 23);
    playing = true;
    play.trigger();
    playing = false;
    play.trigger();
    EXPECT_EQ(sent, (std::vector<std::string>{"play:", "pause:", "play:"}));
}

TEST(Responder, ATagSetBackToZeroReplacesTheEarlierTag) {
    QAction item("Item");
    EXPECT_EQ(uip::menuItemTag(&item), 0);
    uip::setMenuItemTag(&item, 7);
    uip::setMenuItemTag(&item, 0);
    EXPECT_EQ(uip::menuItemTag(&item), 0);
}
