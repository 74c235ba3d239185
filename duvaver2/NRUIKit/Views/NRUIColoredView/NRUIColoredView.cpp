/*
 * Paints the border shape and then the body, taking both outlines from bezierPathForKey and both
 * colours from the key dictionary. The setters keep that dictionary in step with the members, and
 * setBorderColor also decides whether the border outline is a full shape or a ring.
 */
#include "duvaver2/NRUIKit/Views/NRUIColoredView/NRUIColoredView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

#include <algorithm>

NRUIColoredView::NRUIColoredView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    setFillColor(NRUIColor::uiBackgroundColorWithLevel(-1));
    setBorderColor(NRUIColor::uiBorderColorWithLevel(-1));
}

void NRUIColoredView::setFillColor(const uip::Color& color) {
    m_fillColor = color;
    // The member serves the getter, the dictionary entry the drawing; both must change together.
    setColorForKey(color, kNRUIBackgroundColorNormal);
}

void NRUIColoredView::setBorderColor(const std::optional<uip::Color>& color) {
    m_borderColor = color;
    // The test is exact: an alpha of 0.99 already selects the ring.
    m_strokeHasAlpha = !color || color->alphaComponent() != 1;
    if (color) {
        setColorForKey(*color, kNRUIStrokeColorNormal);
    } else {
        m_colorDictionary.remove(kNRUIStrokeColorNormal);
    }
}

uip::Path NRUIColoredView::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    const double w = m_borderWidth, r = m_cornerRadius;
    // Square corners stay square inside: the inner radius never goes below 0.
    const double innerRadius = std::max(0.0, r - 1);
    // A width of 3 turns 100 by 50 into 94 by 44.
    const QRectF inner = b.adjusted(w, w, -w, -w);
    if (key == kNRUIStrokePath) {
        uip::Path path = uip::Path::roundedRect(b, r, r);
        if (m_strokeHasAlpha) path.appendReversed(uip::Path::roundedRect(inner, innerRadius, innerRadius));
        return path;
    }
    if (key == kNRUIBackgroundPath) return uip::Path::roundedRect(inner, innerRadius, innerRadius);
    return NRUIView::bezierPathForKey(key);
}

void NRUIColoredView::drawContent(uip::Canvas& canvas) {
    // The stroke goes first: an opaque border fills the whole shape and would otherwise cover the
    // body.
    drawStroke(canvas);
    drawBackground(canvas);
}

void NRUIColoredView::drawStroke(uip::Canvas& canvas) {
    // Without a border the outer shape takes the body colour, so the fill still reaches the edge
    // of the bounds.
    const bool border = m_drawsBorder && m_borderWidth >= 0.001;
    canvas.fill(bezierPathForKey(kNRUIStrokePath),
                colorForKey(border ? kNRUIStrokeColorNormal : kNRUIBackgroundColorNormal));
}

void NRUIColoredView::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
}
