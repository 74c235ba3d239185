/*
 * Keeps a label's title, font, colours and alignment and renders them into one cached attributed
 * string. Setters that affect the text store their value and go through
 * updateTitleStringWhenReady, which builds the string once the title, the font and both text
 * colours are there. The shadow is kept apart from the string and applied to the view by
 * updateShadow. During an animated title change the previous string is kept as well, and the
 * animation value places the two. Subclasses change the result through currentTextColor,
 * updateTitleString and drawTitle.
 */
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

#include <QDebug>

namespace {

// A value outside the enumeration is treated as left.
Qt::Alignment qtAlignment(unsigned alignment) {
    return alignment == NRUILabel::Right    ? Qt::AlignRight
           : alignment == NRUILabel::Center ? Qt::AlignHCenter
                                            : Qt::AlignLeft;
}

} // namespace

NRUILabel::NRUILabel(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {}

// The defaults go through the setters, which a subclass may extend, so they run after construction.
void NRUILabel::setup() {
    NRUIView::setup();
    // No font is set yet on the first run, so this only stores the size; the setFont below then
    // resizes the font to it.
    setFontSize(NRUIDefaultFontSize());
    setFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize()));
    const uip::Color label = NRUIColor::uiLabelFontColorWithLevel(0);
    setFontColor(label);
    // The disabled look is derived from the normal colour with its alpha kept: a saturation of
    // 0.6, for example, becomes 0.35.
    setDisabledFontColor(uip::Color::hsb(label.hueComponent() - 0.05f, label.saturationComponent() - 0.25f,
                                         label.brightnessComponent() - 0.05f, label.alphaComponent()));
    // Comes before setHasShadow, because updateShadow gives up with a warning when no shadow
    // colour is stored.
    setShadowColor(NRUIColor::uiShadowColorWithLevel(0).withAlphaComponent(0.5f));
    setHasShadow(false);
    setEnabled(true);
    setTitleOffset({});
    setAlignment(Left);
    // The title is null until this call, so the setters above only store their values and the
    // string is first built here, with everything in place.
    setTitle(QStringLiteral("just a label"));
    m_animationValue = 1;
}

void NRUILabel::setTitle(const QString& title) {
    // A missing title is an empty one: a label given none must not keep showing its old text.
    m_title = title.isNull() ? QStringLiteral("") : title;
    updateTitleStringWhenReady();
}

void NRUILabel::setAlignment(unsigned alignment) {
    m_alignment = alignment;
    updateTitleStringWhenReady();
}

void NRUILabel::setFontSize(double size) {
    m_fontSize = size;
    if (!m_font) return;
    setFont(*m_font);
    setNeedsDisplay();
}

void NRUILabel::setFont(const uip::Font& font) {
    m_font = m_fontSize != 0 ? font.withSize(m_fontSize) : font;
    updateTitleStringWhenReady();
}

void NRUILabel::setFontColor(const uip::Color& color) {
    setColorForKey(color, kNRUITextColorNormal);
    updateTitleStringWhenReady();
}

void NRUILabel::setDisabledFontColor(const uip::Color& color) {
    setColorForKey(color, kNRUITextColorDisabled);
    updateTitleStringWhenReady();
}

void NRUILabel::setShadowColor(const uip::Color& color) {
    setColorForKey(color, kNRUIShadowColor);
    // With the shadow off the colour is only stored; setHasShadow reads it when the shadow is
    // turned on.
    if (m_hasShadow) {
        updateShadow();
        setNeedsDisplay();
    }
}

void NRUILabel::setHasShadow(bool hasShadow) {
    m_hasShadow = hasShadow;
    updateShadow();
}

void NRUILabel::setEnabled(bool enabled) {
    m_isEnabled = enabled;
    updateTitleStringWhenReady();
}

void NRUILabel::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

void NRUILabel::setTitleOffset(const QPointF& offset) {
    m_titleOffset = offset;
    setNeedsDisplay();
}

void NRUILabel::setBrightness(int64_t level) {
    NRUIView::setBrightness(level);
    // The cached string and the shadow hold colours read earlier, so both are made again after the
    // base class has taken the new level.
    if (!m_title.isNull() && m_font && hasColor(kNRUITextColorNormal) && hasColor(kNRUITextColorDisabled))
        updateTitleString();
    if (hasColor(kNRUIShadowColor) && m_hasShadow) updateShadow();
}

void NRUILabel::updateTitleStringWhenReady() {
    // Null means that no title has been set yet. An empty title passes this test and rebuilds the
    // string, which is why setTitle turns null into empty.
    if (m_title.isNull() || !m_font || !hasColor(kNRUITextColorNormal) || !hasColor(kNRUITextColorDisabled))
        return;
    updateTitleString();
    setNeedsDisplay();
}

uip::Color NRUILabel::currentTextColor() const {
    return colorForKey(isEnabled() ? kNRUITextColorNormal : kNRUITextColorDisabled);
}

void NRUILabel::updateTitleString() {
    // Built afresh each time: an empty title leaves nothing to read attributes from.
    m_attributedTitleString.emplace(m_title, *m_font, currentTextColor(), qtAlignment(m_alignment));
}

void NRUILabel::updateShadow() {
    // Leaves the view's present shadow as it is.
    if (!hasColor(kNRUIShadowColor)) {
        qWarning("no shadowcolor");
        return;
    }
    if (m_hasShadow)
        setShadow(colorForKey(kNRUIShadowColor), QSizeF(0, -1), 0);
    else
        setShadow(uip::Color::clear(), QSizeF(0, 0), 0, 0);
}

void NRUILabel::animateToNewTitle(const QString& title) {
    if (title == m_title) return;
    // Must be copied before setTitle, which replaces the cached string with the new one.
    m_oldAttributedTitleString = m_attributedTitleString;
    setTitle(title);
    // Anything but 1 makes drawTitle draw both strings, so a repaint before the first animation
    // step does not show the new title already in place.
    m_animationValue = 0;
    animateValue("animationValue", 0, 1, m_animationDuration,
                 [this](double value) { setAnimationValue(value); });
}

std::pair<QRectF, QRectF> NRUILabel::changingTitleRects(double v) const {
    const double h = bounds().height();
    QRectF rect = centerScanRect(bounds());
    rect.setHeight(std::min(rect.height(), h));
    rect.moveTo(rect.x() + m_titleOffset.x(), std::max(0.0, m_titleOffset.y()));
    QRectF incoming = rect, outgoing = rect;
    // For a view 20 high with no offset, incoming goes from y -20 to 0 and outgoing from 0 to 25.
    // The old title moves 1.25 times as fast, which opens a gap: at v = 0.5 incoming ends at 10
    // and outgoing starts at 12.5.
    incoming.moveTop(incoming.y() - h + v * h);
    outgoing.moveTop(outgoing.y() + v * 1.25 * h);
    return {incoming, outgoing};
}

void NRUILabel::drawContent(uip::Canvas& canvas) {
    if (m_attributedTitleString && !m_attributedTitleString->string().isEmpty()) drawTitle(canvas);
}

void NRUILabel::drawTitle(uip::Canvas& canvas) {
    canvas.saveGraphicsState();
    // Exactly 1 is the resting value and the end of the animation; any other value, even 0.999,
    // draws the change.
    if (m_animationValue == 1) {
        m_attributedTitleString->draw(canvas, centerScanRect(bounds()));
    } else {
        const auto [incoming, outgoing] = changingTitleRects(m_animationValue);
        m_attributedTitleString->draw(canvas, incoming);
        if (m_oldAttributedTitleString) m_oldAttributedTitleString->draw(canvas, outgoing);
    }
    canvas.restoreGraphicsState();
}
