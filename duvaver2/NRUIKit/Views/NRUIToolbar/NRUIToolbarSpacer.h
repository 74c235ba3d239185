#pragma once
// An empty view that only takes space in an arranged toolbar: the toolbar neither moves nor
// resizes it and leaves twice its padding around it. Owned by its toolbar; main thread only.

#include "platform/ui/View.h"

class NRUIToolbarSpacer : public uip::View {
protected:
    explicit NRUIToolbarSpacer(const QRectF& frame = {}, QWidget* parent = nullptr) : uip::View(parent) {
        setFrame(frame);
    }
    friend class uip::View;
};
