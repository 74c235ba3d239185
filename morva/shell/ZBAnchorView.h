#pragma once
// An empty place in an editor window that a sub-controller's view fills. Made with
// uip::View::create<ZBAnchorView>(frame, parent); owned by its parent; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

class ZBAnchorView : public NRUIView {
protected:
    explicit ZBAnchorView(const QRectF& frame = {}, QWidget* parent = nullptr) : NRUIView(frame, parent) {}
    friend class uip::View;
};
