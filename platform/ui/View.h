// The base of every drawn control, container and waveform view: a QWidget in y-up coordinates.
// Its own content is drawn by drawContent() into a cached image (the root layer's backing store)
// and redrawn only after setNeedsDisplay(); sublayers of layer() are composited above it; a view
// shadow, alpha and filters apply to the whole when compositing. Mouse, scroll and key events
// arrive as uip::Event in the view's own y-up coordinates.
// Made with View::create<T>(...), which runs the virtual setup() once the object is complete.
// Owned by its parent widget; main thread only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SuperviewFollower.h"

#include <QImage>
#include <QKeySequence>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QNativeGestureEvent;
class QShortcut;

namespace uip {

class Canvas;

class View : public QWidget, public Responder, public LayerDelegate {
public:
    // Constructs a T, then runs its setup(): a constructor cannot reach a subclass's overrides.
    template <class T, class... Args> static T* create(Args&&... args) {
        T* view = new T(std::forward<Args>(args)...);
        static_cast<View*>(view)->setup();
        return view;
    }

    ~View() override;

    // The frame in the parent's y-up coordinates. When the parent's size changes the frame is
    // autoresized by the mask (uip::AutoresizingMask flags); with none the view keeps its distance
    // from the parent's bottom-left corner.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    unsigned autoresizingMask() const { return m_superviewFollower->mask(); }
    void setAutoresizingMask(unsigned mask) { m_superviewFollower->setMask(mask); }
    QRectF bounds() const { return {0, 0, m_frame.width(), m_frame.height()}; }
    // Between y-up bounds coordinates and the widget's own (y-down, overflow margins included).
    QPointF mapToBounds(const QPointF& widgetPoint) const;
    QPointF mapFromBounds(const QPointF& boundsPoint) const;

    void setNeedsDisplay();
    // Drawing beyond the bounds (shadows, enlarged icons) is kept within these margins.
    void setOverflowMargins(const QMarginsF& margins);
    QMarginsF overflowMargins() const { return m_overflow; }

    // The root of the view's layer tree: its backing store is the view's content; add sublayers.
    Layer& layer() { return *m_layer; }

    // Applied to the composited view.
    void setAlphaValue(double alpha);
    double alphaValue() const { return m_alpha; }
    // A shadow of the whole view; an opacity of 0 removes it.
    void setShadow(const Color& color, const QSizeF& offset, double blurRadius, double opacity = 1.0);
    void setContentFilters(std::vector<LayerFilter> filters);

    // Draws the view as it appears on screen (content, layers, shadow, alpha, filters) into
    // painter at its device's scale; paint events and offscreen snapshots both come here.
    void displayInto(QPainter& painter);

    bool inLiveResize() const { return m_inLiveResize; }
    void setInLiveResize(bool live);
    double backingScaleFactor() const { return devicePixelRatioF(); }

    // Hover: mouseEntered, mouseExited and mouseMoved reach the view from now on, but only while
    // its window is the active one.
    void initTrackingArea();

    // A control's own enabled state (the toolkit's state 3 is disabled). Unlike
    // QWidget::setEnabled it keeps hover and cursors working; a disabled control gets no clicks,
    // scrolls or key equivalents.
    virtual bool isControlEnabled() const { return true; }

    // Target (held weakly) and action. Without a target the action climbs the responder chain.
    void setTarget(QObject* target) { m_target = target; }
    QObject* target() const { return m_target; }
    void setAction(std::string action) { m_action = std::move(action); }
    const std::string& action() const { return m_action; }
    // Sends the action once the event being handled has completed.
    void sendAction();
    // A key equivalent or a programmatic click: sends the action when the control is enabled.
    virtual void performClick();
    // Clicks the control (performClick) when the key is typed in its window while it is shown;
    // an empty sequence removes it.
    void setKeyEquivalent(const QKeySequence& key);
    void setContinuous(bool continuous);
    bool isContinuous() const;

    // Animates a value of the view (animationValue, floatValue, hue, volume...) through the
    // shared animator; setter receives each step. A new animation of the key replaces the old.
    void animateValue(const std::string& key, double from, double to, double duration,
                      std::function<void(double)> setter, std::function<void()> completion = {});

protected:
    explicit View(QWidget* parent = nullptr);

    // Runs once after construction (through create); subclasses call the base first.
    virtual void setup() {}
    // Draws the view's own content in bounds coordinates.
    virtual void drawContent(Canvas& /*canvas*/) {}
    virtual void frameDidChange() {}
    virtual void viewDidChangeBackingProperties() {}
    virtual void viewWillStartLiveResize() {}
    virtual void viewDidEndLiveResize() {}
    virtual void viewDidMoveToSuperview() {}

    // Events; a handler the view does not override passes the event on to its parent.
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void scrollWheel(const Event& event);
    // A trackpad pinch: its begin, each zoom step, its end.
    virtual void beginGestureWithEvent(const Event& event);
    virtual void magnifyWithEvent(const Event& event);
    virtual void endGestureWithEvent(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);

    void drawLayerInContext(Layer& layer, Canvas& canvas) override;

    // QWidget plumbing.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void applyFrame();
    QRectF frameFromGeometry() const;
    bool dispatchMouse(QMouseEvent* event, bool press);
    // False for native gestures other than a pinch's begin, zoom and end.
    bool dispatchGesture(QNativeGestureEvent* event);
    bool deliver(const std::function<void()>& handler);
    bool hoverAllowed() const;
    void composite(QPainter& painter, double scale);
    void renderTree(QPainter& painter, double height);

    QRectF m_frame;
    QSize m_placedSize;
    QMarginsF m_overflow;
    std::shared_ptr<Layer> m_layer = std::make_shared<Layer>();
    double m_alpha = 1.0;
    Color m_shadowColor = Color::rgb(0, 0, 0);
    QSizeF m_shadowOffset;
    double m_shadowBlur = 0, m_shadowOpacity = 0;
    std::vector<LayerFilter> m_filters;
    double m_paintedScale = 0;
    bool m_inLiveResize = false;
    bool m_tracking = false;
    bool m_pressedRight = false;
    bool m_eventAccepted = false;
    SuperviewFollower* m_superviewFollower = new SuperviewFollower(
        *this, [this] { return m_frame; }, [this](const QRectF& frame) { setFrame(frame); });

    QShortcut* m_keyEquivalent = nullptr;
    QPointer<QObject> m_target;
    std::string m_action;
    mutable std::mutex m_continuousMutex;
    bool m_continuous = false;
};

} // namespace uip
