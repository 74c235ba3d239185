/*
 * Keeps a scroll area's look in step with its settings: setters store a value, then pass it on to
 * the shadow overlay, the Qt frame or the floating scrollers. Height, opacity and brightness reach
 * the overlay through updateInnerShadowView. The area's hidden scroll bars still hold range and
 * position, and a range change, a resize or a new border type runs placeScrollers. That method
 * uses both scrollers unchecked, so the constructor makes them before any of these can happen.
 */
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollView.h"

#include "duvaver2/NRUIKit/NRUICoding.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

namespace {

constexpr double kLineBorderWidth = 2;

} // namespace

NRUIScrollView::NRUIScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Must be set before makeScroller runs, which hands this colour to each scroller. With the
    // starting brightness of 0 the level asked for is -1.
    m_backgroundColor = NRUIColor::uiBackgroundColorWithLevel(m_brightness - 1);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, m_backgroundColor.toQColor());
    viewport()->setPalette(palette);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    // Switching the bars off hides them but leaves their range, page step and value working, which
    // the scrollers made next read and drive.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_verticalScroller = makeScroller(*verticalScrollBar());
    m_horizontalScroller = makeScroller(*horizontalScrollBar());
    // The shadow starts switched on, so this makes the first overlay, and making it after the
    // scrollers puts it above them.
    updateInnerShadowView();
}

NRUITransparentScroller* NRUIScrollView::makeScroller(QScrollBar& model) {
    auto* scroller = new NRUITransparentScroller(model, this);
    scroller->setBackgroundColor(m_backgroundColor);
    scroller->hide();
    connect(&model, &QAbstractSlider::rangeChanged, this, [this] { placeScrollers(); });
    return scroller;
}

// QRect::right() and bottom() name the last pixel inside, hence the + 1: content 200 wide from x 0
// has right() 199, so the vertical scroller starts at 185 and covers 185 to 199. When both
// directions scroll, each scroller gives up 15 at its end, so they don't overlap in the corner.
void NRUIScrollView::placeScrollers() {
    const QRect content = contentsRect();
    const int thickness = NRUITransparentScroller::kThickness;
    const bool vertical = m_verticalScroller->canScroll();
    const bool horizontal = m_horizontalScroller->canScroll();
    m_verticalScroller->setGeometry(content.right() + 1 - thickness, content.top(), thickness,
                                    content.height() - (horizontal ? thickness : 0));
    m_horizontalScroller->setGeometry(content.left(), content.bottom() + 1 - thickness,
                                      content.width() - (vertical ? thickness : 0), thickness);
    m_verticalScroller->setVisible(vertical);
    m_horizontalScroller->setVisible(horizontal);
}

double NRUIScrollView::uncoveredContentWidth() const {
    return contentsRect().width() -
           (m_verticalScroller->canScroll() ? NRUITransparentScroller::kThickness : 0);
}

// The delegated constructor has already made a default overlay, which the setters below update or,
// with the shadow off, delete. An archived overlay then replaces it.
NRUIScrollView::NRUIScrollView(const foundation::PlistValue::Dictionary& coder, QWidget* parent)
    : NRUIScrollView(parent) {
    const auto number = [&coder](const char* key) { return NRUIDecodedNumber(coder, key).value_or(0); };
    setBrightness(static_cast<int64_t>(number(kNRUIBrightness)));
    setInnerShadow(number(kNRUIInnerShadowBool) != 0);
    setInnerShadowHeight(static_cast<float>(number(kNRUIInnerShadowHeight)));
    setInnerShadowOpacity(static_cast<float>(number(kNRUIInnerShadowOpacity)));
    const double borderType = number(kNRUIBorderType);
    // Converting a negative double to an unsigned integer is undefined in C++, so anything not
    // above 0 becomes NoBorder before the cast.
    setBorderType(borderType > 0 ? static_cast<uint64_t>(borderType) : NoBorder);
    const auto* overlay = NRUIDecodedDictionary(coder, kNRUIInnerShadowView);
    setInnerShadowView(overlay ? NRUIScrollViewInnerShadowView::createWithCoder(*overlay) : nullptr);
    // Gives the replaced overlay the scroll view's own height, opacity and brightness, which
    // override those it was archived with; its archived colour stays. If the shadow is on and no
    // overlay was archived, this makes one.
    updateInnerShadowView();
}

void NRUIScrollView::encodeWithCoder(foundation::PlistValue::Dictionary& coder) const {
    coder[kNRUIBrightness] = m_brightness;
    coder[kNRUIInnerShadowBool] = m_innerShadow;
    coder[kNRUIInnerShadowHeight] = m_innerShadowHeight;
    coder[kNRUIInnerShadowOpacity] = m_innerShadowOpacity;
    coder[kNRUIBorderType] = static_cast<int64_t>(m_borderType);
    // Without an overlay the key is left out, which the decoding constructor reads as none.
    if (m_innerShadowView) {
        foundation::PlistValue::Dictionary overlay;
        m_innerShadowView->encodeWithCoder(overlay);
        coder[kNRUIInnerShadowView] = std::move(overlay);
    }
}

void NRUIScrollView::setInnerShadow(bool innerShadow) {
    m_innerShadow = innerShadow;
    if (innerShadow) {
        updateInnerShadowView();
    } else {
        setInnerShadowView(nullptr);
    }
    update();
}

// Takes ownership and deletes the previous overlay, so pointers to that one must not be kept.
// Passing the current overlay again returns early, as it would otherwise be deleted and then used.
void NRUIScrollView::setInnerShadowView(NRUIScrollViewInnerShadowView* overlay) {
    if (overlay == m_innerShadowView) return;
    delete m_innerShadowView;
    m_innerShadowView = overlay;
    if (!overlay) return;
    // Qt hides a widget when its parent changes, so show() has to come after setParent().
    overlay->setParent(this);
    overlay->setFrame(bounds());
    overlay->show();
    overlay->raise();
}

void NRUIScrollView::setInnerShadowHeight(double height) {
    m_innerShadowHeight = height;
    if (m_innerShadow) updateInnerShadowView();
}

void NRUIScrollView::setInnerShadowOpacity(double opacity) {
    m_innerShadowOpacity = opacity;
    if (m_innerShadow) updateInnerShadowView();
}

void NRUIScrollView::setBrightness(int64_t level) {
    m_brightness = level;
    if (m_innerShadow) updateInnerShadowView();
}

// Setting the height alone asks for no redraw, so the request at the end is what brings a new
// height to the screen. Raising each time puts the shadow back over children added or raised
// since.
void NRUIScrollView::updateInnerShadowView() {
    if (!m_innerShadow) return;
    if (!m_innerShadowView) setInnerShadowView(uip::View::create<NRUIScrollViewInnerShadowView>());
    m_innerShadowView->setOpacity(static_cast<float>(m_innerShadowOpacity));
    m_innerShadowView->setHeight(static_cast<float>(m_innerShadowHeight));
    m_innerShadowView->setBrightness(m_brightness);
    m_innerShadowView->raise();
    m_innerShadowView->setNeedsDisplay();
}

void NRUIScrollView::setBorderType(uint64_t type) {
    m_borderType = type;
    // The frame keeps the content and scroll bars clear of the ring, which is painted over it.
    if (type == LineBorder) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(static_cast<int>(kLineBorderWidth));
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    // The frame style and line width change contentsRect(), so the scrollers are placed after both
    // are set. With the line border on, the content starts 2 in from each side.
    placeScrollers();
    update();
}

void NRUIScrollView::setBorderColor(const std::optional<uip::Color>& color) {
    m_borderColor = color;
    update();
}

uip::Path NRUIScrollView::bezierPathForKey(const QString& /*key*/) const {
    return uip::Path::rect(bounds());
}

uip::Color NRUIScrollView::colorForKey(const QString& /*key*/) const {
    return NRUIColor::uiErrorColorWithLevel(m_brightness);
}

void NRUIScrollView::drawBorder(uip::Canvas& canvas) {
    if (m_borderType != LineBorder) return;
    // Without a colour of its own the ring takes whatever the painter holds: black.
    const uip::Color color = m_borderColor.value_or(uip::Color());
    // The outer rectangle lies 2 outside the bounds and the inner one 2 inside, and running the
    // inner one backwards leaves the middle unfilled. In a view 100 wide the ring's left side
    // spans -2 to 2; the widget clips the outer half, leaving the visible 2.
    uip::Path ring = uip::Path::rect(
        bounds().adjusted(-kLineBorderWidth, -kLineBorderWidth, kLineBorderWidth, kLineBorderWidth));
    ring.appendReversed(uip::Path::rect(
        bounds().adjusted(kLineBorderWidth, kLineBorderWidth, -kLineBorderWidth, -kLineBorderWidth)));
    canvas.fill(ring, color);
}

bool NRUIScrollView::event(QEvent* event) {
    // The scroll area paints its own frame here, not in paintEvent (which paints the viewport).
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        uip::Canvas canvas(painter, height());
        drawBorder(canvas);
    }
    return handled;
}

// A scroll area receives its viewport's resize here, so event->size() is not the size of the whole
// view. The overlay is in no layout and takes its frame from bounds() instead.
void NRUIScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (m_innerShadowView) m_innerShadowView->setFrame(bounds());
    placeScrollers();
}

void NRUIScrollView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    // The overlay stays put while the content moves beneath it, so it is repainted over the new
    // content.
    if (m_innerShadowView) m_innerShadowView->update();
}
