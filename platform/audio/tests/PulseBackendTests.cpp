#include "platform/audio/PulseBackend.h"
#include "platform/audio/PulseServerWatch.h"
#include "platform/dispatch/Dispatch.h"

#include "platform/audio/tests/PrivateSoundServer.h"
#include "testsupport/RunSkip.h"
#include "testsupport/ToneMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace audio;

TEST(PulseBackend, AnAbsentServerAnswersNoDevicesAndNoDefaults) {
    morva::test::ScopedAbsentSoundServer absent;
    PulseBackend backend(std::chrono::milliseconds(500));
    const auto list = backend.devices();
    EXPECT_FALSE(list.ok());
    EXPECT_TRUE(list.value.empty());
    EXPECT_FALSE(backend.defaultDevice(Direction::Output).ok());
    EXPECT_FALSE(backend.defaultDevice(Direction::Input).ok());
    std::unique_ptr<Stream> stream;
    EXPECT_NE(backend.makeOutputStream(
                  1, [](float* const*, uint32_t) {}, stream),
              kNoErr);
    EXPECT_FALSE(stream);
}

TEST(PulseBackend, AServerThatNeverAnswersIsAskedAgainOnlyByTheNextEnumeration) {
    morva::test::ScopedSilentSoundServer silent;
    PulseBackend backend(std::chrono::milliseconds(300));
    const auto output = backend.defaultDevice(Direction::Output);
    EXPECT_EQ(output.status, kTimedOut);
    EXPECT_EQ(silent.connections(), 1);
    // Remembered: these fail at once without a word to the server.
    EXPECT_EQ(backend.defaultDevice(Direction::Input).status, kTimedOut);
    std::unique_ptr<Stream> stream;
    EXPECT_EQ(backend.makeOutputStream(
                  1, [](float* const*, uint32_t) {}, stream),
              kTimedOut);
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(backend.devices().status, kTimedOut); // an enumeration asks again
    EXPECT_EQ(silent.connections(), 2);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The level as RMS in dB relative to full scale.
double rmsDb(const std::vector<float>& samples) {
    const double level = testsupport::rms(samples);
    return level > 0 ? 20 * std::log10(level) : -200;
}

} // namespace

TEST(PulseBackendOnServer, ToneThroughTheNullSinkComesBackFromItsMonitor) {
    MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
    PulseBackend backend;
    const auto output = backend.defaultDevice(Direction::Output);
    const auto input = backend.defaultDevice(Direction::Input);
    ASSERT_TRUE(output.ok()) << output.status;
    ASSERT_TRUE(input.ok()) << input.status;

    std::unique_ptr<Stream> player, recorder;
    uint64_t phase = 0;
    double rate = 0;
    ASSERT_EQ(backend.makeOutputStream(
                  output.value,
                  [&](float* const* channels, uint32_t frames) {
                      for (uint32_t i = 0; i < frames; ++i) {
                          const float sample =
                              float(0.5 * std::sin(2 * kPi * 1000.0 * double(phase++) / rate));
                          channels[0][i] = channels[1][i] = sample;
                      }
                  },
                  player),
              kNoErr);
    rate = player->format().sampleRate;
    ASSERT_EQ(player->format().channelCount, 2u);

    // Half a second captured into room made beforehand; the callback only copies.
    std::vector<float> captured(size_t(rate) / 2);
    std::atomic<size_t> filled{0};
    ASSERT_EQ(backend.makeInputStream(
                  input.value, 1,
                  [&](const float* const* channels, uint32_t frames) {
                      size_t at = filled.load(std::memory_order_relaxed);
                      // Skip the silence before the tone reaches the monitor.
                      for (uint32_t i = 0; i < frames && at < captured.size(); ++i)
                          if (at > 0 || channels[0][i] != 0.0f) captured[at++] = channels[0][i];
                      filled.store(at, std::memory_order_release);
                  },
                  recorder),
              kNoErr);
    EXPECT_EQ(recorder->format().sampleRate, rate);

    ASSERT_EQ(recorder->start(), kNoErr);
    ASSERT_EQ(player->start(), kNoErr);
    // An idle null sink first sleeps out its long idle block: the tone can take two seconds to arrive.
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (filled.load(std::memory_order_acquire) < captured.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(player->stop(), kNoErr);
    EXPECT_EQ(recorder->stop(), kNoErr);
    ASSERT_EQ(filled.load(), captured.size()) << "the monitor did not deliver half a second";

    // The mono capture of a stereo sink averages two equal channels: the tone's own level.
    EXPECT_EQ(testsupport::longestUnbrokenTone(captured, 1000.0, rate).length, captured.size());
    EXPECT_NEAR(rmsDb(captured), 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
}

namespace {

// Holds the daemon up (stopped, as a busy machine may hold up its main thread) with its queue of
// connections waiting to be accepted full, and lets it go on after `for`.
class HeldUpServer {
public:
    HeldUpServer(const morva::test::ScopedOwnSoundServer& server, std::chrono::milliseconds heldFor)
        : m_pid(server.pid()) {
        kill(m_pid, SIGSTOP);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server.socketPath().c_str());
        for (int i = 0; i < 64; ++i) {
            const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(waiting);
                break;
            }
            m_waiting.push_back(waiting);
        }
        m_resume = std::thread([this, heldFor] {
            std::this_thread::sleep_for(heldFor);
            kill(m_pid, SIGCONT);
        });
    }
    ~HeldUpServer() {
        m_resume.join();
        for (int waiting : m_waiting)
            close(waiting);
    }
    size_t waiting() const { return m_waiting.size(); }

private:
    pid_t m_pid;
    std::vector<int> m_waiting;
    std::thread m_resume;
};

} // namespace

// A server held up for a moment refuses connections at once while its accept queue is full; the
// questions and the streams try again within their time limit instead of reporting no server.
TEST(PulseBackendOnServer, AServerHeldUpWithAFullAcceptQueueIsReachedOnceItAcceptsAgain) {
    morva::test::ScopedOwnSoundServer own;
    if (!own.started()) MORVA_SKIP_MISSING("a second private sound server did not start");
    PulseBackend backend;
    const auto output = backend.defaultDevice(Direction::Output);
    ASSERT_TRUE(output.ok()) << output.status;
    std::unique_ptr<Stream> stream;
    ASSERT_EQ(backend.makeOutputStream(
                  output.value,
                  [](float* const* channels, uint32_t frames) {
                      for (uint32_t i = 0; i < frames; ++i)
                          channels[0][i] = channels[1][i] = 0.0f;
                  },
                  stream),
              kNoErr);
    {
        HeldUpServer held(own, std::chrono::milliseconds(150));
        ASSERT_GT(held.waiting(), 0u);
        EXPECT_EQ(PulseBackend().devices().status, kNoErr); // a backend that has yet to connect
    }
    {
        HeldUpServer held(own, std::chrono::milliseconds(150));
        EXPECT_EQ(stream->start(), kNoErr);
    }
    (void)stream->stop();
}

// A prepared input's stream waits on its server, corked: nothing records until it starts, and its
// start waits for no answer, so a server held up at that moment neither holds up the start nor
// makes it fail; the capture comes once the server goes on, and the stream goes with the stop.
TEST(PulseBackendOnServer, APreparedInputRecordsNothingAndStartsWithoutWaitingForTheServer) {
    morva::test::ScopedOwnSoundServer own;
    if (!own.started()) MORVA_SKIP_MISSING("a second private sound server did not start");
    PulseBackend backend;
    const auto input = backend.defaultDevice(Direction::Input);
    ASSERT_TRUE(input.ok()) << input.status;
    std::atomic<uint64_t> captured{0};
    std::unique_ptr<Stream> stream;
    ASSERT_EQ(backend.makeInputStream(
                  input.value, 2,
                  [&](const float* const*, uint32_t frames) {
                      captured.fetch_add(frames, std::memory_order_relaxed);
                  },
                  stream),
              kNoErr);
    ASSERT_EQ(stream->prepare(), kNoErr);
    EXPECT_FALSE(stream->isRunning());
    EXPECT_NE(morva::test::pactl("list short source-outputs").value_or(""), "");
    EXPECT_FALSE(morva::test::capturesFromTheServer());

    kill(own.pid(), SIGSTOP);
    const Status started = stream->start(); // a wait here would end in kTimedOut
    kill(own.pid(), SIGCONT);
    ASSERT_EQ(started, kNoErr);
    EXPECT_TRUE(stream->isRunning());
    // An idle null sink's monitor first sleeps out its long idle block.
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (captured.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(captured.load(), 0u);
    EXPECT_TRUE(morva::test::capturesFromTheServer());
    EXPECT_EQ(stream->stop(), kNoErr);
    EXPECT_EQ(morva::test::pactl("list short source-outputs").value_or("?"), "");
}

namespace {

// Counts the watch's reports; waits, bounded, for the next one.
class Reports {
public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_arrived.notify_all();
        };
    }
    int count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    bool waitBeyond(int seen, dispatch::Duration limit) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [&] { return m_count > seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_count = 0;
};

} // namespace

// The watch hears a server that was stopped when it began once it goes on, then a new device and a
// changed default.
TEST(PulseBackendOnServer, TheWatchHearsTheServerComeAndItsDevicesAndDefaultsChange) {
    morva::test::ScopedOwnSoundServer own;
    if (!own.started()) MORVA_SKIP_MISSING("a second private sound server did not start");
    Reports reports;
    kill(own.pid(), SIGSTOP);
    auto watch = PulseBackend().watchServer(reports.callback());
    ASSERT_TRUE(watch);
    EXPECT_FALSE(reports.waitBeyond(0, std::chrono::seconds(1))) << "a stopped server cannot have answered";
    kill(own.pid(), SIGCONT);
    ASSERT_TRUE(reports.waitBeyond(0, dispatch::kStateWaitLimit)) << "the server's answer was not reported";

    int seen = reports.count();
    ASSERT_TRUE(morva::test::pactl("load-module module-null-sink sink_name=morva_watched"));
    EXPECT_TRUE(reports.waitBeyond(seen, dispatch::kStateWaitLimit)) << "the new sink was not reported";
    seen = reports.count();
    ASSERT_TRUE(morva::test::pactl("set-default-sink morva_watched"));
    EXPECT_TRUE(reports.waitBeyond(seen, dispatch::kStateWaitLimit)) << "the new default was not reported";
}

// A server that is not there is waited for without asking after it, and found once it starts:
// its runtime folder and socket come after the watch began.
TEST(PulseBackendOnServer, TheWatchWaitsForAnAbsentServerAndHearsItStart) {
    morva::test::ScopedOwnSoundServer later(morva::test::ScopedOwnSoundServer::Start::Later);
    Reports reports;
    PulseServerWatch watch(reports.callback());
    ASSERT_TRUE(watch.isWatching());
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (!watch.waitsForTheSocket() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(watch.waitsForTheSocket()) << "the watch goes on asking after a server that is not there";
    EXPECT_EQ(reports.count(), 0);

    if (!later.start()) MORVA_SKIP_MISSING("a second private sound server did not start");
    EXPECT_TRUE(reports.waitBeyond(0, dispatch::kStateWaitLimit)) << "the server's start was not heard";
    EXPECT_FALSE(watch.waitsForTheSocket());
}
