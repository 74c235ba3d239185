#include "duvaver2/NRUIKit/Windows/NRUIPanel.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcut>

namespace {

QKeySequence sequenceOf(const QKeyEvent& key) {
    return QKeySequence(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
}

// A shortcut or action of a control inside the window answers the key.
bool windowAnswers(const QWidget& window, const QKeySequence& sequence) {
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->isEnabled() && shortcut->keys().contains(sequence)) return true;
    }
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.append(const_cast<QWidget*>(&window));
    for (const QWidget* widget : widgets) {
        for (const QAction* action : widget->actions())
            if (action->isEnabled() && action->shortcuts().contains(sequence)) return true;
    }
    return false;
}

} // namespace

NRUIPanel::NRUIPanel(const QRect& contentRect, uint64_t styleMask, QWidget* parent)
    : NRUIWindow(contentRect, styleMask, parent) {
    setWindowFlag(Qt::Tool);
    setFocusPolicy(Qt::NoFocus);
}

bool NRUIPanel::keepsKey(const QKeyEvent& key) const {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return !windowAnswers(*this, sequenceOf(key));
}

bool NRUIPanel::event(QEvent* event) {
    // Reaches the window when no control of it took the key: accepted, the key goes to the focused
    // control as a key press instead of to a shortcut.
    if (event->type() == QEvent::ShortcutOverride && keepsKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return NRUIWindow::event(event);
}
