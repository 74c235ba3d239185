/*
 * Lays out, draws and tracks the cells through three lists that share one index: m_palette,
 * m_colorLayers and m_drawnStates. The mouse handlers and setters change the hovered, pressed and
 * active data, then call updateLayerFrames, which turns it into frames, shadows and redraw
 * requests. The cell layers call back through their delegate, the view, for their animation
 * duration and their drawing. Colours are looked up at drawing time, so a changed colour needs a
 * redraw but no new layout.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIPaletteView.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <QtDebug>

#include <algorithm>

namespace {

constexpr int kDefaultColorCount = 15;
constexpr double kCellRadius = 4;

uip::Path roundedRect(const QRectF& rect, double radius) {
    return uip::Path::roundedRect(rect, radius, radius);
}

// The band between two rounded rectangles, one inside the other.
uip::Path roundedRing(const QRectF& outer, double outerRadius, const QRectF& inner, double innerRadius) {
    uip::Path ring = roundedRect(outer, outerRadius);
    // The reversed inner outline cancels the winding of the outer one, which leaves the middle
    // unfilled.
    ring.appendReversed(roundedRect(inner, innerRadius));
    return ring;
}

} // namespace

NRUIPaletteView::NRUIPaletteView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    initTrackingArea();
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(0), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiLightBorderColorWithLevel(0).withAlphaComponent(0.55f),
                   kNRUISecondaryStrokeColorNormal);
    std::vector<NRUIPaletteColor> colors;
    NRUIColor color = NRUIColor::randomColor();
    for (int i = 0; i < kDefaultColorCount; ++i) {
        colors.emplace_back(color);
        // Each colour is varied from the one before it, so the default palette drifts instead of
        // circling one base colour.
        color = color.randomVariationWithDivergentHueSaturationAndBrightness(0.1f, 0.15f, 0.15f);
    }
    setPalette(std::move(colors));
}

void NRUIPaletteView::setPalette(std::vector<NRUIPaletteColor> palette) {
    const uint64_t before = m_colorLayers.size();
    m_palette = std::move(palette);
    // One call takes the wanted total, the other the number to remove: going from 15 to 20 colours
    // passes 20, going from 15 to 12 passes 3.
    if (numColors() > before) createNumLayers(numColors());
    if (numColors() < before) destroyNumLayersFromTop(before - numColors(), false);
    // New colours do not change the bits in m_drawnStates, so updateLayerFrames alone would leave
    // cells of unchanged size with their old colour.
    for (const auto& cell : m_colorLayers)
        cell->setNeedsDisplay();
    updateLayerFrames();
}

void NRUIPaletteView::setColorAtIndex(const NRUIPaletteColor& color, uint64_t index) {
    if (index >= numColors()) return;
    m_palette[index] = color;
    m_colorLayers[index]->setNeedsDisplay();
}

uip::Color NRUIPaletteView::colorAtIndex(uint64_t index) const {
    if (index >= numColors()) return uip::Color::clear();
    const NRUIPaletteColor& entry = m_palette[index];
    if (const auto* color = std::get_if<NRUIColor>(&entry)) return color->NSColor();
    return std::get<uip::Color>(entry);
}

// Zero rows would divide by zero: they lay the palette out as one row.
uint64_t NRUIPaletteView::numColorsInRow() const {
    // The division rounds down: 15 colours in 3 rows give 5 per row, and 16 also give 5, with the
    // last one on a fourth row. Two colours in 3 rows would give 0, which the outer max raises to
    // 1.
    return std::max<uint64_t>(1, numColors() / std::max<uint64_t>(1, m_numRows));
}

void NRUIPaletteView::setNumRows(uint64_t rows) {
    m_numRows = rows;
    updateLayerFrames();
}

uint64_t NRUIPaletteView::numShownRows() const {
    return m_numShownRows != 0 ? m_numShownRows : std::max<uint64_t>(1, m_numRows);
}

void NRUIPaletteView::setActiveIndices(const std::set<uint64_t>& indices) {
    setCellsActiveInIndexsetExclusive(indices, true);
}

void NRUIPaletteView::setCellsActiveInRangeExclusive(uint64_t location, uint64_t length, bool exclusive) {
    if (exclusive) m_activeIndices.clear();
    for (uint64_t i = location; i < location + length; ++i)
        m_activeIndices.insert(i);
    updateLayerFrames();
}

void NRUIPaletteView::setCellsActiveInIndexsetExclusive(const std::set<uint64_t>& indices, bool exclusive) {
    if (exclusive) m_activeIndices.clear();
    m_activeIndices.insert(indices.begin(), indices.end());
    updateLayerFrames();
}

void NRUIPaletteView::activateCellWithIndexAndFlags(uint64_t index, uip::ModifierFlags flags) {
    // Without multiselection this leaves the clicked cell as the single active one. The branches
    // below then change nothing: Shift finds first and last equal to index and adds a range of
    // length 1.
    if (!m_multiselection) setCellsActiveInRangeExclusive(index, 1, true);
    // Shift extends from the active cells; with none active there is nothing to extend.
    if (flags == uip::ShiftKeyMask && !m_activeIndices.empty()) {
        // The set is ordered, so its ends are the lowest and highest active cells. With 3 and 5
        // active, a click on 1 adds 1 to 3, on 8 adds 5 to 8, and on 4 adds 4 to 5. Gaps between
        // cells that were already active stay as they are.
        const uint64_t first = *m_activeIndices.begin(), last = *m_activeIndices.rbegin();
        if (index < first)
            setCellsActiveInRangeExclusive(index, first - index + 1, false);
        else if (index > last)
            setCellsActiveInRangeExclusive(last, index - last + 1, false);
        else
            setCellsActiveInRangeExclusive(index, last - index + 1, false);
    } else if (flags == uip::ShiftKeyMask || flags == uip::ControlKeyMask || flags == uip::CommandKeyMask) {
        setCellsActiveInRangeExclusive(index, 1, false);
    } else {
        setCellsActiveInRangeExclusive(index, 1, true);
    }
}

bool NRUIPaletteView::isPointInCellWithIndex(uint64_t index, const QPointF& point) const {
    return index < m_colorLayers.size() && m_colorLayers[index]->frame().contains(point);
}

double NRUIPaletteView::insetForCellWithIndex(uint64_t index) const {
    // The parts add up. A hovered inactive cell has -2; mouseDown clears the hover and sets the
    // press, giving -1, so the cell shrinks. For an active cell the same step goes from -4 to -3.
    double inset = 0;
    if (isCellWithIndexHovered(index)) inset -= 2;
    if (isCellWithIndexPressed(index)) inset -= 1;
    if (isCellwithIndexActive(index)) inset -= 2;
    return inset;
}

double NRUIPaletteView::animationDurationForCellWithIndex(uint64_t index) const {
    if (isCellWithIndexPressed(index)) return static_cast<double>(0.07f);
    if (isCellWithIndexHovered(index)) return static_cast<double>(0.15f);
    return 0.25;
}

void NRUIPaletteView::createNumLayers(uint64_t count) {
    while (m_colorLayers.size() < count) {
        auto cell = std::make_shared<uip::Layer>();
        // As the delegate, the view receives the calls to drawLayerInContext and
        // actionForLayerForKey for this cell.
        cell->setDelegate(static_cast<QObject*>(this));
        cell->setNeedsDisplayOnBoundsChange(true);
        cell->setShadowOffset({0, -1});
        cell->setShadowRadius(2);
        cell->setShadowOpacity(0);
        cell->setContentsScale(backingScaleFactor());
        layer().addSublayer(cell);
        m_colorLayers.push_back(cell);
        m_drawnStates.push_back(0);
        // The stored state 0 equals that of a plain cell, so the comparison in updateLayerFrames
        // would not ask for the first drawing.
        cell->setNeedsDisplay();
    }
    updateLayerFrames();
}

void NRUIPaletteView::destroyNumLayersFromTop(uint64_t count, bool fromTop) {
    // Clamping keeps the iterators below inside the vectors. With fromTop the lowest indices go,
    // otherwise the highest; both lists lose the same positions so that they stay aligned.
    count = std::min<uint64_t>(count, m_colorLayers.size());
    const auto first = fromTop ? m_colorLayers.begin() : m_colorLayers.end() - static_cast<ptrdiff_t>(count);
    for (auto it = first; it != first + static_cast<ptrdiff_t>(count); ++it)
        (*it)->removeFromSuperlayer();
    m_colorLayers.erase(first, first + static_cast<ptrdiff_t>(count));
    const auto firstState =
        fromTop ? m_drawnStates.begin() : m_drawnStates.end() - static_cast<ptrdiff_t>(count);
    m_drawnStates.erase(firstState, firstState + static_cast<ptrdiff_t>(count));
}

void NRUIPaletteView::updateLayerFrames() {
    const QRectF b = paletteBounds();
    const auto columns = static_cast<double>(numColorsInRow());
    const auto rows = static_cast<double>(numShownRows());
    const double m = m_cellMargin;
    // The margins lie between cells, one fewer than there are columns: a width of 104 with 5
    // columns and margin 1 gives (104 - 4) / 5 = 20.
    const double w = (b.width() - (columns - 1) * m) / columns;
    const double h = (b.height() - (rows - 1) * m) / rows;
    const uint64_t perRow = numColorsInRow();
    for (uint64_t i = 0; i < m_colorLayers.size(); ++i) {
        uip::Layer& cell = *m_colorLayers[i];
        const auto column = static_cast<double>(i % perRow), row = static_cast<double>(i / perRow);
        const double d = insetForCellWithIndex(i);
        // Row 0 gets the largest y. With height 83, 4 shown rows and margin 1, h is 20, so row 0
        // starts at 63 and row 3 at 0; a further row would start at -21, outside the bounds. The
        // inset d is applied last and does not move the neighbours.
        const QRectF frame =
            centerScanRect(NRUIInsetRect({column * (w + m), b.height() - h - row * (h + m), w, h}, d));
        // One transaction per cell confines the disabled animation to a newly placed cell while
        // the others still move.
        uip::ScopedTransaction transaction;
        // A cell placed for the first time appears in place.
        if (inLiveResize() || cell.frame().isEmpty()) uip::Transaction::setDisableActions(true);
        // The more a cell is enlarged, the higher it lies, so it covers the neighbours it
        // overlaps.
        cell.setZPosition(-d);
        cell.setShadowOpacity(d < 0 ? 0.35 : 0);
        cell.setFrame(frame);
        // A new size redraws the cell by itself; a new state of the same size must ask.
        const uint8_t state = (isCellWithIndexHovered(i) ? 1 : 0) | (isCellWithIndexPressed(i) ? 2 : 0) |
                              (isCellwithIndexActive(i) ? 4 : 0);
        if (state != m_drawnStates[i]) {
            m_drawnStates[i] = state;
            cell.setNeedsDisplay();
        }
    }
}

void NRUIPaletteView::frameDidChange() {
    NRUIView::frameDidChange();
    updateLayerFrames();
}

void NRUIPaletteView::viewDidEndLiveResize() {
    NRUIView::viewDidEndLiveResize();
    updateLayerFrames();
}

void NRUIPaletteView::viewDidChangeBackingProperties() {
    layer().setContentsScale(backingScaleFactor());
    // The cells hold their own scale, which createNumLayers sets just once, at creation.
    for (const auto& cell : m_colorLayers)
        cell->setContentsScale(backingScaleFactor());
}

std::optional<uint64_t> NRUIPaletteView::indexOfLayer(const uip::Layer& layer) const {
    const auto found = std::find_if(m_colorLayers.begin(), m_colorLayers.end(),
                                    [&](const auto& cell) { return cell.get() == &layer; });
    if (found == m_colorLayers.end()) return std::nullopt;
    return static_cast<uint64_t>(found - m_colorLayers.begin());
}

uip::LayerAction NRUIPaletteView::actionForLayerForKey(uip::Layer& layer, const std::string& key) {
    const auto index = indexOfLayer(layer);
    if (!index) return NRUIView::actionForLayerForKey(layer, key);
    // The duration follows the current flags, so handlers must update hover and press before
    // updateLayerFrames changes the layer.
    return uip::LayerAction::custom(animationDurationForCellWithIndex(*index));
}

void NRUIPaletteView::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (const auto index = indexOfLayer(layer); index && *index < numColors())
        drawCellLayer(*index, layer, canvas);
    else
        NRUIView::drawLayerInContext(layer, canvas);
}

void NRUIPaletteView::drawCellLayer(uint64_t index, uip::Layer& layer, uip::Canvas& canvas) {
    const QRectF b = layer.bounds();
    const uip::Color color = colorAtIndex(index);
    const bool active = isCellwithIndexActive(index);
    if (isCellWithIndexHovered(index) || isCellWithIndexPressed(index)) {
        // An active cell gets a one-point outline, another cell half a point. The corner radius
        // shrinks by the same amount, from 4 to 3 or 3.5, which keeps the band even around the
        // corners.
        const double t = active ? 1 : 0.5;
        canvas.fill(roundedRect(b, kCellRadius), colorForKey(kNRUIStrokeColorNormal));
        canvas.fill(roundedRect(NRUIInsetRect(b, t), kCellRadius - t), color);
        // The second ring comes after the cell colour because its colour is translucent by default
        // and lets the cell show through.
        if (active)
            canvas.fill(roundedRing(NRUIInsetRect(b, t), kCellRadius - t, NRUIInsetRect(b, 2 * t),
                                    kCellRadius - 2 * t),
                        colorForKey(kNRUISecondaryStrokeColorNormal));
    } else if (active) {
        canvas.fill(roundedRect(b, kCellRadius), colorForKey(kNRUIStrokeColorNormal));
        canvas.fill(roundedRect(NRUIInsetRect(b, 1), kCellRadius - 1), color);
        canvas.fill(roundedRing(NRUIInsetRect(b, 1), kCellRadius - 1, NRUIInsetRect(b, 2), kCellRadius - 2),
                    colorForKey(kNRUISecondaryStrokeColorNormal));
    } else {
        canvas.fillRect(b, color);
    }
}

// A pointer over a gap keeps the last hovered cell.
void NRUIPaletteView::mouseMoved(const uip::Event& event) {
    for (uint64_t i = 0; i < m_colorLayers.size(); ++i) {
        if (!isPointInCellWithIndex(i, event.location)) continue;
        // The loop goes on after a hit, so where enlarged cells overlap the highest index wins.
        m_hoverIndex = i;
        m_isHovering = true;
    }
    updateLayerFrames();
}

void NRUIPaletteView::mouseExited(const uip::Event& /*event*/) {
    m_isHovering = false;
    updateLayerFrames();
}

void NRUIPaletteView::mouseDown(const uip::Event& event) {
    m_pressClickCount = event.clickCount;
    m_isHovering = false;
    for (uint64_t i = 0; i < m_colorLayers.size(); ++i) {
        if (!isPointInCellWithIndex(i, event.location)) continue;
        m_pressedIndex = i;
        m_isPressing = true;
    }
    updateLayerFrames();
}

// Enlarged cells may overlap their neighbours: each cell under the point is handled, in order.
void NRUIPaletteView::mouseUp(const uip::Event& event) {
    m_isPressing = false;
    for (uint64_t i = 0; i < m_colorLayers.size(); ++i) {
        if (!isPointInCellWithIndex(i, event.location)) continue;
        // This call lays the cells out again, so the remaining cells are tested against the
        // updated frames.
        activateCellWithIndexAndFlags(i, event.modifierFlags);
        // Stored before the action is sent, so a receiver can already read it.
        m_lastClickedCell = i;
        m_isHovering = true;
        // A press counted as 2 whose release reports 1 gives 2 and is taken as a double click.
        if (std::max(event.clickCount, m_pressClickCount) > 1)
            doTheDoubleClickPalette();
        else
            doThePalette();
    }
    updateLayerFrames();
}

void NRUIPaletteView::doThePalette() {
    sendAction();
}

void NRUIPaletteView::doTheDoubleClickPalette() {
    qInfo("DoubleClick");
}
