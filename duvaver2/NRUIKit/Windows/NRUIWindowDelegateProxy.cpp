/*
 * Asks the delegate for a sheet's position and falls back to the title bar's lower edge.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindowDelegateProxy.h"

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"

QRectF NRUIWindowDelegateProxy::windowWillPositionSheetUsingRect(NRUIWindow& window, QWidget& sheet,
                                                                 const QRectF& rect) const {
    if (const auto delegate = m_secondaryDelegate.lock()) {
        if (const auto answer = delegate->windowWillPositionSheetUsingRect(window, sheet, rect))
            return *answer;
    }
    QRectF placed = rect;
    // moveTop keeps the size: a 600-point window with a 40-point title bar gives y 560.
    placed.moveTop(window.height() - window.titleBarHeight());
    return placed;
}
