/*
 * Builds nine transport buttons, lays them out as one centred strip and works out which are on and
 * enabled. setup() makes the buttons; after that every change of transport state, playable audio
 * or recording permission is stored first and then shown through setTransportState(), which
 * restyles the bar from the stored values. While the bar is locked the two permission setters only
 * store, and unlock() shows what has gathered. Whether a device is there is not stored but asked
 * on each pass, so a device change shows only once the state is applied again.
 */
#include "morva/shell/ZBTransportView.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Log.h"

namespace {

// While the devices are still being chosen at start-up the buttons wait disabled, rather than the
// window waiting for the sound server; the controller updates them once the choice has ended.
bool available(bool (*hasDevice)()) {
    // The order matters: while the choice is under way hasDevice() is not called at all.
    return !vesk::cfg::deviceChoiceUnderWay() && hasDevice();
}

} // namespace

ZBTransportView::ZBTransportView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {}

void ZBTransportView::setup() {
    NRUIView::setup();
    m_stop = makeButton(QStringLiteral("stop"), {8, 8}, QStringLiteral("Stop"), false);
    m_play = makeButton(QStringLiteral("play"), {10, 10}, QStringLiteral("Play"), true);
    m_pause = makeButton(QStringLiteral("pause"), {10, 10}, QStringLiteral("Pause"), false);
    m_loop = makeButton(QStringLiteral("loop"), {11, 11}, QStringLiteral("Toggle Loop"), true);
    m_begin = makeButton(QStringLiteral("back"), {9, 9}, QStringLiteral("Jump to begin"), false);
    m_prev = makeButton(QStringLiteral("rewind"), {12, 9}, QStringLiteral("Jump back"), false);
    m_next = makeButton(QStringLiteral("ffw"), {12, 9}, QStringLiteral("Jump forward"), false);
    m_end = makeButton(QStringLiteral("next"), {9, 9}, QStringLiteral("Jump to end"), false);
    m_record = makeButton(QStringLiteral("record"), {10, 10}, QStringLiteral("Record"), true);

    // The outer ends are rounded, every inner end butts against its neighbour.
    m_stop->setClosedLeft(false);
    // makeButton() closes both sides of each button, so only the two outer ends are opened here.
    // Record is the last in the bar and has no neighbour to be divided from.
    m_record->setClosedRight(false);
    m_record->setDrawsDivider(false);
    m_play->setEnabled(available(vesk::cfg::hasOutputAudioDevice));
    m_record->setEnabled(available(vesk::cfg::hasInputAudioDevice));
    rearrangeButtons();
}

NRUITransportButton* ZBTransportView::makeButton(const QString& image, const QSizeF& iconSize,
                                                 const QString& toolTip, bool isSwitch) {
    auto* button = uip::View::create<NRUITransportButton>(QRectF(0, 0, kButtonWidth, kButtonHeight), this);
    button->setClosedLeft(true);
    button->setClosedRight(true);
    button->setDrawsDivider(true);
    button->setIcon(image);
    button->setIconSize(iconSize);
    button->setToolTip(toolTip);
    button->setIsSwitch(isSwitch);
    button->show();
    return button;
}

// This order decides the layout and differs from the order of creation in setup().
std::array<NRUITransportButton*, 9> ZBTransportView::buttonsInBarOrder() const {
    return {m_stop, m_play, m_loop, m_pause, m_begin, m_prev, m_next, m_end, m_record};
}

// Nine buttons of 42 make 378, so in bounds 420 wide the first starts at 210 - 189 = 21. In
// narrower bounds x starts below zero and the strip overhangs both ends equally, after the
// warning.
void ZBTransportView::rearrangeButtons() {
    const auto buttons = buttonsInBarOrder();
    double total = 0;
    for (const NRUITransportButton* button : buttons)
        total += button->frame().width();
    const QRectF b = bounds();
    if (total > b.width()) VESK_WARN("total_w is bigger than our bnds!");
    float x = static_cast<float>(b.width() / 2 - total / 2);
    const double y = b.height() / 2 - buttons.back()->frame().height() / 2;
    for (NRUITransportButton* button : buttons) {
        const QSizeF size = button->frame().size();
        button->setFrame(QRectF(x, y, size.width(), size.height()));
        x += static_cast<float>(size.width());
    }
}

void ZBTransportView::viewDidMoveToSuperview() {
    NRUIView::viewDidMoveToSuperview();
    if (parentWidget()) setFrame(centerScanRect(frame()));
}

bool ZBTransportView::canPlay() const {
    return m_hasPlayableAudio && available(vesk::cfg::hasOutputAudioDevice);
}

void ZBTransportView::setHasPlayableAudio(bool playable) {
    // Stored even while locked, so that unlock() finds the latest value; applying the unchanged
    // state again is what restyles the bar.
    m_hasPlayableAudio = playable;
    if (!m_locked) setTransportState(m_transportState);
}

void ZBTransportView::setCanStartRecording(bool can) {
    m_canStartRecording = can;
    if (!m_locked) setTransportState(m_transportState);
}

void ZBTransportView::setTransportState(int32_t state) {
    m_transportState = state;
    const bool input = available(vesk::cfg::hasInputAudioDevice);
    switch (state) {
    case kStateIdle:
        m_record->setOn(false);
        m_play->setOn(false);
        m_record->setEnabled(input && m_canStartRecording);
        m_play->setEnabled(canPlay());
        break;
    case kStatePlaying:
        m_record->setOn(false);
        m_play->setOn(true);
        // No recording can be started from the bar during playback, whatever the input device or
        // the project allows.
        m_record->setEnabled(false);
        m_play->setEnabled(canPlay());
        break;
    case kStateRecording:
        m_record->setOn(true);
        m_play->setOn(false);
        // m_canStartRecording is left out on purpose: it rules only the start, and the button has
        // to stay usable during a running recording.
        m_record->setEnabled(input);
        m_play->setEnabled(false);
        break;
    default:
        // An unknown state leaves the buttons as they were, including pause and the four jump
        // buttons below.
        return;
    }
    // Jumping is shut off during a recording only. Stop and loop are not touched anywhere in this
    // method.
    const bool moves = state != kStateRecording;
    for (NRUITransportButton* button : {m_prev.data(), m_next.data(), m_begin.data(), m_end.data()})
        button->setEnabled(moves);
    m_pause->setEnabled(true);
}

void ZBTransportView::lock() {
    m_locked = true;
    for (NRUITransportButton* button : buttonsInBarOrder())
        button->setEnabled(false);
}

void ZBTransportView::unlock() {
    m_locked = false;
    // Needed before the state is applied: setTransportState() never enables stop and loop, so they
    // would stay disabled after a lock().
    for (NRUITransportButton* button : buttonsInBarOrder())
        button->setEnabled(true);
    setTransportState(m_transportState);
}
