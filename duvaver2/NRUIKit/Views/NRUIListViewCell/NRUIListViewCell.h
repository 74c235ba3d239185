#pragma once
// The common base of the list's cells: a control state (normal, active, hover, disabled) whose
// background cross-fades from the colour on screen to the new state's colour, hover from mouse
// entry and exit, and a mouse-down (right mouse-down) that sends the action (right action) the
// list installs. Every cell draws a 1-point divider along its bottom edge.
// Made with uip::View::create; owned by the list's document view; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRListViewCell.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

class NRUIListViewCell : public NRUIView, public NRListViewCell {
public:
    explicit NRUIListViewCell(const QRectF& frame = {}, QWidget* parent = nullptr);

    void animateToState(uint64_t state) override;
    void setState(uint64_t state) override;
    uint64_t state() const override { return m_state; }
    int32_t numEntries() const override { return 0; }
    NRListViewCellEntryClass classForEntryIndex(int64_t /*index*/) const override {
        return NRListViewCellEntryClass::None;
    }
    void setData(const NRListViewCellData& /*data*/) override {}
    bool canBeDragged() const override { return false; }
    bool isDraggingDestination() const override { return false; }
    const std::string& rightAction() const override { return m_rightAction; }
    void setRightAction(std::string action) override { m_rightAction = std::move(action); }

    bool isSwitch() const { return m_isSwitch; }
    void setIsSwitch(bool isSwitch) { m_isSwitch = isSwitch; }
    // Progress of the cross-fade: 0 shows the old colour, 1 the state's own.
    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    double animationDuration() const { return m_animationDuration; }

    // The colour shown now (the index is not used).
    virtual uip::Color backgroundColorForIndex(int64_t index) const;
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;
    virtual void drawBackground(uip::Canvas& canvas);
    void drawRepositionMarker(uip::Canvas& canvas);

    // The part of the cell its window shows, in bounds coordinates; empty when hidden.
    QRectF visibleRect() const;

    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void rightMouseDown(const uip::Event& event) override;

protected:
    void setup() override;
    // The background key of a state.
    static const char* backgroundKeyForState(uint64_t state);
    // The text colour key of a state, for the cells that draw titles.
    static const char* textKeyForState(uint64_t state);
    // Sets animationValue to from, then animates it to to over the cross-fade's duration.
    void fadeAnimationValue(double from, double to);

    uip::Color m_oldBackgroundColor;

private:
    double m_animationDuration = 0.25;
    bool m_isRepositioning = false;
    bool m_repositionAbove = true;
    bool m_isSwitch = true;
    uint64_t m_state = Normal;
    double m_animationValue = 1.0;
    std::string m_rightAction;
};
