#pragma once
// A text cell with a coloured tag along its left edge, above the divider: the device selector's
// row. Without a tag colour no tag is drawn. Made with uip::View::create; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewTextCell.h"

class NRUIListViewColorTaggedTextCell : public NRUIListViewTextCell {
public:
    explicit NRUIListViewColorTaggedTextCell(const QRectF& frame = {}, QWidget* parent = nullptr);

    const std::optional<uip::Color>& color() const { return m_color; }
    void setColor(const std::optional<uip::Color>& color) { m_color = color; }

    double xPositionOfTitle() const override { return m_titleLeftMargin + m_colorWidth; }
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;
    void drawColor(uip::Canvas& canvas);

    int32_t numEntries() const override { return 2; }
    NRListViewCellEntryClass classForEntryIndex(int64_t index) const override;
    void setData(const NRListViewCellData& data) override;

private:
    double m_colorWidth = 6.0;
    std::optional<uip::Color> m_color;
};
