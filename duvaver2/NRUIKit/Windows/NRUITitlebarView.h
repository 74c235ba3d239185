#pragma once
// The default view of a window's title bar: the title bar image stretched across it, the title
// centred in the window's title font and colours, and the optional baseline separator; a subclass
// may add controls (enabled only while its window is drawn as main) and draw noise under them.
// A double click minimises the window when the user default "AppleMiniaturizeOnDoubleClick" says
// so. Presses pass on to the title bar container, which moves the window. Lives in an NRUIWindow's
// title bar (it draws nothing elsewhere); made with uip::View::create; main thread only.

#include "platform/ui/View.h"

#include <QRectF>
#include <QSizeF>

class NRUIWindow;

class NRUITitlebarView : public uip::View {
public:
    // Where a title of textSize is drawn in bounds: centred plus the offsets, but never starting
    // left of 70 points, and then 140 points narrower than the bounds (never below 0).
    static QRectF titleRectForBounds(const QRectF& bounds, const QSizeF& textSize, double xOffset,
                                     double yOffset);

    // Tiles a noise texture (one sample per device pixel, screen blend) over the view at the given
    // opacity when the window's drawsTitleBarNoise is set; for subclasses.
    void drawNoiseWithOpacity(uip::Canvas& canvas, double opacity);

protected:
    explicit NRUITitlebarView(QWidget* parent = nullptr) : uip::View(parent) {}
    friend class uip::View;

    NRUIWindow* titlebarWindow() const;
    void drawContent(uip::Canvas& canvas) override;
    void mouseDown(const uip::Event& event) override;

private:
    void drawTitle(uip::Canvas& canvas, NRUIWindow& window, bool drawnAsMain);
};
