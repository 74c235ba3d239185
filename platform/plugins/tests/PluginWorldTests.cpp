// The installed-plug-in registry and instances over real lilv, the installed plug-ins, TTL-only
// fixture bundles and the compiled fixtures.
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace plugins {
namespace {

using namespace plugins::testing;

class PluginWorld : public ::testing::Test {
protected:
    void SetUp() override { useTestPlugins(kLv2Fixtures); }

    // Only the plug-ins asked about are described, so the test reads little of the installed ones.
    static std::optional<PluginInfo> listed(const std::string& uri) { return worldFor(uri)->effect(uri); }
};

TEST_F(PluginWorld, ListsEffectsWithKindMakerAndMainChannelCounts) {
    struct Case {
        std::string uri, name, maker;
        PluginKind kind;
        int inputs, outputs;
    };
    const Case cases[] = {
        {kAmp, "Simple Amplifier", "", PluginKind::Effect, 1, 1},
        {kScope, "Example Scope (Mono)", "Robin Gareus", PluginKind::MusicEffect, 1, 1},
        {kMidiGate, "Example MIDI Gate", "", PluginKind::MusicEffect, 1, 1},
        {kDelay, "MDA Delay", "David Robillard", PluginKind::Effect, 2, 2},
        {kFixturePrefix + "project-made", "Projected", "Grove Project", PluginKind::Effect, 1, 1},
        // Side chains are no main channels, with or without port groups.
        {kSideChained, "Side Chained", "", PluginKind::Effect, 2, 2},
        {kSwhStereoCompressor, "SC3", "Steve Harris", PluginKind::Effect, 2, 2},
        // Needs the worker and a live host.
        {kWorkerGain, "Worker Gain", "", PluginKind::Effect, 1, 1},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.uri);
        const auto info = listed(expected.uri);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->name, expected.name);
        EXPECT_EQ(info->maker, expected.maker);
        EXPECT_EQ(info->kind, expected.kind);
        EXPECT_EQ(info->audioInputs, expected.inputs);
        EXPECT_EQ(info->audioOutputs, expected.outputs);
        EXPECT_TRUE(info->requiredFeaturesProvided);
    }
}

TEST_F(PluginWorld, LeavesOutInstrumentsAndMarksUnprovidedFeatures) {
    EXPECT_FALSE(listed(kJX10));
    EXPECT_FALSE(worldFor(kJX10)->effect(kJX10));
    const auto greedy = listed(kNeedsUnobtainium);
    ASSERT_TRUE(greedy);
    EXPECT_FALSE(greedy->requiredFeaturesProvided);
}

TEST_F(PluginWorld, RefusesInstancesItCannotMake) {
    for (const std::string& uri :
         {kNeedsUnobtainium, kAcmeEcho /* no binary */, kFixturePrefix + "nothing-here"})
        EXPECT_FALSE(PluginInstance::create(worldFor(uri), uri, 44100)) << uri;
    EXPECT_FALSE(PluginInstance::create(worldFor(kAmp), kAmp, 0));
    // An instrument is no effect, even in a world that holds it.
    const auto mda = worldFor(kDelay);
    EXPECT_FALSE(PluginInstance::create(mda, kJX10, 44100));
}

TEST_F(PluginWorld, ParametersAreDescribedWithTheirLabelAndWhetherTheyTakeAFile) {
    const auto parameters = worldFor(kNeedsAFile)->parameters(kNeedsAFile);
    ASSERT_EQ(parameters.size(), 2u);
    const auto& level = parameters[0].uri == kFixturePrefix + "level" ? parameters[0] : parameters[1];
    const auto& response = &level == &parameters[0] ? parameters[1] : parameters[0];
    EXPECT_EQ(level.label, kFixturePrefix + "level") << "a parameter without a label is named by its URI";
    EXPECT_FALSE(level.isPath);
    EXPECT_EQ(response.uri, kFixturePrefix + "response");
    EXPECT_EQ(response.label, "Impulse Response");
    EXPECT_TRUE(response.isPath);
    EXPECT_TRUE(worldFor(kAmp)->parameters(kAmp).empty());
    EXPECT_TRUE(worldFor(kNeedsAFile)->parameters(kFixturePrefix + "nothing-here").empty());
    // An installed convolver, where there is one.
    if (const auto world = worldFor(kConvolver); world->effect(kConvolver)) {
        const auto files = world->parameters(kConvolver);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].label, "Impulse Response");
        EXPECT_TRUE(files[0].isPath);
    }
}

TEST_F(PluginWorld, PresetsAreSortedByLabel) {
    const auto presets = worldFor(kDetune)->presets(kDetune);
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].label, "Out Of Tune");
    EXPECT_EQ(presets[1].label, "Stereo Detune");
    EXPECT_EQ(presets[2].label, "Symphonic");
    EXPECT_TRUE(worldFor(kAmp)->presets(kAmp).empty());
}

TEST_F(PluginWorld, InstanceOutlivesARescan) {
    auto instance = PluginInstance::create(worldFor(kAmp), kAmp, 48000);
    ASSERT_TRUE(instance);
    forgetInstalledEffects();
    ASSERT_TRUE(instance->connectPorts());
    instance->activate();
    std::vector<float> samples(64, 0.25f);
    float* channels[] = {samples.data()};
    instance->run(channels, 64);
    EXPECT_FLOAT_EQ(samples[63], 0.25f); // 0 dB by default
}

TEST_F(PluginWorld, SideChainInputsReadSilence) {
    auto instance = PluginInstance::create(worldFor(kSideChained), kSideChained, 44100);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->mainAudioInputs(), 2);
    EXPECT_EQ(instance->mainAudioOutputs(), 2);
    ASSERT_TRUE(instance->connectPorts());
    instance->activate();
    std::vector<float> left(512, 0.25f), right(512, -0.5f);
    float* channels[] = {left.data(), right.data()};
    instance->run(channels, 512);
    EXPECT_EQ(left, std::vector<float>(512, 0.25f));
    EXPECT_EQ(right, std::vector<float>(512, -0.5f));
}

// The fixture aborts the process when freed without having been activated, as some installed
// plug-ins do.
TEST_F(PluginWorld, InstancesFreedBeforeActivationGoThroughTheWholeLifeCycle) {
    EXPECT_TRUE(PluginInstance::create(worldFor(kFullLifeCycle), kFullLifeCycle, 44100));
    auto connected = PluginInstance::create(worldFor(kFullLifeCycle), kFullLifeCycle, 44100);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(connected->connectPorts());
}

// The main thread asks the world about plug-ins (a menu, a remake's check) while a worker makes a
// slow one: the world's lock is not held across the plug-in's own code.
TEST(PluginWorldWhileInstantiating, AnswersQueriesWhileAPluginInstantiates) {
    useTestPlugins(std::string(kLv2Fixtures) + ":" + kLv2SlowFixtures);
    const auto world = worldFor(kHeldStart);
    const HeldStarts gate(kLv2SlowFixtures);
    std::unique_ptr<PluginInstance> made;
    std::thread making([&] { made = PluginInstance::create(world, kHeldStart, 44100); });
    gate.waitForOne();

    const auto held = world->effect(kHeldStart);
    EXPECT_TRUE(held && held->audioInputs == 2);
    EXPECT_TRUE(world->presets(kHeldStart).empty());
    EXPECT_FALSE(world->isAnalyser(kHeldStart));
    EXPECT_EQ(gate.waiting(), 1u) << "the answers came while the plug-in was still being made";

    gate.release();
    making.join();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->mainAudioInputs(), 2);
}

} // namespace
} // namespace plugins
