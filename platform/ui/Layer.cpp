/*
 * Keeps a tree of layers, each with model values that setters change and presented values that are
 * drawn; a change reaches the presented ones at once or step by step through the Animator. Changes
 * clear cache flags up the tree and ask the root's host widget to repaint. Rendering then walks
 * down from a layer, copying cached images where they still hold: drawn content, that content
 * composed with background and border, the shadow, and the filtered result. Content that has just
 * changed may be painted straight onto the canvas, and is stored once it stays the same.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Offscreen.h"
#include "platform/ui/Path.h"
#include "platform/ui/Shadow.h"
#include "platform/ui/Transaction.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace uip {

namespace {

double interpolate(double from, double to, double t) {
    return from + (to - from) * t;
}
QPointF interpolate(const QPointF& from, const QPointF& to, double t) {
    return from + (to - from) * t;
}
QRectF interpolate(const QRectF& from, const QRectF& to, double t) {
    return {interpolate(from.x(), to.x(), t), interpolate(from.y(), to.y(), t),
            interpolate(from.width(), to.width(), t), interpolate(from.height(), to.height(), t)};
}
Color interpolate(const Color& from, const Color& to, double t) {
    return from.blended(float(t), to);
}

// From this size on, the first touch of an image's memory costs milliseconds.
constexpr qint64 kCacheMadeInAdvanceBytes = 1 << 20;

// With a bottom margin of 3 and a top margin of 2, a rectangle at y 0 of height 10 becomes one at
// y -3 of height 15.
QRectF outset(const QRectF& rect, const QMarginsF& margins) {
    // Y up: the bottom margin lies below the origin.
    return {rect.x() - margins.left(), rect.y() - margins.bottom(),
            rect.width() + margins.left() + margins.right(),
            rect.height() + margins.top() + margins.bottom()};
}

} // namespace

// Sublayers are shared and may outlive this layer, so their pointers back to it must be cleared.
Layer::~Layer() {
    for (auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

// The anchor point is a fraction of the size. Position (50, 50) with anchor (0.5, 0.5) and size 20
// by 10 gives a frame at (40, 45). The origin of the bounds has no part in it.
QRectF Layer::frameOf(const Values& values) const {
    const QSizeF size = values.bounds.size();
    return {values.position.x() - m_anchorPoint.x() * size.width(),
            values.position.y() - m_anchorPoint.y() * size.height(), size.width(), size.height()};
}

// Compares with the model, so setting the value an animation is already heading for leaves that
// animation alone. A new animation starts from the presented value, which avoids a jump when it
// replaces one halfway.
template <class T> void Layer::change(const char* key, T Values::*field, const T& value) {
    if (m_model.*field == value) return;
    const T from = m_presented.*field;
    m_model.*field = value;

    // Only layers in a tree animate, so a layer being set up takes its values at once.
    LayerAction action = LayerAction::none();
    // The animation needs shared_from_this, which throws for a layer no shared pointer owns; such
    // a layer takes the value at once.
    if (m_superlayer && !Transaction::disableActions() && !weak_from_this().expired()) {
        // Without a delegate the action is the default one, which takes its duration and timing
        // from the current transaction.
        action = delegate() ? delegate()->actionForLayerForKey(*this, key) : LayerAction{};
        if (action.kind == LayerAction::Kind::Default)
            action =
                LayerAction::custom(Transaction::animationDuration(), Transaction::animationTimingFunction());
    }
    // Moving and fading reuse the layer's own image; anything else draws it again. A move changes
    // no pixels but those it leaves and enters.
    constexpr bool moves = std::is_same_v<T, QPointF>;
    // The keys are compared by text, so setOpacity and setShadowOpacity must go on passing exactly
    // these names; under another name each animation step would draw the layer's image again.
    const bool redraws =
        !(moves || key == std::string_view("opacity") || key == std::string_view("shadowOpacity"));
    // The area left has to be measured before the presented value changes and the area entered
    // after it. When either is unknown, the whole host is repainted.
    const auto present = [this, field, redraws](const T& shown) {
        const std::optional<QRectF> left = moves ? drawnAreaInRoot() : std::nullopt;
        m_presented.*field = shown;
        if (redraws) return appearanceChanged();
        const std::optional<QRectF> entered = left ? drawnAreaInRoot() : std::nullopt;
        if (!entered) return invalidate();
        const QRectF areas[] = {*left, *entered};
        invalidate(areas);
    };
    if (action.kind == LayerAction::Kind::None || action.duration <= 0) {
        // An animation still running under this key would go on writing its own steps over the new
        // value.
        Animator::shared().cancel(this, key);
        present(value);
        return;
    }
    // The animation runs a fraction from 0 to 1 and the value is worked out here: opacity going
    // from 1 to 0.2 shows 0.8 at 0.25. The last step presents the exact value, free of rounding.
    Animator::shared().animate(
        shared_from_this(), key, 0.0, 1.0, action.duration,
        [present, from, value](double t) { present(t >= 1.0 ? value : interpolate(from, value, t)); },
        Transaction::trackAnimation(), action.timing);
}

void Layer::setBounds(const QRectF& bounds) {
    // Must be read before the change, which overwrites the model's bounds. Moving the origin alone
    // does not count as a resize.
    const bool resized = bounds.size() != m_model.bounds.size();
    change("bounds", &Values::bounds, bounds);
    if (resized && m_needsDisplayOnBoundsChange) setNeedsDisplay();
}

void Layer::setPosition(const QPointF& position) {
    change("position", &Values::position, position);
}

void Layer::setAnchorPoint(const QPointF& anchorPoint) {
    m_anchorPoint = anchorPoint;
    invalidate();
}

// Inverse of frameOf: a frame at (40, 45) of 20 by 10 with a centred anchor sets position (50,
// 50). Bounds and position change as two keys, each with its own action, and the origin of the
// bounds is kept.
void Layer::setFrame(const QRectF& frame) {
    setBounds(QRectF(m_model.bounds.topLeft(), frame.size()));
    setPosition(
        {frame.x() + m_anchorPoint.x() * frame.width(), frame.y() + m_anchorPoint.y() * frame.height()});
}

void Layer::setOpacity(double opacity) {
    change("opacity", &Values::opacity, opacity);
}
void Layer::setBackgroundColor(const Color& color) {
    change("backgroundColor", &Values::backgroundColor, color);
}
void Layer::setBorderColor(const Color& color) {
    change("borderColor", &Values::borderColor, color);
}
void Layer::setBorderWidth(double width) {
    change("borderWidth", &Values::borderWidth, width);
}

void Layer::setCornerRadius(double radius) {
    change("cornerRadius", &Values::cornerRadius, radius);
}

void Layer::setShadowOpacity(double opacity) {
    change("shadowOpacity", &Values::shadowOpacity, opacity);
}

void Layer::setShadowColor(const Color& color) {
    m_shadowColor = color;
    // Colour and radius are baked into the shadow's image, so it must be made again; the layer's
    // own image stays valid. The offset is applied while drawing and leaves both alone.
    m_shadowValid = false;
    invalidate();
}

void Layer::setShadowOffset(const QSizeF& offset) {
    m_shadowOffset = offset;
    invalidate();
}

void Layer::setShadowRadius(double radius) {
    m_shadowRadius = radius;
    m_shadowValid = false;
    invalidate();
}

void Layer::setZPosition(double z) {
    m_zPosition = z;
    invalidate();
}

void Layer::setHidden(bool hidden) {
    m_hidden = hidden;
    invalidate();
}

void Layer::setMasksToBounds(bool masks) {
    m_masksToBounds = masks;
    appearanceChanged();
}

void Layer::setContents(const Image& contents) {
    m_contents = contents;
    appearanceChanged();
}

void Layer::setContentsGravity(ContentsGravity gravity) {
    m_contentsGravity = gravity;
    appearanceChanged();
}

void Layer::setContentsScale(double scale) {
    m_contentsScale = scale > 0 ? scale : 1.0;
    appearanceChanged();
}

void Layer::setFilters(std::vector<LayerFilter> filters) {
    m_filters = std::move(filters);
    // Without filters the filtered image is not used again, so its memory is released.
    if (m_filters.empty()) m_filtered = QImage();
    invalidate();
}

// The delegate is held weakly and looked up at each use. The plain pointer handed out is good only
// while some other owner keeps the delegate alive.
void Layer::setDelegate(const std::shared_ptr<LayerDelegate>& delegate) {
    m_delegate = [weak = std::weak_ptr<LayerDelegate>(delegate)] { return weak.lock().get(); };
}

// An object that has been destroyed, or that does not implement LayerDelegate, counts as no
// delegate.
void Layer::setDelegate(QObject* delegate) {
    m_delegate = [pointer = QPointer<QObject>(delegate)] {
        return dynamic_cast<LayerDelegate*>(pointer.data());
    };
}

// Also marks the layer as one with drawn content; without that mark rendering does not call
// drawInContext.
void Layer::setNeedsDisplay() {
    m_needsDisplay = true;
    m_drawsContent = true;
    appearanceChanged();
}

void Layer::setContentOverflow(const QMarginsF& margins) {
    m_contentOverflow = margins;
    setNeedsDisplay();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), m_sublayers.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    // Leaving the old parent comes first, so within the same parent the index counts the remaining
    // sublayers: in a, b, c, inserting a at 2 gives b, c, a. An index past the end appends.
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    m_sublayers.insert(m_sublayers.begin() + std::min(index, m_sublayers.size()), std::move(layer));
    appearanceChanged(); // a border now goes above the sublayers
}

void Layer::removeFromSuperlayer() {
    if (!m_superlayer) return;
    Layer* parent = std::exchange(m_superlayer, nullptr);
    // Losing its last sublayer brings the parent's border back into the parent's own image.
    parent->appearanceChanged();
    auto self = shared_from_this(); // the parent may hold the last reference
    std::erase(parent->m_sublayers, self);
}

// The host counts on the root layer alone, where invalidate looks for it. The area function turns
// a rectangle in the root's outer coordinates into a part of the widget, or gives nothing when it
// cannot.
void Layer::setHostView(QWidget* view, HostArea partOf) {
    m_hostView = view;
    m_hostArea = std::move(partOf);
}

// Marks the composed image and the shadow made from it as out of date. The backing store with the
// drawn content stays, so a new background or border does not call the delegate again.
void Layer::appearanceChanged() {
    m_ownImageValid = false;
    m_shadowValid = false;
    invalidate();
}

void Layer::invalidate(std::span<const QRectF> areas) {
    // Any change in a tree reaches the filtered renderings of the layers it lies in.
    Layer* root = this;
    root->m_filteredValid = false;
    while (root->m_superlayer) {
        root = root->m_superlayer;
        root->m_filteredValid = false;
    }
    QWidget* host = root->m_hostView;
    if (!host) return;
    // A partial repaint needs both known areas and a way to map them; failing either, the whole
    // widget is updated.
    if (areas.empty() || !root->m_hostArea) return host->update();
    for (const QRectF& area : areas) {
        const std::optional<QRect> part = root->m_hostArea(area);
        if (!part) return host->update();
        host->update(*part);
    }
}

std::optional<QRectF> Layer::drawnAreaInRoot() const {
    // Sublayers, a shadow or filters may reach beyond the layer's frame, so no area is promised
    // for them. A filter on a layer above, tested below, may likewise spread the change.
    if (!m_sublayers.empty() || m_presented.shadowOpacity > 0 || !m_filters.empty()) return std::nullopt;
    QRectF area = outset(presentationFrame(), m_contentOverflow);
    for (const Layer* above = m_superlayer; above; above = above->m_superlayer) {
        if (!above->m_filters.empty()) return std::nullopt;
        const QRectF frame = above->presentationFrame();
        const QRectF bounds = above->m_presented.bounds;
        // Turns the parent's inner coordinates into those its frame is given in. An area at (10,
        // 10) in a parent with frame origin (100, 50) and bounds origin (0, 20) moves to (110,
        // 40).
        area.translate(frame.x() - bounds.x(), frame.y() - bounds.y());
    }
    return area;
}

void Layer::drawInContext(Canvas& canvas) {
    if (auto* drawer = delegate()) drawer->drawLayerInContext(*this, canvas);
}

void Layer::render(Canvas& canvas) {
    if (m_hidden || m_presented.opacity <= 0) return;
    if (m_filters.empty()) {
        renderSelf(canvas);
    } else {
        renderFiltered(canvas);
    }
}

// The filtered image holds the layer with its opacity and sublayers, cut to the frame and its
// overflow margins. It is made again after any change beneath the layer, or when the scale or
// pixel size differs.
void Layer::renderFiltered(Canvas& canvas) {
    const QRectF area = outset(presentationFrame(), m_contentOverflow);
    const double scale = canvas.devicePixelRatio();
    if (!m_filteredValid || m_filtered.devicePixelRatio() != scale ||
        m_filtered.size() != offscreenPixelSize(area.size(), scale)) {
        clearedOffscreen(m_filtered, area.size(), scale);
        {
            // The painter ends with this block, before the filters work on the pixels.
            QPainter painter(&m_filtered);
            Canvas offscreen(painter, area.height());
            offscreen.translate(-area.x(), -area.y());
            renderSelf(offscreen);
        }
        for (const auto& filter : m_filters)
            filter(m_filtered);
        m_filteredValid = true;
    }
    drawOffscreen(canvas, m_filtered, area);
}

void Layer::renderSelf(Canvas& canvas) {
    const Values& values = m_presented;
    const QRectF frame = presentationFrame();
    const QRectF area = outset(values.bounds, m_contentOverflow);
    canvas.saveGraphicsState();
    // From here on, drawing is in the bounds' own coordinates: with bounds origin (0, 20) and
    // frame origin (10, 10), the point (0, 20) lands at (10, 10).
    canvas.translate(frame.x() - values.bounds.x(), frame.y() - values.bounds.y());
    // Multiplies with the opacity already set by the layers above: 0.5 inside 0.5 draws at 0.25.
    canvas.setAlpha(canvas.painter().opacity() * values.opacity);

    // Each frame copies the layer's own image (and its shadow's) rather than drawing it again.
    const bool plainFill = fillsPlainRect(canvas);
    if (plainFill) canvas.fillRect(values.bounds, values.backgroundColor);
    const QSize pixels = offscreenPixelSize(area.size(), canvas.devicePixelRatio());
    if (drawsContentDirectly(canvas, area, pixels)) {
        drawContentDirectly(canvas, area, pixels);
    } else {
        const QImage* own = plainFill ? nullptr : ownImage(canvas.devicePixelRatio());
        if (own && values.shadowOpacity > 0) drawShadow(canvas, *own, area);
        if (own) drawOffscreen(canvas, *own, area);
    }
    if (!m_sublayers.empty()) {
        canvas.saveGraphicsState();
        if (m_masksToBounds)
            canvas.clip(Path::roundedRect(values.bounds, values.cornerRadius, values.cornerRadius));
        renderSublayers(canvas);
        // Ends the clip to the bounds before the border is drawn, so the border lies over the
        // sublayers and is not cut by it.
        canvas.restoreGraphicsState();
        if (values.borderWidth > 0) drawBorder(canvas);
    }
    canvas.restoreGraphicsState();
}

// Draws by ascending depth, with insertion order deciding ties: depths 0, 1, 0 draw first, third,
// second. Sorting a copy leaves the indices of insertSublayer as they were.
void Layer::renderSublayers(Canvas& canvas) {
    const auto byDepth = [](const auto& a, const auto& b) { return a->m_zPosition < b->m_zPosition; };
    if (std::is_sorted(m_sublayers.begin(), m_sublayers.end(), byDepth)) {
        for (const auto& sublayer : m_sublayers)
            sublayer->render(canvas);
        return;
    }
    auto ordered = m_sublayers;
    std::stable_sort(ordered.begin(), ordered.end(), byDepth);
    for (const auto& sublayer : ordered)
        sublayer->render(canvas);
}

// True when the layer is no more than an opaque rectangle on whole device pixels; a direct fill
// then gives the same picture without an image of the layer's size.
bool Layer::fillsPlainRect(Canvas& canvas) const {
    const Values& values = m_presented;
    if (m_drawsContent || !m_contents.isNull() || m_masksToBounds || values.borderWidth > 0 ||
        values.cornerRadius > 0 || values.shadowOpacity > 0 || values.backgroundColor.isClear() ||
        values.backgroundColor.alphaComponent() < 1 || canvas.painter().opacity() < 1)
        return false;
    return coversWholeDevicePixels(canvas.painter(), values.bounds);
}

bool Layer::hasBackground() const {
    const Color& color = m_presented.backgroundColor;
    return !color.isClear() && color.alphaComponent() > 0;
}

// With sublayers present, renderSelf draws the border after them instead.
bool Layer::drawsBorderInside() const {
    return m_presented.borderWidth > 0 && m_sublayers.empty();
}

// Tells whether the drawn content needs composing with anything else. Masking counts, because the
// content has to be clipped to the rounded bounds.
bool Layer::drawsBesideContent() const {
    return hasBackground() || !m_contents.isNull() || drawsBorderInside() || m_masksToBounds;
}

// Direct painting must match what copying an image would show, so it asks for full opacity, no
// shadow and a one-to-one pixel mapping. The last test may take the image prepared in advance, so
// calling this has an effect and renderSelf does it once.
bool Layer::drawsContentDirectly(Canvas& canvas, const QRectF& area, const QSize& pixels) {
    if (!m_drawsContent || !(m_needsDisplay || m_backingStoreStale) || drawsBesideContent() ||
        m_presented.shadowOpacity > 0 || canvas.painter().opacity() < 1 ||
        !copiesOneToOne(canvas.painter(), area, pixels))
        return false;
    return m_needsDisplay || awaitsBackingStore(pixels);
}

// A true result means one more frame of direct drawing. An image prepared for another size is
// dropped, and the memory is then left to displayBackingStore.
bool Layer::awaitsBackingStore(const QSize& pixels) {
    if (m_backingStore.size() == pixels) return false;
    std::optional<QImage> made = m_backingStoreInAdvance.take();
    if (!made) return true;
    if (made->size() == pixels) m_backingStore = std::move(*made);
    return false;
}

// Shows the content now and leaves the stored copy marked stale, so a later unchanged frame knows
// to fill it. At 4 bytes a pixel, 512 by 512 just reaches the size for which the memory is
// prepared in advance.
void Layer::drawContentDirectly(Canvas& canvas, const QRectF& area, const QSize& pixels) {
    m_needsDisplay = false;
    m_backingStoreStale = true;
    if (area.isEmpty()) return;
    canvas.saveGraphicsState();
    // An image would cut the content at its edges; the clip does the same here.
    canvas.clipToRect(area);
    // The content sees the painter as it would see a fresh one on its own image.
    QPainter& painter = canvas.painter();
    painter.setPen(QPen());
    painter.setBrush(QBrush());
    painter.setFont(QFont());
    drawInContext(canvas);
    canvas.restoreGraphicsState();

    // A large cache would cost the main thread its fresh memory at the first unchanged frame.
    if (m_backingStore.size() != pixels &&
        qint64(pixels.width()) * pixels.height() * 4 >= kCacheMadeInAdvanceBytes)
        m_backingStoreInAdvance.prepare(pixels, canvas.devicePixelRatio());
}

// Returns one of the layer's cached images, or null when there is nothing to draw. The backing
// store is refreshed first, because the composed image and the shadow are made from it.
const QImage* Layer::ownImage(double scale) {
    const Values& values = m_presented;
    if (m_drawsContent && (m_needsDisplay || m_backingStoreStale || m_backingStore.isNull() ||
                           m_backingStore.devicePixelRatio() != scale)) {
        displayBackingStore(scale);
        m_ownImageValid = false;
        m_shadowValid = false;
    }
    const QImage* drawn = m_drawsContent && !m_backingStore.isNull() ? &m_backingStore : nullptr;
    // Drawn content alone needs no second image.
    if (!drawsBesideContent()) return drawn;

    const QRectF area = outset(values.bounds, m_contentOverflow);
    if (area.isEmpty()) return nullptr;
    if (!m_ownImageValid || m_ownImage.devicePixelRatio() != scale) {
        clearedOffscreen(m_ownImage, area.size(), scale);
        QPainter painter(&m_ownImage);
        Canvas own(painter, area.height());
        // Puts the area's corner at the image's: an overflow of 4 to the left starts the area at
        // -4, so drawing shifts right by 4.
        own.translate(-area.x(), -area.y());
        const Path shape = Path::roundedRect(values.bounds, values.cornerRadius, values.cornerRadius);
        // The order is the stacking order: background, contents, drawn content, border. The clip
        // comes after the background, which already has the rounded shape.
        if (hasBackground()) own.fill(shape, values.backgroundColor);
        if (m_masksToBounds) own.clip(shape);
        if (!m_contents.isNull()) own.drawImage(m_contents, contentsRect());
        if (drawn) drawOffscreen(own, *drawn, area);
        if (drawsBorderInside()) drawBorder(own);
        m_ownImageValid = true;
        m_shadowValid = false;
    }
    return &m_ownImage;
}

void Layer::displayBackingStore(double scale) {
    const QRectF area = outset(m_presented.bounds, m_contentOverflow);
    // Cleared before the content draws, so a setNeedsDisplay made during the drawing still holds
    // for the next frame.
    m_needsDisplay = false;
    m_backingStoreStale = false;
    if (area.isEmpty()) {
        m_backingStore = QImage();
        return;
    }
    clearedOffscreen(m_backingStore, area.size(), scale);
    QPainter painter(&m_backingStore);
    Canvas content(painter, area.height());
    content.translate(-area.x(), -area.y());
    drawInContext(content);
}

void Layer::drawBorder(Canvas& canvas) {
    const Values& values = m_presented;
    // A stroke lies half on each side of its path, so the path moves in by half the width. Width 2
    // and corner radius 6 give a path 1 inside with radius 5, whose outer edge follows the bounds.
    const double half = values.borderWidth / 2;
    const double radius = std::max(0.0, values.cornerRadius - half);
    Path border = Path::roundedRect(values.bounds.adjusted(half, half, -half, -half), radius, radius);
    border.setLineWidth(values.borderWidth);
    canvas.stroke(border, values.borderColor);
}

void Layer::drawShadow(Canvas& canvas, const QImage& own, const QRectF& area) {
    const double scale = canvas.devicePixelRatio();
    if (!m_shadowValid || m_shadowCache.devicePixelRatio() != scale) {
        // Opacity and offset are left out of the cached image and applied as it is drawn, so
        // animating the shadow's opacity reuses it.
        m_shadowCache = shadowImage(own, m_shadowColor, m_shadowRadius * scale);
        m_shadowValid = true;
    }
    // Rounds the margin up to whole device pixels: radius 3 at scale 1.5 is 4.5 pixels, taken as
    // 5, or about 3.33 logical.
    const double grow = std::ceil(m_shadowRadius * scale) / scale;
    const QRectF shadowArea = outset(area, QMarginsF(grow, grow, grow, grow))
                                  .translated(m_shadowOffset.width(), m_shadowOffset.height());
    drawOffscreen(canvas, m_shadowCache, shadowArea, m_presented.shadowOpacity);
}

QRectF Layer::contentsRect() const {
    const QRectF bounds = m_presented.bounds;
    // Uses the pixel size and the layer's contents scale, not the image's own: 40 by 40 pixels at
    // 2 measure 20 by 20. In bounds of 100 by 50, ResizeAspect makes that 50 by 50 and
    // ResizeAspectFill 100 by 100, reaching past the bounds above and below.
    const QSizeF natural = QSizeF(m_contents.qImage().size()) / m_contentsScale;
    QSizeF size = natural;
    switch (m_contentsGravity) {
    case ContentsGravity::Resize:
        return bounds;
    case ContentsGravity::Center:
        break;
    case ContentsGravity::ResizeAspect:
        size = natural.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    case ContentsGravity::ResizeAspectFill:
        size = natural.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        break;
    }
    return {bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
            size.height()};
}

} // namespace uip
