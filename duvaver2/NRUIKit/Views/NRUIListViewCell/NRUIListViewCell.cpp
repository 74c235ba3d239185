/*
 * Draws a cell's background as a blend of a saved colour and the current state's colour, with one
 * progress value setting the mix. animateToState saves the colour on screen, switches the state
 * and restarts the progress, while setState only switches and repaints. Pointer entry and exit
 * move the cell between normal and hover. A mouse-down changes no state here; it sends the action
 * to the target, which decides what follows.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewCell.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

namespace {

constexpr char kAnimationValueKey[] = "animationValue";

} // namespace

NRUIListViewCell::NRUIListViewCell(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorDisabled);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(0), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(1), kNRUIBackgroundColorHover);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    m_oldBackgroundColor = NRUIColor::uiBackgroundColorWithLevel(0);
}

void NRUIListViewCell::setup() {
    NRUIView::setup();
    initTrackingArea();
}

const char* NRUIListViewCell::backgroundKeyForState(uint64_t state) {
    switch (state) {
    case Active:
        return kNRUIBackgroundColorActive;
    case Hover:
        return kNRUIBackgroundColorHover;
    case Disabled:
        return kNRUIBackgroundColorDisabled;
    // Values outside the four known states fall back to the normal colour too.
    default:
        return kNRUIBackgroundColorNormal;
    }
}

const char* NRUIListViewCell::textKeyForState(uint64_t state) {
    switch (state) {
    case Active:
        return kNRUITextColorActive;
    case Hover:
        return kNRUITextColorHover;
    case Disabled:
        return kNRUITextColorDisabled;
    default:
        return kNRUITextColorNormal;
    }
}

// Leaves the saved colour and the progress alone, so a fade under way carries on towards the new
// state's colour.
void NRUIListViewCell::setState(uint64_t state) {
    m_state = state;
    setNeedsDisplay();
}

void NRUIListViewCell::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

void NRUIListViewCell::animateToState(uint64_t state) {
    if (state == m_state) return;
    // Must come before m_state changes, because the blend reads it. If the pointer leaves when a
    // hover fade is at 0.4, the saved colour is 60% old and 40% hover, and the fade back starts
    // from there without a jump.
    m_oldBackgroundColor = backgroundColorForIndex(0);
    m_state = state;
    // With nothing on screen to fade, the value runs from 1 to 1 in no time, under the same key as
    // the visible fade.
    if (visibleRect().isEmpty()) {
        animateValue(kAnimationValueKey, 1, 1, 0, [this](double v) { setAnimationValue(v); });
        return;
    }
    fadeAnimationValue(0, 1);
}

void NRUIListViewCell::fadeAnimationValue(double from, double to) {
    // Set before the animation starts; otherwise a paint in between could use the previous value,
    // usually 1, and flash the new colour in full.
    setAnimationValue(from);
    animateValue(kAnimationValueKey, from, to, m_animationDuration,
                 [this](double v) { setAnimationValue(v); });
}

uip::Color NRUIListViewCell::backgroundColorForIndex(int64_t /*index*/) const {
    return m_oldBackgroundColor.blended(static_cast<float>(m_animationValue),
                                        colorForKey(backgroundKeyForState(m_state)));
}

uip::Path NRUIListViewCell::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    if (key == kNRUIBackgroundPath) return uip::Path::rect(b);
    if (key == kNRUIStrokePath) return uip::Path::rect(QRectF(0, 0, b.width(), 1));
    // The marker is 2 points thick: in a cell 30 high it sits at y = 28 when the insertion is
    // above, at y = 0 when below.
    if (key == kNRUIRearrangingMarker)
        return uip::Path::rect(QRectF(0, (b.height() - 2) * (m_repositionAbove ? 1 : 0), b.width(), 2));
    return NRUIView::bezierPathForKey(key);
}

void NRUIListViewCell::drawContent(uip::Canvas& canvas) {
    drawBackground(canvas);
    drawRepositionMarker(canvas);
}

void NRUIListViewCell::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), backgroundColorForIndex(0));
    canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
}

void NRUIListViewCell::drawRepositionMarker(uip::Canvas& canvas) {
    if (!m_isRepositioning) return;
    canvas.fill(bezierPathForKey(kNRUIRearrangingMarker),
                NRUIColor::uiControlFontActiveColorWithLevel(brightness()));
}

QRectF NRUIListViewCell::visibleRect() const {
    if (!isVisible()) return {};
    const QRect region = visibleRegion().boundingRect();
    if (region.isEmpty()) return {};
    const QPointF topLeft = mapToBounds(region.topLeft());
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the outer
    // edge: a region 100 wide from 0 has right() 99. Normalizing keeps the height positive if the
    // mapping turns the y axis over.
    const QPointF bottomRight = mapToBounds(QPointF(region.right() + 1, region.bottom() + 1));
    return QRectF(topLeft, bottomRight).normalized().intersected(bounds());
}

void NRUIListViewCell::mouseEntered(const uip::Event& /*event*/) {
    if (m_state == Normal) animateToState(Hover);
}

void NRUIListViewCell::mouseExited(const uip::Event& /*event*/) {
    // Only hover is undone, so a cell made active or disabled under the pointer keeps that state
    // when the pointer leaves.
    if (m_state == Hover) animateToState(Normal);
}

void NRUIListViewCell::mouseDown(const uip::Event& /*event*/) {
    if (m_state == Disabled || action().empty()) return;
    uip::sendAction(action(), target(), this);
}

void NRUIListViewCell::rightMouseDown(const uip::Event& /*event*/) {
    if (m_state == Disabled || m_rightAction.empty()) return;
    uip::sendAction(m_rightAction, target(), this);
}
