/*
 * Paints the box and title into the view and keeps the check mark on a separate sublayer. Mouse
 * events and setEnabled() lead to setState(), which records the old and the new state, picks the
 * target of the fade and starts it; a step of the fade just stores a value and asks for a redraw.
 * Drawing then derives the fill, the title colour and the mark's size, opacity and glow from those
 * stored values. The old state matters as much as the new one, since the two together choose
 * between the quick and the slow timings.
 */
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIImages.h"
#include "duvaver2/NRUIKit/NRUILayers.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

namespace {

constexpr char kAnimationValueKey[] = "animationValue";

// Keeps the icon colour's hue and takes three quarters of its saturation and brightness, so a
// brightness of 0.8 becomes 0.6.
uip::Color disabledCheckMarkColor() {
    const uip::Color icon = NRUIColor::uiControlIconColorWithLevel(-1);
    return uip::Color::hsb(icon.hueComponent(), icon.saturationComponent() * 0.75f,
                           icon.brightnessComponent() * 0.75f);
}

} // namespace

NRUICheckbox::NRUICheckbox(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_titleFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize())) {
    m_checkMarkColor = NRUIColor::uiControlIconColorWithLevel(0);
    loadCheckerIconWithColor(m_checkMarkColor);
    const uip::Color text = NRUIColor::uiControlFontNormalColorWithLevel(0);
    const uip::Color background = NRUIColor::uiControlNormalColorWithLevel(0);
    setColorForKey(text, kNRUITextColorNormal);
    // Color::hsb clamps, so the light style's grey text (saturation 0) stays a grey; there the
    // shift barely shows, so the disabled title takes half the normal one's opacity, as a button's.
    setColorForKey(NRUIColor::isLightUIStyle()
                       ? text.withAlphaComponent(text.alphaComponent() * 0.5f)
                       : uip::Color::hsb(text.hueComponent() - 0.05f, text.saturationComponent() - 0.25f,
                                         text.brightnessComponent() - 0.05f, text.alphaComponent()),
                   kNRUITextColorDisabled);
    setColorForKey(background, kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    setColorForKey(NRUIColor::stateColorBlend(background, NRUIColor::uiControlNormalColorWithLevel, 2),
                   kNRUIBackgroundColorDisabled);
    // updateShadow() reads this key, so the colour has to be stored before that call.
    setColorForKey(NRUIColor::uiShadowColorWithLevel(-1).withAlphaComponent(0.75f), kNRUIShadowColor);
    updateShadow();
}

void NRUICheckbox::updateShadow() {
    // One point below the box and title. The margins also hold the pressed mark, twice the box's
    // size, and its glow.
    setOverflowMargins(QMarginsF(8, 8, 0, 8));
    setShadow(colorForKey(kNRUIShadowColor), QSizeF(0, -1), 0);
}

void NRUICheckbox::loadCheckerIconWithColor(const uip::Color& color) {
    const uip::Image mark = uip::Image::named(QStringLiteral("checkmark"));
    if (mark.isNull()) return;
    // The side is (14 + 2) * 2 = 32, a little more than the 28 points the pressed mark reaches.
    const QSizeF size((m_checkboxSize.width() + 2) * 2, (m_checkboxSize.height() + 2) * 2);
    m_checkerImage = NRUITintedImage(NRUIResizedImage(mark, size), color);
}

// setState() does not read the stored colour back: it tints from the theme on entering and on
// leaving Disabled. Nothing asks for a redraw here, so the new tint shows with the next drawing.
void NRUICheckbox::setCheckMarkColor(const uip::Color& color) {
    m_checkMarkColor = color;
    loadCheckerIconWithColor(color);
}

void NRUICheckbox::setState(uint64_t state) {
    // Repeating the current state must not reach m_oldButtonState: the two would become equal, and
    // updateCheckerLayer() would then return early.
    if (state == m_state) return;
    if (state == Disabled) loadCheckerIconWithColor(disabledCheckMarkColor());
    if (m_state == Disabled) loadCheckerIconWithColor(NRUIColor::uiControlIconColorWithLevel(0));
    // Both states are stored before doesAnimateIn() is asked, because its answer depends on the
    // previous and the new one.
    m_oldButtonState = static_cast<int64_t>(m_state);
    m_state = state;
    const bool in = doesAnimateIn();
    // Normal to Active gives a target of 1 over 0.25 s, and Active to Hover gives 0 over 0.4 s.
    // Normal to Hover also counts as animating in and takes 0.25 s, but its target is 0.
    const double target = in && (state == Normal || state == Active) ? 1 : 0;
    // The size modifier jumps to the target, and the layer placement gets a duration of its own;
    // the animation value travels there step by step.
    setCheckerSizeModifier(target);
    animateValue(kAnimationValueKey, m_animationValue, target,
                 in ? m_animateInDuration : m_animateOutDuration,
                 [this](double value) { setAnimationValue(value); });
}

bool NRUICheckbox::doesAnimateIn() const {
    return m_oldButtonState == Normal || m_state == Active;
}

// Changes the switch alone: the state stays, no fade starts and no action is sent.
void NRUICheckbox::setOn(bool on) {
    m_switchState = on ? 1 : 0;
    setNeedsDisplay();
}

void NRUICheckbox::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

void NRUICheckbox::setCheckerSizeModifier(double modifier) {
    m_checkerSizeModifier = modifier;
    setNeedsDisplay();
}

// Centred in the height and aligned to the pixel grid: in a view 20 points high the 14-point box
// starts at y = 3. The fill, the title and the mark all take their place from this rect.
QRectF NRUICheckbox::bezelRect() const {
    return centerScanRect(QRectF(0, (bounds().height() - m_checkboxSize.height()) / 2, m_checkboxSize.width(),
                                 m_checkboxSize.height()));
}

uip::Path NRUICheckbox::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBezelPath) return uip::Path::roundedRect(bezelRect(), cornerRadius(), cornerRadius());
    return NRUIView::bezierPathForKey(key);
}

uip::Color NRUICheckbox::textcolor() const {
    return colorForKey(m_state == Disabled ? kNRUITextColorDisabled : kNRUITextColorNormal);
}

// A fraction of 0 gives the resting colour, 1 the active one. Disabled has its own resting colour,
// and the fade ends on it because setState() gives that state a target of 0.
uip::Color NRUICheckbox::fillColorWithAnimationValue(double fraction) const {
    const uip::Color from =
        colorForKey(m_state == Disabled ? kNRUIBackgroundColorDisabled : kNRUIBackgroundColorNormal);
    return from.blended(static_cast<float>(fraction), colorForKey(kNRUIBackgroundColorActive));
}

std::vector<NRUIIconFilter> NRUICheckbox::checkboxFilters() const {
    if (m_state == Disabled) return {};
    return NRUIIconFiltersForState(m_state, isOn(), 3.0);
}

void NRUICheckbox::drawContent(uip::Canvas& canvas) {
    drawBezel(canvas);
    drawTitle(canvas);
    // Runs with each drawing, so a setter that asks for a redraw also brings the mark up to date.
    updateCheckerLayer();
}

void NRUICheckbox::drawBezel(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBezelPath), fillColorWithAnimationValue(m_animationValue));
}

void NRUICheckbox::drawTitle(uip::Canvas& canvas) {
    const uip::Color color = textcolor();
    if (!m_titleString) m_titleString.emplace(m_title, m_titleFont, color);
    m_titleString->setString(m_title);
    m_titleString->setColor(color);
    m_titleString->setFont(m_titleFont);

    const QRectF box = bezelRect();
    QRectF rect = NRUIAttributedStringBounds(*m_titleString);
    // The title starts at x = 14 + 7 = 21 and stops 4 points short of the right edge, so a view
    // 100 points wide leaves it at most 96 - 21 = 75.
    const double x = box.right() + 7, limit = bounds().width() - 2 * cornerRadius();
    if (x + rect.width() > limit) rect.setWidth(limit - x);
    rect.moveTo(x, (box.height() - rect.height()) / 2 + box.y() - 1);
    m_titleString->draw(canvas, centerScanRect(rect));
}

void NRUICheckbox::updateCheckerLayer() {
    if (static_cast<int64_t>(m_state) == m_oldButtonState || m_checkerImage.isNull()) return;
    const double m = m_checkerSizeModifier;
    const QRectF box = bezelRect();
    // A mark that is on has factor 1 at rest and 2 while pressed, when m is 1. One that is off
    // also gets 2 while pressed, and 0 once setState() has put m back to 0.
    const double factor = isOn() ? m + 1 : (doesAnimateIn() ? 2 * m : m);
    const double opacity = isOn() ? 1 : m_animationValue;

    const bool fresh = !m_checkerLayer;
    if (fresh) {
        m_checkerLayer = std::make_shared<uip::Layer>();
        m_checkerLayer->setContentsGravity(uip::ContentsGravity::ResizeAspect);
        m_checkerLayer->setContentsScale(backingScaleFactor());
        m_checkerLayer->setFrame(box);
        layer().addSublayer(m_checkerLayer);
    }
    // The image of the current colour; a change of size below replaces it with one drawn at the size.
    m_checkerLayer->setContents(m_checkerImage);
    // The mark's shape fitted into the box, then scaled by the state.
    const QSizeF fitted =
        NRUIResizeRectToSize(QRectF(box.topLeft(), m_checkerImage.size()), box.size()).size();
    const QSizeF size = fitted * factor;
    // The rect's corner lies one point past the box's centre on both axes. The size only serves
    // the pixel alignment; the resulting corner becomes the position.
    const QPointF position =
        centerScanRect(QRectF(box.x() + box.height() / 2 + 1, box.y() + box.height() / 2 + 1, size.width(),
                              size.height()))
            .topLeft();
    NRUIPlaceImageLayer(
        *m_checkerLayer, m_checkerImage,
        {position, size, doesAnimateIn() ? m_sizeInDuration : m_sizeOutDuration, fresh, inLiveResize()},
        backingScaleFactor());
    if (m_checkerLayer->opacity() != opacity) {
        // The opacity follows the animation value, which is itself animated.
        uip::ScopedTransaction transaction;
        uip::Transaction::setDisableActions(true);
        m_checkerLayer->setOpacity(opacity);
    }
    auto filters = checkboxFilters();
    // Compared with the last set applied, so that the many redraws of a fade do not install equal
    // filters again.
    if (filters != m_appliedFilters) {
        m_checkerLayer->setFilters(NRUILayerFilters(filters));
        m_appliedFilters = std::move(filters);
    }
}

void NRUICheckbox::mouseDown(const uip::Event&) {
    if (isEnabled()) setState(Active);
}

void NRUICheckbox::mouseUp(const uip::Event& event) {
    if (!isEnabled()) return;
    // A release outside the view cancels the click: no toggle and no action.
    if (!bounds().contains(event.location)) {
        setState(Normal);
        return;
    }
    // Toggled before the state changes and reported last, so that whoever receives the action
    // finds the new switch value and the Hover state in place.
    m_switchState = m_switchState == 0 ? 1 : 0;
    setState(Hover);
    sendAction();
}

void NRUICheckbox::mouseDragged(const uip::Event& event) {
    // Leaving the view while pressed puts the state back to Normal; dragging inside again resumes
    // the press.
    if (isEnabled() && m_state == Normal && bounds().contains(event.location)) setState(Active);
}

void NRUICheckbox::mouseEntered(const uip::Event&) {
    setCursor(Qt::ArrowCursor);
    if (isEnabled()) setState(Hover);
}

void NRUICheckbox::mouseExited(const uip::Event&) {
    if (isEnabled()) setState(Normal);
}

void NRUICheckbox::viewDidChangeBackingProperties() {
    if (m_checkerLayer) m_checkerLayer->setContentsScale(backingScaleFactor());
}
