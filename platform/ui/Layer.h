// A lightweight drawn rectangle in a view's layer tree: geometry in its superlayer's y-up
// coordinates, a background, border, corner radius, shadow, opacity, contents image, drawn
// content cached until setNeedsDisplay(), filters and sublayers. Changing an animatable property
// of a layer that is in a tree animates it as the current transaction says, unless the delegate
// answers otherwise for the key. Layers are shared: a superlayer owns its sublayers, a view its
// root layer; delegates and the hosting view are held weakly. Main thread only.
#pragma once

#include "platform/ui/Animator.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/OffscreenInAdvance.h"

#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace uip {

class Canvas;
class Layer;

// What a delegate answers for a property about to change.
struct LayerAction {
    enum class Kind { Default, None, Custom };
    Kind kind = Kind::Default;
    double duration = 0;
    TimingFunction timing = TimingFunction::Linear;

    static LayerAction none() { return {Kind::None}; }
    static LayerAction custom(double duration, TimingFunction timing = TimingFunction::Linear) {
        return {Kind::Custom, duration, timing};
    }
};

class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // Draws the layer's content in its bounds' coordinates. It may be drawn straight into the
    // canvas being rendered (clipped to the bounds and the content overflow), so it must compose
    // over what lies below as it would over a clear image: no erasing composition modes.
    virtual void drawLayerInContext(Layer& /*layer*/, Canvas& /*canvas*/) {}
    // Keys: "position", "bounds", "opacity", "backgroundColor", "borderColor", "borderWidth",
    // "cornerRadius", "shadowOpacity".
    virtual LayerAction actionForLayerForKey(Layer& /*layer*/, const std::string& /*key*/) { return {}; }
};

enum class ContentsGravity { Resize, Center, ResizeAspect, ResizeAspectFill };

// Filters work on the layer's rendering in device pixels (premultiplied ARGB).
using LayerFilter = std::function<void(QImage& image)>;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    // The animatable values: what was set (model) or what is on screen now (presentation).
    struct Values {
        QRectF bounds;
        QPointF position;
        double opacity = 1.0;
        Color backgroundColor = Color::clear();
        Color borderColor = Color::rgb(0, 0, 0);
        double borderWidth = 0;
        double cornerRadius = 0;
        double shadowOpacity = 0;
    };

    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const Values& model() const { return m_model; }
    const Values& presentation() const { return m_presented; }

    QRectF bounds() const { return m_model.bounds; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return m_model.position; }
    void setPosition(const QPointF& position);
    // In units of the bounds' size; (0.5, 0.5), the centre, by default.
    QPointF anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(const QPointF& anchorPoint);
    // The bounds' size placed around the position by the anchor point.
    QRectF frame() const { return frameOf(m_model); }
    QRectF presentationFrame() const { return frameOf(m_presented); }
    void setFrame(const QRectF& frame);

    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    Color backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(const Color& color);
    Color borderColor() const { return m_model.borderColor; }
    void setBorderColor(const Color& color);
    double borderWidth() const { return m_model.borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_model.cornerRadius; }
    void setCornerRadius(double radius);

    double shadowOpacity() const { return m_model.shadowOpacity; }
    void setShadowOpacity(double opacity);
    void setShadowColor(const Color& color);
    // Y up: the default (0, -3) casts the shadow downwards.
    void setShadowOffset(const QSizeF& offset);
    void setShadowRadius(double radius);

    double zPosition() const { return m_zPosition; }
    void setZPosition(double z);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);

    const Image& contents() const { return m_contents; }
    void setContents(const Image& contents);
    void setContentsGravity(ContentsGravity gravity);
    // Device pixels of contents per point, for every gravity but Resize.
    void setContentsScale(double scale);

    void setFilters(std::vector<LayerFilter> filters);

    // The delegate is held weakly: a shared object, or a QObject that is also a LayerDelegate.
    void setDelegate(const std::shared_ptr<LayerDelegate>& delegate);
    void setDelegate(QObject* delegate);
    LayerDelegate* delegate() const { return m_delegate ? m_delegate() : nullptr; }

    // The content is drawn (drawInContext) only after this, and kept until the next call.
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplayOnBoundsChange(bool needs) { m_needsDisplayOnBoundsChange = needs; }
    // How far beyond the bounds the drawn content may reach (shadows, enlarged icons).
    void setContentOverflow(const QMarginsF& margins);

    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }

    // The view's rectangle to repaint for an area in the root layer's superlayer coordinates;
    // nothing when a change there may show beyond it.
    using HostArea = std::function<std::optional<QRect>(const QRectF&)>;
    // A root layer asks its view to repaint when anything in its tree changes: where a layer was
    // only moved, just the areas it left and entered when `partOf` can tell them, else all of it.
    void setHostView(QWidget* view, HostArea partOf = {});

    // Draws the layer and its sublayers at their presentation values into canvas, which is in
    // the superlayer's coordinates.
    void render(Canvas& canvas);

protected:
    // Draws the content; the default asks the delegate.
    virtual void drawInContext(Canvas& canvas);

private:
    QRectF frameOf(const Values& values) const;
    template <class T> void change(const char* key, T Values::*field, const T& value);
    // Asks the hosting view to repaint these areas (in the root's superlayer coordinates), or all
    // of it when none are given.
    void invalidate(std::span<const QRectF> areas = {});
    // Where the layer draws in the root's superlayer coordinates; nothing when moving it may change
    // pixels beyond that (its sublayers, its shadow, filters on it or a layer above it).
    std::optional<QRectF> drawnAreaInRoot() const;
    // The layer's own image or its shadow must be drawn again, then repaints.
    void appearanceChanged();
    void renderSelf(Canvas& canvas);
    void renderFiltered(Canvas& canvas);
    void renderSublayers(Canvas& canvas);
    // What the layer itself draws (background, contents, drawn content and, without sublayers,
    // the border) at the scale, drawn again only when it changed; nullptr when it draws nothing.
    const QImage* ownImage(double scale);
    // An opaque one-colour rectangle on whole device pixels, drawn at full opacity, is filled
    // straight into the canvas: an image of it would cost a full-size allocation and a blend
    // per frame for the same pixels.
    bool fillsPlainRect(Canvas& canvas) const;
    bool hasBackground() const;
    bool drawsBorderInside() const;
    // Whether the layer draws anything of its own besides its drawn content.
    bool drawsBesideContent() const;
    // Changed content that is all the layer draws, composed at full opacity with no shadow,
    // where its cache would be copied one to one, gives the same picture drawn straight into the
    // canvas (for a filtered layer, the image its filters then work on). A sequence of changes
    // then costs no image of the layer's size; the cache is filled only when an unchanged layer
    // must be composited again, and drawn directly meanwhile when its memory is still being made
    // off the main thread.
    bool drawsContentDirectly(Canvas& canvas, const QRectF& area, const QSize& pixels);
    // Whether the cache of `pixels` is still being made; adopts it once it is.
    bool awaitsBackingStore(const QSize& pixels);
    void drawContentDirectly(Canvas& canvas, const QRectF& area, const QSize& pixels);
    void displayBackingStore(double scale);
    void drawBorder(Canvas& canvas);
    void drawShadow(Canvas& canvas, const QImage& own, const QRectF& area);
    QRectF contentsRect() const;

    Values m_model, m_presented;
    QPointF m_anchorPoint{0.5, 0.5};
    double m_zPosition = 0;
    bool m_hidden = false;
    bool m_masksToBounds = false;

    Color m_shadowColor = Color::rgb(0, 0, 0);
    QSizeF m_shadowOffset{0, -3};
    double m_shadowRadius = 3;
    QImage m_shadowCache;
    bool m_shadowValid = false;

    Image m_contents;
    ContentsGravity m_contentsGravity = ContentsGravity::Resize;
    double m_contentsScale = 1.0;
    std::vector<LayerFilter> m_filters;

    std::function<LayerDelegate*()> m_delegate;
    bool m_needsDisplay = false;
    bool m_drawsContent = false;
    bool m_needsDisplayOnBoundsChange = false;
    QMarginsF m_contentOverflow;
    QImage m_backingStore;
    // The content was last drawn straight into a canvas, not into the backing store.
    bool m_backingStoreStale = false;
    OffscreenInAdvance m_backingStoreInAdvance;
    QImage m_ownImage;
    bool m_ownImageValid = false;
    // The layer and its sublayers rendered and filtered, kept until anything in them changes.
    QImage m_filtered;
    bool m_filteredValid = false;

    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    QPointer<QWidget> m_hostView;
    HostArea m_hostArea;
};

} // namespace uip
