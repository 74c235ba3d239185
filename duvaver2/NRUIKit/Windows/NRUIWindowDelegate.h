#pragma once
// What an NRUIWindow asks of its delegate (the application's window controller). Every method is
// optional: the default answers "not implemented" and the window decides itself. Held weakly by
// the window's NRUIWindowDelegateProxy; main thread only.

#include <QRectF>

#include <optional>

class NRUIWindow;
class QWidget;

class NRUIWindowDelegate {
public:
    virtual ~NRUIWindowDelegate() = default;

    // Where the sheet's top edge goes, given in the window's y-up coordinates as a rectangle whose
    // y is that edge; none leaves the window's own placement.
    virtual std::optional<QRectF> windowWillPositionSheetUsingRect(NRUIWindow& /*window*/, QWidget& /*sheet*/,
                                                                   const QRectF& /*rect*/) {
        return std::nullopt;
    }
};
