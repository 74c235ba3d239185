#pragma once
// A thin horizontal level meter: a 4-point bar along the top edge filled to a level on a decibel
// scale from -36 dB to 0 dB, over a band with the scale's labels. The fill is a sublayer whose
// frame jumps with every level; the label band is drawn again only when the layout changes, so a
// level update costs one logarithm and one frame. Made with uip::View::create<NRUIVUMeter>(frame,
// parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class NRUIVUMeter : public NRUIView {
public:
    // Linear amplitude, clamped to 0..1; the fill follows at once, without animation.
    void setVolume(double volume);
    double volume() const { return m_volume; }
    // Slides the level there over 0.4 s.
    void animateVolume(double volume);
    // Fills from the right edge and mirrors the labels.
    void setInverted(bool inverted);
    bool inverted() const { return m_inverted; }

    QRectF bezelRect() const;
    QRectF fillRect() const;
    // Where label `index` (below the number of labels) is drawn in the band.
    QPointF labelPositionForLabelNumber(size_t index) const;
    // Per label, whether it is drawn at the present width: both ends first, then the labels from
    // 0 dB down, each only with room from those already placed, so a narrow meter drops labels
    // instead of running them together.
    std::vector<bool> shownLabels() const;
    const std::vector<QString>& labels() const { return m_labels; }
    const std::vector<QSizeF>& labelSizes() const { return m_labelSizes; }
    QRectF fillLayerFrame() const { return m_fillLayer->frame(); }

protected:
    explicit NRUIVUMeter(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    void viewDidChangeBackingProperties() override;
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    virtual void drawLabels(uip::Canvas& canvas);

private:
    void updateFillLayerFrame();
    void layOutSublayers();

    uip::AttributedString m_textAttributes;
    std::vector<float> m_dbPoints;
    std::vector<QString> m_labels;
    std::vector<QSizeF> m_labelSizes;
    std::shared_ptr<uip::Layer> m_backgroundLayer;
    std::shared_ptr<uip::Layer> m_labelLayer;
    std::shared_ptr<uip::Layer> m_fillLayer;
    bool m_inverted = false;
    double m_volume = 0;
};
