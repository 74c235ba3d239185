/*
 * Watches a child widget and its parent through event filters and places the child again when the
 * parent's size changes. A resize leads to follow(), which works out a new frame from the resting
 * frame and hands it to the placer; a change of parent moves the filter to the new one. Placements
 * reported through frameWasPlaced() become the new resting frame unless follow() itself is
 * placing.
 */
#include "platform/ui/SuperviewFollower.h"

#include "platform/ui/Autoresizing.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace uip {

SuperviewFollower::SuperviewFollower(QWidget& child, FrameGetter frame, FramePlacer place)
    : QObject(&child), m_child(child), m_frame(std::move(frame)), m_place(std::move(place)) {
    m_child.installEventFilter(this);
    watchParent();
}

SuperviewFollower::~SuperviewFollower() {
    if (m_parent) m_parent->removeEventFilter(this);
}

namespace {

// A scroll area places its document by the scroll position, not by a frame.
bool isScrolledDocument(const QWidget& child) {
    const QWidget* parent = child.parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

} // namespace

SuperviewFollower* SuperviewFollower::of(const QWidget& child) {
    for (QObject* object : child.children()) {
        // The class has no Q_OBJECT macro, so qobject_cast cannot be used to find it.
        if (auto* follower = dynamic_cast<SuperviewFollower*>(object)) return follower;
    }
    return nullptr;
}

void SuperviewFollower::resizeSubviews(const QWidget& parent) {
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        SuperviewFollower* follower = child ? of(*child) : nullptr;
        // Children already placed for the parent's present size are left alone.
        if (follower && follower->parentSize() != follower->m_superviewSize) follower->follow();
    }
}

QSizeF SuperviewFollower::parentSize() const {
    return m_parent ? QSizeF(m_parent->size()) : QSizeF();
}

void SuperviewFollower::frameWasPlaced() {
    m_superviewSize = parentSize();
    // During follow() the resting frame must stay, or each autoresized frame would become the base
    // of the next and rounding or clamping would add up.
    if (!m_following) restAtPresentFrame();
    m_placedFrame = m_frame();
}

void SuperviewFollower::restAtPresentFrame() {
    m_restingFrame = m_frame();
    m_restingSuperviewSize = m_superviewSize;
    m_placedFrame = m_restingFrame;
}

void SuperviewFollower::watchParent() {
    if (m_parent) m_parent->removeEventFilter(this);
    m_parent = m_child.parentWidget();
    if (m_parent) m_parent->installEventFilter(this);
    m_superviewSize = parentSize();
    // With no placed frame, the next follow() takes the child's present frame as its resting
    // frame.
    m_placedFrame.reset();
}

bool SuperviewFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_child && event->type() == QEvent::ParentChange) {
        watchParent();
    } else if (watched == m_parent && event->type() == QEvent::Resize) {
        follow();
    }
    return QObject::eventFilter(watched, event);
}

void SuperviewFollower::follow() {
    if (!m_parent || m_child.isWindow() || isScrolledDocument(m_child)) return;
    // Measured against the size the frame was placed in: a hidden parent's resize events arrive
    // late and without the size they replace.
    const QSizeF now = parentSize();
    // This must come before m_superviewSize is updated: a frame set by someone else is recorded
    // with the size it was measured in.
    if (!m_placedFrame || m_frame() != *m_placedFrame) restAtPresentFrame();
    m_following = true;
    // For parent widths of 300, 100 and then 250, the last step goes from 300 to 250, not from
    // 100.
    m_place(autoresizedFrame(m_restingFrame, m_restingSuperviewSize, now, m_mask));
    m_following = false;
    m_superviewSize = now;
    m_placedFrame = m_frame();
}

} // namespace uip
