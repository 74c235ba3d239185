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

namespace uip {

namespace {

double interpolate(double from, double to, double t) { return from + (to - from) * t; }
QPointF interpolate(const QPointF& from, const QPointF& to, double t) { return from + (to - from) * t; }
QRectF interpolate(const QRectF& from, const QRectF& to, double t) {
    return {interpolate(from.x(), to.x(), t), interpolate(from.y(), to.y(), t),
            interpolate(from.width(), to.width(), t), interpolate(from.height(), to.height(), t)};
}
Color interpolate(const Color& from, const Color& to, double t) { return from.blended(float(t), to); }

QRectF outset(const QRectF& rect, const QMarginsF& margins) {
    // Y up: the bottom margin lies below the origin.
    return {rect.x() - margins.left(), rect.y() - margins.bottom(), rect.width() + margins.left() + margins.right(),
            rect.height() + margins.top() + margins.bottom()};
}

} // namespace

Layer::~Layer() {
    for (auto& sublayer : m_sublayers) sublayer->m_superlayer = nullptr;
}

QRectF Layer::frameOf(const Values& values) const {
    const QSizeF size = values.bounds.size();
    return {values.position.x() - m_anchorPoint.x() * size.width(),
            values.position.y() - m_anchorPoint.y() * size.height(), size.width(), size.height()};
}

template <class T>
void Layer::change(const char* key, T Values::*field, const T& value) {
    if (m_model.*field == value) return;
    const T from = m_presented.*field;
    m_model.*field = value;

    // Only layers in a tree animate, so a layer being set up takes its values at once.
    LayerAction action = LayerAction::none();
    if (m_superlayer && !Transaction::disableActions() && !weak_from_this().expired()) {
        action = delegate() ? delegate()->actionForLayerForKey(*this, key) : LayerAction{};
        if (action.kind == LayerAction::Kind::Default)
            action = LayerAction::custom(Transaction::animationDuration(), Transaction::animationTimingFunction());
    }
    if (action.kind == LayerAction::Kind::None || action.duration <= 0) {
        Animator::shared().cancel(this, key);
        m_presented.*field = value;
        invalidate();
        return;
    }
    Animator::shared().animate(
        shared_from_this(), key, 0.0, 1.0, action.duration,
        [this, field, from, value](double t) {
            m_presented.*field = t >= 1.0 ? value : interpolate(from, value, t);
            invalidate();
        },
        Transaction::trackAnimation(), action.timing);
}

void Layer::setBounds(const QRectF& bounds) {
    const bool resized = bounds.size() != m_model.bounds.size();
    change("bounds", &Values::bounds, bounds);
    if (resized && m_needsDisplayOnBoundsChange) setNeedsDisplay();
}

void Layer::setPosition(const QPointF& position) { change("position", &Values::position, position); }

void Layer::setAnchorPoint(const QPointF& anchorPoint) {
    m_anchorPoint = anchorPoint;
    invalidate();
}

void Layer::setFrame(const QRectF& frame) {
    setBounds(QRectF(m_model.bounds.topLeft(), frame.size()));
    setPosition({frame.x() + m_anchorPoint.x() * frame.width(), frame.y() + m_anchorPoint.y() * frame.height()});
}

void Layer::setOpacity(double opacity) { change("opacity", &Values::opacity, opacity); }
void Layer::setBackgroundColor(const Color& color) { change("backgroundColor", &Values::backgroundColor, color); }
void Layer::setBorderColor(const Color& color) { change("borderColor", &Values::borderColor, color); }
void Layer::setBorderWidth(double width) { change("borderWidth", &Values::borderWidth, width); }

void Layer::setCornerRadius(double radius) {
    m_shadowCache = QImage();
    change("cornerRadius", &Values::cornerRadius, radius);
}

void Layer::setShadowOpacity(double opacity) { change("shadowOpacity", &Values::shadowOpacity, opacity); }

void Layer::setShadowColor(const Color& color) {
    m_shadowColor = color;
    m_shadowCache = QImage();
    invalidate();
}

void Layer::setShadowOffset(const QSizeF& offset) {
    m_shadowOffset = offset;
    invalidate();
}

void Layer::setShadowRadius(double radius) {
    m_shadowRadius = radius;
    m_shadowCache = QImage();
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
    invalidate();
}

void Layer::setContents(const Image& contents) {
    m_contents = contents;
    m_shadowCache = QImage();
    invalidate();
}

void Layer::setContentsGravity(ContentsGravity gravity) {
    m_contentsGravity = gravity;
    invalidate();
}

void Layer::setContentsScale(double scale) {
    m_contentsScale = scale > 0 ? scale : 1.0;
    invalidate();
}

void Layer::setFilters(std::vector<LayerFilter> filters) {
    m_filters = std::move(filters);
    invalidate();
}

void Layer::setDelegate(const std::shared_ptr<LayerDelegate>& delegate) {
    m_delegate = [weak = std::weak_ptr<LayerDelegate>(delegate)] { return weak.lock().get(); };
}

void Layer::setDelegate(QObject* delegate) {
    m_delegate = [pointer = QPointer<QObject>(delegate)] { return dynamic_cast<LayerDelegate*>(pointer.data()); };
}

void Layer::setNeedsDisplay() {
    m_needsDisplay = true;
    m_drawsContent = true;
    m_shadowCache = QImage();
    invalidate();
}

void Layer::setContentOverflow(const QMarginsF& margins) {
    m_contentOverflow = margins;
    setNeedsDisplay();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), m_sublayers.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    m_sublayers.insert(m_sublayers.begin() + std::min(index, m_sublayers.size()), std::move(layer));
    invalidate();
}

void Layer::removeFromSuperlayer() {
    if (!m_superlayer) return;
    Layer* parent = std::exchange(m_superlayer, nullptr);
    parent->invalidate();
    auto self = shared_from_this(); // the parent may hold the last reference
    std::erase(parent->m_sublayers, self);
}

void Layer::setHostView(QWidget* view) { m_hostView = view; }

void Layer::invalidate() {
    Layer* root = this;
    while (root->m_superlayer) root = root->m_superlayer;
    if (root->m_hostView) root->m_hostView->update();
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

void Layer::renderFiltered(Canvas& canvas) {
    const QRectF area = outset(presentationFrame(), m_contentOverflow);
    QImage& buffer = clearedOffscreen(m_filterBuffer, area.size(), canvas.devicePixelRatio());
    {
        QPainter painter(&buffer);
        Canvas offscreen(painter, area.height());
        offscreen.translate(-area.x(), -area.y());
        renderSelf(offscreen);
    }
    for (const auto& filter : m_filters) filter(buffer);
    canvas.drawImage(Image(buffer), area);
}

void Layer::renderSelf(Canvas& canvas) {
    const Values& values = m_presented;
    const QRectF frame = presentationFrame();
    canvas.saveGraphicsState();
    canvas.translate(frame.x() - values.bounds.x(), frame.y() - values.bounds.y());
    canvas.setAlpha(canvas.painter().opacity() * values.opacity);

    if (values.shadowOpacity > 0) drawShadow(canvas);
    const Path shape = Path::roundedRect(values.bounds, values.cornerRadius, values.cornerRadius);
    if (!values.backgroundColor.isClear() && values.backgroundColor.alphaComponent() > 0)
        canvas.fill(shape, values.backgroundColor);

    canvas.saveGraphicsState();
    if (m_masksToBounds) canvas.clip(shape);
    drawContents(canvas);
    drawBackingStore(canvas);
    const bool ordered = std::is_sorted(m_sublayers.begin(), m_sublayers.end(), [](const auto& a, const auto& b) {
        return a->m_zPosition < b->m_zPosition;
    });
    if (ordered) {
        for (const auto& sublayer : m_sublayers) sublayer->render(canvas);
    } else {
        auto byDepth = m_sublayers;
        std::stable_sort(byDepth.begin(), byDepth.end(),
                         [](const auto& a, const auto& b) { return a->m_zPosition < b->m_zPosition; });
        for (const auto& sublayer : byDepth) sublayer->render(canvas);
    }
    canvas.restoreGraphicsState();

    if (values.borderWidth > 0) {
        const double half = values.borderWidth / 2;
        Path border = Path::roundedRect(values.bounds.adjusted(half, half, -half, -half),
                                        std::max(0.0, values.cornerRadius - half),
                                        std::max(0.0, values.cornerRadius - half));
        border.setLineWidth(values.borderWidth);
        canvas.stroke(border, values.borderColor);
    }
    canvas.restoreGraphicsState();
}

void Layer::drawShadow(Canvas& canvas) {
    const Values& values = m_presented;
    const double scale = canvas.devicePixelRatio();
    const QRectF area = outset(values.bounds, m_contentOverflow);
    if (m_shadowCache.isNull() || m_shadowCacheSize != area.size() || m_shadowCache.devicePixelRatio() != scale) {
        // The silhouette is what the layer itself draws: background shape, contents, content.
        QImage silhouette;
        clearedOffscreen(silhouette, area.size(), scale);
        {
            QPainter painter(&silhouette);
            Canvas offscreen(painter, area.height());
            offscreen.translate(-area.x(), -area.y());
            offscreen.fill(Path::roundedRect(values.bounds, values.cornerRadius, values.cornerRadius),
                           Color::rgb(0, 0, 0, values.backgroundColor.isClear() ? 0.0f : 1.0f));
            drawContents(offscreen);
            drawBackingStore(offscreen);
        }
        m_shadowCache = shadowImage(silhouette, m_shadowColor, m_shadowRadius * scale);
        m_shadowCacheSize = area.size();
    }
    const QRectF shadowArea = outset(area, QMarginsF(m_shadowRadius, m_shadowRadius, m_shadowRadius, m_shadowRadius))
                                  .translated(m_shadowOffset.width(), m_shadowOffset.height());
    canvas.drawImage(Image(m_shadowCache), shadowArea, values.shadowOpacity);
}

QRectF Layer::contentsRect() const {
    const QRectF bounds = m_presented.bounds;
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

void Layer::drawContents(Canvas& canvas) {
    if (!m_contents.isNull()) canvas.drawImage(m_contents, contentsRect());
}

void Layer::drawBackingStore(Canvas& canvas) {
    if (!m_drawsContent) return;
    const double scale = canvas.devicePixelRatio();
    const QRectF area = outset(m_presented.bounds, m_contentOverflow);
    if (area.isEmpty()) return;
    if (m_needsDisplay || m_backingStore.isNull() || m_backingStore.devicePixelRatio() != scale) {
        clearedOffscreen(m_backingStore, area.size(), scale);
        QPainter painter(&m_backingStore);
        Canvas content(painter, area.height());
        content.translate(-area.x(), -area.y());
        drawInContext(content);
        m_needsDisplay = false;
    }
    canvas.drawImage(Image(m_backingStore), area);
}

} // namespace uip
