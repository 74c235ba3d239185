// Keeps one child widget at its y-up frame while its parent's size changes: on each change the
// frame is autoresized by the child's mask and placed again (a y-up frame moves on screen whenever
// the parent's height changes). Every autoresized frame is worked out from the frame the child was
// last given by anyone else (its resting frame) and the parent's size then, never from the
// previous autoresized one: a parent shrunk until the child's length reached zero and grown
// again gives the child back its frame. Follows the child to a new parent. Owned by the child (a
// QObject child of it); main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace uip {

class SuperviewFollower : public QObject {
public:
    using FrameGetter = std::function<QRectF()>;
    using FramePlacer = std::function<void(const QRectF&)>;

    // frame answers the child's frame in the parent's last measured size; place puts the child at
    // a frame in the parent's present size (and calls frameWasPlaced).
    SuperviewFollower(QWidget& child, FrameGetter frame, FramePlacer place);
    ~SuperviewFollower() override;

    // The child's follower; nullptr when it has none.
    static SuperviewFollower* of(const QWidget& child);
    // Autoresizes the children of parent now, without waiting for its resize event (which a
    // hidden parent receives only once shown).
    static void resizeSubviews(const QWidget& parent);

    unsigned mask() const { return m_mask; }
    void setMask(unsigned mask) { m_mask = mask; }
    // The parent's size when the child's frame was last placed; the frame is measured in it.
    QSizeF superviewSize() const { return m_superviewSize; }
    // The child's frame has just been placed in the parent's present size.
    void frameWasPlaced();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    void follow();
    QSizeF parentSize() const;
    void restAtPresentFrame();

    QWidget& m_child;
    FrameGetter m_frame;
    FramePlacer m_place;
    QPointer<QWidget> m_parent;
    QSizeF m_superviewSize;
    unsigned m_mask = 0;
    QRectF m_restingFrame;
    QSizeF m_restingSuperviewSize;
    // The frame as this follower last saw it placed (none since the child came to its parent);
    // another frame was set by someone else.
    std::optional<QRectF> m_placedFrame;
    bool m_following = false;
};

} // namespace uip
