#pragma once
// The custom window for floating panels: a tool window that never becomes the main window and does
// not take the keyboard focus itself. Otherwise an NRUIWindow. Main thread only.

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"

class NRUIPanel : public NRUIWindow {
public:
    NRUIPanel(const QRect& contentRect, uint64_t styleMask, QWidget* parent = nullptr)
        : NRUIWindow(contentRect, styleMask, parent) {
        setWindowFlag(Qt::Tool);
        setFocusPolicy(Qt::NoFocus);
    }

    bool canBecomeMainWindow() const override { return false; }
};
