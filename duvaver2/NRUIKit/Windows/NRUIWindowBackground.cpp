/*
 * Paints a window's background in layers and turns presses on it into window moves. drawContent
 * reads its colours by key and takes the shapes from bezierPathForKey. initColors supplies the
 * defaults when the view first finds its window and again when that window changes. A press
 * creates the mover that the following drags use, and the release discards it.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindowBackground.h"

#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Gradient.h"

NRUIWindowBackground::NRUIWindowBackground(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {}

void NRUIWindowBackground::setup() {
    NRUIView::setup();
    // Without a parent, window() returns the view itself, so the defaults wait for
    // viewDidMoveToSuperview.
    if (parentWidget()) {
        m_window = window();
        initColors();
    }
}

void NRUIWindowBackground::viewDidMoveToSuperview() {
    NRUIView::viewDidMoveToSuperview();
    // A move within the same window keeps the colours and settings a caller has changed, which
    // initColors would overwrite.
    if (window() == m_window) return;
    m_window = window();
    initColors();
}

void NRUIWindowBackground::initColors() {
    m_strokes = true;
    m_cornerRadius = 4;
    m_drawsInnerShadow = false;
    m_shadowHeight = 5;
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(0), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(0), kNRUIInnerShadowColor);
    setNeedsDisplay();
}

void NRUIWindowBackground::setDrawsWindowBorder(bool draws) {
    m_drawsWindowBorder = draws;
    setStrokes(draws);
}

uip::Path NRUIWindowBackground::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    if (key == kNRUIBackgroundPath) {
        if (!m_strokes) return uip::Path::roundedRect(b, m_cornerRadius, m_cornerRadius);
        // The inset leaves a 1-point border uncovered. With bounds 50 high and radius 4, it spans
        // y 1 to 49 and the added rectangle y 45 to 49, the top edge in y-up coordinates.
        const QRectF inset = b.adjusted(1, 1, -1, -1);
        uip::Path path = uip::Path::roundedRect(inset, m_cornerRadius, m_cornerRadius);
        // Squares the two top corners again.
        path.appendRect({inset.x(), inset.bottom() - m_cornerRadius, inset.width(), m_cornerRadius});
        return path;
    }
    if (key == kNRUIInnerShadowPath) return NRUIInnerShadowBandPath(b, m_shadowHeight);
    return NRUIView::bezierPathForKey(key);
}

void NRUIWindowBackground::drawContent(uip::Canvas& canvas) {
    canvas.fillRect(bounds(), colorForKey(kNRUIBackgroundColorNormal));
    // The stroke colour fills the whole bounds, so it must come before the background path, which
    // leaves it visible only at the border and the rounded corners.
    drawStroke(canvas);
    drawBackground(canvas);
    drawInnerShadow(canvas);
}

void NRUIWindowBackground::drawStroke(uip::Canvas& canvas) {
    if (m_strokes) canvas.fillRect(bounds(), colorForKey(kNRUIStrokeColorNormal));
}

void NRUIWindowBackground::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
}

void NRUIWindowBackground::drawInnerShadow(uip::Canvas& canvas) {
    if (!m_drawsInnerShadow) return;
    const uip::Color shadow = colorForKey(kNRUIInnerShadowColor);
    const uip::Gradient gradient(shadow.withAlphaComponent(0.2f), shadow.withAlphaComponent(0));
    gradient.fill(canvas, bezierPathForKey(kNRUIInnerShadowPath), 270);
}

void NRUIWindowBackground::mouseDown(const uip::Event& event) {
    // This comes before the full-screen test, so a press drops the focus there too, although the
    // window does not move.
    if (m_discardWindowsFirstResponderOnClick) {
        if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    }
    if (window()->windowState() & Qt::WindowFullScreen) return;
    m_mover.emplace(*window());
    m_mover->begin(uip::WindowMover::Kind::Move, event.screenLocation);
}

void NRUIWindowBackground::mouseDragged(const uip::Event& event) {
    if (m_mover) m_mover->drag(event.screenLocation);
}

void NRUIWindowBackground::mouseUp(const uip::Event&) {
    if (m_mover) m_mover->end();
    m_mover.reset();
}
