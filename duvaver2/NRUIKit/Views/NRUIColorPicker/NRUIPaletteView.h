#pragma once
// A palette of colours as a grid of cells, one layer per cell, from which the user picks one cell
// or several: a cell grows under the pointer, shrinks back while pressed and stays enlarged and
// outlined while active; a click sends the action. Made with
// uip::View::create<NRUIPaletteView>(frame, parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Event.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

// A palette entry: a toolkit colour or a platform colour.
using NRUIPaletteColor = std::variant<NRUIColor, uip::Color>;

class NRUIPaletteView : public NRUIView {
public:
    const std::vector<NRUIPaletteColor>& palette() const { return m_palette; }
    // Adds or removes cell layers at the end to match.
    void setPalette(std::vector<NRUIPaletteColor> palette);
    void setColorAtIndex(const NRUIPaletteColor& color, uint64_t index);
    // The clear colour beyond the palette.
    uip::Color colorAtIndex(uint64_t index) const;

    uint64_t numColors() const { return m_palette.size(); }
    // At least one, also with no rows.
    uint64_t numColorsInRow() const;
    uint64_t numRows() const { return m_numRows; }
    void setNumRows(uint64_t rows);
    // The rows that fit the height; 0 means all rows.
    uint64_t numShownRows() const;
    void setNumShownRows(uint64_t rows) { m_numShownRows = rows; }
    double cellMargin() const { return m_cellMargin; }
    void setCellMargin(double margin) { m_cellMargin = margin; }
    bool multiselection() const { return m_multiselection; }
    void setMultiselection(bool multiselection) { m_multiselection = multiselection; }
    QRectF paletteBounds() const { return bounds(); }

    const std::set<uint64_t>& selectedIndices() const { return m_activeIndices; }
    void setActiveIndices(const std::set<uint64_t>& indices);
    void setCellsActiveInRangeExclusive(uint64_t location, uint64_t length, bool exclusive);
    void setCellsActiveInIndexsetExclusive(const std::set<uint64_t>& indices, bool exclusive);
    // Shift alone extends the active range to the cell, Control or Command alone adds the cell,
    // anything else makes it the only active one (so does every click without multiselection).
    void activateCellWithIndexAndFlags(uint64_t index, uip::ModifierFlags flags);
    uint64_t lastClickedCell() const { return m_lastClickedCell; }

    bool isCellWithIndexHovered(uint64_t index) const { return m_isHovering && index == m_hoverIndex; }
    bool isCellWithIndexPressed(uint64_t index) const { return m_isPressing && index == m_pressedIndex; }
    bool isCellwithIndexActive(uint64_t index) const { return m_activeIndices.contains(index); }
    bool isPointInCellWithIndex(uint64_t index, const QPointF& point) const;
    // Negative insets enlarge: -2 hovered, a further -1 pressed, a further -2 active.
    double insetForCellWithIndex(uint64_t index) const;
    // 0.07 s pressed, 0.15 s hovered, else 0.25 s.
    double animationDurationForCellWithIndex(uint64_t index) const;
    const std::vector<std::shared_ptr<uip::Layer>>& colorLayers() const { return m_colorLayers; }

    void updateLayerFrames();

protected:
    explicit NRUIPaletteView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    void viewDidEndLiveResize() override;
    void viewDidChangeBackingProperties() override;
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    uip::LayerAction actionForLayerForKey(uip::Layer& layer, const std::string& key) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    void createNumLayers(uint64_t count);
    void destroyNumLayersFromTop(uint64_t count, bool fromTop);
    void drawCellLayer(uint64_t index, uip::Layer& layer, uip::Canvas& canvas);
    std::optional<uint64_t> indexOfLayer(const uip::Layer& layer) const;
    void doThePalette();
    void doTheDoubleClickPalette();

    std::vector<std::shared_ptr<uip::Layer>> m_colorLayers;
    // What each cell layer was last drawn for (hovered, pressed, active bits).
    std::vector<uint8_t> m_drawnStates;
    std::set<uint64_t> m_activeIndices;
    uint64_t m_hoverIndex = 0;
    uint64_t m_pressedIndex = 0;
    uint64_t m_lastClickedCell = 0;
    double m_cellMargin = 1;
    // The press's click count: a release reports every click as the first.
    int m_pressClickCount = 0;
    bool m_isPressing = false;
    bool m_isHovering = false;
    bool m_multiselection = false;
    std::vector<NRUIPaletteColor> m_palette;
    uint64_t m_numRows = 3;
    uint64_t m_numShownRows = 4;
};
