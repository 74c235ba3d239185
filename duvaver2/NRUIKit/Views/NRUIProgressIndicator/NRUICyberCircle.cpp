/*
 * Draws two concentric ring bands, each with one gap whose place and width follow from the
 * progress alone. While the timer runs, each tick adds a small step, wraps the sum and stores it
 * through setProgress, which asks for a redraw. The base class then draws, calling back the
 * overrides here for path, text, font and colour.
 */
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUICyberCircle.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Path.h"

#include <cmath>

namespace {

// One round takes about 303 ticks (1 / 0.0033), a little over 5 s at the rounded interval of 17
// ms.
constexpr double kProgressPerTick = 0.0033;

uip::Path wedge(const QPointF& centre, double radius, double startAngle, double endAngle) {
    uip::Path path;
    path.appendArc(centre, radius, startAngle, endAngle);
    path.lineTo(centre);
    path.closePath();
    return path;
}

// A band of the ring from startAngle to endAngle (degrees, anticlockwise).
uip::Path bandWithGap(const QPointF& centre, double outerRadius, double innerRadius, double startAngle,
                      double endAngle) {
    // The inner wedge runs in the opposite direction so that it cuts the middle out; in the same
    // direction a non-zero fill would cover it.
    uip::Path band = wedge(centre, outerRadius, startAngle, endAngle);
    band.appendReversed(wedge(centre, innerRadius, startAngle, endAngle));
    return band;
}

} // namespace

NRUICyberCircle::NRUICyberCircle(const QRectF& frame, QWidget* parent)
    : NRUIProgressIndicator(frame, parent) {
    setDrawPercentLabel(true);
    setProgress(0.235);
    m_cyberTimer.setInterval(std::chrono::milliseconds(static_cast<int>(std::lround(1000.0 / 60.0f))));
    QObject::connect(&m_cyberTimer, &QTimer::timeout, this, [this] { updateCyberneticsFromDatenAutobahn(); });
}

void NRUICyberCircle::startCyber() {
    stopCyber();
    m_cyberTimer.start();
}

void NRUICyberCircle::stopCyber() {
    m_cyberTimer.stop();
}

void NRUICyberCircle::updateCyberneticsFromDatenAutobahn() {
    setCyberneticAdvance(static_cast<float>(progress() + kProgressPerTick));
}

void NRUICyberCircle::setCyberneticAdvance(float advance) {
    // Wrap before setProgress, whose clamp would otherwise hold the spinner at 1.
    setProgress(NRUIRollOverf(advance, 0, 1));
}

void NRUICyberCircle::setDrawPercentLabel(bool draws) {
    NRUIProgressIndicator::setDrawPercentLabel(draws);
    // titleColor depends on the progress, so a visible label must be recoloured as it moves.
    m_updatesTextColor = draws;
}

void NRUICyberCircle::drawBezel(uip::Canvas& canvas) {
    if (m_drawsBackground) NRUIProgressIndicator::drawBezel(canvas);
}

QString NRUICyberCircle::titleString() const {
    return m_title ? *m_title : NRUIProgressIndicator::titleString();
}

uip::Font NRUICyberCircle::titleFont() const {
    for (const char* family : {"OCRBStd", "OCRAStd"})
        if (uip::Font::isFamilyAvailable(QString::fromLatin1(family)))
            return uip::Font::named(QString::fromLatin1(family), NRUIDefaultFontSize());
    return NRUIDefaultFontWithSize(NRUIDefaultFontSize());
}

uip::Color NRUICyberCircle::titleColor() const {
    // 0.5 at half progress, rising to 0.75 at 0 and at 1.
    const auto fraction = static_cast<float>(0.5 + std::fabs(0.5 - progress()) * 0.5);
    return colorForKey(kNRUITextColorNormal)
        .blended(fraction, NRUIColor::uiActiveColorWithLevel(brightness()));
}

uip::Path NRUICyberCircle::bezierPathForKey(const QString& key) const {
    const QRectF r = bounds();
    if (key == kNRUIBackgroundPath) {
        uip::Path rings = NRUIOvalRing(r, NRUIInsetRect(r, 9));
        rings.append(NRUIOvalRing(NRUIInsetRect(r, 22), NRUIInsetRect(r, 31)));
        return rings;
    }
    if (key != kNRUIFillPath) return NRUIProgressIndicator::bezierPathForKey(key);
    const double p = progress();
    const double rho = r.width() / 2;
    // In degrees: 15 at p = 0.5 and 30 at p = 0 or 1, so the whole gap spans 30 to 60.
    const double halfGap = std::fabs(0.5 - p) * 30 + 15;
    const double a = 360 * p * p + 360 * p;
    // Centre of the outer gap: 0 at p = 0, 540 at p = 0.5, 720 at p = 1. Both ends are whole
    // turns, so the wrap shows no jump.
    const double outerAngle = 2 * (1.5 - p) * a;
    const double c = 360 * NRUIRollOverf(2 * p, 0, 1);
    const double d = 360 * p * (1 - p) + c;
    // Starts at 180 and ends whole turns away from it, so this gap also meets itself at the wrap.
    const double innerAngle = 180 - (p * p * outerAngle + d);
    uip::Path fill = bandWithGap(r.center(), rho, rho - 9, outerAngle + halfGap, outerAngle + 360 - halfGap);
    fill.append(bandWithGap(NRUIInsetRect(r, 22).center(), rho - 22, rho - 31, innerAngle + halfGap,
                            innerAngle + 360 - halfGap));
    return fill;
}
