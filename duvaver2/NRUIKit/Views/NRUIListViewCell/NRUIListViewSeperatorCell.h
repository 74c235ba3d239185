#pragma once
// A plain list row that stays disabled whatever the list asks: one colour, the divider, no hover
// and no click. Made with uip::View::create; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewCell.h"

class NRUIListViewSeperatorCell : public NRUIListViewCell {
public:
    explicit NRUIListViewSeperatorCell(const QRectF& frame = {}, QWidget* parent = nullptr);

    uip::Color backgroundColorForIndex(int64_t index) const override;
    void animateToState(uint64_t /*state*/) override {}
};
