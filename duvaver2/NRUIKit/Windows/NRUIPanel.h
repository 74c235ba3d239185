#pragma once
// The custom window for floating panels: a tool window that never becomes the main window and does
// not take the keyboard focus itself. Otherwise an NRUIWindow. Keys typed while a panel is active
// are the panel's: Qt would let a tool window's parent keep its shortcuts, so Space or Backspace
// typed into a panel would play or delete in the editor window behind it. Only keys held with
// Ctrl, Alt or Meta, the menus' commands, still reach the parent's shortcuts. Main thread only.

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"

class QKeyEvent;

class NRUIPanel : public NRUIWindow {
public:
    NRUIPanel(const QRect& contentRect, uint64_t styleMask, QWidget* parent = nullptr);

    bool canBecomeMainWindow() const override { return false; }

    // Whether the key, typed while the panel is active, stays in the panel's controls: a key
    // without a command modifier does, unless a shortcut of the panel itself answers it.
    bool keepsKey(const QKeyEvent& key) const;

protected:
    bool event(QEvent* event) override;
};
