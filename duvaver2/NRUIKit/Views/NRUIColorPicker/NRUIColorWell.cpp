/*
 * Shows the well as a drawn frame with a separate colour layer on top. A state change restarts a
 * 0-to-1 animation whose steps redraw the view, blending the frame from the old state's colour to
 * the new one's and refitting the swatch. Colours come in through setColor, or through a
 * notification from the shared panel, which also sends the action. The wells share panelTarget,
 * which names the one the panel reports to, while m_panelObservation exists for as long as a well
 * listens.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIColorWell.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUILayers.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Transaction.h"

#include <QColorDialog>
#include <QEvent>
#include <QPointer>

namespace {

// The well the shared panel reports to: opening the panel from another well moves it there.
QPointer<NRUIColorWell>& panelTarget() {
    // A QPointer turns null when its widget is destroyed, so a deleted well leaves no stale
    // target.
    static QPointer<NRUIColorWell> target;
    return target;
}

} // namespace

NRUIColorWell::NRUIColorWell(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    initTrackingArea();
    // The colours go in before setColor, which creates the layer and reads the stroke colour for
    // its border.
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(2), kNRUIBackgroundColorHover);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    setColor(NRUIColor::randomColor());
}

void NRUIColorWell::setColor(const NRUIColor& color) {
    m_color = color;
    // The constructor's call creates the layer here, so the other methods use m_colorLayer without
    // a null test.
    if (!m_colorLayer) {
        m_colorLayer = std::make_shared<uip::Layer>();
        m_colorLayer->setBorderColor(colorForKey(kNRUIStrokeColorNormal));
        m_colorLayer->setBorderWidth(1);
        m_colorLayer->setFrame(colorFrame());
        m_colorLayer->setBackgroundColor(color.NSColor());
        layer().addSublayer(m_colorLayer);
    }
    updateColorLayer();
    showColorOnSwatch();
}

void NRUIColorWell::showColorOnSwatch() {
    uip::ScopedTransaction transaction;
    uip::Transaction::setAnimationDuration(animationDuration());
    m_colorLayer->setBackgroundColor(m_color.NSColor());
}

void NRUIColorWell::setNSColor(const uip::Color& color) {
    setColor(NRUIColor::colorWithNSColor(color));
}

void NRUIColorWell::setState(uint64_t state) {
    if (state == m_state) return;
    // After the first change the early return keeps m_oldState different from m_state; borderColor
    // and animationDuration work from this pair.
    m_oldState = m_state;
    m_state = state;
    m_animationValue = 0;
    animateValue("animationValue", 0, 1, animationDuration(),
                 [this](double step) { setAnimationValue(step); });
}

void NRUIColorWell::setOn(bool on) {
    m_isOn = on;
    if (on) return setState(Active);
    stopListening();
    // From Normal, on gives Active and off returns to Normal. An old state of Active is replaced
    // by Normal, so switching off twice does not press the well again.
    setState(m_oldState == Active ? Normal : m_oldState);
}

double NRUIColorWell::animationDuration() const {
    // Normal to Hover takes 0.15 s, Active back to Hover 0.3 s; setState stores both states before
    // it asks.
    const bool quick = m_state == Active || (m_state == Hover && m_oldState == Normal);
    return quick ? m_onAnimationDuration : m_offAnimationDuration;
}

void NRUIColorWell::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

uip::Color NRUIColorWell::borderColorForState(uint64_t state) const {
    if (state == Hover) return colorForKey(kNRUIBackgroundColorHover);
    if (state == Active) return colorForKey(kNRUIBackgroundColorActive);
    return colorForKey(kNRUIBackgroundColorNormal);
}

uip::Color NRUIColorWell::borderColor() const {
    return borderColorForState(m_oldState)
        .blended(static_cast<float>(m_animationValue), borderColorForState(m_state));
}

QRectF NRUIColorWell::colorFrame() const {
    const double grow = m_state == Hover ? 2 : 0;
    // Bounds of 40 by 24 give a swatch of 32 by 16, or 34 by 18 when hovered, before the final
    // centring and rounding.
    const QRectF swatch = NRUIInsetRect(bounds(), 4);
    return centerScanRect(
        NRUICenterRectInRect({0, 0, swatch.width() + grow, swatch.height() + grow}, bounds()));
}

void NRUIColorWell::drawContent(uip::Canvas& canvas) {
    canvas.fillRect(bounds(), colorForKey(kNRUIStrokeColorNormal));
    canvas.fillRect(NRUIInsetRect(bounds(), 1), borderColor());
    updateColorLayer();
}

// The view redraws at every step of the frame's cross-fade, so the swatch follows the hover state.
void NRUIColorWell::updateColorLayer() {
    const QRectF target = colorFrame();
    // Drawing calls this at each animation step; without the test an unchanged frame would open a
    // new transaction each time.
    if (m_colorLayer->frame() == target) return;
    uip::ScopedTransaction transaction;
    NRUIAnimateLayerChanges(inLiveResize(), animationDuration());
    m_colorLayer->setFrame(target);
}

void NRUIColorWell::viewDidChangeBackingProperties() {
    layer().setContentsScale(backingScaleFactor());
    m_colorLayer->setContentsScale(backingScaleFactor());
}

void NRUIColorWell::openColorPanel() {
    uip::ColorPanel& panel = uip::ColorPanel::shared();
    // The previous well gives up its observer and its filter on the dialog before this one takes
    // over.
    if (panelTarget() && panelTarget() != this) panelTarget()->stopListening();
    // Preset before listening: the preset is the well's own colour, not a pick.
    panelTarget() = nullptr;
    // On a repeated click the observer is still installed; the null target makes setColorFromPanel
    // ignore a notification sent during this call.
    panel.setColor(m_color.NSColor());
    panelTarget() = this;
    m_isActive = true;
    // A well that already listens keeps its observer and filter, so reopening the panel needs no
    // new registration.
    if (!m_panelObservation) {
        const QPointer<NRUIColorWell> self(this);
        m_panelObservation = foundation::NotificationCenter::defaultCenter().addObserver(
            uip::ColorPanel::colorDidChangeNotification, &panel, [self](const foundation::Notification&) {
                if (self) self->setColorFromPanel();
            });
        panel.dialog().installEventFilter(this);
    }
    panel.orderFront();
}

void NRUIColorWell::setColorFromPanel() {
    if (!m_isActive || panelTarget() != this) return;
    m_color = NRUIColor::colorWithNSColor(uip::ColorPanel::shared().color());
    showColorOnSwatch();
    sendAction();
}

void NRUIColorWell::stopListening() {
    // panelTarget may still name this well afterwards; the cleared flag also makes
    // setColorFromPanel return. A second call ends at the next test.
    m_isActive = false;
    if (!m_panelObservation) return;
    m_panelObservation.reset();
    uip::ColorPanel::shared().dialog().removeEventFilter(this);
}

// Closing the panel ends listening.
bool NRUIColorWell::eventFilter(QObject* watched, QEvent* event) {
    if (m_panelObservation && watched == &uip::ColorPanel::shared().dialog() && event->type() == QEvent::Hide)
        stopListening();
    return NRUIView::eventFilter(watched, event);
}

void NRUIColorWell::mouseEntered(const uip::Event& /*event*/) {
    if (m_state != Disabled) setState(Hover);
}

// Leaving the well keeps it listening: the pointer leaves whenever the user goes to the panel.
void NRUIColorWell::mouseExited(const uip::Event& /*event*/) {
    if (m_state != Disabled) setState(Normal);
}

void NRUIColorWell::mouseDown(const uip::Event& /*event*/) {
    if (m_state == Disabled) return;
    setState(Active);
    openColorPanel();
}

void NRUIColorWell::mouseUp(const uip::Event& event) {
    if (m_state == Disabled) return;
    setState(bounds().contains(event.location) ? Hover : Normal);
}
