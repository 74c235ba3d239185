#pragma once
// Stands between an NRUIWindow and the application's window delegate (the secondary delegate, held
// weakly): it passes on what the delegate implements and, where the delegate does not place a sheet
// itself, hangs the sheet from the bottom of the custom title bar. Owned by its window; main thread.

#include "duvaver2/NRUIKit/Windows/NRUIWindowDelegate.h"

#include <memory>

class NRUIWindowDelegateProxy {
public:
    std::shared_ptr<NRUIWindowDelegate> secondaryDelegate() const { return m_secondaryDelegate.lock(); }
    void setSecondaryDelegate(std::weak_ptr<NRUIWindowDelegate> delegate) {
        m_secondaryDelegate = std::move(delegate);
    }

    // The delegate's answer when it gives one; otherwise rect with its y at the window's height
    // minus its title bar height.
    QRectF windowWillPositionSheetUsingRect(NRUIWindow& window, QWidget& sheet, const QRectF& rect) const;

private:
    std::weak_ptr<NRUIWindowDelegate> m_secondaryDelegate;
};
