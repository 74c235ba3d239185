// Target/action and the responder chain. A control names an action and, optionally, a target held
// weakly; when it fires, the action goes to the target if that still answers it, else up the
// responder chain: the focused view, its parent views, the window's controller, the application.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace uip {

// A menu item as validation sees it: the responder that answers its action may retitle it, set
// its check mark, and give it another action and tag (a Play item that pauses while playing).
struct MenuItemState {
    std::string action;
    QString title;
    int64_t tag = 0;
    bool checked = false;
};

// Something that can answer actions by name. Views, window controllers and the application's
// delegate derive from it beside their QObject base.
class Responder {
public:
    using ActionHandler = std::function<void(QObject* sender)>;

    virtual ~Responder() = default;

    // Answers the action (for example "cut:") with handler from now on.
    void respondTo(std::string action, ActionHandler handler);
    bool respondsTo(const std::string& action) const;
    // Runs the handler unless mayPerform refuses the action, which then sounds the refusal beep;
    // false when this responder does not answer the action.
    bool tryToPerform(const std::string& action, QObject* sender);
    // Asked only for items whose action this responder answers: whether the item is enabled now.
    virtual bool validateMenuItem(MenuItemState& /*item*/) { return true; }
    // Asked as each of its actions is about to run, whoever sent it (a menu item, a button, a key):
    // a rule that must hold for every sender, since a control's enabled state may be a turn of
    // the event loop behind what it depends on.
    virtual bool mayPerform(const std::string& /*action*/) const { return true; }

    // The next responder: the one set explicitly (a window's controller), else the nearest parent
    // view that is a responder. Held weakly.
    void setNextResponder(QObject* next) { m_nextResponder = next; }
    virtual Responder* nextResponder() const;

private:
    std::map<std::string, ActionHandler, std::less<>> m_actions;
    QPointer<QObject> m_nextResponder;
};

// The last responder of every chain (the application's delegate); held weakly.
void setApplicationResponder(QObject* responder);

// The focused view of the active window (or the window itself when nothing has focus), as a
// responder; nullptr when none is.
Responder* firstResponder();

// Sends action to target when it is alive and answers it, else up the chain from the first
// responder. True when someone performed or refused it.
bool sendAction(const std::string& action, QObject* target, QObject* sender);

// The responder that sendAction would give the action to; nullptr when none answers it.
Responder* responderForAction(const std::string& action, QObject* target);
// From `start` along its next responders, the first that answers the action.
Responder* firstInChainAnswering(Responder* start, const std::string& action);

// The same, after the event being handled has completed; dropped if the sender goes first.
void postAction(const std::string& action, QObject* target, QObject* sender);

// Makes a menu item send its action (to target, or up the chain) when it is triggered and still
// valid then; an item no longer valid beeps. The tag travels with the item to validation.
void setMenuItemAction(QAction* item, const std::string& action, QObject* target = nullptr);
void setMenuItemTag(QAction* item, int64_t tag);
// The action the item sends; empty for an item made without one.
std::string menuItemAction(const QAction* item);
int64_t menuItemTag(const QAction* item);
// Asks the responder that would perform the item's action; an item nobody answers is disabled.
// Applies the answer (enabled, title, check mark, action, tag) to the item and returns it.
bool validateMenuItem(QAction* item);
// Validates the menu's items each time it is about to show; once it closes they are enabled again,
// so their shortcuts reach the check at trigger time.
void validateMenuOnShow(QMenu* menu);

} // namespace uip
