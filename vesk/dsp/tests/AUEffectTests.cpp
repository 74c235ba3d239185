// The plug-in effect host over real LV2 plug-ins (the example, mda and swh sets), TTL-only fixture
// bundles that cannot be instantiated and the compiled fixtures.
#include "vesk/dsp/AUEffect.h"

#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/RunSkip.h"
#include "testsupport/TempDir.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk::effects {
namespace {

using namespace plugins::testing;

constexpr AudioFormat kMono{44100.0f, 1, 4};
constexpr AudioFormat kStereo{44100.0f, 2, 4};

// A short burst of a 441 Hz sine on every channel, the rest silence.
SampleChunk burst(size_t channels, size_t frames, size_t burstFrames = 512) {
    SampleChunk chunk(channels, std::vector<float>(frames, 0.0f));
    for (auto& samples : chunk)
        for (size_t i = 0; i < std::min(frames, burstFrames); ++i)
            samples[i] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
    return chunk;
}

bool silent(const SampleChunk& chunk) {
    for (const auto& samples : chunk)
        for (float sample : samples)
            if (sample != 0.0f) return false;
    return true;
}

Int32 controlNamed(const AUEffect& effect, const std::string& symbol) {
    for (const auto& port : effect.controls())
        if (port.symbol == symbol) return static_cast<Int32>(port.index);
    ADD_FAILURE() << "no control " << symbol;
    return -1;
}

// How many fixture instances were run by a thread, then another, then another again: a host
// settling an instance that its render thread plays.
unsigned interleavedInstances() {
    static void* const library = dlopen(
        (std::string(kLv2Fixtures) + "/morva-fixtures.lv2/morva_fixture_plugins.so").c_str(), RTLD_NOW);
    static const auto count = reinterpret_cast<unsigned (*)()>(
        library ? dlsym(library, "morva_fixture_interleaved_instances") : nullptr);
    return count ? count() : ~0u;
}

// A render thread as the playback device's: a block of ones through processWithoutWaiting()
// about every millisecond, noting what came out and how long each call took.
class RenderThread {
public:
    explicit RenderThread(std::shared_ptr<AUEffect> effect)
        : m_effect(std::move(effect)), m_thread([this] { run(); }) {}
    ~RenderThread() {
        m_stop.store(true);
        m_thread.join();
    }

    size_t blocks() {
        std::lock_guard lock(m_mutex);
        return m_heard.size();
    }
    // Waits, a minute at most, until that many blocks have rendered.
    bool waitForBlocks(size_t count) {
        return waitUntil([&] { return m_heard.size() >= count; });
    }
    // Waits, a minute at most, until a block comes out at the value.
    bool waitForOutput(float value) {
        return waitUntil([&] { return !m_heard.empty() && m_heard.back() == value; });
    }
    std::vector<float> heardSince(size_t block) {
        std::lock_guard lock(m_mutex);
        return {m_heard.begin() + static_cast<std::ptrdiff_t>(block), m_heard.end()};
    }
    double longestMillisecondsSince(size_t block) {
        std::lock_guard lock(m_mutex);
        return *std::max_element(m_took.begin() + static_cast<std::ptrdiff_t>(block), m_took.end());
    }

private:
    template <typename Condition> bool waitUntil(Condition condition) {
        std::unique_lock lock(m_mutex);
        return m_rendered.wait_for(lock, std::chrono::minutes(1), condition);
    }

    void run() {
        while (!m_stop.load()) {
            SampleChunk chunk(1, std::vector<float>(64, 1.0f));
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(m_effect->processWithoutWaiting(chunk));
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            {
                std::lock_guard lock(m_mutex);
                m_heard.push_back(chunk[0].back());
                m_took.push_back(took.count());
            }
            m_rendered.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::shared_ptr<AUEffect> m_effect;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_rendered;
    std::vector<float> m_heard; // each block's last sample
    std::vector<double> m_took;
    std::thread m_thread;
};

class AUEffectTest : public ::testing::Test {
protected:
    void SetUp() override { useTestPlugins(kLv2Fixtures); }

    std::shared_ptr<AUEffect> made(const std::string& uri, const AudioFormat& format) {
        auto effect = std::make_shared<AUEffect>();
        EXPECT_TRUE(effect->init(AudioComponentDescription{uri}, format)) << effect->lastErrorMessage();
        return effect;
    }
};

TEST_F(AUEffectTest, UnknownPluginFailsWithTheTextAndKeepsTheName) {
    AUEffect effect;
    EXPECT_FALSE(effect.init(AudioComponentDescription{kFixturePrefix + "nothing-here"}, kStereo));
    EXPECT_EQ(effect.lastErrorMessage(), "Couldn't find an AudioUnit for the given component description.");
    EXPECT_EQ(effect.descriptiveName(), "Unnamed AU Effect");
    EXPECT_EQ(effect.audioEffectType(), AudioEffectType::AudioUnit);
    EXPECT_EQ(effect.maxSampleChunkSize(), 512);
    EXPECT_EQ(effect.tailTime(), 0.0);
}

TEST_F(AUEffectTest, PluginsThatCannotRunOnTheFormatFailCleanlyAndRefuseChunks) {
    struct Case {
        std::string uri;
        AudioFormat format;
        std::string message;
    };
    const Case cases[] = {
        {kNeedsUnobtainium, kMono, "Couldn't create instance of the audio unit."},
        {kAcmeEcho, kMono, "Couldn't create instance of the audio unit."},
        {kAmp, AudioFormat{0.0f, 1, 4}, "Couldn't create instance of the audio unit."},
        {kAmp, kStereo,
         "This effect takes mono sound, and the document is stereo. To use it, convert the document to mono "
         "first."},
        {kDelay, kMono,
         "This effect takes stereo sound, and the document is mono. To use it, convert the document to "
         "stereo first."},
        // Mono plug-ins that abort when freed unactivated are refused before they are made.
        {kFullLifeCycle, kStereo,
         "This effect takes mono sound, and the document is stereo. To use it, convert the document to mono "
         "first."},
        {kSwhLowpass, kStereo,
         "This effect takes mono sound, and the document is stereo. To use it, convert the document to mono "
         "first."},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.uri + " " + expected.format.to_string());
        const auto effect = std::make_shared<AUEffect>();
        EXPECT_FALSE(effect->init(AudioComponentDescription{expected.uri}, expected.format));
        EXPECT_EQ(effect->lastErrorMessage(), expected.message);
        SampleChunk chunk = burst(static_cast<size_t>(expected.format.channelCount), 64);
        const SampleChunk before = chunk;
        EXPECT_FALSE(effect->process(chunk));
        EXPECT_EQ(chunk, before);
        effect->reset();
        EXPECT_TRUE(effect->controls().empty());
    }
}

// Counts what the effect tells its observers.
struct CountingObserver : AUParameterObserver {
    int changes = 0;
    void parameterDidChange(Int32) override { ++changes; }
};

TEST_F(AUEffectTest, AFileParameterIsTakenBeforeSetReturnsAndSurvivesARemake) {
    auto effect = made(kFileGain, kMono);
    auto observer = std::make_shared<CountingObserver>();
    effect->addParameterObserver(observer);
    EXPECT_EQ(effect->missingFile(), "Gain File");
    EXPECT_FALSE(effect->setParameter(kFileGain + "#nothing", 1.0));
    testsupport::TempDir folder;
    const std::string file = folder / "gain.txt";
    std::ofstream(file) << "0.5\n";
    ASSERT_TRUE(effect->setParameter(kGainFile, file));
    EXPECT_EQ(observer->changes, 1);
    EXPECT_EQ(effect->missingFile(), std::nullopt);
    ASSERT_TRUE(effect->setParameter(kFileGainLevel, 0.5));
    const auto gainOf = [&] {
        SampleChunk chunk(1, std::vector<float>(64, 1.0f));
        EXPECT_TRUE(effect->process(chunk));
        return chunk[0].back();
    };
    EXPECT_FLOAT_EQ(gainOf(), 0.25f) << "the first chunk after the set already has the file";

    // A new instance at another rate is sent what the old one held.
    ASSERT_TRUE(effect->remakeAtFormat(AudioFormat{48000.0f, 1, 4}));
    EXPECT_EQ(effect->parameterValue(kGainFile), plugins::ParameterValue(file));
    EXPECT_FLOAT_EQ(gainOf(), 0.25f);
}

TEST_F(AUEffectTest, AFileSetLaterLoadsOnTheEffectsQueueWhileTheCallerAndTheRenderGoOn) {
    auto effect = made(kFileGain, kMono);
    auto observer = std::make_shared<CountingObserver>();
    effect->addParameterObserver(observer);
    testsupport::TempDir folder;
    GatedFile gate(folder / "gain.txt", "0.5\n");
    std::promise<bool> taken;
    // The plug-in's worker waits at the gate: the call has returned, and chunks still render.
    effect->setParameterLater(kGainFile, gate.path(), [&](bool took) { taken.set_value(took); });
    EXPECT_TRUE(effect->takingParameters());
    SampleChunk chunk(1, std::vector<float>(64, 1.0f));
    EXPECT_TRUE(effect->process(chunk));
    EXPECT_EQ(chunk[0].back(), 0.0f) << "silent until the file is in";

    gate.open();
    ASSERT_TRUE(taken.get_future().get());
    EXPECT_FALSE(effect->takingParameters());
    EXPECT_EQ(observer->changes, 1) << "told before the caller's answer";
    EXPECT_EQ(effect->parameterValue(kGainFile), plugins::ParameterValue(gate.path()));
    chunk.assign(1, std::vector<float>(64, 1.0f));
    EXPECT_TRUE(effect->process(chunk));
    EXPECT_FLOAT_EQ(chunk[0].back(), 0.5f);
}

// A load the user asked for ends only when the plug-in has the file, however long after the
// limit a remake waits, or when it is given up: then it ends untaken with the running instance as
// it was, and a file given after that is taken.
TEST_F(AUEffectTest, AFileSetLaterLoadsForAsLongAsItTakesUntilGivenUp) {
    auto effect = made(kFileGain, kMono);
    // Whether the plug-in took the file, once it answers.
    const auto giveLater = [&effect](const std::string& path) {
        auto taken = std::make_shared<std::promise<bool>>();
        effect->setParameterLater(kGainFile, path, [taken](bool took) { taken->set_value(took); });
        return taken->get_future();
    };
    testsupport::TempDir folder;
    GatedFile slow(folder / "slow.txt", "0.5\n");
    auto slowTaken = giveLater(slow.path());
    slow.waitForReader();
    std::this_thread::sleep_for(AUEffect::kSettleLimit + std::chrono::seconds(1));
    slow.open();
    ASSERT_TRUE(slowTaken.get()) << "a long load was dropped";
    EXPECT_EQ(effect->parameterValue(kGainFile), plugins::ParameterValue(slow.path()));

    GatedFile never(folder / "never.txt", "0.25\n");
    auto neverTaken = giveLater(never.path());
    never.waitForReader();
    effect->stopTakingParameters();
    EXPECT_FALSE(neverTaken.get());
    EXPECT_FALSE(effect->takingParameters());
    EXPECT_EQ(effect->parameterValue(kGainFile), plugins::ParameterValue(slow.path()));
    SampleChunk chunk(1, std::vector<float>(64, 1.0f));
    EXPECT_TRUE(effect->process(chunk));
    EXPECT_FLOAT_EQ(chunk[0].back(), 0.5f);

    const std::string quarter = folder / "quarter.txt";
    std::ofstream(quarter) << "0.25\n";
    EXPECT_TRUE(giveLater(quarter).get()) << "a stop gave up a file given after it";
}

// A plug-in taking its file only as state loads the file while chunks still render through it.
TEST_F(AUEffectTest, AFileGivenAsStateLoadsWhileChunksRenderThroughThePlugIn) {
    auto effect = made(kStateFileGain, kMono);
    testsupport::TempDir folder;
    GatedFile gate(folder / "gain.txt", "0.5\n");
    std::promise<bool> taken;
    effect->setParameterLater(kGainFile, gate.path(), [&](bool took) { taken.set_value(took); });
    gate.waitForReader(); // the plug-in's restore has the file open and waits for its text
    SampleChunk chunk(1, std::vector<float>(64, 1.0f));
    EXPECT_TRUE(effect->process(chunk));
    EXPECT_EQ(chunk[0].back(), 0.0f) << "silent until the file is in";

    gate.open();
    ASSERT_TRUE(taken.get_future().get());
    EXPECT_EQ(effect->parameterValue(kGainFile), plugins::ParameterValue(gate.path()));
    chunk.assign(1, std::vector<float>(64, 1.0f));
    EXPECT_TRUE(effect->process(chunk));
    EXPECT_FLOAT_EQ(chunk[0].back(), 0.5f);
}

// A new file loads on a standby instance: the render thread plays the old file meanwhile and
// never waits, neither while a plug-in's restore reads the new file (held at a gate) nor while a
// plug-in's worker reads it and the standby settles; and no instance it plays is run elsewhere.
TEST_F(AUEffectTest, TheRenderThreadNeverWaitsWhileAFileLoadsByRestoreOrBySettle) {
    testsupport::TempDir folder;
    const std::string half = folder / "half.txt";
    std::ofstream(half) << "0.5\n";
    const unsigned interleavedBefore = interleavedInstances();
    for (const std::string& uri : {kStateFileGain, kFileGain}) {
        SCOPED_TRACE(uri);
        auto effect = made(uri, kMono);
        ASSERT_TRUE(effect->setParameter(kGainFile, half));
        RenderThread render(effect);
        ASSERT_TRUE(render.waitForOutput(0.5f));

        GatedFile gate(folder / ("quarter-" + std::to_string(uri.size()) + ".txt"), "0.25\n");
        std::promise<bool> taken;
        effect->setParameterLater(kGainFile, gate.path(), [&](bool took) { taken.set_value(took); });
        gate.waitForReader(); // the restore, or the standby's worker, waits at the gate
        const size_t mark = render.blocks();
        ASSERT_TRUE(render.waitForBlocks(mark + 200)) << "the render thread stalled";
        const auto heard = render.heardSince(mark);
        EXPECT_EQ(static_cast<size_t>(std::ranges::count(heard, 0.5f)), heard.size())
            << "the old file plays on, never dry nor silent";
        std::printf("longest of %zu render calls while the file loads: %.3f ms\n", heard.size(),
                    render.longestMillisecondsSince(mark));

        gate.open();
        ASSERT_TRUE(taken.get_future().get());
        EXPECT_TRUE(render.waitForOutput(0.25f));
        // A reset settles a standby too, never the instance that plays.
        effect->reset();
        effect->waitForParameters();
        EXPECT_TRUE(render.waitForOutput(0.25f));
    }
    EXPECT_EQ(interleavedInstances(), interleavedBefore)
        << "an instance the render thread played ran elsewhere";
}

// A remake and a reset asked while a file load is held at a gate return at once; the effect makes
// them after the load, and the chunks processed after them have both.
TEST_F(AUEffectTest, ARemakeAndAResetAskedWhileAFileLoadsReturnAtOnce) {
    auto effect = made(kFileGain, kMono);
    testsupport::TempDir folder;
    GatedFile gate(folder / "gain.txt", "0.5\n");
    effect->setParameterLater(kGainFile, gate.path());
    gate.waitForReader();
    const AudioFormat faster{48000.0f, 1, 4};
    auto asked = std::async(std::launch::async, [&] {
        const bool remade = effect->remakeAtFormat(faster);
        effect->reset();
        return remade;
    });
    const bool returned = asked.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    gate.open();
    ASSERT_TRUE(returned) << "the caller waited for the file";
    EXPECT_TRUE(asked.get());
    EXPECT_TRUE(effect->runsAt(faster));
    SampleChunk chunk(1, std::vector<float>(64, 1.0f));
    EXPECT_TRUE(effect->process(chunk));
    EXPECT_FLOAT_EQ(chunk[0].back(), 0.5f);
    EXPECT_EQ(effect->unit()->sampleRate(), 48000.0);
    EXPECT_EQ(effect->parameterValue(kGainFile), plugins::ParameterValue(gate.path()));
}

// Whoever lets go of an effect last waits for nothing: not the owner while a file loads, and not
// the effect's own queue (a remake's done holding the last reference once the owner let go), where
// a wait for the queue would wait for itself. The effect then goes on its queue.
TEST_F(AUEffectTest, AnEffectLetGoWhileItsQueueWorksGoesOnItsQueueWithoutWaiting) {
    std::promise<std::thread::id> gone;
    std::shared_ptr<AUEffect> effect(new AUEffect, [&gone](AUEffect* last) {
        delete last;
        gone.set_value(std::this_thread::get_id());
    });
    ASSERT_TRUE(effect->init(AudioComponentDescription{kFileGain}, kMono));
    testsupport::TempDir folder;
    GatedFile gate(folder / "gain.txt", "0.5\n");
    effect->setParameterLater(kGainFile, gate.path());
    gate.waitForReader();
    std::promise<void> letGo;
    effect->remakeAtFormat({48000.0f, 1, 4},
                           [weak = std::weak_ptr(effect), letGo = letGo.get_future().share()](bool) {
                               letGo.wait();
                               const auto last = weak.lock(); // let go of here, after the owner
                           });

    effect.reset(); // returns with the file still loading
    letGo.set_value();
    gate.open();
    EXPECT_NE(gone.get_future().get(), std::this_thread::get_id());
}

// The owner asks a remake of one plug-in while another effect's queue makes a slow one: the
// caller never waits for the other plug-in's instantiation.
TEST_F(AUEffectTest, ARemakeReturnsWhileAnotherEffectsPlugInIsBeingMade) {
    useTestPlugins(std::string(kLv2Fixtures) + ":" + kLv2SlowFixtures);
    const auto amp = made(kAmp, kMono);
    const HeldStarts gate(kLv2SlowFixtures);
    const auto held = std::make_shared<AUEffect>();
    std::promise<bool> heldMade;
    held->initLater(AudioComponentDescription{kHeldStart}, kStereo,
                    [&](bool made) { heldMade.set_value(made); });
    gate.waitForOne();

    const AudioFormat faster{48000.0f, 1, 4};
    EXPECT_TRUE(amp->remakeAtFormat(faster));
    EXPECT_FALSE(amp->remakeAtFormat(kStereo)) << "refused at once from the plug-in's description";
    EXPECT_EQ(amp->lastErrorMessage(), "This effect takes mono sound, and the document is stereo. To use it, "
                                       "convert the document to mono first.");
    EXPECT_TRUE(amp->remakeAtFormat(faster));
    EXPECT_EQ(gate.waiting(), 1u) << "the calls returned while the other plug-in was still being made";

    gate.release();
    EXPECT_TRUE(heldMade.get_future().get());
    EXPECT_EQ(held->unit()->mainAudioInputs(), 2);
    amp->waitForParameters();
    EXPECT_TRUE(amp->runsAt(faster));
    EXPECT_EQ(amp->unit()->sampleRate(), 48000.0);
}

// A file is taken only once the plug-in says it holds it: in a report, or in its own state, also
// under the key the plug-in uses itself where its data name the parameter with an empty plug-in
// part. A file it ignores is refused and leaves the running instance as it was. One file it reads
// is enough, and a file it writes is never missing.
TEST_F(AUEffectTest, AFileIsTakenOnlyOnceThePlugInSaysItHoldsIt) {
    testsupport::TempDir folder;
    const std::string half = folder / "half.txt";
    std::ofstream(half) << "0.5\n";
    struct Case {
        std::string uri, parameter;
        bool taken;
        std::string missing; // before a file is given
    };
    const Case cases[] = {
        {kFileGain, kGainFile, true, "Gain File"},                    // reported back
        {kStateFileGain, kGainFile, true, "Gain File"},               // kept in its state
        {kOwnKeyFileGain, kOwnKeyGainFile, true, "Backup Gain File"}, // under its own key
        {kDeafFileGain, kUnreadFile, false, "Unread File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto effect = made(c.uri, kMono);
        EXPECT_EQ(effect->missingFile(), c.missing);
        const auto before = effect->unit();
        EXPECT_EQ(effect->setParameter(c.parameter, half), c.taken);
        SampleChunk chunk(1, std::vector<float>(64, 1.0f));
        ASSERT_TRUE(effect->process(chunk));
        if (c.taken) {
            EXPECT_FLOAT_EQ(chunk[0].back(), 0.5f);
            EXPECT_EQ(effect->missingFile(), std::nullopt);
        } else {
            EXPECT_EQ(chunk[0].back(), 0.0f) << "silent as before";
            EXPECT_EQ(effect->unit(), before) << "the running instance stays";
            EXPECT_EQ(effect->missingFile(), c.missing);
        }
    }
}

// The x42 preset convolver reads its impulse response only from a preset's state: it needs a
// preset until given one, and its No-OP preset (a unit impulse in its bundle) passes a click
// through as it came, its latency apart.
TEST_F(AUEffectTest, ThePresetConvolverNeedsAPresetThatNamesItsFile) {
    const std::string presetConvolver = "http://gareus.org/oss/lv2/zeroconvolv#Mono";
    if (!plugins::testing::worldFor(presetConvolver)->effect(presetConvolver))
        MORVA_SKIP_MISSING("the x42 convolver is not installed");
    auto effect = made(presetConvolver, AudioFormat{48000.0f, 1, 4});
    EXPECT_TRUE(effect->needsPreset());
    EXPECT_EQ(effect->missingFile(), std::nullopt);
    const auto presets = effect->factoryPresets();
    const auto noOp = std::ranges::find(presets, std::string("No-OP Mono"), &AUEffectPreset::name);
    ASSERT_NE(noOp, presets.end());
    ASSERT_TRUE(effect->setPreset(*noOp));
    effect->waitForParameters();
    EXPECT_FALSE(effect->needsPreset());

    std::vector<float> heard;
    for (int block = 0; block < 4; ++block) {
        SampleChunk chunk(1, std::vector<float>(512, 0.0f));
        if (block == 0) chunk[0][3] = 1.0f;
        ASSERT_TRUE(effect->process(chunk));
        heard.insert(heard.end(), chunk[0].begin(), chunk[0].end());
    }
    const auto latency = static_cast<size_t>(effect->latencyInFrames());
    ASSERT_LT(3 + latency, heard.size());
    EXPECT_NEAR(heard[3 + latency], 1.0f, 1e-5);
    heard[3 + latency] = 0;
    EXPECT_LT(std::fabs(*std::ranges::max_element(heard, {}, [](float x) { return std::fabs(x); })), 1e-5f);
}

// Whether a plug-in can do its work here comes from what it declares, never from what it gives
// back: LSP's profiler returns silence and is refused as a measuring tool (its only file is where it
// saves what it measured), the amplifier at 0 dB returns its input and works. The example scope
// and LSP's analyser say they are analysers; the IR reverb is set up only in a GTK window that
// reaches into the instance. Effects that read their files, or have an X11 window, work.
TEST_F(AUEffectTest, WhetherAPlugInCanWorkHereComesFromWhatItDeclares) {
    const std::string lsp = "http://lsp-plug.in/plugins/lv2/";
    struct Case {
        std::string uri;
        AudioFormat format;
        std::optional<AUEffectLimit> limit;
    };
    const Case cases[] = {
        {kAmp, kMono, std::nullopt},
        {kScope, kMono, AUEffectLimit::Measures},
        {lsp + "spectrum_analyzer_x1", kMono, AUEffectLimit::Measures},
        {lsp + "profiler_mono", kMono, AUEffectLimit::Measures},
        {lsp + "impulse_responses_mono", kMono, std::nullopt},
        {kConvolver, kMono, std::nullopt},
        {kIrReverb, kStereo, AUEffectLimit::SetUpOutOfSight},
        {kGxZita, kStereo, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        ASSERT_TRUE(plugins::testing::worldFor(c.uri)->effect(c.uri))
            << "not installed: scripts/install-deps.sh installs it";
        EXPECT_EQ(made(c.uri, c.format)->cannotWorkHere(), c.limit);
    }

    const auto through = [&](const std::string& uri) {
        auto effect = made(uri, kMono);
        SampleChunk chunk = burst(1, 512);
        EXPECT_TRUE(effect->process(chunk));
        return chunk;
    };
    EXPECT_TRUE(silent(through(lsp + "profiler_mono")));
    EXPECT_EQ(through(kAmp), burst(1, 512)) << "the amplifier's default gain is 0 dB";
}

// The LSP convolvers load a file on their worker after the path reaches them, and route it by
// their controls on the worker too. Once the effect says the file is taken, and after the reset an
// apply starts with, a click through them with their dry signal off comes out as the impulse
// response from the first block on, late by their reported latency. A file that is no sound is
// not taken (their load status says so) and the response they hold plays on.
TEST_F(AUEffectTest, TheLspConvolversUseTheFileTheyTookFromTheFirstBlock) {
    const std::string lsp = "http://lsp-plug.in/plugins/lv2/";
    struct Case {
        std::string uri;
        AudioFormat format;
        std::vector<std::string> routing; // controls set to 1 so that the file is heard
    };
    const Case cases[] = {
        {lsp + "impulse_responses_mono", {48000.0f, 1, 4}, {"cs"}},
        {lsp + "impulse_responses_stereo", {48000.0f, 2, 4}, {"cs_l", "cs_r"}},
        {lsp + "impulse_reverb_stereo", {48000.0f, 2, 4}, {"csf0", "csf1"}},
    };
    testsupport::TempDir folder;
    const auto response = decayingRing();
    const std::string file = folder / "response.wav";
    writeMonoWave(file, response, 48000);
    const std::string notSound = folder / "notes.wav";
    std::ofstream(notSound) << "not a sound\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        if (!plugins::testing::worldFor(c.uri)->effect(c.uri))
            MORVA_SKIP_MISSING("the LSP plug-ins are not installed");
        auto effect = made(c.uri, c.format);
        const auto parameters = effect->parameters();
        ASSERT_FALSE(parameters.empty());
        const std::string parameter = parameters.front().uri;
        ASSERT_TRUE(effect->setParameter(parameter, file));
        EXPECT_FALSE(effect->setParameter(parameter, notSound));
        EXPECT_EQ(effect->parameterValue(parameter), plugins::ParameterValue(file));
        for (const std::string& symbol : c.routing)
            ASSERT_TRUE(effect->setControlValue(controlNamed(*effect, symbol), 1));
        ASSERT_TRUE(effect->setControlValue(controlNamed(*effect, "dry"), 0));
        effect->reset();

        std::vector<float> heard;
        for (int block = 0; block < 4; ++block) {
            SampleChunk chunk(static_cast<size_t>(c.format.channelCount), std::vector<float>(512, 0.0f));
            if (block == 0)
                for (auto& samples : chunk)
                    samples[0] = 1.0f;
            ASSERT_TRUE(effect->process(chunk));
            heard.insert(heard.end(), chunk[0].begin(), chunk[0].end());
        }
        // The response's shape at the reported latency, whatever gain the plug-in gives it.
        const auto latency = static_cast<size_t>(effect->latencyInFrames());
        ASSERT_LT(latency + response.size(), heard.size());
        double product = 0, heardEnergy = 0, responseEnergy = 0;
        for (size_t i = 0; i < response.size(); ++i) {
            product += heard[latency + i] * response[i];
            heardEnergy += heard[latency + i] * heard[latency + i];
            responseEnergy += response[i] * response[i];
        }
        const double correlation = product / std::sqrt(std::max(heardEnergy * responseEnergy, 1e-30));
        std::printf("%s: latency %zu, correlation with the response %.6f\n", c.uri.c_str(), latency,
                    correlation);
        EXPECT_GT(correlation, 0.99);
    }
}

// The x42 convolver turns down files sent as messages; the effect gives it the file as state.
TEST_F(AUEffectTest, TheConvolverGivenAnImpulseResponseTurnsAClickIntoItAndKeepsItAcrossARemake) {
    if (!plugins::testing::worldFor(kConvolver)->effect(kConvolver))
        MORVA_SKIP_MISSING("the x42 convolver is not installed");
    const AudioFormat format{48000.0f, 1, 4};
    auto effect = made(kConvolver, format);
    EXPECT_EQ(effect->missingFile(), "Impulse Response");
    ASSERT_TRUE(effect->setControlValue(controlNamed(*effect, "buffered"), 0)); // no added latency
    const auto response = decayingRing();
    testsupport::TempDir folder;
    const std::string file = folder / "response.wav";
    writeMonoWave(file, response, 48000);
    ASSERT_TRUE(effect->setParameter(kImpulseResponse, file));
    EXPECT_EQ(effect->missingFile(), std::nullopt);
    const auto click = [&] {
        return clickAgainst(response, 512, [&](std::vector<float>& samples) {
            SampleChunk chunk{samples};
            EXPECT_TRUE(effect->process(chunk));
            samples = chunk[0];
        });
    };
    const auto [errorDb, tail] = click();
    std::printf("click through the convolver effect against its impulse response: %.1f dB, tail %.2g\n",
                errorDb, tail);
    EXPECT_LT(errorDb, -60);
    EXPECT_LT(tail, 1e-4);

    ASSERT_TRUE(effect->remakeAtFormat(format));
    EXPECT_EQ(effect->parameterValue(kImpulseResponse), plugins::ParameterValue(file));
    EXPECT_LT(click().first, -60) << "the remade convolver lost its file";
}

TEST_F(AUEffectTest, AmpAtMinusSixDecibelsHalvesAndRefusesOversizedChunks) {
    auto effect = made(kAmp, kMono);
    EXPECT_EQ(effect->descriptiveName(), "Simple Amplifier");
    EXPECT_EQ(effect->m_manufacturer, "Unknown");
    ASSERT_TRUE(effect->setControlValue(controlNamed(*effect, "gain"), -6.0f));

    SampleChunk chunk(1, std::vector<float>(512, 1.0f));
    ASSERT_TRUE(effect->process(chunk));
    for (float sample : chunk[0])
        ASSERT_NEAR(sample, utils::math::decibelToLinear(-6.0f), 1e-6);
    EXPECT_NEAR(chunk[0][0], 0.501f, 1e-3);

    SampleChunk oversized(1, std::vector<float>(513, 1.0f));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(effect->process(oversized));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "sample chunk too large: 513. We can handle at most: 512"),
              std::string::npos);
    EXPECT_EQ(oversized, SampleChunk(1, std::vector<float>(513, 1.0f)));

    SampleChunk empty;
    EXPECT_TRUE(effect->process(empty));
    SampleChunk noFrames(1);
    EXPECT_TRUE(effect->process(noFrames));
}

// Each block renders with the last value written before it, whether or not a write changed it.
TEST_F(AUEffectTest, EachBlockRendersWithTheLastControlValueWrittenBeforeIt) {
    auto effect = made(kAmp, kMono);
    const Int32 gain = controlNamed(*effect, "gain");
    struct Block {
        std::vector<float> writes; // in dB, in order
        float heard;
    };
    const Block blocks[] = {
        {{}, 0}, {{-6}, -6}, {{}, -6}, {{-6}, -6}, {{-3, -12}, -12}, {{-3, -12, -3}, -3}, {{30}, 24},
    };
    for (const Block& block : blocks) {
        for (float write : block.writes)
            ASSERT_TRUE(effect->setControlValue(gain, write));
        SampleChunk chunk(1, std::vector<float>(512, 1.0f));
        ASSERT_TRUE(effect->process(chunk));
        EXPECT_NEAR(chunk[0][0], utils::math::decibelToLinear(block.heard), 1e-6) << block.heard;
        EXPECT_NEAR(chunk[0][511], utils::math::decibelToLinear(block.heard), 1e-6) << block.heard;
    }
}

TEST_F(AUEffectTest, ChunksWithTooFewOrShortChannelsAreRefusedUnchanged) {
    auto effect = made(kDelay, kStereo);
    SampleChunk oneChannel = burst(1, 256);
    const SampleChunk oneBefore = oneChannel;
    EXPECT_FALSE(effect->process(oneChannel));
    EXPECT_EQ(oneChannel, oneBefore);

    SampleChunk ragged = burst(2, 256);
    ragged[1].resize(100);
    const SampleChunk raggedBefore = ragged;
    EXPECT_FALSE(effect->process(ragged));
    EXPECT_EQ(ragged, raggedBefore);

    SampleChunk extra = burst(3, 256);
    const std::vector<float> third = extra[2];
    EXPECT_TRUE(effect->process(extra));
    EXPECT_EQ(extra[2], third); // only the format's channels are rendered
}

TEST_F(AUEffectTest, SecondInitReplacesTheFirstInstance) {
    AUEffect effect;
    ASSERT_TRUE(effect.init(AudioComponentDescription{kAmp}, kMono));
    ASSERT_TRUE(effect.init(AudioComponentDescription{kDelay}, kStereo));
    EXPECT_EQ(effect.descriptiveName(), "MDA Delay");
    SampleChunk chunk = burst(2, 512);
    EXPECT_TRUE(effect.process(chunk));
    EXPECT_FALSE(effect.init(AudioComponentDescription{kAcmeEcho}, kMono));
    EXPECT_FALSE(effect.process(chunk));
    EXPECT_EQ(effect.unit(), nullptr);
}

TEST_F(AUEffectTest, StereoPluginsWithASideChainRunOnStereoWithTheSideChainSilent) {
    auto effect = made(kSideChained, kStereo);
    SampleChunk chunk = burst(2, 512);
    const SampleChunk input = chunk;
    ASSERT_TRUE(effect->process(chunk));
    EXPECT_EQ(chunk, input);
    made(kSwhStereoCompressor, kStereo);
}

TEST_F(AUEffectTest, EventPluginsRunWithEmptySequences) {
    auto scope = made(kScope, kMono);
    auto gate = made(kMidiGate, kMono);
    for (int block = 0; block < 8; ++block) {
        SampleChunk throughScope = burst(1, 512, 4096);
        const SampleChunk input = throughScope;
        ASSERT_TRUE(scope->process(throughScope));
        EXPECT_EQ(throughScope, input); // the scope passes audio through
        SampleChunk throughGate = input;
        ASSERT_TRUE(gate->process(throughGate));
        EXPECT_TRUE(silent(throughGate)); // no note is on
    }
}

TEST_F(AUEffectTest, DetunePresetsSetTheirValuesTellObserversAndReset) {
    struct Observer : AUParameterObserver {
        std::vector<Int32> changes;
        void parameterDidChange(Int32 control) override { changes.push_back(control); }
    };
    auto observer = std::make_shared<Observer>();
    auto effect = made(kDetune, kStereo);
    effect->addParameterObserver(observer);

    const auto presets = effect->factoryPresets();
    EXPECT_EQ(presets,
              (std::vector<AUEffectPreset>{{0, "Out Of Tune"}, {1, "Stereo Detune"}, {2, "Symphonic"}}));
    AUEffectPreset present{-7, "untouched"};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(effect->getPreset(present));
    EXPECT_FALSE(effect->setPreset({3, "None such"}));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(present.number, -7);

    SampleChunk loud = burst(2, 512);
    ASSERT_TRUE(effect->process(loud));
    ASSERT_TRUE(effect->setPreset(presets[0]));
    EXPECT_FLOAT_EQ(effect->controlValue(controlNamed(*effect, "detune")), 0.8f);
    EXPECT_FLOAT_EQ(effect->controlValue(controlNamed(*effect, "mix")), 0.7f);
    ASSERT_TRUE(effect->getPreset(present));
    EXPECT_EQ(present, presets[0]);
    EXPECT_EQ(observer->changes, std::vector<Int32>{AUEffect::kAnyParameter});

    SampleChunk quiet(2, std::vector<float>(512, 0.0f));
    ASSERT_TRUE(effect->process(quiet));
    EXPECT_TRUE(silent(quiet)); // the reset dropped what the burst left in the delay lines
}

TEST_F(AUEffectTest, ControlsAreClampedAndSurviveReset) {
    auto effect = made(kDelay, kStereo);
    const Int32 feedback = controlNamed(*effect, "feedback");
    EXPECT_FLOAT_EQ(effect->controlValue(feedback), 0.7f);
    EXPECT_TRUE(effect->setControlValue(feedback, 0.25f));
    effect->reset();
    EXPECT_FLOAT_EQ(effect->controlValue(feedback), 0.25f);
    EXPECT_TRUE(effect->setControlValue(feedback, 5.0f));
    EXPECT_FLOAT_EQ(effect->controlValue(feedback), 1.0f);
    EXPECT_FALSE(effect->setControlValue(feedback, NAN));
    EXPECT_FALSE(effect->setControlValue(1000, 0.5f));
    const auto controls = effect->controls();
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_EQ(controls[2].name, "Feedback");
    EXPECT_FLOAT_EQ(controls[2].defaultValue, 0.7f);
}

TEST_F(AUEffectTest, BypassWithoutAnEnabledSwitchLeavesChunksUnchanged) {
    auto effect = made(kDelay, kStereo);
    effect->setIsBypassed(true);
    EXPECT_TRUE(effect->isBypassed());
    SampleChunk chunk = burst(2, 512);
    const SampleChunk before = chunk;
    ASSERT_TRUE(effect->process(chunk));
    EXPECT_EQ(chunk, before);
    effect->setIsBypassed(false);
    EXPECT_FALSE(effect->isBypassed());
    ASSERT_TRUE(effect->process(chunk));
    EXPECT_NE(chunk, before);
}

// Meant for the thread-sanitizer build: renders loop while everything else changes.
TEST_F(AUEffectTest, RenderingOverlapsNoResetPresetBypassOrControlChange) {
    auto effect = made(kDetune, kStereo);
    const auto presets = effect->factoryPresets();
    const Int32 mix = controlNamed(*effect, "mix");
    std::atomic<bool> done{false};
    std::thread render([&] {
        SampleChunk chunk = burst(2, 512);
        while (!done.load(std::memory_order_acquire))
            ASSERT_TRUE(effect->process(chunk));
    });
    for (int round = 0; round < 50; ++round) {
        effect->reset();
        EXPECT_TRUE(effect->setPreset(presets[static_cast<size_t>(round) % presets.size()]));
        effect->setIsBypassed(round % 2 == 0);
        EXPECT_EQ(effect->isBypassed(), round % 2 == 0);
        EXPECT_TRUE(effect->setControlValue(mix, static_cast<float>(round) / 50.0f));
    }
    done.store(true, std::memory_order_release);
    render.join();
}

} // namespace
} // namespace vesk::effects
