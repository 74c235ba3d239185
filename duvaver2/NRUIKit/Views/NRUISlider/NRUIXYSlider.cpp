/*
 * Lets the user pick two values from 0 to 1 by moving a round handle over a rectangular area. The
 * border and background are painted in the view's own layer, while the handle has a layer inside a
 * clipping layer, so moving it only shifts that layer. Pointer events set both values through
 * setHandlePosition, and updateHandleLayerFrame turns them back into a layer position. A state
 * change redraws the handle alone, choosing among three paths that share one centre.
 */
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUIXYSlider.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

NRUIXYSlider::NRUIXYSlider(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    initTrackingArea();
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(2), kNRUISecondaryStrokeColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0), kNRUIHandleColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(1), kNRUIHandleColorHover);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIHandleColorActive);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(-2), kNRUIHandleColorDisabled);
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIHandleStrokeColorNormal);

    m_clippingLayer = std::make_shared<uip::Layer>();
    // Cuts off the part of the handle that reaches over the border when a value is near 0 or 1.
    m_clippingLayer->setMasksToBounds(true);
    m_clippingLayer->setFrame(sliderArea());
    layer().addSublayer(m_clippingLayer);
    m_handleLayer = std::make_shared<uip::Layer>();
    // With the anchor in the corner, the layer's position is its origin, which is what
    // handlePosition computes.
    m_handleLayer->setAnchorPoint({0, 0});
    // Sized for the largest handle plus 1 point on each side for the outline, so the layer keeps
    // its size in every state.
    m_handleLayer->setFrame({0, 0, m_maxHandleSize.width() + 2, m_maxHandleSize.height() + 2});
    // Sends the layer's drawing to drawLayerInContext of this view.
    m_handleLayer->setDelegate(static_cast<QObject*>(this));
    // Needs the clipping layer with its frame already set, since the position is relative to it.
    m_handleLayer->setPosition(handlePosition());
    m_clippingLayer->addSublayer(m_handleLayer);
    m_handleLayer->setNeedsDisplay();
}

QRectF NRUIXYSlider::backgroundRect() const {
    // Leaves a quarter of the handle's size free on each side: a handle 12 points wide gives 3
    // points left and right.
    return centerScanRect(bounds().adjusted(m_handleSize.width() * 0.25, m_handleSize.height() * 0.25,
                                            -m_handleSize.width() * 0.25, -m_handleSize.height() * 0.25));
}

QRectF NRUIXYSlider::sliderArea() const {
    return NRUIInsetRect(backgroundRect(), strokeWidth());
}

QSizeF NRUIXYSlider::handleSizeForState(uint64_t state) const {
    // The scaled size is cut down to whole points: 20 becomes 21 for hover (21.538) and 23 for
    // active (23.076).
    const float factor = state == Active ? 1.1538f : state == Hover ? 1.0769f : 1.0f;
    return {static_cast<double>(static_cast<int64_t>(m_handleSize.width() * factor)),
            static_cast<double>(static_cast<int64_t>(m_handleSize.height() * factor))};
}

// Stores the value unclamped, unlike setHandlePosition; the caller keeps it within 0..1.
void NRUIXYSlider::setXValue(double value) {
    m_xValue = value;
    updateHandleLayerFrame();
}

void NRUIXYSlider::setYValue(double value) {
    m_yValue = value;
    updateHandleLayerFrame();
}

// Turns a point in the view into both values, with a fixed shift of -1 across and +2 along y. For
// an area starting at x = 10 and 100 wide, x = 61 gives (61 - 1 - 10) / 100 = 0.5. The area must
// not be empty, as its sides are the divisors. The fields are set directly so that the layer moves
// once for both values.
void NRUIXYSlider::setHandlePosition(const QPointF& point) {
    const QRectF area = sliderArea();
    const auto x = static_cast<float>((point.x() - 1 - area.x()) / area.width());
    const auto y = static_cast<float>((point.y() + 2 - area.y()) / area.height());
    m_xValue = NRUIClamf(x, 0, 1);
    m_yValue = NRUIClamf(y, 0, 1);
    updateHandleLayerFrame();
}

QPointF NRUIXYSlider::handlePosition() const {
    const QRectF area = sliderArea();
    // Centres the layer on the value. With an area from 10, 100 wide, and a largest handle of 15,
    // value 0.5 gives 10 - 8.5 + 50 = 51.5, so the centre is at 60. The clipping layer's origin is
    // then taken off, because the handle is its child.
    const QPointF inView(area.x() - (m_maxHandleSize.width() + 2) / 2 + m_xValue * area.width(),
                         area.y() - (m_maxHandleSize.height() + 2) / 2 + m_yValue * area.height());
    return inView - m_clippingLayer->frame().topLeft();
}

// Follows the pointer at once while dragging; otherwise glides.
void NRUIXYSlider::updateHandleLayerFrame() {
    uip::ScopedTransaction transaction;
    // The dragging flag is first set by a drag event, so the jump after a plain press still
    // glides.
    if (inLiveResize() || m_isDragging)
        uip::Transaction::setDisableActions(true);
    else
        uip::Transaction::setAnimationDuration(m_slideDuration);
    m_handleLayer->setPosition(handlePosition());
}

void NRUIXYSlider::setState(uint64_t state) {
    if (state == m_state) return;
    m_state = state;
    redrawHandle();
}

void NRUIXYSlider::redrawHandle() {
    m_handleLayer->setNeedsDisplay();
}

// A Qt window's resize is not a live resize, so a new size rebuilds the ring here.
void NRUIXYSlider::geometryDidChange() {
    // The ring is cached for one size and must be dropped here. The handle paths can stay, as they
    // are laid out within the handle layer and do not depend on the view's size.
    m_strokePath.reset();
    uip::ScopedTransaction transaction;
    uip::Transaction::setDisableActions(true);
    // Comes before the handle's position, which is computed from this frame.
    m_clippingLayer->setFrame(sliderArea());
    m_handleLayer->setPosition(handlePosition());
}

void NRUIXYSlider::frameDidChange() {
    NRUIView::frameDidChange();
    geometryDidChange();
}

void NRUIXYSlider::viewDidChangeBackingProperties() {
    const double scale = backingScaleFactor();
    layer().setContentsScale(scale);
    // The handle is drawn into its own layer, so it needs the screen's scale as much as the view's
    // layer does.
    m_handleLayer->setContentsScale(scale);
    m_clippingLayer->setContentsScale(scale);
}

// Builds the three ovals around one centre, so the handle grows evenly when the state changes.
// With a largest width of 20 and a normal width of 14, the normal oval runs from 4 to 18 and the
// active one from 1 to 21; both are centred on 11.
void NRUIXYSlider::createHandlePathes() const {
    const QSizeF a = m_maxHandleSize, h = handleSizeForState(Hover), n = handleSizeForState(Normal);
    m_handlePathActive = handlePathInRect({1, 1, a.width(), a.height()});
    m_handlePathHover = handlePathInRect(
        {(a.width() - h.width()) / 2 + 1, (a.height() - h.height()) / 2 + 1, h.width(), h.height()});
    m_handlePathNormal = handlePathInRect(
        {(a.width() - n.width()) / 2 + 1, (a.height() - n.height()) / 2 + 1, n.width(), n.height()});
}

uip::Path NRUIXYSlider::handlePathInRect(const QRectF& rect) const {
    return uip::Path::oval(centerScanRect(rect));
}

uip::Path NRUIXYSlider::bezierPathForKey(const QString& key) const {
    if (key == kNRUIHandlePath) {
        // The three paths are made together, so testing one of them is enough.
        if (!m_handlePathNormal) createHandlePathes();
        return m_state == Hover    ? *m_handlePathHover
               : m_state == Active ? *m_handlePathActive
                                   : *m_handlePathNormal;
    }
    if (key == kNRUISecondaryStrokePath) return uip::Path::rect(backgroundRect());
    if (key == kNRUIBackgroundPath) return uip::Path::rect(sliderArea());
    if (key == kNRUIStrokePath) {
        if (!m_strokePath || inLiveResize()) {
            // Two 1-point lines with the band between them; thin borders get one line.
            const double width = strokeWidth();
            // The limit lies just under 3 so that a width of 3 gets two lines even if it is
            // rounded slightly down.
            const bool twoLines = width > 2.999f;
            const QRectF outer = backgroundRect();
            uip::Path ring = uip::Path::rect(outer);
            // The reversed rectangle cuts a hole into the one before it, leaving a frame instead
            // of a filled area.
            ring.appendReversed(uip::Path::rect(NRUIInsetRect(outer, twoLines ? 1 : width)));
            if (twoLines) {
                // For a width of 4 the outer line covers 0 to 1 and this rectangle starts at 1 + 2
                // = 3, so the inner line covers 3 to 4 and ends where the slider area begins. The
                // band shows between 1 and 3.
                const QRectF inner = NRUIInsetRect(NRUIInsetRect(outer, 1), width - 2);
                ring.append(uip::Path::rect(inner));
                ring.appendReversed(uip::Path::rect(NRUIInsetRect(inner, 1)));
            }
            m_strokePath = ring;
        }
        return *m_strokePath;
    }
    return NRUIView::bezierPathForKey(key);
}

void NRUIXYSlider::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    // The view draws for more than one layer, so the handle's layer is told apart by its address.
    if (&layer == m_handleLayer.get())
        drawHandle(canvas);
    else
        NRUIView::drawLayerInContext(layer, canvas);
}

void NRUIXYSlider::drawContent(uip::Canvas& canvas) {
    drawBackground(canvas);
}

// Paints from the outside in: the band fills the whole rectangle, the ring's lines go over it, and
// the background covers the middle. Another order would hide the lines or the background under the
// band.
void NRUIXYSlider::drawBackground(uip::Canvas& canvas) {
    const uip::Path background = bezierPathForKey(kNRUIBackgroundPath);
    const uip::Path band = bezierPathForKey(kNRUISecondaryStrokePath);
    const uip::Path ring = bezierPathForKey(kNRUIStrokePath);
    if (m_secondaryStrokeIsGradient) {
        if (!m_secondaryStrokeGradient)
            m_secondaryStrokeGradient.emplace(colorForKey(kNRUISecondaryStrokeColorNormal),
                                              colorForKey(kNRUISecondaryStrokeColorActive));
        m_secondaryStrokeGradient->fill(canvas, band, 90);
    } else {
        canvas.fill(band, colorForKey(kNRUISecondaryStrokeColorNormal));
    }
    canvas.fill(ring, colorForKey(kNRUIStrokeColorNormal));
    if (m_horizontalGradient) {
        m_horizontalGradient->fill(canvas, background, 0);
        // Laid over the horizontal gradient, so it must be partly transparent for both to show.
        if (m_verticalGradient) m_verticalGradient->fill(canvas, background, 90);
    } else {
        canvas.fill(background, colorForKey(kNRUIBackgroundColorNormal));
    }
}

void NRUIXYSlider::drawHandle(uip::Canvas& canvas) {
    const char* key = m_state == Hover      ? kNRUIHandleColorHover
                      : m_state == Active   ? kNRUIHandleColorActive
                      : m_state == Disabled ? kNRUIHandleColorDisabled
                                            : kNRUIHandleColorNormal;
    uip::Path handle = bezierPathForKey(kNRUIHandlePath);
    handle.setLineWidth(2);
    // The 2-point line is centred on the oval's edge, and the fill after it covers the inner half.
    // A 1-point outline remains, which fits the margin left in the layer.
    canvas.stroke(handle, colorForKey(kNRUIHandleStrokeColorNormal));
    canvas.fill(handle, colorForKey(key));
}

bool NRUIXYSlider::isOverHandle(const QPointF& point) const {
    // The layer's frame is relative to the clipping layer and is moved into view coordinates
    // first. The hit area is the full rectangle for the largest handle, the same in every state.
    return m_handleLayer->frame().translated(m_clippingLayer->frame().topLeft()).contains(point);
}

void NRUIXYSlider::mouseMoved(const uip::Event& event) {
    if (m_state == Disabled) return;
    setState(isOverHandle(event.location) ? Hover : Normal);
}

void NRUIXYSlider::mouseDown(const uip::Event& event) {
    if (m_state == Disabled) return;
    // A press on the handle leaves the values alone; a press elsewhere brings the handle there. No
    // action is sent until a drag or the release.
    if (!isOverHandle(event.location)) setHandlePosition(event.location);
    setState(Active);
}

void NRUIXYSlider::mouseDragged(const uip::Event& event) {
    if (m_state == Disabled) return;
    // Set before the handle moves, so that it follows the pointer without gliding.
    m_isDragging = true;
    setHandlePosition(event.location);
    setNeedsDisplay();
    sendAction();
}

void NRUIXYSlider::mouseUp(const uip::Event& event) {
    if (m_state == Disabled) return;
    // Cleared so that later changes of the values glide again. The action below is also sent for a
    // click without a drag.
    m_isDragging = false;
    setState(isOverHandle(event.location) ? Hover : Normal);
    sendAction();
}
