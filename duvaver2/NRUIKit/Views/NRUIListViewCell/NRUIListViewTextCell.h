#pragma once
// A list cell with one title, whose colour cross-fades with the background: the list's default
// cell when its delegate supplies none. Made with uip::View::create; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewCell.h"
#include "platform/ui/AttributedString.h"

#include <optional>

class NRUIListViewTextCell : public NRUIListViewCell {
public:
    explicit NRUIListViewTextCell(const QRectF& frame = {}, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

    void animateToState(uint64_t state) override;
    int32_t numEntries() const override { return 1; }
    NRListViewCellEntryClass classForEntryIndex(int64_t /*index*/) const override {
        return NRListViewCellEntryClass::String;
    }
    void setData(const NRListViewCellData& data) override;

    // The colour shown now (the index is not used).
    uip::Color textColorForIndex(int64_t index) const;
    // The title in the cell's font and the colour shown now.
    uip::AttributedString textAttributesForIndex(int64_t index);
    virtual double xPositionOfTitle() const { return m_titleLeftMargin; }
    // Where drawTitle puts the title, in bounds coordinates.
    QRectF titleRect();

    void drawContent(uip::Canvas& canvas) override;
    void drawTitle(uip::Canvas& canvas);

protected:
    double m_titleLeftMargin = 9.0;

private:
    uip::Color m_oldTextColor;
    std::optional<uip::Font> m_font;
    QString m_title = QStringLiteral("ListViewTextCell");
};
