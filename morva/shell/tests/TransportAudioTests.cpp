// The transport as a user has it: an editor window playing into the private sound server's null
// sink.
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/shell/ZBLCDController.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/ZBTransportController.h"
#include "morva/shell/ZBTransportView.h"
#include "morva/shell/ZBVUMeterController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Devices.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

using namespace shelltest;

namespace {

// Plays through hardware devices for the length of one test. The device factory, the output device
// and the configured device id are globals shared with later tests, so TearDown puts each of them
// back.
class TransportOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        audio::setBackend(nullptr);
        vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
        // The server's default sink, as the application chooses it at launch.
        pxo::Error error;
        // Looked up only after the backend and the factory are set, so that the id belongs to a
        // device of the private server.
        ASSERT_TRUE(vesk::cfg::setOutputAudioDevice(vesk::devices::defaultOutputDeviceID(), error))
            << error.description;
    }
    void TearDown() override {
        // The window closes and its events run while the factory and the output device are still
        // in place; only then is the controller let go.
        if (controller) {
            controller->window()->close();
            QCoreApplication::processEvents();
            controller.reset();
        }
        vesk::devices::setDeviceFactory(nullptr);
        vesk::devices::g_outputDevice.reset();
        // The server's device ids mean nothing later.
        vesk::cfg::g_syscfg.outputAudioDeviceID = vesk::devices::kNoAudioDevice;
        // Also reached when an assertion ended the test early with the shared animator still on
        // its test clock.
        uip::Animator::shared().useTestClock(false);
    }
    // Counts the lines of the listing, one for each stream. A listing that cannot be had gives the
    // largest size_t, which no real count reaches.
    static size_t sinkInputs() {
        const auto listed = morva::test::pactl("list short sink-inputs");
        return listed ? size_t(std::count(listed->begin(), listed->end(), '\n')) : size_t(-1);
    }

    std::shared_ptr<ZBWaveEditorWindowController> controller;
};

} // namespace

TEST_F(TransportOnServer, PlayFromTheBarMovesTheTimeAndMetersAndStopEndsTheStream) {
    controller = ZBWaveEditorWindowController::create(documentWithTone(10 * 44100, 2, 1000, 0.5f), {});
    controller->showWindow();
    QCoreApplication::processEvents();
    ZBTransportView& bar = *controller->transportController()->transportView();
    const ZBLCDView& display = *controller->lcdController()->lcdView();
    const NRUIVUMeter& left = *controller->leftVUMeterController()->vuView();
    const NRUIVUMeter& right = *controller->rightVUMeterController()->vuView();
    ASSERT_TRUE(bar.playButton()->isEnabled());
    // Taken before Play, so the later checks are relative and streams already on the server do no
    // harm.
    const size_t streamsBefore = sinkInputs();

    bar.playButton()->performClick();
    // -20 dB; the right channel carries the tone at half the left's level (-12 dB).
    const double floor = 0.1;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return display.timestamp() != "00:00:00.000" && left.volume() > floor && right.volume() > floor;
        },
        10))
        << display.timestamp().toStdString() << " " << left.volume() << " " << right.volume();
    // The left channel is the louder one by construction, so the order of the readings also shows
    // that each channel reaches its own meter.
    EXPECT_GT(left.volume(), right.volume());
    EXPECT_EQ(sinkInputs(), streamsBefore + 1);
    // The first change could come from the start alone; a second one shows that the time goes on
    // running.
    const QString earlier = display.timestamp();
    EXPECT_TRUE(processEventsUntil([&] { return display.timestamp() != earlier; }));

    // Installed only after the checks made in real time. From here the fall of the meters can be
    // finished by advancing 500 ms instead of waiting for it.
    uip::Animator& animator = testAnimator();
    bar.stopButton()->performClick();
    ASSERT_TRUE(processEventsUntil([&] { return bar.transportState() == ZBTransportView::kStateIdle; }));
    // Awaited apart from the bar, since the server drops the stream in its own time.
    EXPECT_TRUE(processEventsUntil([&] { return sinkInputs() == streamsBefore; }));
    animator.advance(500);
    EXPECT_DOUBLE_EQ(left.volume(), 0.0);
    EXPECT_DOUBLE_EQ(right.volume(), 0.0);
}
