#pragma once
// A row of equal text segments of which exactly one is active, like a segmented control with
// radio behaviour. The active segment sits on a bezel that slides to a newly chosen segment (0.25 s
// per segment passed); the segment under the pointer is lit by a highlight that cross-fades from
// segment to segment; each title is a text layer coloured by its segment's state. A click on a
// segment makes it active and sends the action. Everything is drawn in layers above the view's own.
// Made with uip::View::create<NRUIMultiButton>(frame, parent); owned by its parent widget; main
// thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace uip {
class TextLayer;
}

class NRUIMultiButton : public NRUIView {
public:
    // The hover index of no segment: its rectangle lies far right, outside the control.
    static constexpr int64_t kNoHoverIndex = 666;

    const QStringList& titles() const { return m_titles; }
    void setTitles(const QStringList& titles);
    int64_t activeIndex() const { return m_activeIndex; }
    // An index outside the titles is refused with a warning.
    void setActiveIndex(int64_t index);
    int64_t hoverIndex() const { return m_hoverIndex; }
    void setHoverIndex(int64_t index);
    uip::Font titleFont() const;
    // The text layers take the font at their next update.
    void setTitleFont(const uip::Font& font);
    double cornerRadius() const { return 4; }

    // The control's own enabled flag: while false every segment is disabled and the pointer is
    // ignored.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isControlEnabled() const override { return m_enabled; }

    // Accepts any index, so the hover index of no segment gives a rectangle outside the control.
    QRectF rectForIndex(int64_t index) const;
    // 3 while disabled, else 1 active, 2 hovered, 0 otherwise; active wins over hover.
    uint64_t buttonStateForIndex(int64_t index) const;
    uip::Color textColorForIndex(int64_t index) const;
    uip::AttributedString titleStringForIndex(int64_t index) const;

    void updateLayers();
    void drawContent(uip::Canvas& canvas) override;

    // The layers, for the owner's inspection; made at the first layer update.
    const uip::Layer* sliderBezel() const { return m_sliderBezel.get(); }
    const uip::Layer* hoverLayer1() const { return m_hoverLayer1.get(); }
    const uip::Layer* hoverLayer2() const { return m_hoverLayer2.get(); }
    const std::vector<std::shared_ptr<uip::TextLayer>>& textLayers() const { return m_textLayers; }

protected:
    explicit NRUIMultiButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    void viewDidChangeBackingProperties() override;
    void mouseEntered(const uip::Event& event) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    void updateSlideBezel();
    void updateHoverLayer();
    void updateTextLayers();
    void hoverSegmentUnder(const QPointF& point);
    std::shared_ptr<uip::Layer> makeHoverLayer();

    std::vector<std::shared_ptr<uip::TextLayer>> m_textLayers;
    std::shared_ptr<uip::Layer> m_sliderBezel;
    std::shared_ptr<uip::Layer> m_hoverLayer1;
    std::shared_ptr<uip::Layer> m_hoverLayer2;
    int64_t m_oldHoverIndex = kNoHoverIndex;
    int64_t m_oldActiveIndex = 0;
    double m_animateInDuration = 0.25;
    double m_animateOutDuration = static_cast<double>(0.4f);
    double m_buttonMargin = 7;
    bool m_mouseDown = false;
    bool m_enabled = true;
    QStringList m_titles;
    int64_t m_activeIndex = 0;
    mutable std::mutex m_fontMutex;
    uip::Font m_titleFont;
    int64_t m_hoverIndex = kNoHoverIndex;
};

// The same control in the tool bar's role colours; the base's setup then applies the brightness
// level again in them.
class NRUIToolbarMultiButton : public NRUIMultiButton {
protected:
    explicit NRUIToolbarMultiButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;
};
