/*
 * Simulates audio devices in memory, with clocks that move only when step() is called or while the
 * free-running thread is on. Both ways lead to State::advance(), which mixes what a device's
 * outputs render and then hands that mix, or a made-up input signal, to its inputs. The backend
 * and its streams share one State, and its mutex guards the device table and the list of running
 * streams. Stream callbacks run with that mutex held, so they must not start, stop or destroy a
 * stream, or call anything else that takes it.
 */
#include "platform/audio/VirtualBackend.h"

#include "platform/audio/DeviceIds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace audio {

namespace {

using Step = Property<std::vector<DeviceRecord>>::Step;

// Channel-major storage for one period, with the pointer table the callbacks take.
struct PeriodBuffer {
    // The pointers in channels lead into samples. Moving the buffer keeps them valid, but a copy's
    // pointers would still lead into the original's storage.
    std::vector<float> samples;
    std::vector<float*> channels;

    void allocate(uint32_t channelCount) {
        // Each channel gets room for the longest period, so channel 2 starts at sample 2 *
        // kMaxPeriodFrames however short the current period is.
        samples.assign(size_t(channelCount) * kMaxPeriodFrames, 0.0f);
        channels.resize(channelCount);
        for (uint32_t c = 0; c < channelCount; ++c)
            channels[c] = samples.data() + size_t(c) * kMaxPeriodFrames;
    }
    uint32_t channelCount() const { return static_cast<uint32_t>(channels.size()); }
};

// One device of the table with its clock and the mix of what its outputs play.
struct DeviceClock {
    VirtualBackend::Device device;
    DeviceID id = 0;
    DeviceID monitorID = 0; // 0: the device has no outputs, so no monitor
    uint32_t outputChannels = 0;
    uint32_t inputChannels = 0;
    PeriodBuffer mix;
    PeriodBuffer signal;
    // Frames this device has run since it entered the table; advance() adds each period once its
    // callbacks are done.
    uint64_t position = 0;
};

} // namespace

class VirtualStream;

// Owned jointly by the backend and its streams, so a stream can still stop after the backend is
// gone.
struct VirtualBackend::State {
    std::mutex mutex;
    DeviceIds ids;
    std::vector<DeviceClock> clocks;
    Status listStatus = kNoErr;
    Step listFailedStep = Step::Data;
    // This and defaultStatus are indexed by the Direction value.
    std::string defaultUID[2];
    Status defaultStatus[2] = {kNoErr, kNoErr};
    uint32_t periodFrames = kMaxPeriodFrames;
    uint32_t outputLatencyFrames = 0;
    // Plain pointers that own nothing: start() adds a stream, and stop() or lose() removes it. The
    // stream's destructor calls stop(), so no entry outlives its stream.
    std::vector<VirtualStream*> running;
    // Atomic because it is read before the mutex is taken.
    std::atomic<std::chrono::milliseconds::rep> answerDelay{0};

    std::thread freeRunner;
    std::condition_variable freeRunnerWake;
    bool stopFreeRunner = false;

    // The pointer leads into clocks, so it holds only while the mutex does: setDevices() replaces
    // the whole table.
    DeviceClock* clock(DeviceID physicalID) {
        for (auto& c : clocks)
            if (c.id == physicalID) return &c;
        return nullptr;
    }
    void advance(DeviceClock& clock, uint64_t frames);
    // Outside the lock, as a question to a slow server keeps only its asker waiting.
    void waitAsAServerWould() const {
        if (const auto delay = answerDelay.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
};

class VirtualStream final : public Stream {
public:
    VirtualStream(std::shared_ptr<VirtualBackend::State> state, DeviceID device, bool fromMonitor,
                  StreamFormat format, RenderCallback render, CaptureCallback capture)
        : m_state(std::move(state)), m_device(device), m_fromMonitor(fromMonitor), m_format(format),
          m_render(std::move(render)), m_capture(std::move(capture)) {
        // Allocated once for the longest period, so rendering and capturing need no allocation
        // here.
        m_buffer.allocate(format.channelCount);
    }
    ~VirtualStream() override { (void)stop(); }

    StreamFormat format() const override { return m_format; }
    void setLossCallback(LossCallback lost) override { m_lost = std::move(lost); }

    // A prepared stream has had its wait for the server.
    Status prepare() override {
        m_state->waitAsAServerWould();
        std::lock_guard lock(m_state->mutex);
        if (m_running) return kAlreadyRunning;
        m_prepared = true;
        return kNoErr;
    }

    // Skips the server's wait if prepare() has already had it. The device is looked up again
    // because the table may have changed since the stream was made.
    Status start() override {
        if (!isPrepared()) m_state->waitAsAServerWould();
        std::lock_guard lock(m_state->mutex);
        if (m_running) return kAlreadyRunning;
        DeviceClock* clock = m_state->clock(m_device);
        if (!clock) return kNoDevice;
        if (clock->device.startStatus != kNoErr) return clock->device.startStatus;
        // The latency is fixed for the whole run, so a change made through the backend is felt at
        // the next start. The delay line begins as silence: 480 frames at 48000 Hz give 480 silent
        // frames and a reported latency of 0.01 s.
        m_latencyFrames = isOutput() ? m_state->outputLatencyFrames : 0;
        m_delay.assign(size_t(m_latencyFrames) * m_format.channelCount, 0.0f);
        m_delayAt = 0;
        m_latency.store(m_latencyFrames / m_format.sampleRate, std::memory_order_relaxed);
        m_captured.store(0, std::memory_order_relaxed);
        {
            // Periods remembered from an earlier run would give frame counts that no longer fit
            // the restarted one.
            std::lock_guard handed(m_handedLock);
            m_handedCount = 0;
        }
        m_state->running.push_back(this);
        m_running = true;
        return kNoErr;
    }

    Status stop() override {
        // The callbacks run under this lock: once it is ours, none is running.
        std::lock_guard lock(m_state->mutex);
        // A stop also ends the prepared state, so the next start() waits again unless prepare()
        // comes first. Stopping a stream that was prepared but not started succeeds; with neither,
        // the answer is kNotRunning.
        const bool prepared = std::exchange(m_prepared, false);
        if (!m_running) return prepared ? kNoErr : kNotRunning;
        // Finds nothing to erase if lose() has already taken the stream out.
        std::erase(m_state->running, this);
        m_running = false;
        m_latency.store(0.0, std::memory_order_relaxed);
        return kNoErr;
    }

    bool isRunning() const override {
        std::lock_guard lock(m_state->mutex);
        return m_running;
    }
    bool isPrepared() const {
        std::lock_guard lock(m_state->mutex);
        return m_prepared;
    }

    // Lock-free: the render callback, which runs under the state's lock, asks it.
    double outputLatency() const override { return m_latency.load(std::memory_order_relaxed); }
    // The device's clock is the test's: a frame reached the input when the period holding it was
    // captured, so a moment between two steps lies after the first step's frames and before the
    // second's. A moment before every period remembered answers what came before the oldest.
    int64_t inputFrameAt(std::chrono::steady_clock::time_point when) const override {
        if (isOutput()) return 0;
        std::lock_guard lock(m_handedLock);
        // The count keeps growing past the array's size, so it is capped here to the entries that
        // still exist.
        const size_t kept = std::min(m_handedCount, m_handed.size());
        if (kept == 0) return m_captured.load(std::memory_order_acquire);
        const Handed* handed = nullptr;
        // Walks from the newest period back. If frames 0 to 512 came at one moment and 512 to 1024
        // at a later one, a time between the two skips the newer entry and answers 512.
        for (size_t back = 1; back <= kept; ++back) {
            handed = &m_handed[(m_handedCount - back) % m_handed.size()];
            if (handed->at <= when) return handed->after;
        }
        return handed->before;
    }

    // Under the state's lock: the stream leaves the running ones but stays started.
    void lose(Status status) {
        // m_running stays true, so start() answers kAlreadyRunning until the owner calls stop().
        std::erase(m_state->running, this);
        m_latency.store(0.0, std::memory_order_relaxed);
        // Called with the state's mutex held, so the loss callback must not call back into
        // start(), stop() or isRunning().
        if (m_lost) m_lost(status);
    }

    bool isOutput() const { return static_cast<bool>(m_render); }
    bool isFromMonitor() const { return m_fromMonitor; }
    bool isOn(const DeviceClock& clock) const { return m_device == clock.id; }

    // Adds to the mix, so several outputs on one device are heard together. The buffer isn't
    // cleared first: the render callback must fill every channel, or samples left from the period
    // before are played again.
    void render(PeriodBuffer& mix, uint32_t frames) {
        m_render(m_buffer.channels.data(), frames);
        if (m_latencyFrames > 0) delay(frames);
        for (uint32_t c = 0; c < mix.channelCount(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                mix.channels[c][i] += m_buffer.channels[c][i];
    }

    void capture(const DeviceClock& clock, uint32_t frames) {
        // A stream asking for more channels than the device has repeats the device's channels.
        const PeriodBuffer& source = m_fromMonitor ? clock.mix : clock.signal;
        // With a two-channel source, a three-channel stream gets channels 0, 1 and 0. A stream
        // with fewer channels than the source gets the first ones.
        for (uint32_t c = 0; c < m_buffer.channelCount(); ++c) {
            float* out = m_buffer.channels[c];
            if (source.channelCount() == 0)
                std::fill(out, out + frames, 0.0f);
            else
                std::copy_n(source.channels[c % source.channelCount()], frames, out);
        }
        m_capture(m_buffer.channels.data(), frames);
        // Counted and stamped after the callback returns, so inputFrameAt() called from inside it
        // doesn't yet include the period being handed over.
        const int64_t before = m_captured.fetch_add(frames, std::memory_order_release);
        // Taken while the state's mutex is held. inputFrameAt() takes this lock alone, which lets
        // a callback ask it without locking the state's mutex again.
        std::lock_guard lock(m_handedLock);
        m_handed[m_handedCount++ % m_handed.size()] = {std::chrono::steady_clock::now(), before,
                                                       before + int64_t(frames)};
    }

private:
    // What was rendered comes out m_latencyFrames later, as a device's queue would play it.
    void delay(uint32_t frames) {
        const uint32_t channels = m_format.channelCount;
        for (uint32_t i = 0; i < frames; ++i) {
            float* held = m_delay.data() + size_t(m_delayAt) * channels;
            for (uint32_t c = 0; c < channels; ++c)
                std::swap(held[c], m_buffer.channels[c][i]);
            m_delayAt = (m_delayAt + 1) % m_latencyFrames;
        }
    }

    std::shared_ptr<VirtualBackend::State> m_state;
    DeviceID m_device; // the table's device, also for its monitor
    bool m_fromMonitor;
    StreamFormat m_format;
    RenderCallback m_render;
    CaptureCallback m_capture;
    PeriodBuffer m_buffer;
    LossCallback m_lost;
    bool m_running = false; // guarded by the state's mutex, as are the latency's three
    bool m_prepared = false;
    uint32_t m_latencyFrames = 0;
    std::vector<float> m_delay; // frame-major
    uint32_t m_delayAt = 0;
    // Atomic so that it can be read without the state's mutex.
    std::atomic<double> m_latency{0.0};
    std::atomic<int64_t> m_captured{0}; // an input's frames handed over since it started
    // The latest periods an input handed over: when, and its count of frames before and after.
    struct Handed {
        std::chrono::steady_clock::time_point at;
        int64_t before = 0;
        int64_t after = 0;
    };
    mutable std::mutex m_handedLock;
    // A ring: period n goes to slot n % 1024, overwriting the one from 1024 periods earlier.
    std::array<Handed, 1024> m_handed{};
    size_t m_handedCount = 0;
};

// Needs the state's mutex held. Cuts the frames into periods, the last of which may be short: 1200
// frames with a period of 512 run as 512, 512 and 176.
void VirtualBackend::State::advance(DeviceClock& clock, uint64_t frames) {
    while (frames > 0) {
        const auto period = static_cast<uint32_t>(std::min<uint64_t>(frames, periodFrames));
        // The outputs add to the mix, so it has to start each period silent. With no output
        // running, a monitor hears this silence.
        for (float* channel : clock.mix.channels)
            std::fill(channel, channel + period, 0.0f);
        // All outputs render before any input captures, so a monitor hears the mix of this same
        // period.
        for (VirtualStream* stream : running)
            if (stream->isOn(clock) && stream->isOutput()) stream->render(clock.mix, period);

        // The input signal is made at most once a period, when the first input that isn't a
        // monitor needs it, and the later ones share it. With monitors alone, or no inputs, the
        // generator isn't called.
        bool signalMade = false;
        for (VirtualStream* stream : running) {
            if (!stream->isOn(clock) || stream->isOutput()) continue;
            if (!signalMade && !stream->isFromMonitor()) {
                if (clock.device.inputSignal)
                    clock.device.inputSignal(clock.signal.channels.data(), clock.signal.channelCount(),
                                             period, clock.position);
                else
                    for (float* channel : clock.signal.channels)
                        std::fill(channel, channel + period, 0.0f);
                signalMade = true;
            }
            stream->capture(clock, period);
        }
        // Moved on only now, so the signal generator was given the position of the period's first
        // frame.
        clock.position += period;
        frames -= period;
    }
}

VirtualBackend::Device VirtualBackend::simpleDevice(std::string uid, uint32_t inputs, uint32_t outputs,
                                                    double rate) {
    Device device;
    // The name is built first because the next line moves uid away.
    device.record.name.value = "Virtual " + uid;
    device.record.uid.value = std::move(uid);
    device.record.manufacturer.value = "Morva";
    // All channels go into a single stream; a count of 0 leaves the list of streams as it was.
    if (inputs) device.record.inputStreams.value = {inputs};
    if (outputs) device.record.outputStreams.value = {outputs};
    device.record.nominalRates.value = {{rate, rate}};
    device.nativeRate = rate;
    return device;
}

std::string VirtualBackend::monitorUID(const std::string& outputUID) {
    return outputUID + ".monitor";
}

VirtualBackend::VirtualBackend() : m_state(std::make_shared<State>()) {}

VirtualBackend::~VirtualBackend() {
    // The free-running thread holds a plain pointer to the state, so it must be joined before the
    // backend lets go of its share.
    stopFreeRunning();
}

// Replaces the whole table, and the new clocks start at position 0. Running streams stay in the
// list and are matched by device ID, so one whose ID is no longer in the table gets no more
// callbacks.
void VirtualBackend::setDevices(std::vector<Device> devices) {
    std::lock_guard lock(m_state->mutex);
    m_state->clocks.clear();
    for (auto& device : devices) {
        DeviceClock clock;
        clock.id = m_state->ids.idForUID(device.record.uid.value);
        // The counts and IDs are read from the record here, before the device is moved into the
        // clock below.
        clock.outputChannels = device.record.channelCount(Direction::Output);
        clock.inputChannels = device.record.channelCount(Direction::Input);
        if (clock.outputChannels > 0)
            clock.monitorID = m_state->ids.idForUID(monitorUID(device.record.uid.value));
        clock.mix.allocate(clock.outputChannels);
        clock.signal.allocate(clock.inputChannels);
        clock.device = std::move(device);
        m_state->clocks.push_back(std::move(clock));
    }
}

// The failure lasts until kNoErr is set again; the table itself is left as it is.
void VirtualBackend::setDeviceListFailure(Status status, Step step) {
    std::lock_guard lock(m_state->mutex);
    m_state->listStatus = status;
    m_state->listFailedStep = step;
}

void VirtualBackend::setDefaultDevice(Direction direction, std::string uid) {
    std::lock_guard lock(m_state->mutex);
    m_state->defaultUID[static_cast<int>(direction)] = std::move(uid);
}

void VirtualBackend::setDefaultDeviceFailure(Direction direction, Status status) {
    std::lock_guard lock(m_state->mutex);
    m_state->defaultStatus[static_cast<int>(direction)] = status;
}

void VirtualBackend::setPeriodFrames(uint32_t frames) {
    std::lock_guard lock(m_state->mutex);
    // A period of 0 would keep advance() looping forever, and one above kMaxPeriodFrames would run
    // past the buffers.
    m_state->periodFrames = std::clamp<uint32_t>(frames, 1, kMaxPeriodFrames);
}

void VirtualBackend::setOutputLatencyFrames(uint32_t frames) {
    std::lock_guard lock(m_state->mutex);
    m_state->outputLatencyFrames = frames;
}

void VirtualBackend::loseRunningStreams(const std::string& uid, Status status) {
    std::lock_guard lock(m_state->mutex);
    for (const auto& clock : m_state->clocks) {
        if (clock.device.record.uid.value != uid) continue;
        // Iterates over a copy because lose() erases the stream from the running list.
        const std::vector<VirtualStream*> lost = m_state->running;
        for (VirtualStream* stream : lost)
            if (stream->isOn(clock)) stream->lose(status);
    }
}

// Runs the callbacks on the calling thread and returns when they are done. Every device moves by
// the same number of frames, whatever its rate, and one device runs all of them before the next
// begins.
void VirtualBackend::step(uint64_t frames) {
    std::lock_guard lock(m_state->mutex);
    for (auto& clock : m_state->clocks)
        m_state->advance(clock, frames);
}

void VirtualBackend::startFreeRunning() {
    std::lock_guard lock(m_state->mutex);
    // A second call while the thread exists does nothing.
    if (m_state->freeRunner.joinable()) return;
    m_state->stopFreeRunner = false;
    m_state->freeRunner = std::thread([state = m_state.get()] {
        using clock = std::chrono::steady_clock;
        const auto began = clock::now();
        std::unique_lock lock(state->mutex);
        // Where each device stood when the thread began, so that earlier steps aren't counted as
        // time that has passed.
        std::vector<uint64_t> start;
        for (auto& device : state->clocks)
            start.push_back(device.position);
        // The mutex is released during each wait of up to 2 ms, which is when other threads can
        // reach the state. A stop request ends the wait and the loop.
        while (!state->freeRunnerWake.wait_for(lock, std::chrono::milliseconds(2),
                                               [state] { return state->stopFreeRunner; })) {
            const double elapsed = std::chrono::duration<double>(clock::now() - began).count();
            // A table replaced by a longer one has devices with no starting position here; those
            // stay still.
            for (size_t d = 0; d < state->clocks.size() && d < start.size(); ++d) {
                DeviceClock& device = state->clocks[d];
                // Worked out from the whole time elapsed, so rounding doesn't add up from one wake
                // to the next. At 48000 Hz, 2.01 ms makes 96.48, so 96 frames are due, and the
                // fraction counts at a later wake.
                const uint64_t due = start[d] + static_cast<uint64_t>(elapsed * device.device.nativeRate);
                // A step() made meanwhile can put the device ahead of its due position. It then
                // waits for time to catch up, and the unsigned subtraction can't wrap.
                if (due > device.position) state->advance(device, due - device.position);
            }
        }
    });
}

void VirtualBackend::stopFreeRunning() {
    std::thread runner;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopFreeRunner = true;
        // The thread is moved out under the lock but joined outside it, since it needs the mutex
        // to wake and see the stop flag. A second call finds nothing to join.
        runner = std::move(m_state->freeRunner);
    }
    m_state->freeRunnerWake.notify_all();
    if (runner.joinable()) runner.join();
}

void VirtualBackend::setAnswerDelay(std::chrono::milliseconds delay) {
    m_state->answerDelay.store(delay.count());
}

bool VirtualBackend::mayWaitForAnswers() const {
    return m_state->answerDelay.load() > 0;
}

Property<std::vector<DeviceRecord>> VirtualBackend::devices() {
    m_state->waitAsAServerWould();
    std::lock_guard lock(m_state->mutex);
    if (m_state->listStatus != kNoErr)
        return Property<std::vector<DeviceRecord>>::failed(m_state->listStatus, m_state->listFailedStep);
    // The devices come first and their monitors after, an order defaultDevice() relies on when it
    // takes the first match.
    Property<std::vector<DeviceRecord>> list;
    for (const auto& clock : m_state->clocks) {
        list.value.push_back(clock.device.record);
        list.value.back().id = clock.id;
    }
    for (const auto& clock : m_state->clocks) {
        if (!clock.monitorID) continue;
        DeviceRecord monitor;
        monitor.id = clock.monitorID;
        monitor.uid.value = monitorUID(clock.device.record.uid.value);
        monitor.name.value = "Monitor of " + clock.device.record.name.value;
        monitor.manufacturer = clock.device.record.manufacturer;
        // A monitor is an input only: an output with 2 channels appears as one input stream of 2.
        // It has the ID that setDevices() gave it.
        monitor.inputStreams.value = {clock.outputChannels};
        monitor.nominalRates = clock.device.record.nominalRates;
        list.value.push_back(std::move(monitor));
    }
    return list;
}

// Prefers the device named by setDefaultDevice(), but only if it has channels in this direction;
// otherwise the first that has some. Monitors come last, so a real input is taken before one of
// them.
Property<DeviceID> VirtualBackend::defaultDevice(Direction direction) {
    const int d = static_cast<int>(direction);
    {
        std::lock_guard lock(m_state->mutex);
        // The lock ends with this block because devices() takes the same mutex.
        if (m_state->defaultStatus[d] != kNoErr) return Property<DeviceID>::failed(m_state->defaultStatus[d]);
    }
    const auto list = devices();
    const DeviceRecord* first = nullptr;
    std::lock_guard lock(m_state->mutex);
    for (const auto& record : list.value) {
        if (record.channelCount(direction) == 0) continue;
        if (record.uid.value == m_state->defaultUID[d]) return {record.id};
        if (!first) first = &record;
    }
    return first ? Property<DeviceID>{first->id} : Property<DeviceID>::failed(kNoDevice);
}

Status VirtualBackend::makeOutputStream(DeviceID id, RenderCallback render, std::unique_ptr<Stream>& stream) {
    m_state->waitAsAServerWould();
    std::unique_ptr<Stream> made;
    {
        std::lock_guard lock(m_state->mutex);
        const DeviceClock* clock = m_state->clock(id);
        // A missing render callback is answered like a missing device. On any failure the caller's
        // stream is left untouched.
        if (!clock || clock->outputChannels == 0 || !render) return kNoDevice;
        if (clock->device.openStatus != kNoErr) return clock->device.openStatus;
        const StreamFormat format{clock->device.nativeRate, clock->outputChannels};
        made =
            std::make_unique<VirtualStream>(m_state, id, false, format, std::move(render), CaptureCallback());
    }
    // Outside the lock: a stream the caller still held stops as it goes, and stopping takes the lock.
    stream = std::move(made);
    return kNoErr;
}

// The caller chooses the channel count, which needn't match the device's, as capture() repeats or
// drops channels to fit. A missing device or callback is reported before a bad count, and a bad
// count before the device's own open failure.
Status VirtualBackend::makeInputStream(DeviceID id, uint32_t channelCount, CaptureCallback capture,
                                       std::unique_ptr<Stream>& stream) {
    m_state->waitAsAServerWould();
    std::unique_ptr<Stream> made;
    {
        std::lock_guard lock(m_state->mutex);
        const DeviceClock* found = nullptr;
        bool fromMonitor = false;
        for (const auto& clock : m_state->clocks) {
            if (clock.id == id && clock.inputChannels > 0) found = &clock;
            if (clock.monitorID == id) found = &clock, fromMonitor = true;
            if (found) break;
        }
        if (!found || !capture) return kNoDevice;
        if (channelCount == 0 || channelCount > kMaxStreamChannels) return kBadFormat;
        if (found->device.openStatus != kNoErr) return found->device.openStatus;
        const StreamFormat format{found->device.nativeRate, channelCount};
        // Made with the table device's ID even for a monitor, as the streams are matched to clocks
        // by that ID; the flag is what selects the mix.
        made = std::make_unique<VirtualStream>(m_state, found->id, fromMonitor, format, RenderCallback(),
                                               std::move(capture));
    }
    stream = std::move(made); // outside the lock, as for outputs
    return kNoErr;
}

} // namespace audio
