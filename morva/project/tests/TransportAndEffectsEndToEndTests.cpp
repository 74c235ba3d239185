// The user's road through the transport, effects, generators and conversions, headless on a
// free-running virtual card; and one project playing into the private sound server while a second
// records its monitor.
#include "ProjectFixture.h"
#include "VirtualCard.h"
#include "platform/dispatch/Dispatch.h"

#include "platform/audio/tests/PrivateSoundServer.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/ToneMeasure.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;
using Doc = vesk::WaveDocument;

constexpr Int64 kRate = 44100;

std::vector<float> sine(Int64 frames, double frequency, float amplitude, uint64_t first = 0) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude *
                 static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(first + i) / kRate));
    return out;
}

float peak(const std::vector<float>& samples, Int64 begin, Int64 end) {
    float loudest = 0;
    for (Int64 i = begin; i < end; ++i)
        loudest = std::max(loudest, std::fabs(samples[static_cast<size_t>(i)]));
    return loudest;
}

std::vector<float> slice(const std::vector<float>& samples, Int64 begin, Int64 end) {
    return {samples.begin() + begin, samples.begin() + end};
}

// A finished revision on `stem` of a stereo 1 kHz sine at half scale, after `lead` frames of
// silence.
RevisionID toneRevision(vesk::WaveDocument& document, RevisionID stem, Int64 frames, Int64 lead = 0) {
    auto session = document.beginEditingSession(stem, "Tone", true, "test");
    EXPECT_TRUE(session);
    std::vector<float> tone(static_cast<size_t>(lead), 0.0f);
    const auto sound = sine(frames, 1000, 0.5f);
    tone.insert(tone.end(), sound.begin(), sound.end());
    EXPECT_TRUE(document.writeSamples(session.value(), 0, {tone, tone}));
    EXPECT_TRUE(document.finishEditingSession(session.value(), ""));
    return session.value();
}

// Counts the blocks the render thread hands the chain.
class BlockCounter : public vesk::effects::BuiltInEffect {
public:
    bool process(vesk::SampleChunk&) override {
        blocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::string descriptiveName() override { return "Counter"; }
    std::atomic<int> blocks{0};
};

class TransportAndEffects : public ProjectTest {
protected:
    // Binds the project to a finished revision of a stereo 1 kHz sine at half scale.
    RevisionID bindTone(Int64 frames) {
        const RevisionID tone = toneRevision(*m_document, m_initial, frames);
        bind(tone);
        m_listener->clear();
        return tone;
    }
    std::string label() const { return m_document->undoLabel(m_project->activeRevisionID()); }
    Int64 activeLength() const { return m_document->lengthInFrames(m_project->activeRevisionID()); }
};

TEST_F(TransportAndEffects, PlayLoopRecordThenEditConvertSaveAndReopen) {
    VirtualCard card([](float* const* channels, uint32_t count, uint32_t frames, uint64_t position) {
        const auto tone = sine(frames, 440, 0.5f, position);
        for (uint32_t c = 0; c < count; ++c)
            std::copy(tone.begin(), tone.end(), channels[c]);
    });
    m_document->setTransport(nullptr); // the device transport
    card.runFreely();
    const RevisionID tone = bindTone(2 * kRate);

    // Play the selection.
    m_project->selectRange(Range(22050, 22050));
    m_project->playSelection();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishPlayback") == 1; }));
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("beginPlayback"), 1);
    const auto& positions = m_listener->playbackPositions;
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.front(), 22050);
    EXPECT_NEAR(positions.back(), 44100, 512);

    m_project->toggleLoop();
    m_project->toggleLoop();
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("loopStatus"), 2);

    // Record at the end, then record again to stop.
    m_project->moveCursorToDocumentEnd();
    m_listener->clear();
    m_project->record();
    const RevisionID recording = m_project->activeRevisionID();
    ASSERT_NE(recording, tone);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
        return m_document->cursorPositionInFrames(recording) > 2 * kRate + kRate / 4;
    })) << ::testing::PrintToString(m_listener->events())
        << m_document->cursorPositionInFrames(recording);
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishRecording") == 1; }));
    pumpMainQueue();
    const auto events = m_listener->events();
    const auto at = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    const auto switched =
        "switch(" + std::to_string(recording.value) + "," + std::to_string(tone.value) + ")";
    EXPECT_LT(at(switched), at("beginRecording"));
    EXPECT_LT(at("beginRecording"), at("recordingPosition"));
    EXPECT_LT(at("recordingPosition"), at("finishRecording"));
    EXPECT_LT(at("finishRecording"), static_cast<long>(events.size()));
    EXPECT_EQ(events.back(), "selections");
    const Int64 end = m_project->cursorPosition();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(2 * kRate, end - 2 * kRate)}}));
    EXPECT_TRUE(m_document->documentRevisionByID(recording).readonly);
    EXPECT_EQ(label(), "Recording");
    EXPECT_EQ(activeLength(), end);
    auto audio = samples(recording);
    EXPECT_NEAR(testsupport::zeroCrossingFrequency(slice(audio[0], 2 * kRate, end), kRate), 440, 4.4);

    // Normalize the recorded selection, amplify it, run a plug-in on it.
    m_project->applyProcessOnSelectedRanges(std::make_shared<vesk::processes::Normalize>());
    pumpUntilIdle();
    EXPECT_EQ(label(), "Apply Normalize Audio");
    audio = samples(m_project->activeRevisionID());
    EXPECT_FLOAT_EQ(peak(audio[0], 2 * kRate, end), 1.0f);
    EXPECT_NEAR(peak(audio[0], 0, 2 * kRate), 0.5f, 1e-4);

    auto gain = std::make_shared<vesk::effects::Gain>();
    gain->setGain(0.5f);
    m_project->applyEffects({gain});
    pumpUntilIdle();
    EXPECT_EQ(label(), "Amplify");
    EXPECT_FLOAT_EQ(peak(samples(m_project->activeRevisionID())[1], 2 * kRate, end), 0.5f);

    plugins::testing::useTestPlugins();
    auto delay = std::make_shared<vesk::effects::AUEffect>();
    ASSERT_TRUE(delay->init(vesk::AudioComponentDescription{plugins::testing::kDelay},
                            vesk::formats::k44Khz32BitStereo));
    m_project->applyEffects({delay});
    pumpUntilIdle();
    EXPECT_EQ(label(), delay->descriptiveName());

    // Generate around the document, then the conversions.
    const Int64 before = activeLength();
    m_project->applyGeneratorAroundDocumentWithTotalLength(
        std::make_shared<vesk::generators::SineGenerator>(), 10, Doc::GeneratorWriteModeInsert);
    pumpUntilIdle();
    const RevisionID generated = m_project->activeRevisionID();
    EXPECT_EQ(activeLength(), before + 10);
    const std::vector<Selection> spans{{Range(0, 5)}, {Range(before + 5, 5)}};
    EXPECT_EQ(m_project->allSelections(), spans);

    m_project->convertToMono();
    pumpUntilIdle();
    EXPECT_EQ(m_project->workingFormat().channelCount, 1);
    EXPECT_TRUE(m_project->allSelections().empty());
    m_project->undo();
    EXPECT_EQ(m_project->activeRevisionID(), generated);
    EXPECT_EQ(m_project->workingFormat().channelCount, 2);
    EXPECT_EQ(m_project->allSelections(), spans);

    m_project->changeBitDepth(24);
    pumpUntilIdle();
    EXPECT_EQ(m_project->playbackFormat().bytePerSample, 3);
    const Int64 full = activeLength();
    m_project->convertSampleRate(22050, true);
    pumpUntilIdle();
    EXPECT_NEAR(static_cast<double>(activeLength()), full / 2.0, 2);
    EXPECT_EQ(label(), "Change Sample Rate");
    EXPECT_EQ(m_listener->count("error(0)"), 0);

    // Saved and read again.
    const RevisionID last = m_project->activeRevisionID();
    ASSERT_TRUE(m_document->save(last));
    auto reopened = std::make_shared<vesk::WaveDocument>();
    auto initial = reopened->initWithDataAtPath(m_document->path(), false, Doc::BundleAccess::ReadOnly);
    ASSERT_TRUE(initial) << initial.error().description;
    EXPECT_EQ(initial.value(), last);
    Strings labels;
    Strings reopenedLabels;
    for (const auto& revision : m_document->documentRevisionsInUndoChain(last))
        labels.push_back(revision.label);
    for (const auto& revision : reopened->documentRevisionsInUndoChain(last))
        reopenedLabels.push_back(revision.label);
    EXPECT_EQ(reopenedLabels, labels);
    vesk::SampleChunk again;
    (void)reopened->readSamples(last, Range(0, activeLength()), again);
    EXPECT_EQ(again, samples(last));
}

// Meant for the thread-sanitizer build too: the free-running card renders two plug-ins in the
// document's chain while the main thread sweeps their controls, presets, bypass and order.
TEST_F(TransportAndEffects, TwoPluginsPlayWhileTheMainThreadSweepsThem) {
    VirtualCard card;
    m_document->setTransport(nullptr); // the device transport
    card.runFreely();
    bindTone(kRate);
    plugins::testing::useTestPlugins();
    auto delay = std::make_shared<vesk::effects::AUEffect>();
    auto detune = std::make_shared<vesk::effects::AUEffect>();
    ASSERT_TRUE(delay->init(vesk::AudioComponentDescription{plugins::testing::kDelay},
                            vesk::formats::k44Khz32BitStereo));
    ASSERT_TRUE(detune->init(vesk::AudioComponentDescription{plugins::testing::kDetune},
                             vesk::formats::k44Khz32BitStereo));
    auto counter = std::make_shared<BlockCounter>();
    using Chain = std::vector<std::shared_ptr<vesk::AudioEffect>>;
    m_document->updateDSPChain({delay, detune, counter});
    const auto presets = detune->factoryPresets();
    ASSERT_FALSE(presets.empty());

    m_project->toggleLoop();
    m_project->play();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginPlayback") == 1; }));
    // The sweep lasts until the render thread has run the chain many times during it.
    constexpr int kBlocks = 100;
    const int blocksBefore = counter->blocks.load();
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    for (int round = 0; round < 200 || counter->blocks.load() - blocksBefore < kBlocks; ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the card rendered " << counter->blocks.load() - blocksBefore << " blocks";
        const float travel = static_cast<float>(round % 10) / 10;
        for (const auto& control : delay->controls()) {
            if (!control.isInput) continue;
            EXPECT_TRUE(
                delay->setControlValue(static_cast<vesk::Int32>(control.index),
                                       control.minimum + (control.maximum - control.minimum) * travel));
        }
        if (round % 20 == 0) {
            EXPECT_TRUE(detune->setPreset(presets[static_cast<size_t>(round / 20) % presets.size()]));
        }
        detune->setIsBypassed(round % 3 == 0);
        if (round % 10 == 0)
            m_document->updateDSPChain(round % 20 == 0 ? Chain{detune, delay, counter}
                                                       : Chain{delay, detune, counter});
        pumpMainQueue();
    }
    m_project->stop();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishPlayback") == 1; }));
    m_document->clearDSPChain();
    EXPECT_EQ(m_listener->count("error(0)"), 0);
}

// The private sound server: one project plays a tone into the null sink, a second records the
// sink's monitor while it plays.
class ProjectsOnServer : public ProjectTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        ProjectTest::SetUp();
        audio::setBackend(nullptr);
        vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
    }
    void TearDown() override {
        ProjectTest::TearDown();
        vesk::devices::setDeviceFactory(nullptr);
        vesk::devices::g_outputDevice.reset();
        vesk::devices::g_inputDevice.reset();
        vesk::cfg::g_syscfg = vesk::cfg::SysConfig(); // the server's device ids mean nothing later
    }
};

TEST_F(ProjectsOnServer, OneProjectPlaysIntoTheSinkWhileAnotherRecordsItsMonitor) {
    pxo::Error error;
    ASSERT_TRUE(vesk::cfg::init(error)) << error.description; // the monitor is the default input
    m_document->setTransport(nullptr);
    // The monitor of a sink that was idle misses the first frames a stream sends it: the tone
    // comes after a quarter second of silence.
    bind(toneRevision(*m_document, m_initial, kRate, kRate / 4));

    auto recorderDocument = std::make_shared<vesk::WaveDocument>();
    auto created = recorderDocument->initNewAtPathWithFormat(vesk::Path(m_tempDir / "Recorder.rix2"),
                                                             vesk::formats::k44Khz32BitStereo,
                                                             vesk::formats::k44Khz32BitStereo);
    ASSERT_TRUE(created) << created.error().description;
    recorderDocument->setTransport(nullptr);
    auto recorder = std::make_shared<MorvaProject>();
    recorder->init(recorderDocument);
    recorder->setActiveRevisionID(created.value());
    auto recorderListener = std::make_shared<RecordingListener>();
    recorder->registerListener(recorderListener);
    pumpMainQueue();

    // The take begins before the tone, so a capture that starts slowly on a busy machine misses
    // none of it; the playback ends once the tone has been heard.
    recorder->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return recorderListener->count("beginRecording") == 1; }));
    m_project->play();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishPlayback") == 1; }));
    // The end of the tone has been heard at the sink; on a busy machine its way back from the
    // monitor may take a while yet, so the take goes on for a quarter of a second more.
    const RevisionID take = recorder->activeRevisionID();
    const Int64 recordedAtEnd = recorderDocument->cursorPositionInFrames(take);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(
        [&] { return recorderDocument->cursorPositionInFrames(take) > recordedAtEnd + kRate / 4; }));
    recorder->record();
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return recorderListener->count("finishRecording") == 1; }));
    pumpMainQueue();

    EXPECT_EQ(recorderDocument->undoLabel(take), "Recording");
    const Int64 frames = recorderDocument->lengthInFrames(take);
    EXPECT_GE(static_cast<double>(frames) / kRate, 1.0);
    vesk::SampleChunk recorded;
    (void)recorderDocument->readSamples(take, Range(0, frames), recorded);
    ASSERT_EQ(recorded.size(), 2u);
    // The tone as it arrived, without its first and last 50 ms.
    const auto loud = [](float x) { return std::fabs(x) > 0.1f; };
    const auto& left = recorded[0];
    const Int64 from = (std::find_if(left.begin(), left.end(), loud) - left.begin()) + kRate / 20;
    const Int64 to = (left.rend() - std::find_if(left.rbegin(), left.rend(), loud)) - kRate / 20;
    ASSERT_GT(to, from) << "no tone arrived";
    // All of the second arrived: the playback ended after its last frame was heard.
    EXPECT_NEAR(static_cast<double>(to - from + kRate / 10) / kRate, 1.0, 0.01);
    const auto heard = slice(left, from, to);
    EXPECT_EQ(testsupport::longestUnbrokenTone(heard, 1000, kRate).length, heard.size());
    recorder->deinit();
}

} // namespace
} // namespace morva::test
