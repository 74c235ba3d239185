/*
 * Keeps a strip's layers in step with a document's envelope, visible range and cursor. Setters
 * store the new state, then place the box and cursor by recomputing their rectangles from the
 * bounds and the document length, so a resize and a data change take the same path. Only changes
 * that affect the envelope's picture mark the wave layer for redrawing. The document length has to
 * be stored before the range or the cursor is placed, because the geometry is measured against it.
 */
#include "morva/waveform/ZBMiniMapView.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "morva/waveform/ZBWaveAxis.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<uip::Layer> makeLayer(const QRectF& frame) {
    auto layer = std::make_shared<uip::Layer>();
    layer->setFrame(frame);
    return layer;
}

constexpr double kChannelInset = 2.0;
// Of a zone's 24 points, 16 lie outside the box, which leaves 8 inside.
constexpr double kSideZoneOutside = 16.0;
constexpr double kSideZoneWidth = 24.0;

} // namespace

ZBMiniMapView::ZBMiniMapView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    // Only fills the colour members; applyLayerColors needs the layers and so runs once they
    // exist.
    configureColorScheme(
        QString::fromStdString(foundation::UserDefaults::standard().stringForKey("ColorSchemeName")));

    const QRectF area(0, 0, frame.width(), frame.height());
    m_rootLayer = makeLayer(area);
    m_backgroundLayer = makeLayer(area);
    // Gets no frame yet: there is no document, so the box has no place until a range and a length
    // arrive.
    m_displayRangeBackgroundLayer = std::make_shared<uip::Layer>();
    m_displayRangeBackgroundLayer->setBorderWidth(1.0);
    m_waveLayer = makeLayer(area);
    // The wave layer's drawing comes back to this view through drawLayerInContext.
    m_waveLayer->setDelegate(this);
    m_cursorLayer = makeLayer(QRectF(0, 0, 1, frame.height()));
    m_borderLayer = makeLayer(QRectF(0, 0, frame.width(), 1));
    applyLayerColors();
    // Later layers lie above: the box behind the envelope, the cursor and the border over it.
    for (const auto& sublayer :
         {m_backgroundLayer, m_displayRangeBackgroundLayer, m_waveLayer, m_cursorLayer, m_borderLayer})
        m_rootLayer->addSublayer(sublayer);
    layer().addSublayer(m_rootLayer);
    updateCursorAndDisplayRangeLayerFramesAnimated(false);
}

// --- Appearance

void ZBMiniMapView::configureColorScheme(const QString& name) {
    if (NRUIColorSchemeNamed(name) == NRUIColorScheme::HighContrast) {
        configureColorSchemeHighContrast();
    } else {
        configureColorSchemeDefault();
    }
}

void ZBMiniMapView::configureColorSchemeDefault() {
    m_strokeColor = NRUIColorWithHex("dbdbdb");
    m_gridStrokeColor = m_strokeColor;
    m_seperatorStrokeColor = m_strokeColor;
    m_backgroundColorNormal = NRUIColorWithHex("f6f6f6");
    m_backgroundColorSelected = NRUIColorWithHex("ededed");
    m_waveFormFillColorNormal = NRUIColorWithHex("C5D8E1");
    m_waveFormFillColorSelected = NRUIColorWithHex("8AB0C4");
    m_borderColor = NRUIColorWithHex("dbdbdb");
    m_cursorColor = uip::Color::hsb(0.58f, 0.41f, 0.45f);
}

void ZBMiniMapView::configureColorSchemeHighContrast() {
    m_strokeColor = NRUIColorWithHex("4BD898");
    m_gridStrokeColor = m_strokeColor;
    m_seperatorStrokeColor = m_strokeColor;
    m_backgroundColorNormal = NRUIColorWithHex("2f3c3c");
    m_backgroundColorSelected = NRUIColorWithHex("#070d16");
    m_waveFormFillColorNormal = NRUIColorWithHex("65b687");
    m_waveFormFillColorSelected = NRUIColorWithHex("2eed7f");
    m_borderColor = NRUIColorWithHex("505050");
    m_cursorColor = NRUIColorWithHex("f85718").withAlphaComponent(0.75f);
}

void ZBMiniMapView::applyLayerColors() {
    // The new colours show at once, as the redrawn envelope does.
    uip::ScopedTransaction transaction;
    // Has to follow the opening of the scoped transaction, so that animations are off for these
    // changes only.
    uip::Transaction::setDisableActions(true);
    m_backgroundLayer->setBackgroundColor(m_backgroundColorNormal);
    m_displayRangeBackgroundLayer->setBackgroundColor(m_backgroundColorSelected);
    m_displayRangeBackgroundLayer->setBorderColor(m_strokeColor);
    m_cursorLayer->setBackgroundColor(m_cursorColor);
    m_borderLayer->setBackgroundColor(m_borderColor);
}

void ZBMiniMapView::switchColorScheme(const QString& name) {
    configureColorScheme(name);
    applyLayerColors();
    // The envelope and grid colours belong to no layer property set above, so they show only after
    // a redraw.
    markDirty();
}

void ZBMiniMapView::switchMode(ZBWaveDisplayMode mode) {
    m_mode = mode;
    const bool hidden = mode == ZBWaveDisplayMode::RecordingHidden;
    m_cursorLayer->setHidden(hidden);
    m_displayRangeBackgroundLayer->setHidden(hidden);
    // The box and cursor are placed again as well, so they are up to date when a visible mode
    // returns.
    markDirty();
}

// --- Data intake

void ZBMiniMapView::setDataDisplayRangeCursorPositionDocumentLenght(Envelope data, const vesk::Range& range,
                                                                    Int64 cursorPosition,
                                                                    Int64 documentLength) {
    // Length and envelope go in before the range: setDisplayRange measures the box against the new
    // length and asks for a redraw of the new data.
    m_documentLength = documentLength;
    m_data = std::move(data);
    // An empty document has no box to bring the redraw along.
    if (documentLength == 0) m_waveLayer->setNeedsDisplay();
    setDisplayRange(range);
    setCursorPositionAnimated(cursorPosition, false);
}

void ZBMiniMapView::setDisplayRange(const vesk::Range& range) {
    m_displayRange = range;
    // The box is empty when the range or the document has no frames. The range is then stored, but
    // the layers stay as they were and no redraw is asked for.
    if (displayRangeRect().isEmpty()) return;
    updateCursorAndDisplayRangeLayerFramesAnimated(false);
    // The envelope's colours follow the box.
    m_waveLayer->setNeedsDisplay();
}

void ZBMiniMapView::setCursorPositionAnimated(Int64 position, bool animated) {
    // An unchanged frame returns early even if the document length changed; the cursor's new x
    // then comes from setDisplayRange, which places both layers.
    if (position == m_cursorPosition) return;
    m_cursorPosition = position;
    updateCursorAndDisplayRangeLayerFramesAnimated(animated && m_animateContentChanges);
}

void ZBMiniMapView::markDirty() {
    updateCursorAndDisplayRangeLayerFramesAnimated(false);
    m_waveLayer->setNeedsDisplay();
}

void ZBMiniMapView::updateCursorAndDisplayRangeLayerFramesAnimated(bool animated) {
    // An animated cursor is moved before the transaction that turns actions off, so the layer's
    // implicit animation can run. The box is set inside it and jumps.
    if (animated) m_cursorLayer->setFrame(cursorRect());
    uip::ScopedTransaction transaction;
    uip::Transaction::setDisableActions(true);
    if (!animated) m_cursorLayer->setFrame(cursorRect());
    // An empty box keeps its last frame.
    if (m_documentLength > 0 && m_displayRange.length() > 0)
        m_displayRangeBackgroundLayer->setFrame(displayRangeRect());
}

void ZBMiniMapView::frameDidChange() {
    const QRectF area = bounds();
    {
        // The inner scope closes this transaction before the cursor and box are placed, which
        // opens one of its own.
        uip::ScopedTransaction transaction;
        uip::Transaction::setDisableActions(true);
        for (const auto& following : {m_rootLayer, m_backgroundLayer, m_waveLayer})
            following->setFrame(area);
        m_borderLayer->setFrame(QRectF(0, 0, area.width(), 1));
    }
    // The envelope's columns follow the width; a live resize redraws once it ends.
    if (!inLiveResize()) m_waveLayer->setNeedsDisplay();
    updateCursorAndDisplayRangeLayerFramesAnimated(false);
}

void ZBMiniMapView::viewDidEndLiveResize() {
    // Makes up for the redraw that frameDidChange held back during the resize.
    markDirty();
}

void ZBMiniMapView::viewDidChangeBackingProperties() {
    // The layer frames are in points and stay valid; only the drawn content depends on the pixel
    // scale.
    m_waveLayer->setNeedsDisplay();
}

// --- Geometry

QRectF ZBMiniMapView::waveFormRect() const {
    QRectF area = bounds();
    area.setY(1.0);
    // setY moves one edge and keeps the opposite one, so the height is set explicitly: a strip 60
    // points high gives y 1 and height 59.
    area.setHeight(bounds().height() - 1.0);
    return area;
}

QRectF ZBMiniMapView::channelRect(Int64 channel) const {
    // Channels are counted from the envelope held, so the layout changes when new data arrives.
    return zbaxis::channelSlot(waveFormRect(), channel, static_cast<Int64>(m_data.size()), kChannelInset);
}

QRectF ZBMiniMapView::displayRangeRect() const {
    if (m_displayRange.length() == 0 || m_documentLength == 0) return {};
    const QRectF wave = waveFormRect();
    const vesk::Range whole(0, m_documentLength);
    double left = zbaxis::xOfFrame(m_displayRange.begin(), wave, whole);
    double width = zbaxis::xOfFrame(m_displayRange.end(), wave, whole) - left;
    // A view of a long document at close zoom would be a box too thin to see, or none: the box
    // keeps a width that shows, centred on the view, so it still moves as the view does.
    if (width < kLeastBoxWidth) {
        // A box at 400 that is 1 point wide has its centre at 400.5 and is drawn from 398.5 to
        // 402.5, before pixel alignment.
        const double centre = left + width / 2;
        width = kLeastBoxWidth;
        // Near the end the box is pushed back: in a strip ending at 800, a centre of 799.5 would
        // start at 797.5 and starts at 796 instead. The outer max lets the left edge win if the
        // strip is narrower than the box.
        left = std::max(wave.left(), std::min(centre - width / 2, wave.right() - width));
    }
    // The box spans the border line's row too and reaches one point above the view.
    return centerScanRect(QRectF(left, 0, width, bounds().height() + 1));
}

QRectF ZBMiniMapView::cursorRect() const {
    const QRectF wave = waveFormRect();
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires ordered
    // bounds. A cursor outside the document is shown at its nearest end.
    const Int64 frame = std::clamp<Int64>(m_cursorPosition, 0, std::max<Int64>(m_documentLength, 0));
    const double x = zbaxis::xOfFrame(frame, wave, vesk::Range(0, m_documentLength));
    QRectF line = centerScanRect(QRectF(x - 1.5, wave.y(), 1, wave.height() + 6));
    // The line is drawn 1.5 points left of its frame's x, so at the document's start it would fall
    // outside; both edges are checked after the pixel alignment.
    if (line.x() < wave.x()) line.moveLeft(wave.x());
    if (line.x() + line.width() >= wave.x() + wave.width())
        line.moveLeft(wave.x() + wave.width() - line.width());
    return line;
}

QRectF ZBMiniMapView::leftSelectionHandleRect() const {
    QRectF zone = displayRangeRect();
    // A box from 100 to 200 gives a zone from 84 to 108.
    zone.moveLeft(zone.x() - kSideZoneOutside);
    zone.setWidth(kSideZoneWidth);
    return zone;
}

QRectF ZBMiniMapView::rightSelectionHandleRect() const {
    QRectF zone = displayRangeRect();
    // Uses the box's own width, so it must come before setWidth: a box from 100 to 200 gives a
    // zone from 192 to 216. On a box only 4 points wide the two side zones overlap.
    zone.moveLeft(zone.x() + zone.width() - (kSideZoneWidth - kSideZoneOutside));
    zone.setWidth(kSideZoneWidth);
    return zone;
}

bool ZBMiniMapView::isPointInsideLeftSelectionHandle(const QPointF& point) const {
    return NRUIPointInRect(point, leftSelectionHandleRect());
}

bool ZBMiniMapView::isPointInsideRightSelectionHandle(const QPointF& point) const {
    return NRUIPointInRect(point, rightSelectionHandleRect());
}

bool ZBMiniMapView::isPointInsideCenterSelectionHandle(const QPointF& point) const {
    return NRUIPointInRect(point, centerSelectionHandleRect());
}

vesk::Int64 ZBMiniMapView::pointToSampleOffset(const QPointF& point) const {
    // Truncation goes toward zero, so -0.4 becomes 0. A point beside the strip can give a negative
    // frame or one past the end, which the user of the result has to limit.
    return static_cast<Int64>(
        std::trunc(zbaxis::frameAtX(point.x(), waveFormRect(), vesk::Range(0, m_documentLength))));
}

QPointF ZBMiniMapView::sampleOffsetToPoint(Int64 frame) const {
    // Only x carries meaning; y is a fixed 0.
    return {zbaxis::xOfFrame(frame, waveFormRect(), vesk::Range(0, m_documentLength)), 0};
}
