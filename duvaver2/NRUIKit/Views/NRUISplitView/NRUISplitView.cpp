/*
 * Divider painting and fixed theme colours for a QSplitter. Each handle the splitter asks for is
 * an NRUISplitViewHandle, whose paint event wraps its painter in a canvas and passes its whole
 * area back to drawDividerInRect. The divider style decides both the handle width and which of two
 * looks is drawn, so setDividerStyle updates the two together. Colours come from colorForKey at
 * paint time, so a new brightness shows at the next repaint.
 */
#include "duvaver2/NRUIKit/Views/NRUISplitView/NRUISplitView.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

int thickness(NRUISplitView::DividerStyle style) {
    switch (style) {
    case NRUISplitView::Thin:
        return 1;
    case NRUISplitView::PaneSplitter:
        return 10;
    default:
        return 9;
    }
}

// Paints itself through its split view.
class NRUISplitViewHandle : public QSplitterHandle {
public:
    NRUISplitViewHandle(Qt::Orientation orientation, NRUISplitView* splitView)
        : QSplitterHandle(orientation, splitView) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        uip::Canvas canvas(painter, height());
        // The cast holds because the constructor accepts nothing but an NRUISplitView as the
        // parent splitter.
        static_cast<NRUISplitView*>(splitter())->drawDividerInRect(canvas, QRectF(0, 0, width(), height()));
    }
};

} // namespace

NRUISplitView::NRUISplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setHandleWidth(thickness(m_dividerStyle));
}

void NRUISplitView::setDividerStyle(DividerStyle style) {
    m_dividerStyle = style;
    setHandleWidth(thickness(style));
    // The style also selects the drawing, so the handles are repainted explicitly as well as
    // resized.
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

uip::Color NRUISplitView::dividerColor() const {
    return colorForKey(kNRUISeperatorColor);
}

uip::Color NRUISplitView::colorForKey(const QString& key) const {
    // The background sits one level below the brightness: the default 0 gives level -1. The
    // separator and grip levels are fixed, and an unknown key gives the error colour.
    if (key == kNRUIBackgroundColorNormal) return NRUIColor::uiBackgroundColorWithLevel(m_brightness - 1);
    if (key == kNRUISeperatorColor) return NRUIColor::uiStrokeColorWithLevel(-2);
    if (key == kNRUIIconColorNormal) return NRUIColor::uiStrokeColorWithLevel(-4);
    return NRUIColor::uiErrorColorWithLevel(m_brightness);
}

uip::Path NRUISplitView::bezierPathForKey(const QString& /*key*/) const {
    return uip::Path::rect(QRectF(0, 0, width(), height()));
}

void NRUISplitView::drawDividerInRect(uip::Canvas& canvas, const QRectF& rect) const {
    if (m_dividerStyle == Thin) {
        canvas.fillRect(rect, dividerColor());
        return;
    }
    // Filling rect with the separator colour and then this inset area with the background leaves a
    // 1-point line all round.
    const QRectF area = rect.adjusted(1, 1, -1, -1);
    QRectF grip = area.adjusted(1, 1, -1, -1);
    if (isVertical()) {
        grip.setHeight(6);
    } else {
        grip.setWidth(6);
    }
    grip = canvas.centerScanRect(NRUICenterRectInRect(grip, area));
    canvas.fillRect(canvas.centerScanRect(rect), colorForKey(kNRUISeperatorColor));
    canvas.fillRect(canvas.centerScanRect(area), colorForKey(kNRUIBackgroundColorNormal));
    const uip::Color gripColor = colorForKey(kNRUIIconColorNormal);
    // The lines are stacked along y in both orientations, at offsets 0, 2 and 4. In a thick
    // divider 9 points high the grip is 9 - 4 = 5 high, which the three lines and two gaps fill
    // exactly.
    for (int line = 0; line < 3; ++line)
        canvas.fillRect(canvas.centerScanRect(QRectF(grip.x(), grip.y() + 2 * line, grip.width(), 1)),
                        gripColor);
}

QSplitterHandle* NRUISplitView::createHandle() {
    return new NRUISplitViewHandle(orientation(), this);
}
