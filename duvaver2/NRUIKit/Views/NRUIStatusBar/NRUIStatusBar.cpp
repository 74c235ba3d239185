/*
 * Colours, shapes and drawing of a one-line status strip. The look chosen in setIsInlay is kept as
 * colours under the theming keys, and drawing reads them back, so a change of look needs no other
 * state than the inlay flag. A redraw lays down the border colour, the gradient body, the top edge
 * and then the text. Shapes come from the virtual bezierPathForKey and the body from the virtual
 * drawBackground, which lets a subclass replace either one and keep the rest.
 */
#include "duvaver2/NRUIKit/Views/NRUIStatusBar/NRUIStatusBar.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

namespace {

constexpr double kCornerRadius = 4;
constexpr double kShadowDepth = 2;
// The text keeps this much of the bar's width free.
constexpr double kTextInset = 26;

} // namespace

NRUIStatusBar::NRUIStatusBar(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_title(QString(), NRUIDefaultFontWithSize(NRUIDefaultFontSize())) {
    setColorForKey(NRUIColor::uiWindowTitlebarHighlightColorWithLevel(-1).withAlphaComponent(0.5f),
                   kNRUIHighlightColor);
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(0).withAlphaComponent(0.25f), kNRUIInnerShadowColor);
    setStrokes(true);
    // Called by its qualified name because virtual dispatch does not reach a subclass during
    // construction; a subclass with its own look has to apply it in its own constructor. It comes
    // before setStatusText, which builds the title with the text colour stored here.
    NRUIStatusBar::setIsInlay(true);
    setStatusText(QStringLiteral("Don't forget the status"));
}

void NRUIStatusBar::setIsInlay(bool inlay) {
    m_isInlay = inlay;
    if (inlay) {
        // Both gradient stops get the same colour, so the inlay's body is flat although it goes
        // through the same gradient fill as the raised look.
        const uip::Color body = NRUIColor::uiBackgroundColorWithLevel(-1);
        setColorForKey(body, kNRUIBackgroundGradientColor01Normal);
        setColorForKey(body, kNRUIBackgroundGradientColor02Normal);
    } else {
        const uip::Gradient gradient = NRUIColor::uiWindowToolbarGradientWithLevel(0);
        setColorForKey(gradient.interpolatedColorAtLocation(0), kNRUIBackgroundGradientColor01Normal);
        setColorForKey(gradient.interpolatedColorAtLocation(1), kNRUIBackgroundGradientColor02Normal);
    }
    // The title built earlier keeps its old colour until drawTitle compares it with this one.
    setColorForKey(NRUIColor::uiControlFontNormalColorWithLevel(inlay ? -1 : 0), kNRUITextColorNormal);
}

void NRUIStatusBar::setStatusText(const QString& text) {
    m_statusText = text;
    m_title = uip::AttributedString(text, NRUIDefaultFontWithSize(NRUIDefaultFontSize()),
                                    colorForKey(kNRUITextColorNormal));
    setNeedsDisplay();
}

QRectF NRUIStatusBar::contentRect() const {
    return m_strokes ? bounds().adjusted(1, 1, -1, -1) : bounds();
}

uip::Path NRUIStatusBar::bezierPathForKey(const QString& key) const {
    const QRectF r = contentRect();
    if (key == kNRUIBackgroundPath) {
        // Rounded at the bottom only: the squares fill the top corners back in.
        uip::Path path = uip::Path::roundedRect(r, kCornerRadius, kCornerRadius);
        path.appendRect(QRectF(r.x(), r.bottom() - kCornerRadius, kCornerRadius, kCornerRadius));
        path.appendRect(
            QRectF(r.right() - kCornerRadius, r.bottom() - kCornerRadius, kCornerRadius, kCornerRadius));
        return path;
    }
    if (key == kNRUIInnerShadowPath) return NRUIInnerShadowBandPath(r, kShadowDepth);
    if (key == kNRUIHighlightPath) return uip::Path::rect(QRectF(r.x(), r.bottom() - 1, r.width(), 1));
    return NRUIView::bezierPathForKey(key);
}

void NRUIStatusBar::drawContent(uip::Canvas& canvas) {
    drawBackground(canvas);
    if (!m_statusText.isEmpty()) drawTitle(canvas);
}

void NRUIStatusBar::drawBackground(uip::Canvas& canvas) {
    // The whole bounds are filled and the body, inset by 1 point, is painted over them. What stays
    // visible is the border, including the small areas outside the rounded bottom corners.
    if (m_strokes) canvas.fillRect(bounds(), colorForKey(kNRUIStrokeColorNormal));
    uip::Gradient(colorForKey(kNRUIBackgroundGradientColor01Normal),
                  colorForKey(kNRUIBackgroundGradientColor02Normal))
        .fill(canvas, bezierPathForKey(kNRUIBackgroundPath), 90);
    drawTopEdge(canvas);
}

void NRUIStatusBar::drawTopEdge(uip::Canvas& canvas) {
    if (m_isInlay) {
        const uip::Color shadow = colorForKey(kNRUIInnerShadowColor);
        // The shadow fades to the same colour at zero alpha, so it blends into the body without a
        // visible lower edge.
        uip::Gradient(shadow, shadow.withAlphaComponent(0))
            .fill(canvas, bezierPathForKey(kNRUIInnerShadowPath), -90);
    } else {
        canvas.fill(bezierPathForKey(kNRUIHighlightPath), colorForKey(kNRUIHighlightColor));
    }
}

void NRUIStatusBar::drawTitle(uip::Canvas& canvas) {
    QRectF textRect = NRUIAttributedStringBounds(m_title);
    // A text set before a brightness or look change takes the current colour here.
    const uip::Color color = colorForKey(kNRUITextColorNormal);
    if (m_title.color() != color) {
        m_title.setColor(color);
        m_title.setFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize()));
    }
    const QRectF b = bounds();
    // A long text is limited to the free width and stays centred: in a bar 200 wide, a text of 250
    // gets 174, which leaves 13 on each side.
    textRect.setWidth(std::min(textRect.width(), b.width() - kTextInset));
    m_title.draw(canvas, NRUICenterRectInRect(textRect, b).translated(0, 1));
}
