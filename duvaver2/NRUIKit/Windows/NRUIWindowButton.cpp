/*
 * Chooses the image a title bar button shows and sends its action on a click. Pointer entry and
 * exit change the capture count of the shared group, whose notification makes the buttons
 * observing it choose their image again. Window observers refresh the image on key changes and
 * hide the button around full screen. The pressed image is swapped in only while drawing, so
 * m_image survives a press.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindowButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "platform/ui/Canvas.h"

#include <QEvent>

namespace {

// The hover area reaches this far beyond the bounds on every side.
constexpr double kHoverMargin = 4;

} // namespace

NRUIWindowButton* NRUIWindowButton::windowButtonWithSize(const QSizeF& size, const QString& groupIdentifier,
                                                         QWidget* parent) {
    return uip::View::create<NRUIWindowButton>(size, groupIdentifier, parent);
}

NRUIWindowButton::NRUIWindowButton(const QSizeF& size, const QString& groupIdentifier, QWidget* parent)
    : uip::View(parent), m_groupIdentifier(groupIdentifier) {
    setOverflowMargins({kHoverMargin, kHoverMargin, kHoverMargin, kHoverMargin});
    setFrame({QPointF(0, 0), size});
}

void NRUIWindowButton::setup() {
    uip::View::setup();
    // The observation is tied to the group found here, so only that group's notifications reach
    // this button.
    m_groupObservation = foundation::NotificationCenter::defaultCenter().addObserver(
        kQVWindowButtonGroupDidUpdateRolloverStateNotification, &group(),
        [this](const foundation::Notification&) { updateRollOverImage(); });
    m_windowObserver.didChangeKey = [this] { updateImage(); };
    m_windowObserver.willEnterFullScreen = [this] {
        group().resetMouseCaptures();
        hide();
    };
    m_windowObserver.willExitFullScreen = [this] {
        group().resetMouseCaptures();
        show();
    };
}

void NRUIWindowButton::setEnabled(bool enabled) {
    m_enabled = enabled;
    setShownImage(enabled ? m_activeImage : m_inactiveImage);
}

bool NRUIWindowButton::isWindowKey() const {
    // A button without a parent is its own window() in Qt, so it is ruled out first and counts as
    // not key.
    return parentWidget() && window()->isActiveWindow();
}

void NRUIWindowButton::updateImage() {
    if (m_enabled) {
        updateActiveImage();
    } else {
        setShownImage(m_inactiveImage);
    }
}

void NRUIWindowButton::updateActiveImage() {
    setShownImage(isWindowKey() ? m_activeImage : m_activeNotKeyWindowImage);
}

void NRUIWindowButton::updateRollOverImage() {
    if (group().shouldDisplayRollOver() && m_enabled) {
        setShownImage(m_rolloverImage);
    } else {
        updateImage();
    }
}

void NRUIWindowButton::setShownImage(const uip::Image& image) {
    m_image = image;
    setNeedsDisplay();
}

void NRUIWindowButton::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void NRUIWindowButton::drawContent(uip::Canvas& canvas) {
    // The pressed image has no fallback: if it is null, a held button draws nothing.
    const uip::Image& shown = m_highlighted ? m_pressedImage : m_image;
    if (shown.isNull()) return;
    canvas.drawImage(shown, NRUICenterRectInRect(QRectF(QPointF(), shown.size()), bounds()));
}

void NRUIWindowButton::mouseDown(const uip::Event&) {
    setHighlighted(true);
}

void NRUIWindowButton::mouseDragged(const uip::Event& event) {
    // The test uses the bounds without the hover margin, so a pointer 2 points outside keeps the
    // rollover but loses the pressed look, and a release there sends no action.
    setHighlighted(bounds().contains(event.location));
}

void NRUIWindowButton::mouseUp(const uip::Event& event) {
    setHighlighted(false);
    // Sending comes last, after the pressed look is cleared, so nothing here touches the button
    // once the action has run.
    if (bounds().contains(event.location)) sendAction();
}

void NRUIWindowButton::mouseEntered(const uip::Event&) {
    group().didCaptureMousePointer();
    updateRollOverImage();
}

void NRUIWindowButton::mouseExited(const uip::Event&) {
    // After a reset the count is already 0, so this asks for -1, which the group ignores without a
    // notification. The direct update below still refreshes this button.
    group().didReleaseMousePointer();
    updateRollOverImage();
}

void NRUIWindowButton::viewDidEndLiveResize() {
    uip::View::viewDidEndLiveResize();
    // The frame may have moved under a pointer that never left: no button stays in rollover.
    group().resetMouseCaptures();
}

bool NRUIWindowButton::event(QEvent* event) {
    const bool handled = uip::View::event(event);
    if (event->type() == QEvent::ParentChange) {
        // A new parent can mean another window, so the observer is moved to it and the image
        // chosen again for that window's key state.
        m_windowObserver.observe(parentWidget() ? window() : nullptr);
        if (parentWidget()) updateImage();
    }
    return handled;
}

void NRUIWindowButton::enterEvent(QEnterEvent*) {
    uip::Event entered;
    entered.type = uip::EventType::MouseEntered;
    mouseEntered(entered);
}

void NRUIWindowButton::leaveEvent(QEvent*) {
    uip::Event exited;
    exited.type = uip::EventType::MouseExited;
    mouseExited(exited);
}
