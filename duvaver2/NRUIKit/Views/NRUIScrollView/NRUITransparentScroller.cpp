/*
 * Draws and drives a scroll bar without keeping a position of its own: knob length and start are
 * computed from the model's range, page step and value whenever they are needed. Mouse and wheel
 * input goes to the model, whose signals then repaint the scroller. The helpers for the track and
 * the mouse measure from the top or left, whereas knobRect flips the vertical case for drawing.
 */
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUITransparentScroller.h"

#include "platform/ui/Canvas.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr double kMinimumInsetKnobWidth = 15;
constexpr double kKnobInset = 4;
constexpr double kKnobRadius = 4;
// A knob never gets shorter than this, however long the content, so it stays easy to take.
constexpr double kMinimumKnobLength = 20;

} // namespace

NRUITransparentScroller::NRUITransparentScroller(QScrollBar& model, QWidget* parent)
    : QWidget(parent), m_model(&model) {
    const auto repaint = [this] { update(); };
    connect(&model, &QAbstractSlider::valueChanged, this, repaint);
    connect(&model, &QAbstractSlider::rangeChanged, this, repaint);
}

void NRUITransparentScroller::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    update();
}

double NRUITransparentScroller::trackLength() const {
    return orientation() == Qt::Vertical ? height() : width();
}

// The knob's share of the track is the page's share of the whole content. On a track of 200, a
// range of 0 to 300 with page 100 gives 200 * 100 / 400 = 50; a range of 0 to 3900 would give 5
// and is raised to 20. A track shorter than 20 caps the knob at its own length.
double NRUITransparentScroller::knobLength() const {
    const double track = trackLength();
    // One side is made a double before subtracting, so a very wide range can't overflow int.
    const double span = static_cast<double>(m_model->maximum()) - m_model->minimum();
    const double page = std::max(m_model->pageStep(), 1);
    if (span <= 0) return track;
    return std::min(track, std::max(kMinimumKnobLength, track * page / (span + page)));
}

double NRUITransparentScroller::knobStart() const {
    const double span = static_cast<double>(m_model->maximum()) - m_model->minimum();
    if (span <= 0) return 0;
    // The knob travels over the track less its own length: with track 200, knob 50 and value 150
    // in 0 to 300, it starts at 150 * 150 / 300 = 75.
    return (trackLength() - knobLength()) * (m_model->value() - m_model->minimum()) / span;
}

double NRUITransparentScroller::alongTrack(const QPointF& point) const {
    return orientation() == Qt::Vertical ? point.y() : point.x();
}

QRectF NRUITransparentScroller::knobRect() const {
    const double start = knobStart(), length = knobLength();
    if (orientation() == Qt::Horizontal) return QRectF(start, 0, length, height());
    // At the minimum the start is 0, and a knob of 50 on a height of 200 gets y 150, the top when
    // y points up.
    return QRectF(0, height() - start - length, width(), length);
}

QRectF NRUITransparentScroller::drawnKnobRect(const QRectF& knob, Qt::Orientation orientation) {
    const double across = orientation == Qt::Vertical ? knob.width() : knob.height();
    // A knob 15 across is drawn 7 wide after losing 4 on both sides, while one of 14 keeps its 14.
    if (across < kMinimumInsetKnobWidth) return knob;
    return orientation == Qt::Vertical ? knob.adjusted(kKnobInset, 0, -kKnobInset, 0)
                                       : knob.adjusted(0, kKnobInset, 0, -kKnobInset);
}

void NRUITransparentScroller::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    uip::Canvas canvas(painter, height());
    canvas.fill(uip::Path::rect(QRectF(0, 0, width(), height())), m_backgroundColor);
    canvas.setAntialiasing(true);
    canvas.fill(uip::Path::roundedRect(canvas.centerScanRect(drawnKnobRect(knobRect(), orientation())),
                                       kKnobRadius, kKnobRadius),
                uip::Color::white(1.0f, 0.5f));
}

void NRUITransparentScroller::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !canScroll()) return QWidget::mousePressEvent(event);
    const double at = alongTrack(event->position());
    const double start = knobStart(), length = knobLength();
    if (at >= start && at <= start + length) {
        // Zero or more here marks a drag in progress, which the move and release handlers test; -1
        // means none.
        m_grabOffset = at - start;
        m_model->setSliderDown(true);
    } else {
        m_model->triggerAction(at < start ? QAbstractSlider::SliderPageStepSub
                                          : QAbstractSlider::SliderPageStepAdd);
    }
    event->accept();
}

void NRUITransparentScroller::mouseMoveEvent(QMouseEvent* event) {
    if (m_grabOffset < 0) return QWidget::mouseMoveEvent(event);
    const double free = trackLength() - knobLength();
    // Subtracting the grab offset keeps the knob from jumping to the pointer. Taken 15 along and
    // moved to 120 with 150 free, it gives (120 - 15) / 150 = 0.7, or 210 in a range of 0 to 300.
    // The clamp holds the ends when the pointer leaves the track, and a knob filling the track
    // gives 0 rather than a division by zero.
    const double fraction =
        free > 0 ? std::clamp((alongTrack(event->position()) - m_grabOffset) / free, 0.0, 1.0) : 0;
    const double span = static_cast<double>(m_model->maximum()) - m_model->minimum();
    m_model->setSliderPosition(m_model->minimum() + static_cast<int>(std::lround(fraction * span)));
    event->accept();
}

void NRUITransparentScroller::mouseReleaseEvent(QMouseEvent* event) {
    if (m_grabOffset < 0) return QWidget::mouseReleaseEvent(event);
    m_grabOffset = -1;
    m_model->setSliderDown(false);
    event->accept();
}

void NRUITransparentScroller::wheelEvent(QWheelEvent* event) {
    QCoreApplication::sendEvent(m_model, event);
}
