// A document plays into the private sound server's null sink; its monitor hears the tone, and a
// second document records it from there.
#include "AudioDocumentFixture.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/tests/BusyCores.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "platform/dispatch/Dispatch.h"
#include "testsupport/RunSkip.h"
#include "testsupport/ToneMeasure.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Config.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <thread>

namespace vesk::test {
namespace {

double amplitudeOf(const std::vector<float>& samples) {
    double sum = 0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return std::sqrt(2 * sum / static_cast<double>(samples.size()));
}

// Index of the first sample above a tenth of full scale, or the size when none is.
size_t firstLoudSample(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 0.1f) return i;
    return samples.size();
}

// Index one past the last sample above a tenth of full scale, or 0 when none is.
size_t pastLastLoudSample(const std::vector<float>& samples) {
    for (size_t i = samples.size(); i > 0; --i)
        if (std::fabs(samples[i - 1]) > 0.1f) return i;
    return 0;
}

using morva::test::BusyCores;

// An independent witness of what the sink played: parec records the same monitor (48 kHz mono
// float) for the life of the object; heard() reads what it wrote.
class ParecWitness {
public:
    explicit ParecWitness(const std::string& source) {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-witness.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        m_dir = pattern;
        const std::string command = "parec --raw --format=float32le --channels=1 --rate=48000 -d " + source +
                                    " " + (m_dir / "heard.raw").string() + " 2>/dev/null & echo $! > " +
                                    (m_dir / "pid").string();
        if (std::system(command.c_str()) == 0) std::ifstream(m_dir / "pid") >> m_pid;
    }
    ~ParecWitness() {
        stop();
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    void stop() {
        if (m_pid > 0) kill(m_pid, SIGTERM);
        m_pid = 0;
    }
    std::vector<float> heard() const {
        std::ifstream file(m_dir / "heard.raw", std::ios::binary);
        std::vector<float> samples;
        float sample = 0;
        while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
            samples.push_back(sample);
        return samples;
    }

private:
    std::filesystem::path m_dir;
    pid_t m_pid = 0;
};

// The monitor of the null sink, captured into room made beforehand.
class MonitorCapture {
public:
    explicit MonitorCapture(size_t frames) { m_heard.reserve(frames); }
    ~MonitorCapture() {
        if (m_stream) (void)m_stream->stop();
    }
    bool start(const std::string& uid) {
        const auto monitor = devices::inputDeviceInfoForDeviceUID(uid);
        if (audio::currentBackend()->makeInputStream(
                monitor.deviceID, 1,
                [this](const float* const* channels, uint32_t frames) {
                    std::lock_guard guard(m_lock);
                    for (uint32_t i = 0; i < frames && m_heard.size() < m_heard.capacity(); ++i)
                        m_heard.push_back(channels[0][i]);
                },
                m_stream) != audio::kNoErr)
            return false;
        return m_stream->start() == audio::kNoErr;
    }
    double rate() const { return m_stream->format().sampleRate; }
    std::vector<float> heard() {
        std::lock_guard guard(m_lock);
        return m_heard;
    }

private:
    std::mutex m_lock;
    std::vector<float> m_heard;
    std::unique_ptr<audio::Stream> m_stream;
};

class TransportOnServer : public AudioDocumentTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        AudioDocumentTest::SetUp();
        audio::setBackend(nullptr);
        devices::setDeviceFactory(std::make_shared<devices::HardwareDeviceFactory>());
    }
    void TearDown() override {
        devices::setDeviceFactory(nullptr);
        devices::g_outputDevice.reset();
        devices::g_inputDevice.reset();
        cfg::g_syscfg = cfg::SysConfig(); // the server's device ids mean nothing to later tests
        AudioDocumentTest::TearDown();
    }

    // Four seconds of a 1 kHz tone in this document, and a second document with a take open to
    // record into; both on the device transport.
    struct Loopback {
        WaveDocumentRevisionID tone{0};
        OtherDocument recorder;
        WaveDocumentRevisionID take{0};
        bool ready = false;
    };
    Loopback makeLoopback() {
        Loopback loop;
        loop.tone = finishedRevision(sine(2, 4 * 44100, 1000, 44100, 0.5f));
        m_document->setTransport(nullptr);
        m_transport = nullptr;
        loop.recorder = makeDocument("recorder", formats::k44Khz32BitStereo);
        loop.recorder.document->setTransport(nullptr);
        const auto take = loop.recorder.document->beginEditingSession(0, "Recording", true, "test");
        loop.ready = static_cast<bool>(take);
        if (take) loop.take = take.value();
        return loop;
    }
    // As above, with the recorder's input standing by for the take; not ready when it never did.
    Loopback makeStandingByLoopback() {
        Loopback loop = makeLoopback();
        if (!loop.ready) return loop;
        loop.recorder.document->keepInputReady(loop.take, true);
        loop.ready = dispatch::pumpMainQueueUntil([&] { return loop.recorder.document->isInputReady(); });
        return loop;
    }
};

} // namespace

TEST_F(TransportOnServer, ConfigurationMakesTheOutputDeviceWithoutOpeningAStream) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    cfg::waitForDeviceChoices(); // asked of the server on a worker
    ASSERT_TRUE(devices::g_outputDevice);
    EXPECT_EQ(cfg::outputAudioDeviceID(),
              devices::outputDeviceInfoForDeviceUID(morva::test::kNullSink).deviceID);
    EXPECT_FALSE(devices::g_outputDevice->isRunning());
    EXPECT_EQ(morva::test::pactl("list short sink-inputs").value_or("?"), "");
}

TEST_F(TransportOnServer, ConfigurationMakesTheInputDeviceWithoutOpeningACaptureStream) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    cfg::waitForDeviceChoices();
    ASSERT_TRUE(devices::g_inputDevice);
    EXPECT_EQ(cfg::inputAudioDeviceID(),
              devices::inputDeviceInfoForDeviceUID(morva::test::kNullSink + ".monitor").deviceID);
    EXPECT_FALSE(devices::g_inputDevice->isRunning());
    EXPECT_EQ(morva::test::pactl("list short source-outputs").value_or("?"), "");
}

TEST_F(TransportOnServer, ADocumentPlaysAToneThatTheMonitorHears) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    const auto revision = finishedRevision(sine(2, 4 * 44100, 1000, 44100, 0.5f));
    m_document->setTransport(nullptr);
    m_transport = nullptr;

    // The monitor of the null sink, at its own rate.
    const auto monitor = devices::inputDeviceInfoForDeviceUID(morva::test::kNullSink + ".monitor");
    std::mutex lock;
    std::vector<float> heard;
    heard.reserve(48000 * 8);
    std::unique_ptr<audio::Stream> capture;
    ASSERT_EQ(audio::currentBackend()->makeInputStream(
                  monitor.deviceID, 2,
                  [&](const float* const* channels, uint32_t frames) {
                      std::lock_guard guard(lock);
                      for (uint32_t i = 0; i < frames && heard.size() < heard.capacity(); ++i)
                          heard.push_back(channels[0][i]);
                  },
                  capture),
              audio::kNoErr);
    ASSERT_EQ(capture->start(), audio::kNoErr);
    const double rate = capture->format().sampleRate;

    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(revision, Range(0, 4 * 44100), 0));
    // A stream into an idle null sink takes a moment before audio arrives.
    auto loudFrom = [&] {
        std::lock_guard guard(lock);
        return firstLoudSample(heard);
    };
    auto enough = [&] {
        const size_t from = loudFrom();
        std::lock_guard guard(lock);
        return heard.size() > from + static_cast<size_t>(rate / 2);
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(enough));
    (void)m_document->stop();
    (void)capture->stop();

    const size_t from = loudFrom() + static_cast<size_t>(rate / 10);
    const std::vector<float> tone(heard.begin() + static_cast<long>(from),
                                  heard.begin() + static_cast<long>(from + static_cast<size_t>(rate / 4)));
    EXPECT_EQ(testsupport::longestUnbrokenTone(tone, 1000, rate).length, tone.size());
    EXPECT_NEAR(20 * std::log10(amplitudeOf(tone) / 0.5), 0, 1);
}

TEST_F(TransportOnServer, ADocumentRecordsTheToneAnotherPlaysThroughTheMonitor) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error)); // the default input is the null sink's monitor
    auto [tone, recorder, take, ready] = makeLoopback();
    ASSERT_TRUE(ready);

    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(tone, Range(0, 4 * 44100), 0));
    ASSERT_TRUE(recorder.document->recordAtSampleOffset(take, 0));
    EXPECT_EQ(recorder.document->transportState(), TransportState::Recording);
    // The tone reaches the monitor a moment after the stream into the idle sink starts.
    auto enough = [&] {
        const auto recorded = allSamples(*recorder.document, take);
        return !recorded.empty() && recorded[0].size() > firstLoudSample(recorded[0]) + 44100 / 2;
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(enough));
    ASSERT_TRUE(recorder.document->stop());
    (void)m_document->stop();
    pump();

    const auto recorded = allSamples(*recorder.document, take);
    ASSERT_EQ(recorded.size(), 2u);
    const size_t from = firstLoudSample(recorded[0]) + 44100 / 10;
    ASSERT_GE(recorded[0].size(), from + 44100 / 4);
    for (const auto& channel : recorded) {
        const std::vector<float> heard(channel.begin() + static_cast<long>(from),
                                       channel.begin() + static_cast<long>(from + 44100 / 4));
        EXPECT_EQ(testsupport::longestUnbrokenTone(heard, 1000, 44100).length, heard.size());
        EXPECT_NEAR(20 * std::log10(amplitudeOf(heard) / 0.5), 0, 1);
    }
}

// Standing by for a take, the input's capture stream is held corked on the server (the microphone
// is not in use); the press has it fed and the take holds the tone; after the take the input
// stands by again, fed nothing.
TEST_F(TransportOnServer, AnInputStandingByIsFedNothingUntilRecordIsPressed) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error)); // the default input is the null sink's monitor
    cfg::waitForDeviceChoices();
    auto [tone, recorder, take, ready] = makeStandingByLoopback();
    ASSERT_TRUE(ready);
    EXPECT_FALSE(morva::test::capturesFromTheServer());
    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(tone, Range(0, 4 * 44100), 0));
    ASSERT_TRUE(recorder.document->recordAtSampleOffset(take, 0));
    auto enough = [&] {
        const auto recorded = allSamples(*recorder.document, take);
        return !recorded.empty() && recorded[0].size() > firstLoudSample(recorded[0]) + 44100 / 2;
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(enough));
    EXPECT_TRUE(morva::test::capturesFromTheServer());
    ASSERT_TRUE(recorder.document->stop());
    (void)m_document->stop();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return recorder.document->isInputReady(); }));
    EXPECT_FALSE(morva::test::capturesFromTheServer());
    recorder.document->keepInputReady(take, false);

    const auto recorded = allSamples(*recorder.document, take);
    ASSERT_EQ(recorded.size(), 2u);
    const size_t from = firstLoudSample(recorded[0]) + 44100 / 10;
    ASSERT_GE(recorded[0].size(), from + 44100 / 4);
    const std::vector<float> heard(recorded[0].begin() + static_cast<long>(from),
                                   recorded[0].begin() + static_cast<long>(from + 44100 / 4));
    EXPECT_EQ(testsupport::longestUnbrokenTone(heard, 1000, 44100).length, heard.size());
}

// A pause told the moment of its press ends the take there, however late it arrives: the take holds
// what reached the input up to the press, not the seconds after it.
TEST_F(TransportOnServer, ATakeEndsAtThePressThatEndsItNotWhenThePressArrives) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    cfg::waitForDeviceChoices();
    auto [tone, recorder, take, ready] = makeStandingByLoopback();
    ASSERT_TRUE(ready);
    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(tone, Range(0, 4 * 44100), 0));
    const auto recordPressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.document->recordAtSampleOffset(take, 0));
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return recorder.document->lengthInFrames(take) > 0; }));
    const auto stopPressed = std::chrono::steady_clock::now();
    // As a press the window takes in two seconds late.
    dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::seconds(2));
    ASSERT_TRUE(recorder.document->pause(stopPressed));
    (void)m_document->stop();
    recorder.document->keepInputReady(take, false);

    const double pressToPress = std::chrono::duration<double>(stopPressed - recordPressed).count();
    const double kept = double(recorder.document->lengthInFrames(take)) / 44100;
    EXPECT_GT(kept, 0);
    // The input's timing is an estimate; a quarter second is far below the two of the late arrival.
    EXPECT_LT(kept, pressToPress + 0.25);
}

TEST_F(TransportOnServer, PlaybackEndsOnceItsLastFrameHasBeenHeard) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    constexpr Int64 kToneFrames = 44100 / 2;
    // The tone follows a quarter second of silence: the monitor of a sink that was idle misses
    // the first frames a stream sends it, and those must not be the tone's.
    constexpr Int64 kLeadFrames = 44100 / 4;
    SampleChunk samples = sine(2, kToneFrames, 1000, 44100, 0.5f);
    for (auto& channel : samples)
        channel.insert(channel.begin(), kLeadFrames, 0.0f);
    const auto revision = finishedRevision(samples);
    m_document->setTransport(nullptr);
    m_transport = nullptr;
    MonitorCapture monitor(48000 * 8);
    ASSERT_TRUE(monitor.start(morva::test::kNullSink + ".monitor"));
    const double rate = monitor.rate();

    ASSERT_TRUE(m_document->playRange(revision, Range(0, kLeadFrames + kToneFrames), 0));
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_document->transportState() == TransportState::Idle; }));
    const size_t heardAtEnd = monitor.heard().size();
    EXPECT_EQ(m_document->cursorPositionInFrames(revision), kLeadFrames + kToneFrames);
    // What the monitor delivers after the end is silence.
    const auto settled = [&] { return monitor.heard().size() > heardAtEnd + static_cast<size_t>(rate / 4); };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(settled));

    const auto heard = monitor.heard();
    const size_t from = firstLoudSample(heard), to = pastLastLoudSample(heard);
    ASSERT_LT(from, to);
    // All of the half second was played, and it had been when the end was reported.
    EXPECT_NEAR(static_cast<double>(to - from) / rate, 0.5, 0.005);
    EXPECT_LE(to, heardAtEnd + static_cast<size_t>(rate * 0.05));
    const std::vector<float> tone(heard.begin() + static_cast<long>(from),
                                  heard.begin() + static_cast<long>(to));
    EXPECT_GE(static_cast<double>(testsupport::longestUnbrokenTone(tone, 1000, rate).length),
              static_cast<double>(tone.size()) - 0.002 * rate);
}

TEST_F(TransportOnServer, UnderLoadOnEveryCoreTheRecordedMonitorHasNoSplice) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error)); // the default input is the null sink's monitor
    auto [tone, recorder, take, ready] = makeLoopback();
    ASSERT_TRUE(ready);

    ParecWitness witness(morva::test::kNullSink + ".monitor");
    BusyCores busy;
    ASSERT_TRUE(m_document->playRange(tone, Range(0, 4 * 44100), 0));
    ASSERT_TRUE(recorder.document->recordAtSampleOffset(take, 0));
    auto enough = [&] {
        const auto recorded = allSamples(*recorder.document, take);
        return !recorded.empty() && recorded[0].size() > firstLoudSample(recorded[0]) + 3 * 44100 / 2;
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(enough));
    ASSERT_TRUE(recorder.document->stop());
    (void)m_document->stop();
    witness.stop();
    pump();

    // Which side lost sound, should any be lost: what the sink played, as parec heard it.
    const auto played = witness.heard();
    const size_t playedFrom = firstLoudSample(played), playedTo = pastLastLoudSample(played);
    const auto sinkStretch = testsupport::longestUnbrokenTone(
        playedFrom < playedTo ? std::vector<float>(played.begin() + static_cast<long>(playedFrom),
                                                   played.begin() + static_cast<long>(playedTo))
                              : std::vector<float>(),
        1000, 48000);
    const std::string sink = "; parec heard " + std::to_string(playedTo - playedFrom) +
                             " frames of tone at the sink, unbroken for " +
                             std::to_string(sinkStretch.length);
    const auto recorded = allSamples(*recorder.document, take);
    ASSERT_EQ(recorded.size(), 2u);
    const size_t from = firstLoudSample(recorded[0]) + 44100 / 100;
    const size_t length = 3 * 44100 / 2 - 44100 / 50;
    for (const auto& channel : recorded) {
        const std::vector<float> heard(channel.begin() + static_cast<long>(from),
                                       channel.begin() + static_cast<long>(from + length));
        const auto stretch = testsupport::longestUnbrokenTone(heard, 1000, 44100);
        EXPECT_EQ(stretch.length, heard.size())
            << "a splice after " << stretch.begin + stretch.length << sink;
        EXPECT_NEAR(20 * std::log10(stretch.amplitude / 0.5), 0, 1);
    }
}

TEST_F(TransportOnServer, ALostServerEndsPlayingAndRecordingWithAClearErrorAndKeepsTheTake) {
    morva::test::ScopedOwnSoundServer own;
    if (!own.started()) MORVA_SKIP_MISSING("a second private sound server did not start");
    audio::setBackend(nullptr); // the sound server's backend, on the test's own server
    auto [tone, recorder, take, ready] = makeLoopback();
    ASSERT_TRUE(ready);
    auto events = std::make_shared<RecordingHandler>();
    m_document->setEventHandler(events);
    auto recorderEvents = std::make_shared<RecordingHandler>();
    recorder.document->setEventHandler(recorderEvents);

    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(tone, Range(0, 4 * 44100), 0));
    ASSERT_TRUE(recorder.document->recordAtSampleOffset(take, 0));
    auto recordedFrames = [&] {
        const auto recorded = allSamples(*recorder.document, take);
        return recorded.empty() ? size_t(0) : recorded[0].size();
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return recordedFrames() > 44100 / 2; }));
    const size_t beforeLoss = recordedFrames();
    own.kill();

    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
        return m_document->transportState() == TransportState::Idle &&
               recorder.document->transportState() == TransportState::Idle;
    }));
    pump();
    EXPECT_EQ(events->lastError().description,
              "Playback stopped: the audio output was lost. The sound server cannot be reached.");
    EXPECT_EQ(recorderEvents->lastError().description,
              "Recording stopped: the audio input was lost. The sound server cannot be reached.");
    EXPECT_GE(recordedFrames(), beforeLoss);
    audio::setBackend(nullptr);
}

} // namespace vesk::test

namespace vesk::test {

class TransportWithASilentServer : public AudioDocumentTest {};

// A sound server that takes the connection and never answers: a play or record press returns at
// once, and the run ends with the server's error once the search for its device has given up.
TEST_F(TransportWithASilentServer, NeverHoldsThePlayOrRecordPress) {
    morva::test::ScopedSilentSoundServer silent;
    audio::setBackend(nullptr); // the sound server's backend, asking the silent one
    const auto revision = finishedRevision(sine(2, 44100, 1000, 44100, 0.5f));
    m_document->setTransport(nullptr);
    m_transport = nullptr;
    auto events = std::make_shared<RecordingHandler>();
    m_document->setEventHandler(events);
    using Clock = std::chrono::steady_clock;
    // Far below the server's two-second limit, far above a press that waits for nothing.
    constexpr auto kAtOnce = std::chrono::milliseconds(500);

    auto pressed = Clock::now();
    ASSERT_TRUE(m_document->playRange(revision, Range(0, 44100), 0));
    EXPECT_LT(Clock::now() - pressed, kAtOnce);
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_document->transportState() == TransportState::Idle; }));
    pump();
    EXPECT_FALSE(events->lastError().description.empty());

    const auto take = m_document->beginEditingSession(revision, "Recording", true, "test");
    ASSERT_TRUE(take);
    pressed = Clock::now();
    ASSERT_TRUE(m_document->recordAtSampleOffset(take.value(), 0));
    EXPECT_LT(Clock::now() - pressed, kAtOnce);
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_document->transportState() == TransportState::Idle; }));
    audio::setBackend(nullptr);
}

} // namespace vesk::test
