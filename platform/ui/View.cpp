/*
 * Bridges a y-down QWidget to a y-up frame, a layer tree and a set of virtual event handlers. The
 * fractional frame leads: applyFrame() turns it into whole-pixel geometry, and resizeEvent() goes
 * back from geometry to frame only when something else changed the size. Painting renders the
 * layer tree straight to the painter or, when alpha, a shadow or filters need the finished
 * picture, composites it through an offscreen image. Input becomes an Event, and deliver() reads a
 * flag shared with the handlers to tell Qt whether the event was taken.
 */
#include "platform/ui/View.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Offscreen.h"
#include "platform/ui/Shadow.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QShortcut>

#include <optional>

namespace uip {

View::View(QWidget* parent) : QWidget(parent) {
    m_frame = frameFromGeometry();
    m_placedSize = size();
    m_layer->setHostView(this, [this](const QRectF& area) -> std::optional<QRect> {
        // The view's shadow and filters work on all of it.
        if (!m_filters.empty() || m_shadowOpacity > 0) return std::nullopt;
        // In y-up coordinates an area's y is its lower edge, so its top-left corner on screen is
        // at y plus height.
        const QPointF topLeft = mapFromBounds({area.x(), area.y() + area.height()});
        // Whole pixels, and one more around them for a device scale that splits a pixel.
        return QRectF(topLeft, area.size()).toAlignedRect().adjusted(-1, -1, 1, 1);
    });
    m_layer->setDelegate(static_cast<QObject*>(this));
    m_layer->setFrame(bounds());
    m_layer->setNeedsDisplay();
}

View::~View() {
    // The layers may outlive the view; its repaint areas must not.
    m_layer->setHostView(nullptr);
}

// Geometry -----------------------------------------------------------------------------------

QRectF View::frameFromGeometry() const {
    // The inverse of applyFrame(), apart from rounding: the overflow margins are taken off and y
    // is measured up from the parent's bottom. With a parent 100 high, a widget at y 46 and height
    // 40, and margins of 4 above and 6 below, the frame gets y = 100 - 86 + 6 = 20 and height 30.
    // Without a parent the widget's own bottom edge serves as the parent's.
    const QRect g = geometry();
    const double parentHeight = parentWidget() ? parentWidget()->height() : g.y() + g.height();
    return {g.x() + m_overflow.left(), parentHeight - (g.y() + g.height()) + m_overflow.bottom(),
            g.width() - m_overflow.left() - m_overflow.right(),
            g.height() - m_overflow.top() - m_overflow.bottom()};
}

void View::applyFrame() {
    const double parentHeight = parentWidget() ? parentWidget()->height() : m_frame.y() + m_frame.height();
    const QRectF widget(m_frame.x() - m_overflow.left(),
                        parentHeight - (m_frame.y() + m_frame.height()) - m_overflow.top(),
                        m_frame.width() + m_overflow.left() + m_overflow.right(),
                        m_frame.height() + m_overflow.top() + m_overflow.bottom());
    // Must be set before setGeometry(), which can run resizeEvent() at once: with the old size
    // there, the rounded geometry would be taken for an outside resize and replace the fractional
    // frame.
    m_placedSize = widget.toRect().size();
    setGeometry(widget.toRect());
    m_superviewFollower->frameWasPlaced();
    SuperviewFollower::resizeSubviews(*this);
}

void View::setFrame(const QRectF& frame) {
    // Only the hook depends on a change. The geometry is applied even for an equal frame, and
    // frameDidChange() runs after it, so an override sees the widget in place.
    const bool changed = frame != m_frame;
    m_frame = frame;
    applyFrame();
    if (changed) frameDidChange();
}

// The frame stays as it is and the widget grows or shrinks around it, so frameDidChange() is not
// called from here.
void View::setOverflowMargins(const QMarginsF& margins) {
    m_overflow = margins;
    m_layer->setContentOverflow(margins);
    applyFrame();
}

// In a widget 40 high with margins of 4 left and 6 below, the widget point (4, 34) becomes (0, 0),
// the lower-left corner of the bounds. mapFromBounds() is the exact inverse.
QPointF View::mapToBounds(const QPointF& widgetPoint) const {
    return {widgetPoint.x() - m_overflow.left(), height() - widgetPoint.y() - m_overflow.bottom()};
}

QPointF View::mapFromBounds(const QPointF& boundsPoint) const {
    return {boundsPoint.x() + m_overflow.left(), height() - boundsPoint.y() - m_overflow.bottom()};
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Against the placed size in whole pixels: a frame may hold fractions the geometry cannot.
    if (size() != m_placedSize) {
        // Resized from outside (a layout, the window): take the new geometry as the frame.
        m_frame = frameFromGeometry();
        m_placedSize = size();
        m_superviewFollower->frameWasPlaced();
        frameDidChange();
    }
    // Needed for both kinds of resize: setFrame() and setOverflowMargins() leave the layer's frame
    // to this event.
    m_layer->setFrame(bounds());
    setNeedsDisplay();
}

bool View::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && dispatchGesture(static_cast<QNativeGestureEvent*>(event)))
        return true;
    // The geometry's y depends on the parent's height, so the same frame has to be placed again
    // under a new parent. Losing the parent changes nothing here.
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget()) {
            applyFrame();
            viewDidMoveToSuperview();
        }
    }
    return QWidget::event(event);
}

void View::setInLiveResize(bool live) {
    // A repeated call with the same state is dropped, so the start and end hooks strictly
    // alternate.
    if (live == m_inLiveResize) return;
    m_inLiveResize = live;
    if (live) {
        viewWillStartLiveResize();
    } else {
        viewDidEndLiveResize();
    }
}

// Drawing ------------------------------------------------------------------------------------

void View::setNeedsDisplay() {
    m_layer->setNeedsDisplay();
}

void View::drawLayerInContext(Layer& layer, Canvas& canvas) {
    // Guards against another layer that has this view as its delegate: only the root layer
    // receives the view's content.
    if (&layer == m_layer.get()) drawContent(canvas);
}

// Asks for a repaint but not for setNeedsDisplay(): alpha is applied while compositing, so the
// cached content stays valid. The same holds for the shadow and the filters.
void View::setAlphaValue(double alpha) {
    m_alpha = alpha;
    update();
}

void View::setShadow(const Color& color, const QSizeF& offset, double blurRadius, double opacity) {
    m_shadowColor = color;
    m_shadowOffset = offset;
    m_shadowBlur = blurRadius;
    m_shadowOpacity = opacity;
    update();
}

void View::setContentFilters(std::vector<LayerFilter> filters) {
    m_filters = std::move(filters);
    update();
}

void View::paintEvent(QPaintEvent*) {
    const double scale = devicePixelRatioF();
    // A stored scale of 0 means the view has not painted yet, so the first paint records the scale
    // without calling the hook. Later changes call it before drawing, in time for a subclass to
    // renew what it holds.
    if (scale != m_paintedScale) {
        // The backing stores follow the new scale on their own; subclasses may hold more.
        if (m_paintedScale != 0) viewDidChangeBackingProperties();
        m_paintedScale = scale;
    }
    QPainter painter(this);
    displayInto(painter);
}

void View::displayInto(QPainter& painter) {
    // Any one of the three needs the finished picture as a single image. Fading each layer by
    // itself, for one, would let overlapping layers show through each other.
    if (m_alpha >= 1.0 && m_shadowOpacity <= 0 && m_filters.empty()) {
        renderTree(painter, height());
    } else {
        // The scale comes from the device painted on, since a snapshot image may have another
        // scale than the screen.
        composite(painter, painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF());
    }
}

void View::renderTree(QPainter& painter, double height) {
    Canvas canvas(painter, height);
    // Moves the origin from the widget's lower-left corner to that of the bounds, inside the
    // overflow margins.
    canvas.translate(m_overflow.left(), m_overflow.bottom());
    m_layer->render(canvas);
}

void View::composite(QPainter& painter, double scale) {
    BorrowedOffscreen borrowed(size(), scale);
    QImage& buffer = borrowed.image();
    {
        // The inner block ends this painter before the filters and the shadow use the image.
        QPainter offscreen(&buffer);
        renderTree(offscreen, height());
    }
    // Filters run in list order, each on the result of the one before, and ahead of the shadow, so
    // the shadow follows the filtered shape.
    for (const auto& filter : m_filters)
        filter(buffer);
    // Covers both images drawn below, so the shadow fades along with the view.
    painter.setOpacity(m_alpha);
    if (m_shadowOpacity > 0) {
        // The strengths multiply: a colour alpha of 0.5 with a shadow opacity of 0.5 gives 0.25,
        // before the view's alpha. The blur is passed in device pixels, so a radius of 4 at scale
        // 2 becomes 8, while the target area below grows by the unscaled 4 on each side.
        const QImage shadow = shadowImage(
            buffer, m_shadowColor.withAlphaComponent(float(m_shadowColor.alphaComponent() * m_shadowOpacity)),
            m_shadowBlur * scale);
        // Y up: a positive y offset moves the shadow up, which is a negative move on screen.
        const QRectF area = QRectF(rect()).adjusted(-m_shadowBlur, -m_shadowBlur, m_shadowBlur, m_shadowBlur);
        painter.drawImage(area.translated(m_shadowOffset.width(), -m_shadowOffset.height()), shadow);
    }
    painter.drawImage(QRectF(rect()), buffer);
}

// Events -------------------------------------------------------------------------------------

void View::initTrackingArea() {
    m_tracking = true;
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
}

bool View::hoverAllowed() const {
    return m_tracking && window() && window()->isActiveWindow();
}

bool View::deliver(const std::function<void()>& handler) {
    // Handlers count as having taken the event unless they clear this flag, as the base versions
    // do. An override that calls its base therefore gives the event away unless it sets the flag
    // again afterwards.
    m_eventAccepted = true;
    handler();
    return m_eventAccepted;
}

bool View::dispatchMouse(QMouseEvent* event, bool press) {
    // A release goes by the button remembered from the press, which keeps down, drag and up on the
    // same side. Any button other than the right one is handled as the left.
    const bool right = press ? event->button() == Qt::RightButton : m_pressedRight;
    if (press) {
        // Clicks in the overflow margins belong to whatever lies beneath.
        if (!bounds().contains(mapToBounds(event->position()))) return false;
        m_pressedRight = right;
    }
    // A disabled control swallows its clicks: nothing beneath acts on them either.
    if (!isControlEnabled()) return true;
    const EventType type = press ? (right ? EventType::RightMouseDown : EventType::LeftMouseDown)
                                 : (right ? EventType::RightMouseUp : EventType::LeftMouseUp);
    Event converted = mouseEventFromQt(*this, *event, type);
    converted.location = mapToBounds(event->position());
    return deliver([&] {
        if (press) {
            right ? rightMouseDown(converted) : mouseDown(converted);
        } else {
            right ? rightMouseUp(converted) : mouseUp(converted);
        }
    });
}

void View::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(dispatchMouse(event, true));
}
void View::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this in place of the second press of a double click, so it has to be handled as a
    // press or mouseDown() would miss that click.
    event->setAccepted(dispatchMouse(event, true));
}
void View::mouseReleaseEvent(QMouseEvent* event) {
    event->setAccepted(dispatchMouse(event, false));
}

void View::mouseMoveEvent(QMouseEvent* event) {
    const bool dragging = event->buttons() != Qt::NoButton;
    // Drags skip the hover test, so they arrive without tracking and in an inactive window. Left
    // and right drags share mouseDragged(), told apart by the event's type.
    if (dragging && !isControlEnabled()) return event->accept();
    if (!dragging && !hoverAllowed()) return event->ignore();
    Event converted = mouseEventFromQt(*this, *event,
                                       !dragging        ? EventType::MouseMoved
                                       : m_pressedRight ? EventType::RightMouseDragged
                                                        : EventType::LeftMouseDragged);
    converted.location = mapToBounds(event->position());
    event->setAccepted(deliver([&] { dragging ? mouseDragged(converted) : mouseMoved(converted); }));
}

void View::enterEvent(QEnterEvent* event) {
    if (!hoverAllowed()) return;
    Event converted;
    converted.type = EventType::MouseEntered;
    converted.location = mapToBounds(event->position());
    converted.modifierFlags = modifierFlagsFromQt(event->modifiers());
    mouseEntered(converted);
}

void View::leaveEvent(QEvent*) {
    if (!hoverAllowed()) return;
    Event converted;
    converted.type = EventType::MouseExited;
    // A leave event carries no position, so the cursor is asked for it.
    converted.location = mapToBounds(mapFromGlobal(QCursor::pos()));
    mouseExited(converted);
}

void View::wheelEvent(QWheelEvent* event) {
    // Accepted although nothing happens, so that a container beneath does not scroll instead.
    if (!isControlEnabled()) return event->accept();
    Event converted = scrollEventFromQt(*this, *event);
    converted.location = mapToBounds(event->position());
    event->setAccepted(deliver([&] { scrollWheel(converted); }));
}

bool View::dispatchGesture(QNativeGestureEvent* event) {
    const Qt::NativeGestureType type = event->gestureType();
    if (type != Qt::BeginNativeGesture && type != Qt::ZoomNativeGesture && type != Qt::EndNativeGesture)
        return false;
    if (!isControlEnabled()) {
        event->accept();
        return true;
    }
    Event converted = gestureEventFromQt(*this, *event);
    converted.location = mapToBounds(event->position());
    // The result goes into the event's accepted flag, while the true returned below only says that
    // the gesture was a pinch and QWidget::event() should not see it.
    event->setAccepted(deliver([&] {
        if (type == Qt::BeginNativeGesture) {
            beginGestureWithEvent(converted);
        } else if (type == Qt::EndNativeGesture) {
            endGestureWithEvent(converted);
        } else {
            magnifyWithEvent(converted);
        }
    }));
    return true;
}

void View::keyPressEvent(QKeyEvent* event) {
    // Keys are delivered even to a disabled control, unlike clicks, scrolls and pinches; a handler
    // that cares must check for itself.
    const Event converted = keyEventFromQt(*event);
    event->setAccepted(deliver([&] { keyDown(converted); }));
}

void View::keyReleaseEvent(QKeyEvent* event) {
    const Event converted = keyEventFromQt(*event);
    event->setAccepted(deliver([&] { keyUp(converted); }));
}

// The base handlers leave the event to the parent.
void View::mouseDown(const Event&) {
    m_eventAccepted = false;
}
void View::mouseUp(const Event&) {
    m_eventAccepted = false;
}
void View::mouseDragged(const Event&) {
    m_eventAccepted = false;
}
void View::rightMouseDown(const Event&) {
    m_eventAccepted = false;
}
void View::rightMouseUp(const Event&) {
    m_eventAccepted = false;
}
void View::mouseMoved(const Event&) {
    m_eventAccepted = false;
}
// These two need not clear the flag: enterEvent() and leaveEvent() call them without deliver().
void View::mouseEntered(const Event&) {}
void View::mouseExited(const Event&) {}
void View::scrollWheel(const Event&) {
    m_eventAccepted = false;
}
void View::beginGestureWithEvent(const Event&) {
    m_eventAccepted = false;
}
void View::magnifyWithEvent(const Event&) {
    m_eventAccepted = false;
}
void View::endGestureWithEvent(const Event&) {
    m_eventAccepted = false;
}
void View::keyDown(const Event&) {
    m_eventAccepted = false;
}
void View::keyUp(const Event&) {
    m_eventAccepted = false;
}

// Target and action ---------------------------------------------------------------------------

void View::sendAction() {
    // An empty action sends nothing. The enabled state is not checked here but in performClick().
    if (!m_action.empty()) postAction(m_action, m_target, this);
}

void View::performClick() {
    if (isControlEnabled()) sendAction();
}

void View::setKeyEquivalent(const QKeySequence& key) {
    delete m_keyEquivalent;
    // Cleared at once, since an empty key returns below and a later call would otherwise delete
    // the same shortcut twice.
    m_keyEquivalent = nullptr;
    if (key.isEmpty()) return;
    // Parented to the control, the shortcut belongs to whichever window holds the control.
    m_keyEquivalent = new QShortcut(
        key, this, this, [this] { performClick(); }, Qt::WindowShortcut);
}

void View::setContinuous(bool continuous) {
    // Locked for reading and writing alike, so the flag can be used across threads.
    std::lock_guard lock(m_continuousMutex);
    m_continuous = continuous;
}

bool View::isContinuous() const {
    std::lock_guard lock(m_continuousMutex);
    return m_continuous;
}

void View::animateValue(const std::string& key, double from, double to, double duration,
                        std::function<void(double)> setter, std::function<void()> completion) {
    Animator::shared().animate(this, key, from, to, duration, std::move(setter),
                               [completion = std::move(completion)](bool) {
                                   if (completion) completion();
                               });
}

} // namespace uip
