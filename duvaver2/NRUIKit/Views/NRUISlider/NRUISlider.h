#pragma once
// The toolkit's linear slider: a thin rounded track, the part filled up to the value and a round
// handle, lying horizontally when its frame is at least as wide as high. The value is a position
// from 0 to 1; a client may map it to the quantity it stands for (valueTransformer) and format the
// text shown at the track's right end (valueTitleFormatter). The handle's colour cross-fades
// between the states, a click on the track slides the handle there, and the wheel moves a hovered
// slider. Made with uip::View::create<NRUISlider>(frame, parent); owned by its parent widget;
// main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gradient.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace uip {
class TextLayer;
}

class NRUISlider : public NRUIView {
public:
    static constexpr uint64_t kStateNormal = 0;
    static constexpr uint64_t kStateActive = 1; // the handle is held
    static constexpr uint64_t kStateHover = 2;
    static constexpr uint64_t kStateDisabled = 3;

    using ValueTransformer = std::function<float(float value)>;
    using ValueTitleFormatter = std::function<QString(float value, float transformedValue)>;

    float floatValue() const { return static_cast<float>(m_floatValue); }
    // Not clamped.
    void setFloatValue(float value);
    // The value set through the animator: it slides there over 0.12 s when the slider animates.
    void animateFloatValue(float value);
    float transformedValue() const;
    ValueTransformer valueTransformer() const;
    void setValueTransformer(ValueTransformer transformer);
    ValueTitleFormatter valueTitleFormatter() const;
    void setValueTitleFormatter(ValueTitleFormatter formatter);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // Takes effect with the next setTitle or setBrightness: set it before the title.
    void setShowsTitle(bool shows) { m_showsTitle = shows; }
    bool showsTitle() const { return m_showsTitle; }
    void setShowsValue(bool shows);
    bool showsValue() const { return m_showsValue; }
    void setAnimates(bool animates) { m_animates = animates; }
    bool animates() const { return m_animates; }
    // When set, fills the track and colours the handle's centre.
    void setFillGradient(std::optional<uip::Gradient> gradient) { m_fillGradient = std::move(gradient); }
    const std::optional<uip::Gradient>& fillGradient() const { return m_fillGradient; }

    uint64_t state() const { return m_state; }
    void setState(uint64_t state);
    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    bool doesAnimateIn() const;
    uip::Color handleColorWithAnimationValue(double t) const;

    void setEnabled(bool enabled) { setState(enabled ? kStateNormal : kStateDisabled); }
    bool isEnabled() const { return m_state != kStateDisabled; }
    bool isControlEnabled() const override { return isEnabled(); }
    bool isContinuouslyUpdating() const { return m_state == kStateActive; }
    bool isHorizontal() const { return m_isHorizontal; }
    // The value under a point in bounds coordinates, clamped to 0..1.
    float floatValueForPoint(const QPointF& point) const;
    // The handle's hit area as last computed.
    QRectF handleArea() const { return m_handleArea; }
    // Exists from the first setShowsValue(true) on.
    uip::TextLayer* valueTextLayer() const { return m_valueTextLayer.get(); }

    void setBrightness(int64_t level) override;
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUISlider(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    bool event(QEvent* event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void scrollWheel(const uip::Event& event) override;

private:
    QRectF trackRect() const;
    QRectF handleBox() const;
    void setFloatValueAtOnce(float value);
    void updateStrings();
    void drawBezel(uip::Canvas& canvas);
    void drawFill(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);
    void drawValue();
    void drawHandle(uip::Canvas& canvas);

    std::shared_ptr<uip::TextLayer> m_valueTextLayer;
    std::optional<uip::AttributedString> m_titleString;
    uip::Font m_font;
    uip::Color m_oldHandleColor;
    mutable QRectF m_handleArea;
    QRectF m_sliderArea;
    QPointF m_clickOffsetFromCenter;
    double m_animateInDuration = 0.25;
    double m_animateOutDuration = static_cast<double>(0.4f);
    double m_slideDuration = static_cast<double>(0.12f);
    double m_textYPosition = 0;
    double m_titleTextHeight = 0;
    uint64_t m_oldSliderState = kStateNormal;
    bool m_isHorizontal = true;
    double m_floatValue = 0;
    bool m_animates = true;
    bool m_showsTitle = false;
    bool m_showsValue = false;
    std::optional<uip::Gradient> m_fillGradient;
    QString m_title;
    mutable std::mutex m_blockMutex;
    ValueTransformer m_valueTransformer;
    ValueTitleFormatter m_valueTitleFormatter;
    uint64_t m_state = kStateNormal;
    double m_animationValue = 0;
};
