#pragma once
// A list row that holds views of its own: it keeps the frame it was made with (the list lays it
// out by that height), fills one colour in every state, never hovers and never sends the list's
// click. Made with uip::View::create; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewCell.h"

#include <optional>

class NRUIListViewContainerCell : public NRUIListViewCell {
public:
    using NRUIListViewCell::NRUIListViewCell;

    bool drawsDivider() const { return m_drawsDivider; }
    void setDrawsDivider(bool draws) { m_drawsDivider = draws; }
    const std::optional<uip::Color>& backgroundColor() const { return m_backgroundColor; }
    // The colour of every state.
    void setBackgroundColor(const uip::Color& color);

    void drawBackground(uip::Canvas& canvas) override;
    void mouseEntered(const uip::Event& /*event*/) override {}
    void mouseExited(const uip::Event& /*event*/) override {}
    void mouseDown(const uip::Event& /*event*/) override {}

private:
    bool m_drawsDivider = false;
    std::optional<uip::Color> m_backgroundColor;
};
