#pragma once
// A label with an information icon to the left of its text. Made with
// uip::View::create<NRUIInfoLabel>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "platform/ui/Image.h"

class NRUIInfoLabel : public NRUILabel {
public:
    bool showsInfoIcon() const { return m_showsInfoIcon; }
    void setShowsInfoIcon(bool shows);
    double imageTextMargin() const { return m_showsInfoIcon ? 7 : 0; }
    // Where the icon is drawn: beside the text whatever the alignment.
    QPointF iconOrigin() const;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIInfoLabel(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void drawTitle(uip::Canvas& canvas) override;

private:
    QRectF titleRect() const;

    uip::Image m_infoImage;
    bool m_showsInfoIcon = false;
};
