#pragma once
// A list row that shows column titles: the title under the pointer fades to the active text colour,
// and a click on a title records its index and sends the title-click action. It never sends the
// list's click, so the list never selects it, and it keeps its mouse-ups. Columns, colours and
// brightness are those of the multi-title cell. Made with uip::View::create (reacts to hover) or
// createWithEmptyFrame (no hover); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedMultiTextCell.h"

#include <QPointer>

class NRUIListViewHeaderCell : public NRUIListViewColorTaggedMultiTextCell {
public:
    explicit NRUIListViewHeaderCell(const QRectF& frame = {}, QWidget* parent = nullptr);

    QObject* textClickTarget() const { return m_textClickTarget; }
    void setTextClickTarget(QObject* target) { m_textClickTarget = target; }
    const std::string& textClickAction() const { return m_textClickAction; }
    void setTextClickAction(std::string action) { m_textClickAction = std::move(action); }
    int64_t clickedTitleIndex() const { return m_clickedTitleIndex; }
    // The title under the pointer, or -1.
    int64_t hoverIndex() const { return m_hoverIndex; }
    // The title whose highlight is fading in or out, or -1.
    int64_t animationIndex() const { return m_animationIndex; }

    // The normal text colour, blended toward the active one for the highlighted title only.
    uip::Color textColorForIndex(int64_t index) const override;
    void drawContent(uip::Canvas& canvas) override;
    void setData(const NRListViewCellData& data) override;

    void updateHoverIndexWithEvent(const uip::Event& event);
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

protected:
    // Measured in the platform's default text attributes.
    uip::AttributedString measuredTitleAtIndex(int64_t index) override;

private:
    // The last title whose rectangle holds the point, or -1.
    int64_t titleIndexAtPoint(const QPointF& point);

    int64_t m_hoverIndex = -1;
    int64_t m_animationIndex = -1;
    QPointer<QObject> m_textClickTarget;
    std::string m_textClickAction;
    int64_t m_clickedTitleIndex = 0;
};
