/*
 * Draws a hue ring into the view and its handle on a separate layer, so that a new hue moves and
 * repaints the handle without drawing the ring again. A press or drag is turned into an angle by
 * hueAt(), goes through animateHueTo() or setHue(), and ends in showHue(), which stores the hue
 * and places the handle. The ring comes from cached paths and a cached wheel image, which a change
 * of frame discards. Handle, wheel slices and hit test share one angle convention, and have to
 * keep sharing it for the colour under the handle to match the hue.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUICircularHuePicker.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIImages.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <algorithm>

namespace {

constexpr double kHandleSide = 18;
constexpr int kSlices = 360;
constexpr const char* kHueKey = "hue";

} // namespace

NRUICircularHuePicker::NRUICircularHuePicker(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiLightBorderColorWithLevel(0), kNRUISecondaryStrokeColorNormal);
    // The ring's own saturation and brightness, 0.84 and 0.85, shifted to 0.94 and 0.55. The hue
    // of 0 is a placeholder that fillColorForLayer() replaces.
    m_baseColor = NRUIColor::colorWithHueSatBriAndAlpha(0, 0.84f + 0.1f, 0.85f - 0.3f, 1);
    m_handleLayer = std::make_shared<uip::Layer>();
    // As the layer's delegate the view draws its content, in drawLayerInContext().
    m_handleLayer->setDelegate(static_cast<QObject*>(this));
    m_handleLayer->setFrame({0, 0, 20, 20});
    m_handleLayer->setNeedsDisplayOnBoundsChange(true);
    updateFrameForLayer(*m_handleLayer);
    layer().addSublayer(m_handleLayer);
    m_handleLayer->setNeedsDisplay();
}

void NRUICircularHuePicker::setHue(double hue) {
    // A click's animation may still be running, and its next step would overwrite the hue set
    // here.
    uip::Animator::shared().cancel(static_cast<const QObject*>(this), kHueKey);
    showHue(hue);
}

// The part shared by setHue() and the animation's steps. It cancels nothing, since a step that
// went through setHue() would stop its own animation.
void NRUICircularHuePicker::showHue(double hue) {
    m_hue = hue;
    updateFrameForLayer(*m_handleLayer);
    m_handleLayer->setNeedsDisplay();
}

// Travels the short way across the zero angle: from 0.9 to 0.1 runs through 1.0 to 1.1, and the
// hue lands on the clicked value at the end.
void NRUICircularHuePicker::animateHueTo(double hue) {
    double end = hue;
    // The end point may lie outside 0..1 for the journey: from 0.1 to 0.9 the value runs down to
    // -0.1, and the completion then stores 0.9.
    if (hue < 0.25 && m_hue > 0.75) end = static_cast<double>(static_cast<float>(hue) + 1.0f);
    if (hue > 0.75 && m_hue < 0.25) end = static_cast<double>(static_cast<float>(hue) - 1.0f);
    animateValue(
        kHueKey, m_hue, end, static_cast<double>(0.15f), [this](double step) { showHue(step); },
        [this, hue] { showHue(hue); });
}

void NRUICircularHuePicker::updateColors() {
    m_colorsNeedUpdate = true;
    setNeedsDisplay();
}

// The largest centred square, so the ring stays round in a view that is wider or taller than that.
QRectF NRUICircularHuePicker::circleBounds() const {
    const double side = std::min(bounds().width(), bounds().height());
    return NRUICenterRectInRect({0, 0, side, side}, bounds());
}

QSizeF NRUICircularHuePicker::handleSizeForLayer(const uip::Layer& /*layer*/) const {
    return {kHandleSide, kHandleSide};
}

QPointF NRUICircularHuePicker::positionForLayer(const uip::Layer& layer) const {
    const QSizeF handle = handleSizeForLayer(layer);
    // In a view 200 points square this is (200 - 31 - 9) / 2 = 80, close to the middle of the
    // coloured band, which spans the radii 64 to 97.
    const double radius = (std::min(bounds().width(), bounds().height()) - m_wheelThickness -
                           std::min(handle.width(), handle.height()) * 0.5) *
                          0.5;
    const QPointF centre =
        NRUIPointForAngleRelativeToCenterWithRadius(m_hue, radius, NRUICenterOfRect(bounds()));
    // A layer frame needs the corner, so half the handle's size, 9 points each way, comes off the
    // centre.
    return centre - QPointF(handle.width() / 2, handle.height() / 2);
}

// The handle sits where the hue says at every step, so its own moves are not animated.
void NRUICircularHuePicker::updateFrameForLayer(uip::Layer& layer) {
    uip::ScopedTransaction transaction;
    uip::Transaction::setDisableActions(true);
    layer.setFrame({positionForLayer(layer), handleSizeForLayer(layer)});
}

uip::Color NRUICircularHuePicker::strokeColorForLayer(const uip::Layer& /*layer*/) const {
    return colorForKey(kNRUIStrokeColorNormal);
}

// An animation across the zero angle passes hues beyond 1, which a colour would clamp to red.
uip::Color NRUICircularHuePicker::fillColorForLayer(const uip::Layer& /*layer*/) const {
    return m_baseColor.colorWithNewHue(static_cast<float>(NRUIRollOverf(m_hue, 0, 1))).NSColor();
}

void NRUICircularHuePicker::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer == m_handleLayer.get())
        drawHandleInLayer(layer, canvas);
    else
        NRUIView::drawLayerInContext(layer, canvas);
}

void NRUICircularHuePicker::drawHandleInLayer(uip::Layer& layer, uip::Canvas& canvas) {
    // The 18-point layer leaves a 15-point oval. Its one-point outline is centred on the edge, and
    // the fill painted afterwards covers the inner half, so half a point of outline stays visible.
    uip::Path handle = uip::Path::oval(NRUIInsetRect(layer.bounds(), 1.5));
    handle.setLineWidth(1);
    canvas.stroke(handle, strokeColorForLayer(layer));
    canvas.fill(handle, fillColorForLayer(layer));
}

uip::Path NRUICircularHuePicker::bezierPathForKey(const QString& key) const {
    const double s = m_strokeThickness, t = m_wheelThickness;
    // The three rings nest. For a 200-point circle the dark one spans the radii 61 to 100, the
    // light one 62 to 99 and the fill 64 to 97. Painted in that order, they leave a one-point dark
    // rim and a two-point light rim on both sides of the wheel.
    const QRectF c = circleBounds();
    std::optional<uip::Path>* cache = key == kNRUIStrokePath            ? &m_darkStrokePath
                                      : key == kNRUISecondaryStrokePath ? &m_lightStrokePath
                                      : key == kNRUIFillPath            ? &m_fillPath
                                                                        : nullptr;
    if (!cache) return NRUIView::bezierPathForKey(key);
    // The caches are mutable because this method is const. During a live resize they are rebuilt
    // at each call, as the circle keeps changing.
    if (!*cache || inLiveResize()) {
        if (cache == &m_darkStrokePath) {
            *cache = NRUIOvalRing(c, NRUIInsetRect(c, 2 * s + t + 4));
        } else if (cache == &m_lightStrokePath) {
            const QRectF outer = NRUIInsetRect(c, 1);
            *cache = NRUIOvalRing(outer, NRUIInsetRect(outer, 2 * s + t + 2));
        } else {
            const QRectF outer = NRUIInsetRect(c, s + 1);
            *cache = NRUIOvalRing(outer, NRUIInsetRect(outer, t + s));
        }
    }
    return **cache;
}

// Built at first use from the colour then stored for the key, and kept from there on.
const uip::Gradient& NRUICircularHuePicker::secondaryStrokeGradient() {
    if (!m_secondaryStrokeGradient) {
        const uip::Color light = colorForKey(kNRUISecondaryStrokeColorNormal);
        m_secondaryStrokeGradient.emplace(NRUIColor::nsColorWithLevel(light, -1), light);
    }
    return *m_secondaryStrokeGradient;
}

void NRUICircularHuePicker::drawContent(uip::Canvas& canvas) {
    const uip::Path outline = bezierPathForKey(kNRUIStrokePath);
    canvas.fill(outline, colorForKey(kNRUIStrokeColorNormal));
    secondaryStrokeGradient().fill(canvas, bezierPathForKey(kNRUISecondaryStrokePath), 90);
    // The clip confines the wheel image, which is a full disc, to the ring; restoring the state
    // lifts it again.
    canvas.saveGraphicsState();
    canvas.clip(bezierPathForKey(kNRUIFillPath));
    const uip::Image& wheel = colorWheelImage();
    // The image has the view's size and the wheel sits at its middle, so centring it on the
    // outline brings both centres together even in a view that is not square.
    canvas.drawImage(wheel, NRUICenterRectInRect(NRUISourceRectForImage(wheel), outline.bounds()));
    canvas.restoreGraphicsState();
}

// Makes one stop more than there are steps, so that the last has hue 1 and closes the circle on
// the red of hue 0. The count must be positive, as it is a divisor.
uip::Gradient NRUICircularHuePicker::hueGradientWithSteps(int steps) const {
    const float step = 1.0f / static_cast<float>(steps);
    std::vector<uip::Gradient::Stop> stops;
    stops.reserve(static_cast<size_t>(steps) + 1);
    for (int k = 0; k <= steps; ++k)
        stops.push_back({uip::Color::hsb(static_cast<float>(k) * step, static_cast<float>(m_saturation),
                                         static_cast<float>(m_brightness)),
                         static_cast<double>(k) / steps});
    return uip::Gradient(std::move(stops));
}

// Point i lies at the angle i / slices, starting from hue 0. The closing point is left out because
// it would repeat the first, so a caller has to wrap its index.
std::vector<QPointF>
NRUICircularHuePicker::pointsInCircleWithNumSlicesRadiusAndCenter(int slices, double radius,
                                                                  const QPointF& center) {
    std::vector<QPointF> points;
    points.reserve(static_cast<size_t>(slices));
    for (int i = 0; i < slices; ++i)
        points.push_back(
            NRUIPointForAngleRelativeToCenterWithRadius(static_cast<double>(i) / slices, radius, center));
    return points;
}

// Rendered once and reused: 360 filled triangles are too many for every redraw.
const uip::Image& NRUICircularHuePicker::colorWheelImage() {
    // The reference returned is to the member, whose picture changes when the wheel is next
    // rendered.
    if (!m_colorWheelImage.isNull() && !inLiveResize() && !m_colorsNeedUpdate) return m_colorWheelImage;
    const QSizeF size = bounds().size();
    const QPointF centre(size.width() / 2, size.height() / 2);
    const std::vector<QPointF> points = pointsInCircleWithNumSlicesRadiusAndCenter(
        kSlices, std::min(size.width(), size.height()) / 2, centre);
    const uip::Gradient hues = hueGradientWithSteps(kSlices);
    m_colorWheelImage = uip::Image::render(size, backingScaleFactor(), [&](uip::Canvas& canvas) {
        // Smoothed edges of neighbouring triangles would let the background show through as fine
        // spokes.
        canvas.setAntialiasing(false);
        for (int i = 0; i < kSlices; ++i) {
            uip::Path slice;
            slice.moveTo(centre);
            slice.lineTo(points[static_cast<size_t>(i)]);
            // The last slice, 359, wraps to point 0 and closes the disc.
            slice.lineTo(points[static_cast<size_t>((i + 1) % kSlices)]);
            slice.closePath();
            // A slice takes the hue of its starting edge: slice 90 gets 90 / 360 = 0.25.
            canvas.fill(slice, hues.interpolatedColorAtLocation(static_cast<double>(i) / kSlices));
        }
    });
    m_colorsNeedUpdate = false;
    return m_colorWheelImage;
}

// A Qt window's resize is not a live resize: a new size renders the rings and the wheel again.
void NRUICircularHuePicker::frameDidChange() {
    NRUIView::frameDidChange();
    // The paths follow from circleBounds(), so a new frame makes all three stale; drawing builds
    // them again on demand.
    m_darkStrokePath.reset();
    m_lightStrokePath.reset();
    m_fillPath.reset();
    m_colorsNeedUpdate = true;
    updateFrameForLayer(*m_handleLayer);
}

void NRUICircularHuePicker::viewDidChangeBackingProperties() {
    layer().setContentsScale(backingScaleFactor());
    m_handleLayer->setContentsScale(backingScaleFactor());
}

// The counterpart of positionForLayer(): same centre, same angle. The distance from the centre
// plays no part, so a drag may stray off the ring.
double NRUICircularHuePicker::hueAt(const QPointF& point) const {
    return NRUIAngleOfPointRelativeToCenter(point, NRUICenterOfRect(bounds()));
}

void NRUICircularHuePicker::mouseDown(const uip::Event& event) {
    // The dark ring is the widest of the three, so its rims take clicks too. A press in the hole
    // or a corner changes nothing and starts no drag.
    if (!bezierPathForKey(kNRUIStrokePath).contains(event.location)) return;
    m_draggingPossible = true;
    m_clickedHue = hueAt(event.location);
    animateHueTo(m_clickedHue);
    // Sent as the animation starts, not when the handle arrives.
    sendAction();
}

// Follows the pointer's angle about the centre, inside the view or not.
void NRUICircularHuePicker::mouseDragged(const uip::Event& event) {
    // Only a press that began on the ring may turn into a drag.
    if (!m_draggingPossible && !m_isDragging) return;
    m_isDragging = true;
    m_clickedHue = hueAt(event.location);
    // Goes through setHue() so that the animation begun by the press stops and the handle stays
    // with the pointer.
    setHue(m_clickedHue);
    sendAction();
}

// Ends the drag alone; an animation started by the click runs on to its end.
void NRUICircularHuePicker::mouseUp(const uip::Event& /*event*/) {
    m_draggingPossible = false;
    m_isDragging = false;
}
