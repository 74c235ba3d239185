#pragma once
// The outline view: a themed scroll view (with a shallow shadow along its top) showing the outline
// canvas, which always covers the visible area. Its background colour and brightness level are
// passed on to the canvas, and the brightness also to the scroll view.
// Made with uip::View::create<NRUIOutlineView>(frame, parent); owns its scroll view and canvas;
// main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <QPointer>

class NRUIOutlineDocumentView;
class NRUIScrollView;

class NRUIOutlineView : public NRUIView {
public:
    NRUIOutlineDocumentView* documentView() const { return m_documentView; }
    NRUIScrollView* scrollView() const { return m_scrollView; }
    // Replaces the scroll view, which becomes a child of the outline view. The old one goes; the
    // canvas it showed stays with the outline view, hidden.
    void setScrollView(NRUIScrollView* scrollView);

    uip::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const uip::Color& color);

    void setBrightness(int64_t level) override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIOutlineView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;

private:
    QPointer<NRUIOutlineDocumentView> m_documentView;
    QPointer<NRUIScrollView> m_scrollView;
    uip::Color m_backgroundColor;
};
