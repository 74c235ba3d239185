#pragma once
// The common base of the drawn progress displays: a progress value within 0..1, a background, the
// done part filled flat or with a gradient, and a centred percent label. Made with
// uip::View::create<T>(frame, parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gradient.h"

#include <optional>

class NRUIProgressIndicator : public NRUIView {
public:
    double progress() const { return m_progress; }
    // Clamped to 0..1.
    void setProgress(double progress);
    bool drawPercentLabel() const { return m_drawPercentLabel; }
    virtual void setDrawPercentLabel(bool draws) { m_drawPercentLabel = draws; }
    bool drawsGradient() const { return m_drawsGradient; }
    void setDrawsGradient(bool draws) { m_drawsGradient = draws; }

    virtual QString titleString() const;
    virtual uip::Font titleFont() const;
    virtual uip::Color titleColor() const;
    uip::Gradient gradient() const;
    double gradientAngle() const;
    QPointF titlePosition() const;

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIProgressIndicator(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawBezel(uip::Canvas& canvas);
    virtual void drawFill(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);

    // Re-colour the label at each drawing when the title colour has changed.
    bool m_updatesTextColor = false;

private:
    std::optional<uip::AttributedString> m_titleString;
    bool m_drawPercentLabel = true;
    bool m_drawsGradient = true;
    double m_progress = 0.5;
};
