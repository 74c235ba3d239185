/*
 * Shows a button as three layers, a filled shape, a title and an icon, whose sizes and colours
 * follow the pointer state and, for a switch, whether it is on. Mouse handlers and setEnabled go
 * through setState, which records the previous state and then refreshes text colour, icon and
 * layout. The layout is animated, and its duration depends on both states. The shape is painted
 * through the layer delegate call, at the size the layer has on screen at that moment.
 */
#include "duvaver2/NRUIKit/Views/NRUIShapeButton/NRUIShapeButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIImages.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <QCursor>
#include <QPointer>

#include <algorithm>

namespace {

constexpr char kTextColorKey[] = "textColor";

} // namespace

NRUIShapeButton::NRUIShapeButton(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    initTrackingArea();
    const uip::Color text = NRUIColor::uiControlFontNormalColorWithLevel(0);
    setColorForKey(text, kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiControlFontActiveColorWithLevel(0), kNRUITextColorActive);
    setColorForKey(NRUIColor::uiControlFontNormalColorWithLevel(1), kNRUITextColorHover);
    setColorForKey(text.blended(0.5f, NRUIColor::uiBackgroundColorWithLevel(0)), kNRUITextColorDisabled);

    m_pathLayer->setDelegate(this);
    m_pathLayer->setNeedsDisplay();
    const uip::Font font = NRUIDefaultFontWithSize(NRUIDefaultFontSize()).withSize(11);
    // Tracks the colour on screen, from which updateTextColor starts its fades, so it has to match
    // the layer's first colour.
    m_shownTextColor = text;
    m_textLayer->setForegroundColor(text);
    m_textLayer->setFont(font);
    m_textLayer->setAlignmentMode(uip::TextLayer::Alignment::Center);
    m_fontHeight = NRUIHeightForFont(font);
    m_iconLayer->setContentsScale(backingScaleFactor());
    // Sublayers stack in the order they are added, so the icon lies over the shape.
    layer().addSublayer(m_pathLayer);
    layer().addSublayer(m_textLayer);
    layer().addSublayer(m_iconLayer);

    m_tintColor = text;
    m_bezelColor = NRUIColor::uiControlNormalColorWithLevel(0);
    m_shape = uip::Path::oval(QRectF(0, 0, frame.width(), frame.height()));
    setTitle(QStringLiteral("ShapeButton"));
    // A new button shows its layers in place at once.
    uip::ScopedTransaction transaction;
    // The transaction lives until the constructor returns and so encloses those opened by
    // updateLayerFrames.
    uip::Transaction::setDisableActions(true);
    updateLayerFrames();
}

void NRUIShapeButton::setState(uint64_t state) {
    // Repeating a state must not get past here: it would overwrite m_oldState with the current
    // state, and layoutDurationForCurrentState would lose the change it judges.
    if (state == m_state) return;
    m_oldState = m_state;
    m_state = state;
    updateTextColor();
    updateIcon();
    updateLayerFrames();
    m_pathLayer->setNeedsDisplay();
}

void NRUIShapeButton::setEnabled(bool enabled) {
    m_isEnabled = enabled;
    if (!enabled)
        setState(Disabled);
    else if (m_state == Disabled)
        setState(Normal);
}

void NRUIShapeButton::setOn(bool on) {
    m_on = on;
    updateTextColor();
    updateIcon();
    updateLayerFrames();
}

void NRUIShapeButton::setTintsIcon(bool tints) {
    m_tintsIcon = tints;
    // The tinted copies have to exist before updateIcon picks one. setTintColor stores its colour
    // even while tinting is off, so it is picked up here.
    if (tints && !m_icon.isNull()) createIcons();
    updateIcon();
}

void NRUIShapeButton::setIcon(const uip::Image& icon) {
    m_icon = icon;
    if (m_tintsIcon) createIcons();
    updateIcon();
    updateLayerFrames();
}

void NRUIShapeButton::setTintColor(const uip::Color& color) {
    m_tintColor = color;
    if (m_icon.isNull() || !m_tintsIcon) return;
    createIcons();
    updateIcon();
}

void NRUIShapeButton::setShape(const uip::Path& shape) {
    m_shape = shape;
    m_pathLayer->setNeedsDisplay();
}

void NRUIShapeButton::setTitle(const QString& title) {
    m_title = title;
    m_textLayer->setString(title);
}

void NRUIShapeButton::setIconOffset(const QPointF& offset) {
    m_iconOffset = offset;
    updateLayerFrames();
}

// The resting copy uses the tint moved 45 percent of the way to the background colour. Both copies
// come from an image of twice the icon's size, but the layout measures m_icon, so the doubling
// doesn't enlarge the icon on screen.
void NRUIShapeButton::createIcons() {
    const uip::Color rest = m_tintColor.blended(0.45f, NRUIColor::uiBackgroundColorWithLevel(0));
    m_activeIcon = NRUITintedImage(NRUIResizedImage(m_icon, m_icon.size() * 2), m_tintColor);
    m_normalIcon = NRUITintedImage(m_activeIcon, rest);
}

void NRUIShapeButton::updateIcon() {
    if (!m_tintsIcon) {
        m_iconLayer->setContents(m_icon);
        return;
    }
    const bool atRest = m_state == Normal && !(m_isSwitch && m_on);
    m_iconLayer->setContents(atRest ? m_normalIcon : m_activeIcon);
}

double NRUIShapeButton::layoutDurationForCurrentState() const {
    // Stepping down, from Active to Hover or from either to Normal, takes the off duration. Other
    // changes, such as Normal to Hover, take the on duration.
    const bool settling = (m_state == Hover && m_oldState == Active) ||
                          (m_state == Normal && (m_oldState == Active || m_oldState == Hover));
    return settling ? m_offAnimationDuration : m_onAnimationDuration;
}

double NRUIShapeButton::shapeFactorForCurrentState() const {
    double factor = m_state == Hover    ? m_bezelHoverResizeFactor
                    : m_state == Active ? m_bezelActiveResizeFactor
                                        : 0.75;
    // A switch that is on adds about 0.1 to whatever the state gives, so at rest it fills 0.85 of
    // the box instead of 0.75.
    if (m_isSwitch && m_on) factor += static_cast<double>(0.1f);
    return factor;
}

double NRUIShapeButton::iconFactorForCurrentState() const {
    // Returning here also skips the enlargement for a switch that is on.
    if (!m_resizesIcon) return 1.0;
    double factor = m_state == Hover    ? m_iconHoverResizeFactor
                    : m_state == Active ? m_iconActiveResizeFactor
                                        : 1.0;
    if (m_isSwitch && m_on) factor += static_cast<double>(0.35f);
    return factor;
}

// Splits the area inside a margin of 1 into a title strip of the font's height and a box for the
// shape. For bounds of 100 by 80 and a font height of 14, the strip is 98 by 14 and the box 98 by
// 64; a factor of 0.75 makes the shape 73.5 by 48. The icon is centred on the shape's final frame
// and then moved by its offset.
void NRUIShapeButton::updateLayerFrames() {
    const double duration = layoutDurationForCurrentState();
    const QRectF area = bounds().adjusted(1, 1, -1, -1);
    const QRectF titleFrame(area.x(), area.y(), area.width(), m_fontHeight);
    const QRectF shapeBox(area.x(), area.y() + m_fontHeight, area.width(), area.height() - m_fontHeight);
    const double shapeFactor = shapeFactorForCurrentState();
    const QRectF shapeFrame = NRUICenterRectInRect(
        QRectF(0, 0, area.width() * shapeFactor, shapeBox.height() * shapeFactor), shapeBox);
    const QRectF iconFrame =
        NRUICenterRectInRect(QRectF(QPointF(0, 0), m_icon.size() * iconFactorForCurrentState()), shapeFrame)
            .translated(m_iconOffset);
    {
        uip::ScopedTransaction transaction;
        uip::Transaction::setAnimationDuration(duration);
        // The shape is drawn again at its final size once it has got there.
        uip::Transaction::setCompletionBlock([self = QPointer<NRUIShapeButton>(this)] {
            if (self) self->m_pathLayer->setNeedsDisplay();
        });
        m_textLayer->setFrame(titleFrame);
        m_pathLayer->setFrame(shapeFrame);
    }
    uip::ScopedTransaction transaction;
    // A duration belongs to a transaction, so the icon needs its own to move more slowly: 0.2
    // seconds for the shape becomes 0.33 for the icon.
    uip::Transaction::setAnimationDuration(duration * static_cast<double>(1.65f));
    m_iconLayer->setFrame(iconFrame);
}

void NRUIShapeButton::updateTextColor() {
    const char* key = kNRUITextColorNormal;
    double duration = 0.1;
    if (m_state == Hover) {
        key = kNRUITextColorHover;
        duration = 0.25;
    } else if (m_state == Disabled) {
        key = kNRUITextColorDisabled;
    }
    // A fade takes 0.5 seconds into Hover and 0.2 into Normal or Disabled.
    if (m_state != Active) duration *= 2;
    // Comes last so that it overrides the choices above: a switch that is on keeps the active
    // colour while hovered.
    if (m_state == Active || (m_isSwitch && m_on)) {
        key = kNRUITextColorActive;
        duration = 2 * 0.1;
    }
    // Starting from the colour on screen rather than the old state's colour lets a fade begin in
    // the middle of another without a jump. Both ends are captured by value because the steps run
    // after this method's locals are gone.
    const uip::Color from = m_shownTextColor, to = colorForKey(key);
    animateValue(kTextColorKey, 0, 1, duration, [this, from, to](double fraction) {
        m_shownTextColor = from.blended(static_cast<float>(fraction), to);
        m_textLayer->setForegroundColor(m_shownTextColor);
    });
}

void NRUIShapeButton::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer != m_pathLayer.get()) return;
    canvas.saveGraphicsState();
    drawBezel(canvas, layer.presentation().bounds);
    canvas.restoreGraphicsState();
}

void NRUIShapeButton::drawBezel(uip::Canvas& canvas, const QRectF& layerBounds) {
    const QRectF shapeBounds = m_shape.bounds();
    // An empty shape would make the divisions below divide by zero.
    if (shapeBounds.isEmpty()) return;
    // The smaller ratio keeps the proportions and fits the shape in both directions. A shape of
    // 100 by 50 in a layer of 90 by 40 has ratios 0.9 and 0.8, so it is drawn 80 by 40 and moved 5
    // to the right. The shape's own origin is not subtracted, so the centring holds for shapes
    // that start at x 0.
    const float factor = std::min(static_cast<float>(layerBounds.width() / shapeBounds.width()),
                                  static_cast<float>(layerBounds.height() / shapeBounds.height()));
    const double tx = (layerBounds.width() - shapeBounds.width() * factor) / 2;
    // QTransform applies the left factor first, so the shape is scaled before it moves and tx
    // stays in layer units.
    canvas.fill(m_shape.transformed(QTransform::fromScale(factor, factor) * QTransform::fromTranslate(tx, 0)),
                m_bezelColor);
}

void NRUIShapeButton::mouseDown(const uip::Event& event) {
    // The test uses the shape layer's rectangle, so its corners outside the drawn path count as a
    // hit, while the title does not.
    if (!m_isEnabled || !m_pathLayer->frame().contains(event.location)) return;
    setState(Active);
    if (m_isSwitch) setOn(!m_on);
    // Sent on the press and after both changes, so a receiver reads the new state and on value.
    sendAction();
}

void NRUIShapeButton::mouseUp(const uip::Event& event) {
    if (!m_isEnabled) return;
    // Where the pointer is at release decides the next state; the action was already sent by
    // mouseDown.
    setState(m_pathLayer->frame().contains(event.location) ? Hover : Normal);
}

void NRUIShapeButton::mouseEntered(const uip::Event&) {
    if (followsPointer()) setState(Hover);
}

void NRUIShapeButton::mouseExited(const uip::Event&) {
    if (followsPointer()) setState(Normal);
}

void NRUIShapeButton::viewDidChangeBackingProperties() {
    for (uip::Layer* sublayer :
         {static_cast<uip::Layer*>(m_textLayer.get()), m_pathLayer.get(), m_iconLayer.get()}) {
        sublayer->setContentsScale(backingScaleFactor());
        sublayer->setNeedsDisplay();
    }
}
