#pragma once
// A list cell with a colour tag and several titles in columns: the first column takes a third of
// the width, the others share the rest. Its text colours derive from one font colour and
// cross-fade with the background. Made with uip::View::create (no tag, 9-point margins, hover) or
// createWithEmptyFrame (a 6-point tag, 10-point margins, no hover); main thread only.
// The columns are kept as they have always been laid out: column 0 is inset by the tag and the
// margin twice, and the last column runs past the cell's right edge, where it is clipped.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewCell.h"
#include "platform/ui/AttributedString.h"

#include <optional>

class NRUIListViewColorTaggedMultiTextCell : public NRUIListViewCell {
public:
    explicit NRUIListViewColorTaggedMultiTextCell(const QRectF& frame = {}, QWidget* parent = nullptr);
    template <class T = NRUIListViewColorTaggedMultiTextCell> static T* createWithEmptyFrame() {
        T* cell = uip::View::create<T>();
        cell->m_textLeftMargin = 10;
        cell->m_colorWidth = 6;
        cell->setReactsToHover(false);
        return cell;
    }

    bool forceUpperCase() const { return m_forceUpperCase; }
    void setForceUpperCase(bool force) { m_forceUpperCase = force; }
    bool reactsToHover() const { return m_reactsToHover; }
    void setReactsToHover(bool reacts) { m_reactsToHover = reacts; }
    bool drawsDivider() const { return m_drawsDivider; }
    void setDrawsDivider(bool draws) { m_drawsDivider = draws; }
    const std::optional<uip::Color>& color() const { return m_color; }
    void setColor(const std::optional<uip::Color>& color) { m_color = color; }
    const std::optional<uip::Font>& font() const { return m_font; }
    void setFont(const std::optional<uip::Font>& font) { m_font = font; }
    const uip::Color& fontColor() const { return m_fontColor; }
    // Derives the normal, hover, active and disabled text colours from the colour.
    void setFontColor(const uip::Color& color);
    const QStringList& texts() const { return m_texts; }
    void setTexts(const QStringList& texts) { m_texts = texts; }
    double textLeftMargin() const { return m_textLeftMargin; }
    double colorWidth() const { return m_colorWidth; }

    void setBrightness(int64_t level) override;
    void animateToState(uint64_t state) override;
    // The colour the title at index shows now.
    virtual uip::Color textColorForIndex(int64_t index) const;
    uip::AttributedString textAttributesForIndex(int64_t index);
    QRectF textRectForTextAtIndex(int64_t index);
    uip::Path bezierPathForKey(const QString& key) const override;

    void drawContent(uip::Canvas& canvas) override;
    void drawBackground(uip::Canvas& canvas) override;
    void drawTitle(uip::Canvas& canvas);
    void drawColor(uip::Canvas& canvas);

    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;

    int32_t numEntries() const override { return static_cast<int32_t>(m_texts.size()); }
    NRListViewCellEntryClass classForEntryIndex(int64_t /*index*/) const override {
        return NRListViewCellEntryClass::String;
    }
    void setData(const NRListViewCellData& data) override;

protected:
    // The title at index as it is measured before it is centred in its column.
    virtual uip::AttributedString measuredTitleAtIndex(int64_t index);

    uip::Color m_oldTextColor;
    double m_textLeftMargin = 9;
    double m_colorWidth = 0;

private:
    bool m_forceUpperCase = false;
    bool m_reactsToHover = true;
    bool m_drawsDivider = true;
    std::optional<uip::Color> m_color = uip::Color::rgb(1, 0, 0);
    std::optional<uip::Font> m_font;
    uip::Color m_fontColor;
    QStringList m_texts;
};
