#pragma once
// A clickable label: normal, hover, pressed and disabled link colours, and its action sent once
// per release inside it. Made with uip::View::create<NRUILinkLabel>(frame, parent); main thread.

#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"

#include <cstdint>

class NRUILinkLabel : public NRUILabel {
public:
    static constexpr uint64_t kStateNormal = 0;
    static constexpr uint64_t kStateActive = 1;
    static constexpr uint64_t kStateHover = 2;
    static constexpr uint64_t kStateDisabled = 3;

    uint64_t state() const { return m_state; }
    // A state outside 0..3 is taken as normal.
    void setState(uint64_t state);
    bool isEnabled() const override { return m_state != kStateDisabled; }
    void setEnabled(bool enabled) override { setState(enabled ? kStateNormal : kStateDisabled); }
    bool isControlEnabled() const override { return isEnabled(); }

protected:
    explicit NRUILinkLabel(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    uip::Color currentTextColor() const override;
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    uint64_t m_state = kStateNormal;
};
