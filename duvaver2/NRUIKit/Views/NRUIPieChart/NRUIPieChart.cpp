/*
 * Draws a proportion as a ring with texts in and under it. The setters for value and proportion
 * store the number and ask for a redraw, and the animations run through those same setters step by
 * step. Drawing works everything out afresh from ringRect(), except for the font, colour and text
 * height, which are kept between texts and passed from one to the next.
 */
#include "duvaver2/NRUIKit/Views/NRUIPieChart/NRUIPieChart.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

constexpr double kRingWidth = 5;
constexpr double kSmallTextSize = 10;
// Raises the percentage above the centre of the ring to make room for the small value under it.
constexpr double kLift = 10;

} // namespace

NRUIPieChart::NRUIPieChart(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_backgroundColor(NRUIColor::uiBackgroundColorWithLevel(-2)),
      m_color(NRUIColor::uiGreenColorWithLevel(0)) {}

void NRUIPieChart::setNumericValue(double value) {
    m_numericValue = value;
    setNeedsDisplay();
}

// Stored as given; only the ring is limited. At 1.2 the ring is full while the percentage text
// reads 120.00%.
void NRUIPieChart::setCircleFillPercentage(double proportion) {
    m_circleFillPercentage = proportion;
    setNeedsDisplay();
}

void NRUIPieChart::animateCircleToValue(double proportion) {
    // Starting from the current value lets a new animation take over in the middle of an earlier
    // one without a jump.
    m_animStartValueCircle = m_circleFillPercentage;
    animateValue("circleFillPercentage", m_animStartValueCircle, proportion, 0.35,
                 [this](double step) { setCircleFillPercentage(step); });
}

void NRUIPieChart::animateNumericToValue(double value) {
    m_animStartValueNumeric = m_numericValue;
    animateValue("numericValue", m_animStartValueNumeric, value, 0.45,
                 [this](double step) { setNumericValue(step); });
}

QRectF NRUIPieChart::ringRect() const {
    const double width = bounds().width(), height = bounds().height();
    // A view 100 wide and 120 high gives a side of 100 - 7 = 93 at (3.5, 27) before pixel
    // alignment, which leaves a strip 27 high for the title.
    const double side = std::min(width, height) - m_margin;
    return centerScanRect({(width - side) / 2, height - side, side, side});
}

QString NRUIPieChart::formattedValue() const {
    // Without decimals the cast cuts off the fraction and does not round: 12.9 gives 12, and with
    // decimals 12.90.
    return m_showsDecimalPlaces ? QString::asprintf("%.2f", m_numericValue)
                                : QString::asprintf("%li", static_cast<long>(m_numericValue));
}

QString NRUIPieChart::comparisionValueString() const {
    return QString::asprintf("%.2f%%", m_circleFillPercentage * 100);
}

QString NRUIPieChart::valueString() const {
    return m_shouldShowCurrencySymbol ? m_unit + formattedValue() : formattedValue();
}

QString NRUIPieChart::valueAloneString() const {
    return m_unit + formattedValue();
}

// Kept and changed in place; the text height follows the last font made.
const NRUIPieChart::TextAttributes& NRUIPieChart::textAttributesWithTextSize(double size) {
    const uip::Font font = NRUIDefaultFontWithSize(static_cast<float>(size));
    if (!m_textAttributes)
        m_textAttributes.emplace(TextAttributes{font, NRUIColor::nsColorWithLevel(m_color, -1)});
    // Font and colour are set again on each call, since setColor() and setFontSize() leave the
    // kept attributes untouched. The reference returned is to these same attributes, so the next
    // call changes what it shows.
    m_textAttributes->font = font;
    m_textAttributes->color = NRUIColor::nsColorWithLevel(m_color, -1);
    m_textHeight = NRUIHeightForFont(font) + 4;
    return *m_textAttributes;
}

// The part of the ring from twelve o'clock clockwise over the proportion, outlined along its own
// edges so that no seam runs to the centre.
uip::Path NRUIPieChart::ringFillPath() const {
    const QRectF ring = ringRect();
    const double proportion = std::min(m_circleFillPercentage, 1.0);
    // At a full turn both arcs would start and end at the same point, so the whole ring is made
    // from two ovals.
    if (proportion >= 1) return NRUIOvalRing(ring, NRUIInsetRect(ring, kRingWidth));
    uip::Path fill;
    // Written as a negation so that NaN, like zero and negative values, gives an empty path.
    if (!(proportion > 0)) return fill;
    // Angles run anticlockwise from three o'clock, so a quarter ends at 90 - 90 = 0 and a half at
    // 90 - 180 = -90.
    const double radius = ring.width() / 2, end = 90 - 360 * proportion;
    const QPointF centre = NRUICenterOfRect(ring);
    fill.appendArc(centre, radius, 90, end, true);
    // Runs back along the inner edge, so that closePath() only has to add the short edge at twelve
    // o'clock.
    fill.appendArc(centre, radius - kRingWidth, end, 90, false);
    fill.closePath();
    return fill;
}

void NRUIPieChart::drawContent(uip::Canvas& canvas) {
    drawRingBackground(canvas);
    drawRingFill(canvas);
    drawTitle(canvas);
    if (m_showsPercentageUnderValue) {
        drawValueString(canvas);
        drawComparisionValue(canvas);
    } else {
        drawValueAlone(canvas);
    }
}

void NRUIPieChart::drawRingBackground(uip::Canvas& canvas) {
    const QRectF ring = ringRect();
    canvas.fill(NRUIOvalRing(ring, centerScanRect(NRUIInsetRect(ring, kRingWidth))), m_backgroundColor);
}

void NRUIPieChart::drawRingFill(uip::Canvas& canvas) {
    canvas.fill(ringFillPath(), m_color);
}

void NRUIPieChart::drawTitle(uip::Canvas& canvas) {
    const QRectF ring = ringRect();
    // The strip between y 0 and the ring; its height is whatever ringRect() leaves over.
    const QRectF area(ring.x(), 0, ring.width(), ring.y());
    const uip::AttributedString text(m_title, NRUIDefaultFontWithSize(NRUIDefaultFontSize()),
                                     NRUIColor::nsColorWithLevel(m_color, -1), Qt::AlignHCenter);
    text.draw(canvas, centerScanRect(NRUICenterRectInRect(NRUIAttributedStringBounds(text), area)));
}

void NRUIPieChart::drawTextInBand(uip::Canvas& canvas, const QString& text, double size, double lift,
                                  bool belowItsBand) {
    // Has to come before textAttributesWithTextSize(), which replaces m_textHeight with the height
    // for this text. At the very first draw the height is still 0.
    const QRectF band =
        centerScanRect(NRUICenterRectInRect({0, 0, bounds().width(), m_textHeight}, ringRect()));
    const TextAttributes& attributes = textAttributesWithTextSize(size);
    const QSizeF measured =
        QFontMetricsF(attributes.font.qFont())
            .boundingRect(QRectF(QPointF(), band.size()), Qt::AlignHCenter | Qt::TextSingleLine, text)
            .size();
    // With a lift of 10 and a text 12 high, the offset is 10 - (12 + 4) = -6, which puts the text
    // below the centre.
    const double drop = belowItsBand ? measured.height() + 4 : 0;
    const QRectF rect = NRUICenterRectInRect({{}, measured}, band).translated(0, lift - drop);
    uip::AttributedString(text, attributes.font, attributes.color, Qt::AlignHCenter).draw(canvas, rect);
}

void NRUIPieChart::drawComparisionValue(uip::Canvas& canvas) {
    drawTextInBand(canvas, comparisionValueString(), m_fontSize, m_showsPercentageUnderValue ? kLift : 0);
}

// The small value sits just below the percentage.
void NRUIPieChart::drawValueString(uip::Canvas& canvas) {
    drawTextInBand(canvas, valueString(), kSmallTextSize, m_showsPercentageUnderValue ? kLift : 0, true);
}

void NRUIPieChart::drawValueAlone(uip::Canvas& canvas) {
    // drawContent() comes here only when the percentage is off, so the lift is 0 and the value
    // sits in the middle of the ring.
    drawTextInBand(canvas, valueAloneString(), m_fontSize, m_showsPercentageUnderValue ? kLift : 0);
}
