/*
 * Shows a level as a bar of layers above a band of decibel labels. The constructor builds the
 * labels and their sizes once, then the three layers. setVolume() clamps the level and
 * updateFillLayerFrame() turns it into the width of the fill layer, so a new level leaves the
 * labels alone. A change of direction or bounds moves the fill and also marks the label layer,
 * whose drawing then arrives through drawLayerInContext().
 */
#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"

#include "duvaver2/NRUIKit/NRUILabelFitting.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Path.h"
#include "platform/ui/Transaction.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cmath>

namespace {

uip::Color hexColor(const char* hex) {
    return NRUIColor::colorWithHex(QString::fromLatin1(hex))->NSColor();
}

constexpr double kBarHeight = 4;
// In a meter 20 points high the band takes the lower 12 and the bar the top 4; below 10 points the
// two overlap.
constexpr double kLabelBandShare = 0.6;
constexpr double kVolumeAnimationDuration = 0.4;
// Room between neighbouring labels, about a space of the label font.
constexpr double kLabelGap = 4;

} // namespace

NRUIVUMeter::NRUIVUMeter(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent),
      m_textAttributes(QString(), NRUIDefaultFontWithSize(8), hexColor("8c8a8a")), m_dbPoints{-36, -24, -18,
                                                                                              -12, -9,  -6,
                                                                                              -3,  -0},
      m_backgroundLayer(std::make_shared<uip::Layer>()), m_labelLayer(std::make_shared<uip::Layer>()),
      m_fillLayer(std::make_shared<uip::Layer>()) {
    for (size_t i = 0; i < m_dbPoints.size(); ++i) {
        // The lowest point reads -inf instead of -36. The others get their sign from the pattern,
        // hence fabs(): without it -24 would read "--24". The last point reads "-0".
        m_labels.push_back(i == 0 ? QStringLiteral("-inf")
                                  : QStringLiteral("-%1").arg(static_cast<int>(std::fabs(m_dbPoints[i]))));
        uip::AttributedString label = m_textAttributes;
        label.setString(m_labels.back());
        m_labelSizes.push_back(NRUIAttributedStringBounds(label).size());
    }

    const uip::Color track = hexColor("646464");
    const uip::Color fill = hexColor("01b3f3");
    setColorForKey(track, kNRUIBackgroundColorNormal);
    setColorForKey(fill, kNRUIFillColorNormal);

    m_backgroundLayer->setBackgroundColor(track);
    m_backgroundLayer->setCornerRadius(2);
    m_labelLayer->setDelegate(this);
    m_fillLayer->setBackgroundColor(fill);
    m_fillLayer->setCornerRadius(2);
    // Placed before any layer is in the tree, so nothing animates into place.
    layOutSublayers();
    layer().addSublayer(m_backgroundLayer);
    layer().addSublayer(m_labelLayer);
    layer().addSublayer(m_fillLayer);
    m_labelLayer->setNeedsDisplay();
    // layOutSublayers() leaves the fill alone, so this call gives it its first frame.
    setVolume(0);
}

QRectF NRUIVUMeter::bezelRect() const {
    const QRectF b = bounds();
    return {0, b.height() - kBarHeight, b.width(), kBarHeight};
}

QRectF NRUIVUMeter::fillRect() const {
    return bezelRect().adjusted(1, 1, -1, -1);
}

void NRUIVUMeter::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    updateFillLayerFrame();
}

void NRUIVUMeter::animateVolume(double volume) {
    // Interpolates the linear amplitude, not the decibels. The steps go through setVolume(), so
    // volume() follows the slide.
    animateValue("volume", m_volume, std::clamp(volume, 0.0, 1.0), kVolumeAnimationDuration,
                 [this](double value) { setVolume(value); });
}

void NRUIVUMeter::setInverted(bool inverted) {
    m_inverted = inverted;
    updateFillLayerFrame();
    m_labelLayer->setNeedsDisplay();
}

void NRUIVUMeter::updateFillLayerFrame() {
    const float decibel = vesk::utils::math::linearToDecibel(static_cast<float>(m_volume));
    const QRectF area = fillRect();
    const double width = vesk::utils::math::linearProjectDecibelOnPointOnRay(
        decibel, static_cast<float>(area.width()), m_dbPoints.front());
    const double x = m_inverted ? area.x() + area.width() - width : area.x();
    uip::ScopedTransaction transaction;
    // Without this the layer would animate to its new frame and lag behind the level. It is set
    // inside the scoped transaction, before the frame changes.
    uip::Transaction::setDisableActions(true);
    m_fillLayer->setFrame({x, area.y(), width, area.height()});
}

QPointF NRUIVUMeter::labelPositionForLabelNumber(size_t index) const {
    const double w = bounds().width();
    const double labelWidth = m_labelSizes.at(index).width();
    const double point = vesk::utils::math::linearProjectDecibelOnPointOnRay(
        m_dbPoints[index], static_cast<float>(w), m_dbPoints.front());
    // A label is centred on its point, except the first, which is aligned left. Point 90 and a
    // label 20 wide give 80; inverted in a meter 200 wide, that becomes 200 - 80 - 20 = 100.
    double x = index == 0 ? 0 : point - 0.5 * labelWidth;
    if (m_inverted) x = w - x - labelWidth;
    x = std::max(0.0, x);
    // Comes last, so a label wider than the meter keeps its right end inside and runs out on the
    // left.
    if (x + labelWidth > w) x = w - labelWidth;
    return {x, 0};
}

std::vector<bool> NRUIVUMeter::shownLabels() const {
    std::vector<QRectF> rects;
    for (size_t i = 0; i < m_labels.size(); ++i)
        rects.emplace_back(labelPositionForLabelNumber(i), m_labelSizes[i]);
    // With the eight labels the order is 7, 0, 6, 5, 4, 3, 2, 1. The list must not be empty, as
    // size() - 1 would wrap round; the constructor's fixed points see to that.
    std::vector<size_t> order{rects.size() - 1, 0};
    for (size_t i = rects.size() - 1; i-- > 1;)
        order.push_back(i);
    return NRUILabelsThatFit(rects, order, kLabelGap);
}

void NRUIVUMeter::layOutSublayers() {
    uip::ScopedTransaction transaction;
    uip::Transaction::setDisableActions(true);
    m_backgroundLayer->setFrame(bezelRect());
    m_labelLayer->setFrame(bounds());
}

void NRUIVUMeter::frameDidChange() {
    NRUIView::frameDidChange();
    // The constructor's base sets the frame before the sublayers exist.
    if (!m_labelLayer) return;
    layOutSublayers();
    updateFillLayerFrame();
    m_labelLayer->setNeedsDisplay();
}

void NRUIVUMeter::viewDidChangeBackingProperties() {
    NRUIView::viewDidChangeBackingProperties();
    // The labels are drawn content and must be drawn again for the new backing; the bar's layers
    // are plain colours.
    m_labelLayer->setNeedsDisplay();
}

void NRUIVUMeter::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer != m_labelLayer.get()) return NRUIView::drawLayerInContext(layer, canvas);
    canvas.saveGraphicsState();
    drawLabels(canvas);
    canvas.restoreGraphicsState();
}

void NRUIVUMeter::drawLabels(uip::Canvas& canvas) {
    // The label layer's frame equals the view's bounds, so the view's measures hold in its canvas.
    const QRectF band(0, 0, bounds().width(), kLabelBandShare * bounds().height());
    uip::Gradient(hexColor("cccacb"), hexColor("c3c3c3"))
        .fill(canvas, uip::Path::roundedRect(band, 4, 4), -90);
    uip::AttributedString label = m_textAttributes;
    const std::vector<bool> shown = shownLabels();
    for (size_t i = 0; i < m_labels.size(); ++i) {
        if (!shown[i]) continue;
        label.setString(m_labels[i]);
        label.draw(canvas, QRectF(labelPositionForLabelNumber(i), m_labelSizes[i]));
    }
}
