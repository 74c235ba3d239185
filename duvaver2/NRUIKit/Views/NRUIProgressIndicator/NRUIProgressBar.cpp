/*
 * Draws the progress as a rounded bar by supplying its own paths to the base class's drawing and
 * adding stripes on top. The base fill, the clip and the stripe layout all derive from fillRect,
 * so they stay in step with the progress. Drawing changes state: each pass that paints stripes
 * first moves their offset.
 */
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressBar.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

namespace {

constexpr char kStripeColor[] = "stripeColor";
constexpr char kFillShadowColor[] = "fillShadowColor";
constexpr char kStripePath[] = "stripePath";
constexpr char kFillShadowPath[] = "fillShadowPath";
constexpr double kStripeSlant = 8;

} // namespace

NRUIProgressBar::NRUIProgressBar(const QRectF& frame, QWidget* parent)
    : NRUIProgressIndicator(frame, parent) {
    setColorForKey(NRUIColor::uiWhiteColorWithLevel(0).withAlphaComponent(0.25f), kStripeColor);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(0).withAlphaComponent(0.25f), kFillShadowColor);
}

QRectF NRUIProgressBar::fillRect() const {
    // One point is left free on each side before scaling: a bar 102 wide at progress 0.25 has a
    // fill 25 wide.
    QRectF fill = bounds().adjusted(1, 1, -1, -1);
    fill.setWidth(fill.width() * progress());
    return fill;
}

uip::Path NRUIProgressBar::bezierPathForKey(const QString& key) const {
    const auto rounded = [this](const QRectF& rect, double radius) {
        return uip::Path::roundedRect(centerScanRect(rect), radius, radius);
    };
    if (key == kNRUIBackgroundPath) return rounded(bounds(), m_cornerRadius);
    // The fill lies one point inside the background, so its radius is one smaller to keep the
    // corners parallel.
    if (key == kNRUIFillPath) return rounded(fillRect(), m_cornerRadius - 1);
    if (key == kFillShadowPath) {
        QRectF shadow = bounds();
        shadow.setWidth(progress() * bounds().width() + m_fillShadowWidth);
        return rounded(shadow, m_cornerRadius - 1);
    }
    if (key == kStripePath) {
        const QRectF fill = fillRect();
        const double s = m_defaultStripeWidth;
        // Deliberately generous, as the clip in drawStripes cuts the surplus: a fill 100 wide with
        // s = 13 gives 30 stripes, one every 26 points.
        const auto count = static_cast<int64_t>(fill.width() / (2 * s) + 2 * s) + 1;
        uip::Path stripes;
        for (int64_t j = 0; j < count; ++j)
            stripes.append(stripeWithOriginBounds({m_progressOffset + 2 * j * s, 2}, fill));
        return stripes;
    }
    return NRUIProgressIndicator::bezierPathForKey(key);
}

uip::Path NRUIProgressBar::stripeWithOriginBounds(const QPointF& origin, const QRectF& bounds) const {
    const double s = m_defaultStripeWidth;
    // Only the height of bounds is used. Origin (0, 2), s = 13 and height 18 give the corners (0,
    // 2), (13, 2), (5, 20) and (-8, 20).
    const double h = static_cast<float>(bounds.height());
    const double x = origin.x(), y = origin.y();
    uip::Path stripe;
    stripe.moveTo({x, y});
    stripe.lineTo({x + s, y});
    stripe.lineTo({x + s - kStripeSlant, y + h});
    stripe.lineTo({x - kStripeSlant, y + h});
    stripe.closePath();
    return stripe;
}

void NRUIProgressBar::drawContent(uip::Canvas& canvas) {
    NRUIProgressIndicator::drawContent(canvas);
    // Comes after the base drawing, so the stripes also tint the label where it lies over the
    // fill.
    drawStripes(canvas);
}

void NRUIProgressBar::drawFill(uip::Canvas& canvas) {
    if (m_fillShadowWidth > 0) {
        canvas.saveGraphicsState();
        canvas.clip(bezierPathForKey(kNRUIBackgroundPath));
        canvas.fill(bezierPathForKey(kFillShadowPath), colorForKey(kFillShadowColor));
        canvas.restoreGraphicsState();
    }
    NRUIProgressIndicator::drawFill(canvas);
}

void NRUIProgressBar::drawStripes(uip::Canvas& canvas) {
    // Compared as float so that 0.01 counts as not above the limit; as a double it is slightly
    // larger than 0.01f. Returning here leaves the offset where it was.
    if (static_cast<float>(progress()) <= 0.01f || !m_drawsStripes) return;
    m_progressOffset = m_progressOffset > 2 * m_defaultStripeWidth - 1 ? 0 : m_progressOffset + 1;
    canvas.saveGraphicsState();
    // Stripes start left of the fill and run past its right end; the clip keeps them inside its
    // rounded shape.
    canvas.clip(bezierPathForKey(kNRUIFillPath));
    canvas.fill(bezierPathForKey(kStripePath), colorForKey(kStripeColor));
    canvas.restoreGraphicsState();
}
