// The generic view of eg-amp on a mono playback device of the stepped virtual card: a typed gain
// is heard from the next 512-frame block, and rendering allocates nothing.
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PluginGenericView.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/AllocationCounter.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/tests/PlaybackTestSupport.h"
#include "vesk/dsp/AUEffect.h"

#include <cmath>

namespace {

using namespace playback_test;

constexpr double kRate = 44100;
constexpr size_t kBlock = 512;
// 44100 / 512 * 12 is about 1033.6 Hz. With whole cycles in a block, a slice cut at block borders
// measures the full amplitude with no partial cycle to distort it.
constexpr double kTone = kRate / kBlock * 12; // twelve whole cycles a block

class GenericViewPlayback : public VirtualCardTest {};

TEST_F(GenericViewPlayback, TheSliderAtMinusSixDecibelsIsHeardFromTheNextBlockWithoutAllocating) {
    plugins::testing::useTestPlugins();
    auto amp = std::make_shared<vesk::effects::AUEffect>();
    ASSERT_TRUE(amp->init(vesk::AudioComponentDescription{plugins::testing::kAmp}, {44100, 1, 4}));
    PluginGenericView view(amp);

    installCard(kRate, 1);
    m_backend->setPeriodFrames(kBlock);
    auto device = std::make_shared<vesk::PlaybackDevice>();
    ASSERT_TRUE(device->initWithPlaybackDeviceDescription(
        vesk::PlaybackDeviceDescription::playbackDevice({44100, 1, 4}, {44100, 1, 4}, speakers())));
    // The chain holds the same effect object that the view edits, which is how a typed value
    // reaches the rendering.
    device->setEffectChain({amp});
    ASSERT_TRUE(device->start());
    device->serveRingFlush();
    const auto tone = sine(kTone, kRate, 8 * kBlock);
    vesk::SymmetricBufferList list;
    list.channelCount = 1;
    list.frames = static_cast<vesk::Int64>(tone.size());
    list.channels[0] = const_cast<float*>(tone.data());
    ASSERT_EQ(device->writeToRing(&list, list.frames), list.frames);
    record(8 * kBlock);

    // Four blocks go out at the old gain before the field is touched.
    m_backend->step(4 * kBlock);
    view.rows()[0].field->setText("-6");
    // Setting the text from code is followed by an explicit take of row 0.
    view.takeTypedValue(0);
    {
        // Created after the view has done its work, so the count covers the rendering of two
        // blocks and nothing else.
        const testsupport::AllocationCounter counter;
        m_backend->step(2 * kBlock);
        if (testsupport::kCountsAllocations) {
            EXPECT_EQ(counter.allocations(), 0);
        }
    }
    (void)device->stop();

    const auto played = recorded(0);
    ASSERT_GE(played.size(), 6 * kBlock);
    // Block 3 (frames 1536 to 2047) is the last at the old gain and block 4 (2048 to 2559) the
    // first at the new one.
    const double before = measuredAmplitude(slice(played, 3 * kBlock, kBlock));
    const double after = measuredAmplitude(slice(played, 4 * kBlock, kBlock));
    EXPECT_NEAR(before, 0.5, 1e-3);
    // The ratio of the blocks is compared, so the level of the source drops out: 0.2506 / 0.5 is
    // -6 dB.
    EXPECT_NEAR(20 * std::log10(after / before), -6.0, 0.01);
}

} // namespace
