/*
 * Answers questions about sound devices by asking the PulseAudio server synchronously, and makes
 * streams for the devices found. A question takes m_mutex, reuses or opens the Connection, and
 * runs its main loop on the calling thread until the answer, a failure or the deadline. Callbacks
 * fill query structs on the asking function's stack. After a timeout m_unanswered makes
 * defaultDevice() and findDevice() fail at once until devices() is asked again, so a silent server
 * is not waited for by each in turn. Streams do not use this connection: a PulseStream gets only
 * the device's name, format, callbacks and time limit.
 */
#include "platform/audio/PulseBackend.h"

#include "platform/audio/PulseLibrary.h"
#include "platform/audio/PulseServerWatch.h"
#include "platform/audio/PulseStream.h"
#include "platform/audio/RefusedConnections.h"

#include <functional>

namespace audio {

namespace {

using Clock = std::chrono::steady_clock;
using DeviceList = Property<std::vector<DeviceRecord>>;

// Gathers the records of one info-list query; `failed` when the server refused it.
struct ListQuery {
    // Both queries of askDevices_nolock() point at the same vector, so sinks come first in the
    // list and sources follow.
    std::vector<DeviceRecord>* records;
    DeviceIds* ids;
    bool failed = false;
};

// A sink or source becomes a device with one stream in its own direction. A stereo sink gets
// outputStreams {2} and no input streams, so its channelCount(Input) is 0.
template <typename Info> void addRecord(ListQuery& query, const Info& info, Direction direction) {
    DeviceRecord record;
    // The id hangs on the server's name for the device, not on its index, since a device that
    // returns gets a new index.
    record.id = query.ids->idForUID(info.name);
    record.uid.value = info.name;
    record.name = info.description ? Property<std::string>{info.description}
                                   : Property<std::string>::failed(kUnreadable);
    // Most devices the server makes (null sinks, network and Bluetooth ones) name no vendor: no
    // maker is known, which is no failure to read one.
    const char* vendor = pulse().pa_proplist_gets(info.proplist, "device.vendor.name");
    record.manufacturer.value = vendor ? vendor : "";
    (direction == Direction::Output ? record.outputStreams : record.inputStreams).value = {
        info.sample_spec.channels};
    // The current rate is reported as a range of one value, such as {48000, 48000}. The list is
    // never empty, which the stream makers rely on when they call front().
    const double rate = info.sample_spec.rate;
    record.nominalRates.value = {{rate, rate}};
    query.records->push_back(std::move(record));
}

template <typename Info>
void onInfo(pa_context*, const Info* info, int end, void* userdata, Direction direction) {
    // The library calls this once per device with end 0, then once more with a positive end, or a
    // negative one on error. In that last call info is null, so it is read only when end is 0.
    auto& query = *static_cast<ListQuery*>(userdata);
    if (end < 0) query.failed = true;
    if (end == 0) addRecord(query, *info, direction);
}

void onSinkInfo(pa_context* context, const pa_sink_info* info, int end, void* userdata) {
    onInfo(context, info, end, userdata, Direction::Output);
}
void onSourceInfo(pa_context* context, const pa_source_info* info, int end, void* userdata) {
    onInfo(context, info, end, userdata, Direction::Input);
}

struct DefaultsQuery {
    // Input is 0 and Output is 1, so reordering the enum's values moves both the writes and the
    // reads together.
    std::string name[2]; // by Direction
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    // The names are copied because the library's strings last only for the callback. A default the
    // server does not name leaves its entry empty.
    auto& query = *static_cast<DefaultsQuery*>(userdata);
    if (info && info->default_source_name) query.name[int(Direction::Input)] = info->default_source_name;
    if (info && info->default_sink_name) query.name[int(Direction::Output)] = info->default_sink_name;
}

} // namespace

// One connection to the server on a main loop that the asking thread runs itself, so a question
// waits for nothing but its own answer and its own time limit.
class PulseBackend::Connection {
public:
    // Tries to connect until the context is ready, the deadline passes or no further attempt is
    // granted. It reports failure through status(), which the caller has to check before using the
    // context.
    explicit Connection(Clock::time_point deadline) {
        // Without the library both pointers stay null, so the destructor makes no library call
        // either.
        if (!pulseLibrary()) {
            m_status = kNoServer;
            return;
        }
        m_loop = pulse().pa_mainloop_new();
        if (!m_loop) {
            m_status = kOutOfMemory;
            return;
        }
        for (int attempt = 1;; ++attempt) {
            m_context = pulse().pa_context_new(pulse().pa_mainloop_get_api(m_loop), "Morva");
            if (!m_context) {
                m_status = kOutOfMemory;
                return;
            }
            // Settled means decided, not connected: a failed or terminated context ends the wait
            // too, which is why readiness is asked separately. NOAUTOSPAWN keeps a mere question
            // from starting a server.
            const bool settled =
                pulse().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                runUntil(deadline, [this] {
                    const auto state = pulse().pa_context_get_state(m_context);
                    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                });
            if (settled && isReady()) return;
            // Unsettled with time left means that the connect call or the loop itself failed; that
            // goes on to the retry decision like a refusal.
            if (!settled && Clock::now() >= deadline) {
                m_status = kTimedOut;
                return;
            }
            // Takes the failed context, so the context may be released only after this call. A
            // failed context cannot be connected again, hence a new one for each attempt on the
            // same loop.
            if (!pauseBeforeAnotherConnection(m_context, attempt, deadline)) {
                m_status = kNoServer;
                return;
            }
            pulse().pa_context_disconnect(m_context);
            pulse().pa_context_unref(m_context);
            m_context = nullptr;
        }
    }

    ~Connection() {
        // The context goes before the loop, because it works through that loop's API.
        if (m_context) {
            pulse().pa_context_disconnect(m_context);
            pulse().pa_context_unref(m_context);
        }
        if (m_loop) pulse().pa_mainloop_free(m_loop);
    }

    Status status() const { return m_status; }
    bool isReady() const { return m_context && pulse().pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    pa_context* context() const { return m_context; }

    // Runs the operation to its end; false when it was refused or ran past the deadline.
    bool finish(pa_operation* operation, Clock::time_point deadline) {
        // The library returns a null operation when it cannot even send the request.
        if (!operation) return false;
        const bool ended = runUntil(deadline, [operation] {
            return pulse().pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
        });
        // Cancelling keeps the callback from running later, when the query struct it writes to, a
        // local of the caller, is gone.
        if (!ended) pulse().pa_operation_cancel(operation);
        // A lost connection also ends an operation, but as cancelled, so only DONE counts as an
        // answer. The state is read before the reference is given up.
        const bool done = pulse().pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pulse().pa_operation_unref(operation);
        return ended && done;
    }

private:
    // Runs the loop one round at a time until the condition holds. The condition is tested before
    // the clock, so one already met succeeds even past the deadline. False means either lack of
    // time or a loop error; callers compare the clock to tell which.
    bool runUntil(Clock::time_point deadline, const std::function<bool()>& settled) {
        while (!settled()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            // A negative timeout would make the loop wait without limit, so an expired deadline
            // has to return before it is passed on.
            if (left.count() <= 0) return false;
            if (pulse().pa_mainloop_prepare(m_loop, static_cast<int>(left.count())) < 0 ||
                pulse().pa_mainloop_poll(m_loop) < 0 || pulse().pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    Status m_status = kNoErr;
};

PulseBackend::PulseBackend(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit) {}

PulseBackend::~PulseBackend() = default;

Status PulseBackend::connect_nolock(std::chrono::steady_clock::time_point deadline) {
    // The loop runs only during a question, so this state dates from the last one. A server lost
    // since then still looks ready here and shows itself when the question fails.
    if (m_connection && m_connection->isReady()) return kNoErr;
    m_connection.reset();
    auto connection = std::make_unique<Connection>(deadline);
    if (connection->status() == kTimedOut) m_unanswered = true;
    if (connection->status() != kNoErr) return connection->status();
    m_connection = std::move(connection);
    return kNoErr;
}

Property<std::vector<DeviceRecord>> PulseBackend::devices() {
    std::lock_guard lock(m_mutex);
    // The only place here that clears the flag: asking for the list is what gives a silent server
    // another chance.
    m_unanswered = false;
    return askDevices_nolock(Clock::now() + m_timeLimit);
}

Property<std::vector<DeviceRecord>> PulseBackend::askDevices_nolock(Clock::time_point deadline) {
    if (const Status connected = connect_nolock(deadline); connected != kNoErr)
        return DeviceList::failed(connected, DeviceList::Step::Size);
    DeviceList list;
    ListQuery sinks{&list.value, &m_ids};
    ListQuery sources{&list.value, &m_ids};
    // Sources are asked for only once the sinks have come, and both share the deadline, so the
    // second query gets the time the first left over.
    const bool answered =
        m_connection->finish(
            pulse().pa_context_get_sink_info_list(m_connection->context(), onSinkInfo, &sinks), deadline) &&
        m_connection->finish(
            pulse().pa_context_get_source_info_list(m_connection->context(), onSourceInfo, &sources),
            deadline);
    if (!answered || sinks.failed || sources.failed) {
        // A lost server shows as a refused question; the next one connects afresh.
        m_connection.reset();
        // finish() does not say why it failed, so the clock decides: before the deadline it was a
        // refusal, after it a timeout.
        const bool inTime = Clock::now() < deadline;
        m_unanswered = m_unanswered || !inTime;
        return DeviceList::failed(inTime ? kNoServer : kTimedOut);
    }
    return list;
}

Property<DeviceID> PulseBackend::defaultDevice(Direction direction) {
    DefaultsQuery query;
    std::lock_guard lock(m_mutex);
    if (m_unanswered) return Property<DeviceID>::failed(kTimedOut);
    // One time limit for both questions: a silent server costs it once.
    const auto deadline = Clock::now() + m_timeLimit;
    if (const Status connected = connect_nolock(deadline); connected != kNoErr)
        return Property<DeviceID>::failed(connected);
    if (!m_connection->finish(
            pulse().pa_context_get_server_info(m_connection->context(), onServerInfo, &query), deadline)) {
        m_connection.reset();
        if (Clock::now() >= deadline) {
            m_unanswered = true;
            return Property<DeviceID>::failed(kTimedOut);
        }
        return Property<DeviceID>::failed(kNoServer);
    }
    // The server may name a default that is not (or no longer) present.
    const auto list = askDevices_nolock(deadline);
    // The name must match and the device must have channels in the direction asked for. A name
    // without such a device ends as kNoDevice below.
    if (!list.ok()) return Property<DeviceID>::failed(list.status);
    for (const auto& record : list.value)
        if (record.uid.value == query.name[int(direction)] && record.channelCount(direction) > 0)
            return {record.id};
    return Property<DeviceID>::failed(kNoDevice);
}

// Asks for a fresh list each time, so the id of a device that has gone gives kNoDevice. It takes
// m_mutex itself and must be called without it; found is written only on success.
Status PulseBackend::findDevice(DeviceID id, Direction direction, DeviceRecord& found) {
    std::lock_guard lock(m_mutex);
    if (m_unanswered) return kTimedOut;
    const auto list = askDevices_nolock(Clock::now() + m_timeLimit);
    if (!list.ok()) return list.status;
    for (const auto& record : list.value) {
        // A device without streams in the direction is passed over, so an output's id asked for as
        // an input ends as kNoDevice.
        if (record.id != id || record.channelCount(direction) == 0) continue;
        found = record;
        return kNoErr;
    }
    return kNoDevice;
}

Status PulseBackend::makeOutputStream(DeviceID id, RenderCallback render, std::unique_ptr<Stream>& stream) {
    DeviceRecord device;
    if (!render) return kNoDevice;
    if (const Status found = findDevice(id, Direction::Output, device); found != kNoErr) return found;
    // Rate and channels both come from the list just read, so the stream matches the device as it
    // is now.
    const StreamFormat format{device.nominalRates.value.front().maximum,
                              device.channelCount(Direction::Output)};
    stream = std::make_unique<PulseStream>(device.uid.value, format, std::move(render), CaptureCallback(),
                                           m_timeLimit);
    return kNoErr;
}

Status PulseBackend::makeInputStream(DeviceID id, uint32_t channelCount, CaptureCallback capture,
                                     std::unique_ptr<Stream>& stream) {
    DeviceRecord device;
    if (!capture) return kNoDevice;
    // Checked before the server is asked, so 0 or 33 channels give kBadFormat at once, whatever
    // the id.
    if (channelCount == 0 || channelCount > kMaxStreamChannels) return kBadFormat;
    if (const Status found = findDevice(id, Direction::Input, device); found != kNoErr) return found;
    // Only the rate is the device's own; the channel count is the caller's and may differ from
    // what the device has.
    const StreamFormat format{device.nominalRates.value.front().maximum, channelCount};
    stream = std::make_unique<PulseStream>(device.uid.value, format, RenderCallback(), std::move(capture),
                                           m_timeLimit);
    return kNoErr;
}

std::unique_ptr<ServerWatch> PulseBackend::watchServer(std::function<void()> changed) {
    auto watch = std::make_unique<PulseServerWatch>(std::move(changed));
    // Null here means that the watch could not begin, so a caller has to manage without notices.
    if (!watch->isWatching()) return nullptr;
    return watch;
}

} // namespace audio
