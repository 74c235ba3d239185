/*
 * Exercises an audio backend whose devices, defaults and failures are set by the test, with no
 * sound server behind it. A test sets the devices, takes their ids from the list, makes streams on
 * those ids, starts them and moves the clock. Most move it by hand with step(), whose callbacks
 * have run by the time it returns, so frame counts and samples can be compared exactly. The last
 * test lets the backend run on its own in real time and therefore counts with atomics and waits
 * with a deadline.
 */
#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace audio;

namespace {

// The result points into `list`, so callers keep the list in a local for as long as they use the
// record; null when no uid matches.
const DeviceRecord* find(const std::vector<DeviceRecord>& list, const std::string& uid) {
    for (const auto& record : list)
        if (record.uid.value == uid) return &record;
    return nullptr;
}

// Sample i of channel c is i + 1000 c, counted from the stream's first frame.
struct Staircase {
    // Carried from one callback to the next, so the signal does not depend on how the frames are
    // cut into periods: after a first period of 512, channel 1 goes on at 1512.
    uint64_t next = 0;
    void operator()(float* const* channels, uint32_t channelCount, uint32_t frames) {
        for (uint32_t c = 0; c < channelCount; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                channels[c][i] = float(next + i + 1000 * c);
        next += frames;
    }
};

// Appends every captured period. The test sizes `channels` beforehand, and that size decides how
// many input channels are read, so it must not exceed the channel count the stream was made with.
struct Recording {
    std::vector<std::vector<float>> channels;
    std::vector<uint32_t> periods;
    void operator()(const float* const* in, uint32_t frames) {
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), in[c], in[c] + frames);
        periods.push_back(frames);
    }
};

} // namespace

TEST(VirtualBackend, IdsFollowTheUidAndSurviveADeviceLeavingAndReturning) {
    VirtualBackend backend;
    backend.setDevices({VirtualBackend::simpleDevice("a", 0, 2), VirtualBackend::simpleDevice("b", 1, 0)});
    const auto first = backend.devices();
    ASSERT_TRUE(first.ok());
    // Monitors come after the devices that were set, and only a device with outputs has one: b,
    // with one input and no outputs, adds none.
    ASSERT_EQ(first.value.size(), 3u) << "a, b and the monitor of a";
    EXPECT_EQ(first.value[2].uid.value, "a.monitor");
    EXPECT_EQ(first.value[2].channelCount(Direction::Input), 2u);
    for (const auto& record : first.value) {
        EXPECT_NE(record.id, 0u);
        EXPECT_NE(record.id, 0xFFFFFFFFu);
    }
    const DeviceID a = first.value[0].id, b = first.value[1].id;
    EXPECT_NE(a, b);

    // b moves from the second place to the first and keeps its id, so an id is not a position in
    // the list.
    backend.setDevices({VirtualBackend::simpleDevice("b", 1, 0)});
    EXPECT_EQ(backend.devices().value[0].id, b);
    // The returning a now stands behind a newcomer. c must get neither a's id nor that of b, which
    // has left the list: ids of absent devices stay reserved.
    backend.setDevices({VirtualBackend::simpleDevice("c", 1, 0), VirtualBackend::simpleDevice("a", 0, 2)});
    const auto again = backend.devices();
    EXPECT_EQ(find(again.value, "a")->id, a);
    EXPECT_NE(find(again.value, "c")->id, a);
    EXPECT_NE(find(again.value, "c")->id, b);
}

TEST(VirtualBackend, DefaultsAreTheChosenDeviceElseTheFirstInTheDirection) {
    VirtualBackend backend;
    // The duplex device serves both directions but comes last, so it must lose to mic for input
    // and to out for output.
    backend.setDevices({VirtualBackend::simpleDevice("mic", 1, 0), VirtualBackend::simpleDevice("out", 0, 2),
                        VirtualBackend::simpleDevice("duplex", 2, 2)});
    const auto list = backend.devices().value;
    EXPECT_EQ(backend.defaultDevice(Direction::Input).value, find(list, "mic")->id);
    EXPECT_EQ(backend.defaultDevice(Direction::Output).value, find(list, "out")->id);

    // A monitor counts as an input and can be chosen as the default one.
    backend.setDefaultDevice(Direction::Input, "out.monitor");
    backend.setDefaultDevice(Direction::Output, "mic"); // no outputs: not a candidate
    EXPECT_EQ(backend.defaultDevice(Direction::Input).value, find(list, "out.monitor")->id);
    EXPECT_EQ(backend.defaultDevice(Direction::Output).value, find(list, "out")->id);

    backend.setDefaultDeviceFailure(Direction::Output, kTimedOut);
    EXPECT_EQ(backend.defaultDevice(Direction::Output).status, kTimedOut);
    // The chosen out.monitor goes with its device, and no other input is left to fall back on.
    // Input is asked because Output still has its failure set.
    backend.setDevices({});
    EXPECT_EQ(backend.defaultDevice(Direction::Input).status, kNoDevice);
}

TEST(VirtualBackend, MonitorCapturesWhatTheOutputPlaysSampleForSample) {
    // The 1030 frames stepped below are no multiple of 512 or 100, which leave 6 and 30 over, so a
    // short last period is covered as well as single-frame ones.
    for (uint32_t period : {512u, 100u, 1u}) {
        SCOPED_TRACE(period);
        VirtualBackend backend;
        backend.setPeriodFrames(period);
        backend.setDevices({VirtualBackend::simpleDevice("out", 0, 2, 44100)});
        const auto list = backend.devices().value;

        Staircase staircase;
        std::unique_ptr<Stream> output, input;
        ASSERT_EQ(backend.makeOutputStream(
                      list[0].id,
                      [&](float* const* channels, uint32_t frames) { staircase(channels, 2, frames); },
                      output),
                  kNoErr);
        EXPECT_EQ(output->format().sampleRate, 44100);
        EXPECT_EQ(output->format().channelCount, 2u);
        Recording recording;
        recording.channels.resize(3);
        ASSERT_EQ(backend.makeInputStream(list[1].id, 3, std::ref(recording), input), kNoErr);
        EXPECT_FALSE(output->isRunning()) << "making a stream opens nothing";

        // Starting does not move the clock; only step() does. Both streams therefore begin at the
        // same frame, and recorded sample 0 is the staircase's frame 0.
        ASSERT_EQ(input->start(), kNoErr);
        ASSERT_EQ(output->start(), kNoErr);
        EXPECT_EQ(output->start(), kAlreadyRunning);
        backend.step(1030);
        ASSERT_EQ(recording.channels[0].size(), 1030u);
        for (uint32_t p : recording.periods)
            EXPECT_LE(p, period);
        for (uint32_t i = 0; i < 1030; ++i) {
            ASSERT_EQ(recording.channels[0][i], float(i));
            ASSERT_EQ(recording.channels[1][i], float(i + 1000));
            ASSERT_EQ(recording.channels[2][i], float(i)) << "a third channel repeats the first";
        }

        // Once stopped, the output is silent on the monitor and the callback is not called again.
        ASSERT_EQ(output->stop(), kNoErr);
        EXPECT_EQ(output->stop(), kNotRunning);
        backend.step(10);
        // The staircase still stands where the first step left it. The last sample recorded then
        // was 1029, so the zero below can only come from the ten frames after the stop.
        EXPECT_EQ(staircase.next, 1030u);
        EXPECT_EQ(recording.channels[0].back(), 0.0f);
    }
}

// Replacing a running stream in the caller's pointer stops the old one, which takes the backend's
// lock: making the new stream must not hold it then.
TEST(VirtualBackend, MakingAStreamIntoAPointerThatHoldsARunningOneReplacesIt) {
    VirtualBackend backend;
    backend.setDevices({VirtualBackend::simpleDevice("out", 0, 2, 44100)});
    const auto list = backend.devices().value;
    std::unique_ptr<Stream> output, input;
    const auto silence = [](float* const*, uint32_t) {};
    Recording recording;
    recording.channels.resize(1);
    ASSERT_EQ(backend.makeOutputStream(list[0].id, silence, output), kNoErr);
    ASSERT_EQ(backend.makeInputStream(list[1].id, 1, std::ref(recording), input), kNoErr);
    ASSERT_EQ(output->start(), kNoErr);
    ASSERT_EQ(input->start(), kNoErr);

    // Both old streams are still running here. A lock held across the replacement would show as a
    // hang at this call rather than as a failed expectation.
    EXPECT_EQ(backend.makeOutputStream(list[0].id, silence, output), kNoErr);
    EXPECT_EQ(backend.makeInputStream(list[1].id, 1, std::ref(recording), input), kNoErr);
    // The pointers now hold the new streams, which nobody has started.
    EXPECT_FALSE(output->isRunning());
    EXPECT_FALSE(input->isRunning());
}

TEST(VirtualBackend, InputsCaptureTheDeviceSignalOrSilence) {
    VirtualBackend backend;
    auto mic = VirtualBackend::simpleDevice("mic", 1, 0);
    // Each sample is its own frame number on the device's clock, so a recording shows where on
    // that clock it began.
    mic.inputSignal = [](float* const* channels, uint32_t, uint32_t frames, uint64_t position) {
        for (uint32_t i = 0; i < frames; ++i)
            channels[0][i] = float(position + i);
    };
    backend.setDevices({mic, VirtualBackend::simpleDevice("quiet", 2, 0)});
    const auto list = backend.devices().value;
    Recording fromMic, fromQuiet;
    fromMic.channels.resize(2);
    fromQuiet.channels.resize(2);
    std::unique_ptr<Stream> micStream, quietStream;
    ASSERT_EQ(backend.makeInputStream(list[0].id, 2, std::ref(fromMic), micStream), kNoErr);
    ASSERT_EQ(backend.makeInputStream(list[1].id, 2, std::ref(fromQuiet), quietStream), kNoErr);
    backend.step(100); // before start: the clock runs, nothing is captured
    ASSERT_EQ(micStream->start(), kNoErr);
    ASSERT_EQ(quietStream->start(), kNoErr);
    backend.step(700);
    ASSERT_EQ(fromMic.channels[1].size(), 700u);
    // The 100 frames stepped before the start were missed, so the capture runs from 100 to 100 +
    // 699 = 799.
    EXPECT_EQ(fromMic.channels[0][0], 100.0f);
    EXPECT_EQ(fromMic.channels[1][699], 799.0f) << "a mono device fills every channel asked for";
    // 700 frames at the default period are one full 512 and the remaining 188. The earlier 100
    // left no entry, as the callback was not called for them.
    EXPECT_EQ(fromMic.periods, (std::vector<uint32_t>{512, 188}));
    for (float sample : fromQuiet.channels[1])
        ASSERT_EQ(sample, 0.0f);
}

TEST(VirtualBackend, StreamsFailAsTheTableSays) {
    VirtualBackend backend;
    auto refusing = VirtualBackend::simpleDevice("refusing", 2, 2);
    // openStatus fails the making of a stream, in either direction; startStatus lets it be made
    // and fails only its start.
    refusing.openStatus = kStreamFailed;
    auto stalling = VirtualBackend::simpleDevice("stalling", 0, 2);
    stalling.startStatus = kTimedOut;
    backend.setDevices({refusing, stalling, VirtualBackend::simpleDevice("mic", 1, 0)});
    const auto list = backend.devices().value;
    auto render = [](float* const*, uint32_t) {};
    auto capture = [](const float* const*, uint32_t) {};
    std::unique_ptr<Stream> stream;

    EXPECT_EQ(backend.makeOutputStream(list[0].id, render, stream), kStreamFailed);
    EXPECT_EQ(backend.makeInputStream(list[0].id, 2, capture, stream), kStreamFailed);
    EXPECT_EQ(backend.makeOutputStream(list[2].id, render, stream), kNoDevice) << "an input-only device";
    EXPECT_EQ(backend.makeOutputStream(12345, render, stream), kNoDevice);
    // The channel count must lie between 1 and kMaxStreamChannels; one step outside either end is
    // refused.
    EXPECT_EQ(backend.makeInputStream(list[2].id, 0, capture, stream), kBadFormat);
    EXPECT_EQ(backend.makeInputStream(list[2].id, kMaxStreamChannels + 1, capture, stream), kBadFormat);
    // None of the failed calls put anything into the pointer.
    EXPECT_FALSE(stream);

    ASSERT_EQ(backend.makeOutputStream(list[1].id, render, stream), kNoErr);
    EXPECT_EQ(stream->start(), kTimedOut);
    EXPECT_FALSE(stream->isRunning());

    // The step is set along with the status so that a caller can tell which part of reading the
    // list failed.
    backend.setDeviceListFailure(kOutOfMemory, Property<std::vector<DeviceRecord>>::Step::Size);
    const auto failed = backend.devices();
    EXPECT_EQ(failed.status, kOutOfMemory);
    EXPECT_EQ(failed.failedStep, Property<std::vector<DeviceRecord>>::Step::Size);
}

TEST(VirtualBackend, FreeRunningRendersAtRealTimeUntilStopped) {
    VirtualBackend backend;
    backend.setDevices({VirtualBackend::simpleDevice("out", 0, 1, 48000)});
    const auto list = backend.devices().value;
    // Atomic because the callbacks run while this thread polls the counts.
    std::atomic<uint64_t> rendered{0}, captured{0};
    std::unique_ptr<Stream> output, monitor;
    ASSERT_EQ(backend.makeOutputStream(
                  list[0].id,
                  [&](float* const* channels, uint32_t frames) {
                      std::fill(channels[0], channels[0] + frames, 0.25f);
                      rendered += frames;
                  },
                  output),
              kNoErr);
    ASSERT_EQ(backend.makeInputStream(
                  list[1].id, 1,
                  [&](const float* const* channels, uint32_t frames) {
                      // Counts only periods that end in the played value, so silence captured
                      // before the output is heard does not help reach the target. 0.25 is exact
                      // in a float, which makes the equality sound.
                      if (channels[0][frames - 1] == 0.25f) captured += frames;
                  },
                  monitor),
              kNoErr);
    ASSERT_EQ(monitor->start(), kNoErr);
    ASSERT_EQ(output->start(), kNoErr);
    backend.startFreeRunning();
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    // 4800 frames are a tenth of a second at 48000 Hz; the deadline only bounds a run that
    // delivers nothing.
    while (captured < 4800 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(captured.load(), 4800u);
    ASSERT_EQ(output->stop(), kNoErr); // returns with the callback left for good
    // Taken while the backend still runs freely, so any render after the stop, up to the end of
    // free running, would make the last comparison fail.
    const uint64_t atStop = rendered;
    output.reset();
    monitor.reset(); // a running stream stops when destroyed
    backend.stopFreeRunning();
    EXPECT_EQ(rendered.load(), atStop);
}
