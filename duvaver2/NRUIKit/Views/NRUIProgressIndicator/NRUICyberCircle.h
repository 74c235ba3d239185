#pragma once
// A busy spinner: two concentric ring bands whose gaps move as its own 60 Hz timer advances the
// progress through 0..1 again and again. Made with uip::View::create<NRUICyberCircle>(frame,
// parent); owned by its parent widget, which also owns the timer; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressIndicator.h"

#include <QTimer>

#include <optional>

class NRUICyberCircle : public NRUIProgressIndicator {
public:
    // Starting a running spinner restarts its timer; there is only ever one.
    void startCyber();
    void stopCyber();
    bool isCyberRunning() const { return m_cyberTimer.isActive(); }
    void updateCyberneticsFromDatenAutobahn();
    // Wrapped into 0..1, not clamped.
    void setCyberneticAdvance(float advance);

    void setDrawPercentLabel(bool draws) override;
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    // A fixed label; none shows the percent.
    void setTitle(std::optional<QString> title) { m_title = std::move(title); }

    QString titleString() const override;
    uip::Font titleFont() const override;
    uip::Color titleColor() const override;
    uip::Path bezierPathForKey(const QString& key) const override;

protected:
    explicit NRUICyberCircle(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawBezel(uip::Canvas& canvas) override;

private:
    QTimer m_cyberTimer;
    bool m_drawsBackground = false;
    std::optional<QString> m_title;
};
