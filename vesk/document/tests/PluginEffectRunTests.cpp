// An installed effect plug-in applied over a document range gives what lilv alone gives.
#include "OperationsFixture.h"

#include "platform/plugins/tests/DirectLilvPlugin.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/TempDir.h"
#include "vesk/dsp/AUEffect.h"

#include <cmath>

namespace vesk::test {
namespace {

TEST_F(OperationsTest, PluginEffectOverAStereoRangeEqualsLilvRunningItDirectly) {
    plugins::testing::useTestPlugins();
    const Int64 frames = 4000;
    const Range range(300, 3000); // five full 512-frame chunks and a short last one
    const auto revision = sessionWithAudio(frames);
    const std::vector<float> left = channel(revision, 0), right = channel(revision, 1);

    auto delay = std::make_shared<effects::AUEffect>();
    ASSERT_TRUE(delay->init(AudioComponentDescription{plugins::testing::kDelay}, formats::k44Khz32BitStereo))
        << delay->lastErrorMessage();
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

// A plug-in that says its output is late is applied with its output put back where its input
// came from: a fixture 37 frames late, and the x42 convolver (64 frames late at its defaults) with
// a unit impulse as its response, give back the range as it was, and nothing outside it moves.
TEST_F(OperationsTest, ALatePluginsOutputLandsWhereItsInputCameFrom) {
    plugins::testing::useTestPlugins(kLv2Fixtures);
    testsupport::TempDir folder;
    const std::string unitImpulse = folder / "unit.wav";
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    plugins::testing::writeMonoWave(unitImpulse, impulse, 44100);
    const Range range(300, 3000); // five full 512-frame chunks and a short last one
    for (const std::string& uri : {plugins::testing::kReportedDelay, plugins::testing::kStereoConvolver}) {
        SCOPED_TRACE(uri);
        const auto revision = sessionWithAudio(4000);
        // A signal whose every frame differs, at a level a float convolution keeps to 1e-6.
        SampleChunk signal(2, std::vector<float>(4000));
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < signal[c].size(); ++i)
                signal[c][i] = 0.5f * static_cast<float>(std::sin(0.037 * static_cast<double>(i * (c + 2))));
        ASSERT_TRUE(m_document->writeSamples(revision, 0, signal));

        auto effect = std::make_shared<effects::AUEffect>();
        ASSERT_TRUE(effect->init(AudioComponentDescription{uri}, formats::k44Khz32BitStereo))
            << effect->lastErrorMessage();
        if (uri == plugins::testing::kStereoConvolver) {
            ASSERT_TRUE(effect->setParameter(plugins::testing::kImpulseResponse, unitImpulse));
        }
        ASSERT_TRUE(m_document->applyEffectsOnRange(revision, {effect}, range, {}));
        EXPECT_GT(effect->latencyInFrames(), 0);

        for (int c = 0; c < 2; ++c) {
            const auto applied = channel(revision, c);
            ASSERT_EQ(applied.size(), signal[static_cast<size_t>(c)].size());
            size_t misplaced = 0;
            for (size_t i = 0; i < applied.size(); ++i)
                if (std::fabs(applied[i] - signal[static_cast<size_t>(c)][i]) > 1e-5f) ++misplaced;
            EXPECT_EQ(misplaced, 0u) << "channel " << c;
        }
    }
}

} // namespace
} // namespace vesk::test
