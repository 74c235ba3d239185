/*
 * Fills the whole bar with one colour, then draws either a rounded translucent bar or the style's
 * own slider, depending on how wide a knob the style reports.
 */
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUITransparentScroller.h"

#include "platform/ui/Canvas.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace {

constexpr double kMinimumDrawnKnobWidth = 15;
constexpr double kKnobInset = 4;
constexpr double kKnobRadius = 4;

} // namespace

NRUITransparentScroller::NRUITransparentScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void NRUITransparentScroller::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    update();
}

QRectF NRUITransparentScroller::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF knob =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Qt measures from the top, so the far edge is flipped: in a bar 200 high, a knob 10 down and
    // 40 high gets y = 200 - 50 = 150.
    return QRectF(knob.x(), height() - knob.bottom(), knob.width(), knob.height());
}

QRectF NRUITransparentScroller::drawnKnobRect(const QRectF& knob) {
    // The empty result is what sends paintEvent to the style's slider; at exactly 15 wide the bar
    // drawn is 15 - 8 = 7 wide.
    if (knob.width() < kMinimumDrawnKnobWidth) return {};
    return knob.adjusted(kKnobInset, 0, -kKnobInset, 0);
}

void NRUITransparentScroller::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor.toQColor());
    const QRectF drawn = drawnKnobRect(knobRect());
    if (drawn.isEmpty()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // Asks for the slider alone, so the style is not told to draw groove or arrows over the
        // fill.
        option.subControls = QStyle::SC_ScrollBarSlider;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        return;
    }
    uip::Canvas canvas(painter, height());
    canvas.setAntialiasing(true);
    canvas.fill(uip::Path::roundedRect(canvas.centerScanRect(drawn), kKnobRadius, kKnobRadius),
                uip::Color::white(1.0f, 0.5f));
}
