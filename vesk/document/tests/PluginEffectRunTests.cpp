// An installed effect plug-in applied over a document range gives what lilv alone gives.
#include "OperationsFixture.h"

#include "platform/plugins/tests/DirectLilvPlugin.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "vesk/dsp/AUEffect.h"

namespace vesk::testing {
namespace {

TEST_F(OperationsTest, PluginEffectOverAStereoRangeEqualsLilvRunningItDirectly) {
    plugins::testing::useTestPlugins();
    const Int64 frames = 4000;
    const Range range(300, 3000); // five full 512-frame chunks and a short last one
    const auto revision = sessionWithAudio(frames);
    const std::vector<float> left = channel(revision, 0), right = channel(revision, 1);

    auto delay = std::make_shared<effects::AUEffect>();
    ASSERT_TRUE(delay->init(AudioComponentDescription{plugins::testing::kDelay}, formats::k44Khz32BitStereo))
        << delay->m_lastErrorMessage;
    ASSERT_TRUE(m_document->applyEffectsOnRange(revision, {delay}, range, {}));

    std::vector<float> expectedLeft = left, expectedRight = right;
    plugins::testing::DirectLilvPlugin direct(plugins::testing::kDelay,
                                              formats::k44Khz32BitStereo.sampleRate);
    for (Int64 begin = range.begin(); begin < range.end(); begin += 512) {
        const auto length = static_cast<uint32_t>(std::min<Int64>(512, range.end() - begin));
        float* channels[] = {expectedLeft.data() + begin, expectedRight.data() + begin};
        direct.run(channels, length);
    }
    EXPECT_EQ(channel(revision, 0), expectedLeft);
    EXPECT_EQ(channel(revision, 1), expectedRight);
    EXPECT_NE(expectedLeft, left);
}

} // namespace
} // namespace vesk::testing
