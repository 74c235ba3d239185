// Our stand-in for the platform's audio hardware layer: the machine's sound devices with their
// properties and defaults, and output and input streams on them. Backend-neutral; the
// application uses the sound server (libpulse), tests an in-process virtual backend.
//
// Threads: device lists and defaults may be asked from any thread. A stream is made, started and
// stopped by its one owner (never from inside its own callback); its callback runs on the
// backend's real-time thread between start and stop and must take no lock and allocate nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

// 0 is success; failures are small negative numbers.
using Status = int32_t;
inline constexpr Status kNoErr = 0;
inline constexpr Status kNoServer = -1;       // the sound server cannot be reached
inline constexpr Status kTimedOut = -2;       // the server did not answer within the time limit
inline constexpr Status kUnreadable = -3;     // the device does not report this property
inline constexpr Status kOutOfMemory = -4;    // no room for what the property holds
inline constexpr Status kNoDevice = -5;       // the id names no present device in that direction
inline constexpr Status kBadFormat = -6;      // the stream format cannot be served
inline constexpr Status kStreamFailed = -7;   // the server refused or lost the stream
inline constexpr Status kNotRunning = -8;     // stop of a stream that was not started
inline constexpr Status kAlreadyRunning = -9; // start of a stream that runs

// A line of text for a status, for error descriptions.
std::string statusDescription(Status status);

// Ids are given per UID by the layer and kept for the process: a device that goes and returns
// keeps its id. Never 0 and never 0xFFFFFFFF, which callers use for "default" and "none".
using DeviceID = uint32_t;

enum class Direction { Input, Output };

// A nominal sample-rate range in Hz.
struct RateRange {
    double minimum = 0;
    double maximum = 0;
};

// A property read, as the hardware reports it: the value, or the status of the failed read and
// whether it failed asking for the property's size or for its data.
template <typename T> struct Property {
    enum class Step { Size, Data };
    T value{};
    Status status = kNoErr;
    Step failedStep = Step::Data;

    bool ok() const { return status == kNoErr; }
    static Property failed(Status status, Step step = Step::Data) { return Property{T{}, status, step}; }
};

// One device. A device with no streams in a direction has nothing in that direction.
struct DeviceRecord {
    DeviceID id = 0;
    Property<std::string> uid;
    Property<std::string> name;
    Property<std::string> manufacturer;
    Property<std::vector<uint32_t>> inputStreams;  // channels per stream
    Property<std::vector<uint32_t>> outputStreams; // channels per stream
    Property<std::vector<RateRange>> nominalRates;

    const Property<std::vector<uint32_t>>& streams(Direction direction) const {
        return direction == Direction::Input ? inputStreams : outputStreams;
    }
    // The channels of all the device's streams in the direction; 0 when it has none there.
    uint32_t channelCount(Direction direction) const {
        const auto& read = streams(direction);
        uint32_t sum = 0;
        for (uint32_t channels : read.value)
            sum += channels;
        return read.ok() ? sum : 0;
    }
};

// Every period of a stream has at most this many frames.
inline constexpr uint32_t kMaxPeriodFrames = 512;
// The most channels a stream may have.
inline constexpr uint32_t kMaxStreamChannels = 32;

// Non-interleaved 32-bit float at the device's native rate.
struct StreamFormat {
    double sampleRate = 0;
    uint32_t channelCount = 0;
};

// Fills `frames` frames of every channel of the stream's format (frames <= kMaxPeriodFrames).
using RenderCallback = std::function<void(float* const* channels, uint32_t frames)>;
// Receives `frames` captured frames of every channel; a hole in the capture arrives as silence.
using CaptureCallback = std::function<void(const float* const* channels, uint32_t frames)>;
// Told, once, that a running stream was lost (the server went, the device went) and why. Runs on
// the stream's real-time thread: it takes no lock and allocates nothing.
using LossCallback = std::function<void(Status status)>;

// A stream on one device. Making one opens nothing: the device is reached between start() and
// stop() only. stop() returns once the real-time thread has left the callback for good; start()
// may then run it again. A lost stream calls no callback again but stays started until stopped.
//
// prepare() reaches the device's server ahead of start(), so that start() then waits for no answer
// (a refusal comes as a loss): an output's stream is asked for at start(); an input's is made at
// prepare() and held corked, so that its sound comes at once on start(). Either way the device is
// not in use and delivers nothing until start(). stop() lets a prepared stream's server go too.
class Stream {
public:
    virtual ~Stream() = default;
    virtual StreamFormat format() const = 0;
    // Before start() or prepare(): who hears of the stream's or its server's loss.
    virtual void setLossCallback(LossCallback lost) = 0;
    // May wait for the server; nothing to reach (success) where the backend needs no server.
    [[nodiscard]] virtual Status prepare() { return kNoErr; }
    [[nodiscard]] virtual Status start() = 0;
    [[nodiscard]] virtual Status stop() = 0;
    virtual bool isRunning() const = 0;
    // An output's time, in seconds, from the last frame rendered to its being heard; 0 for an
    // input or a stream that is not running. Any thread.
    virtual double outputLatency() const = 0;
    // An input's frame that reached the device at `when`, counted from the first frame its
    // callback is handed (0; earlier times give negative frames), so a recording can be cut at a
    // moment rather than at what has arrived by then. Any thread while the input runs; 0 otherwise.
    virtual int64_t inputFrameAt(std::chrono::steady_clock::time_point when) const = 0;
};

// Lives as long as its owner wants to hear of the server; destroying it ends the watching.
class ServerWatch {
public:
    virtual ~ServerWatch() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Every present device, in the hardware's order; the device list itself may fail.
    virtual Property<std::vector<DeviceRecord>> devices() = 0;
    virtual Property<DeviceID> defaultDevice(Direction direction) = 0;
    // An output stream at the device's native rate and channels.
    [[nodiscard]] virtual Status makeOutputStream(DeviceID id, RenderCallback render,
                                                  std::unique_ptr<Stream>& stream) = 0;
    // An input stream at the device's native rate with the channels asked for.
    [[nodiscard]] virtual Status makeInputStream(DeviceID id, uint32_t channelCount, CaptureCallback capture,
                                                 std::unique_ptr<Stream>& stream) = 0;
    // Whether questions, stream making and stream starts may wait for a server's answer, so that a
    // thread which must stay responsive hands them to another.
    virtual bool mayWaitForAnswers() const = 0;
    // Calls `changed`, on a thread of the watch's own, whenever the server becomes reachable (a
    // busy or late one answering, a restarted one), a device comes or goes, or a default changes.
    // Null for a backend whose devices never change by themselves.
    virtual std::unique_ptr<ServerWatch> watchServer(std::function<void()> /*changed*/) { return nullptr; }
};

// The backend the process uses: the sound server's unless one was installed. Installing is for
// start-up and tests, before any device is used; nullptr puts the sound server's back.
std::shared_ptr<Backend> currentBackend();
void setBackend(std::shared_ptr<Backend> backend);

} // namespace audio
