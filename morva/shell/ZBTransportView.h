#pragma once
// The transport bar: nine buttons edge to edge, centred in the view (stop, play, loop, pause,
// begin, previous, next, end, record), showing the bar's state: 0 idle, 2 playing, 3 recording.
// Play is enabled only while the document has audio to play and an output device is configured,
// record only while an input device is and a recording may start; the controller keeps what the
// document decides up to date.
// Made with uip::View::create<ZBTransportView>(frame, parent); owned by its parent widget; main
// thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <QPointer>

#include <array>
#include <cstdint>

class ZBTransportView : public NRUIView {
public:
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStatePlaying = 2;
    static constexpr int32_t kStateRecording = 3;
    static constexpr double kButtonWidth = 42;
    static constexpr double kButtonHeight = 21;

    NRUITransportButton* stopButton() const { return m_stop; }
    NRUITransportButton* playButton() const { return m_play; }
    NRUITransportButton* pauseButton() const { return m_pause; }
    NRUITransportButton* loopButton() const { return m_loop; }
    NRUITransportButton* beginButton() const { return m_begin; }
    NRUITransportButton* prevButton() const { return m_prev; }
    NRUITransportButton* nextButton() const { return m_next; }
    NRUITransportButton* endButton() const { return m_end; }
    NRUITransportButton* recordButton() const { return m_record; }
    // Left to right as the bar shows them.
    std::array<NRUITransportButton*, 9> buttonsInBarOrder() const;

    int32_t transportState() const { return m_transportState; }
    // Stores the state and restyles the buttons; a state other than 0, 2 and 3 only is stored.
    void setTransportState(int32_t state);
    // Whether the document has audio to play (its active revision is longer than 0 frames); shown
    // at once unless the bar is locked.
    void setHasPlayableAudio(bool playable);
    bool hasPlayableAudio() const { return m_hasPlayableAudio; }
    // Whether a recording may start now (the project accepts document commands); record is
    // enabled while idle only then. Shown at once unless the bar is locked.
    void setCanStartRecording(bool can);
    // Disables all nine buttons.
    void lock();
    // Enables all nine buttons, then applies the current state again.
    void unlock();

    // Lays the buttons out centred in the bounds, touching each other.
    void rearrangeButtons();

protected:
    explicit ZBTransportView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void viewDidMoveToSuperview() override;

private:
    NRUITransportButton* makeButton(const QString& image, const QSizeF& iconSize, const QString& toolTip,
                                    bool isSwitch);
    bool canPlay() const;

    QPointer<NRUITransportButton> m_stop, m_play, m_pause, m_loop, m_begin, m_prev, m_next, m_end, m_record;
    int32_t m_transportState = kStateIdle;
    bool m_hasPlayableAudio = true;
    bool m_canStartRecording = true;
    bool m_locked = false;
};
