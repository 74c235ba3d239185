/*
 * Captured sound passes through three threads. The capture thread copies it into raw rings and
 * posts a notice; the convert queue resamples it block by block into converted rings and measures
 * peaks; the device queue then tells the listener how many converted frames are new.
 * Initialisation comes first and clears the callbacks, so they are set after it and before the
 * start. stop() marks the last input frame to keep and pushes an end-of-stream notice through both
 * queues. The read counters and the converter belong to the convert queue while a stream runs, and
 * the owner touches them only when that queue is idle.
 */
#include "vesk/devices/RecordingDevice.h"

#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/StatusError.h"
#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

namespace log = utils::log;
using devices::statusError;

constexpr Int64 kNoticeCapacity = 1024;
// Samples travel as float whatever width the description names.
constexpr Int32 kFloatBytes = 4;

Int64 ringCapacityForRate(double rate) {
    return static_cast<Int64>(rate * RecordingDevice::kRingSeconds);
}

} // namespace

RecordingDeviceDescription RecordingDeviceDescription::recordingDevice(AudioFormat format,
                                                                       devices::AudioDeviceID deviceID) {
    return RecordingDeviceDescription{deviceID, format};
}

RecordingDevice::RecordingDevice(const ring::WritePolicy& ringWrites) : m_ringWrites(ringWrites) {}

RecordingDevice::~RecordingDevice() {
    tearDown();
}

// Stream first (the capture thread leaves), then the convert queue (handles what is posted),
// then the device queue (announcements run); only then may rings and converter go.
void RecordingDevice::tearDown() {
    // Lowered first, so that start() and the callback setters refuse from here on.
    m_initialised.store(false);
    m_standingBy.store(false);
    if (m_stream && m_stream->isRunning()) (void)m_stream->stop();
    m_stream.reset();
    m_convertQueue.reset();
    // An empty block on a serial queue returns once everything queued before it has run, including
    // announcements the convert queue made while it was ending.
    if (m_deviceQueue) m_deviceQueue->sync([] {});
    m_deviceQueue.reset();
    // The callbacks are cleared last so that those final announcements still reach the listener.
    // After another initialisation they have to be set again.
    std::lock_guard lock(m_callbackLock);
    m_newData = nullptr;
    m_streamLost = nullptr;
}

// Locked because the convert queue records failures as well as the owner.
void RecordingDevice::recordError(pxo::Error error) {
    std::lock_guard lock(m_errorLock);
    m_lastError = std::move(error);
}

pxo::Error RecordingDevice::lastError() const {
    std::lock_guard lock(m_errorLock);
    return m_lastError;
}

// The old pipeline goes before the new description is checked, so a refused description leaves the
// device uninitialised, not running as before.
bool RecordingDevice::initWithRecordingDeviceDescription(const RecordingDeviceDescription& description) {
    tearDown();
    m_description = description;
    m_rawRings.clear();
    m_convertedRings.clear();
    for (auto& peak : m_peaks)
        peak.store(0.0f);
    m_streamRate = 0;

    const AudioFormat& format = description.format;
    if (format.channelCount < 1 || format.channelCount > static_cast<Int32>(audio::kMaxStreamChannels) ||
        !(format.sampleRate > 0) || !std::isfinite(format.sampleRate)) {
        recordError(PXO_ERROR(kBadFormatError, "the recording needs 1 to 32 channels at a positive rate"));
        return false;
    }

    auto backend = audio::currentBackend();
    devices::AudioDeviceID id = description.deviceID;
    if (id == 0) {
        const auto defaultDevice = backend->defaultDevice(audio::Direction::Input);
        if (!defaultDevice.ok()) {
            recordError(statusError(defaultDevice.status, "Couldn't get default input device"));
            return false;
        }
        id = defaultDevice.value;
    }
    if (log::loggingEnabled())
        log::log("using input device: %s\n",
                 devices::inputDeviceInfoForAudioDeviceID(id).info_string().c_str());

    const auto channels = static_cast<uint32_t>(format.channelCount);
    // The callback uses rings and a queue that are made further down. start() and startStandby()
    // refuse until m_initialised is set at the end, when these exist.
    const audio::Status made = backend->makeInputStream(
        id, channels, [this](const float* const* data, uint32_t frames) { capture(data, frames); }, m_stream);
    if (made != audio::kNoErr) {
        recordError(statusError(made, "Couldn't set default device on I/O unit"));
        m_stream.reset();
        return false;
    }
    // On the capture thread, the hand-off's one poster.
    m_stream->setLossCallback([this](audio::Status status) { m_convertQueue->post(Notice{false, status}); });
    // The stream's own rate is read back, as it may differ from the one wanted; the converter
    // bridges the two.
    m_streamRate = m_stream->format().sampleRate;
    log::log("source format rate: %f, dest format rate: %f\n", m_streamRate,
             static_cast<double>(format.sampleRate));

    m_converter.reset();
    m_converter.setInputFormat(
        AudioFormat{static_cast<Float32>(m_streamRate), format.channelCount, kFloatBytes});
    m_converter.setOutputFormat(AudioFormat{format.sampleRate, format.channelCount, kFloatBytes});
    // The rate ratio is rounded up to whole blocks: 48000 to 44100 gives 1.09, so two blocks, and
    // 44100 to 48000 gives one. The space reserved from it covers the single block a pass reads at
    // a time.
    m_conversionInputFrames =
        std::max<Int64>(
            1, static_cast<Int64>(std::ceil(m_streamRate / static_cast<double>(format.sampleRate)))) *
        kBlockFrames;
    m_input.assign(channels, {});
    for (auto& channel : m_input)
        channel.reserve(static_cast<size_t>(m_conversionInputFrames));

    // Each capacity is taken at its own side's rate, so the raw and the converted ring of a
    // channel hold the same length of time.
    const Int64 convertedCapacity = ringCapacityForRate(format.sampleRate);
    const Int64 rawCapacity = ringCapacityForRate(m_streamRate);
    log::log("ring buffer size: %f s, %lu kb.\n", kRingSeconds,
             static_cast<unsigned long>(rawCapacity * kFloatBytes / 1024));
    log::log("ring buffer size: %f s, %lu kb.\n", kRingSeconds,
             static_cast<unsigned long>(convertedCapacity * kFloatBytes / 1024));
    for (uint32_t c = 0; c < channels; ++c) {
        m_convertedRings.push_back(std::make_unique<RingBuffer<float>>(convertedCapacity, m_ringWrites));
        m_rawRings.push_back(std::make_unique<RingBuffer<float>>(rawCapacity, m_ringWrites));
    }

    // Made before the convert queue, whose handler posts announcements to it.
    m_deviceQueue = dispatch::makeSerialQueue("org.morva.vesk.recording_device_dispatch");
    m_convertQueue = std::make_unique<RealtimeHandoff<Notice>>(
        kNoticeCapacity, [this](const Notice& notice) { handleNotice(notice); });
    m_initialised.store(true);
    log::log("going with %i buffer frames\n", static_cast<int>(kBlockFrames));
    return true;
}

bool RecordingDevice::start() {
    if (!m_initialised.load()) {
        recordError(PXO_ERROR(kNotValidError, "RecordingDevice is not valid!"));
        return false;
    }
    // A running stream is left alone: its counters must not be reset in mid-take.
    if (m_stream->isRunning()) return true;
    m_standingBy.store(false);
    return startStream();
}

bool RecordingDevice::startStandby() {
    if (!m_initialised.load()) {
        recordError(PXO_ERROR(kNotValidError, "RecordingDevice is not valid!"));
        return false;
    }
    if (m_stream->isRunning()) return true;
    // Cleared here because an earlier loss would make isStandingBy() answer false. The take's
    // counters wait for startStream().
    m_lost.store(false);
    if (const audio::Status prepared = m_stream->prepare(); prepared != audio::kNoErr) {
        recordError(statusError(prepared, "AudioOutputUnitInitialize"));
        return false;
    }
    m_standingBy.store(true);
    return true;
}

// The convert queue is idle here: no stream runs, and the last stop drained it.
bool RecordingDevice::startStream() {
    // The mark left by the previous stop would otherwise cut the new take off at that frame. All
    // counters are reset before the stream starts, while no other thread uses them.
    m_keepUntil.store(kNotYet);
    m_captured.store(0);
    m_lost.store(false);
    m_rawRead = 0;
    m_rawConverted = 0;
    m_framesPastTheEnd = 0;
    const audio::Status started = m_stream->start();
    if (started != audio::kNoErr) {
        recordError(statusError(started, "AudioOutputUnitStart"));
        return false;
    }
    return true;
}

// A loss ends the standby without lowering m_standingBy, so a later stop() still lets the stream
// go.
bool RecordingDevice::isStandingBy() const {
    return m_standingBy.load() && !isRunning() && !m_lost.load();
}

// Ends the take at the moment given and returns once its last frames have been converted and
// announced. Callbacks must not call it, since it waits for the queue that runs them. Blocks
// converted before the mark was set may lie beyond it; m_framesPastTheEnd gives their length at
// the wanted rate: 1000 raw frames too many at 48000 are 500 at 24000.
bool RecordingDevice::stop(std::chrono::steady_clock::time_point keptUntil) {
    if (!m_initialised.load()) {
        recordError(PXO_ERROR(kNotValidError, "RecordingDevice is not valid!"));
        return false;
    }
    if (!m_stream->isRunning()) {
        // A standby lets its server go.
        if (m_standingBy.exchange(false)) (void)m_stream->stop();
        return true;
    }
    Int64 end = 0;
    {
        // What reached the input before the stop is still on its way: wait for it, a while. The
        // input's timing is an estimate: one that has fallen behind what has arrived by now is
        // behind by as much at the moment kept until.
        const auto now = std::chrono::steady_clock::now();
        // If 10000 frames have arrived and the estimate for now says 9600, it is 400 behind. A
        // moment 10 ms ago at 48000 is then estimated as 9120 and corrected to 9520. A moment
        // still to come counts as now.
        const Int64 behind = std::max<Int64>(0, m_captured.load() - m_stream->inputFrameAt(now));
        end = std::max<Int64>(0, m_stream->inputFrameAt(std::min(keptUntil, now)) + behind);
        // Published before the wait, so that passes running meanwhile stop at the mark.
        m_keepUntil.store(end, std::memory_order_release);
        std::unique_lock lock(m_capturedLock);
        // handleNotice() wakes this after each pass. The time limit keeps a stream that delivers
        // nothing more from holding up the stop.
        m_capturedChanged.wait_for(lock, kTailWait,
                                   [&] { return m_captured.load() >= end || m_lost.load(); });
    }
    const audio::Status stopped = m_stream->stop();
    // The capture thread has left: this thread is now the hand-off's only poster.
    while (!m_convertQueue->post(Notice{true}))
        m_convertQueue->drain();
    // Waits for the end-of-stream pass, which queues the last announcement; the device queue is
    // waited for next. The other way round, that announcement could still be outstanding on
    // return.
    m_convertQueue->drain();
    m_deviceQueue->sync([] {});
    // The convert queue is idle again: what it converted while the press was on its way goes.
    m_framesPastTheEnd = std::llround(double(std::max<Int64>(0, m_rawConverted - end)) *
                                      double(m_description.format.sampleRate) / m_streamRate);
    // A failed stop is reported only now, after both queues were drained, so what was captured has
    // been handled even when the answer is false.
    if (stopped != audio::kNoErr) {
        recordError(statusError(stopped, "AudioOutputUnitStop"));
        return false;
    }
    return true;
}

bool RecordingDevice::isRunning() const {
    return m_stream && m_stream->isRunning();
}

void RecordingDevice::setCaptureTap(CaptureTap* tap) {
    m_captureTap.store(tap, std::memory_order_release);
}

void RecordingDevice::OnNewDataReady(NewDataCallback callback) {
    if (!m_initialised.load()) return;
    // The device queue holds this lock while it runs a callback, so the old one is no longer
    // running when this returns. A callback that sets a callback would deadlock.
    std::lock_guard lock(m_callbackLock);
    m_newData = std::move(callback);
}

void RecordingDevice::OnStreamLost(LossCallback callback) {
    if (!m_initialised.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_streamLost = std::move(callback);
}

float RecordingDevice::peakForChannel(Int32 channel) const {
    if (channel < 0 || channel >= channelCount()) return 0.0f;
    return m_peaks[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

Int64 RecordingDevice::rawRingCapacity() const {
    return m_rawRings.empty() ? 0 : m_rawRings.front()->capacity();
}

Int64 RecordingDevice::convertedRingCapacity() const {
    return m_convertedRings.empty() ? 0 : m_convertedRings.front()->capacity();
}

// Capture thread: copy and wake. A full hand-off loses nothing: the pass already due converts
// everything the rings hold.
void RecordingDevice::capture(const float* const* channels, uint32_t frames) {
    // The rings are written before the count rises and the notice is posted, so a pass woken by
    // the notice finds the frames in place.
    for (size_t c = 0; c < m_rawRings.size(); ++c)
        m_rawRings[c]->writeData(channels[c], frames);
    if (CaptureTap* tap = m_captureTap.load(std::memory_order_acquire))
        tap->captured(channels, static_cast<Int32>(m_rawRings.size()), frames);
    m_captured.fetch_add(frames);
    m_convertQueue->post(Notice{false});
}

void RecordingDevice::handleNotice(const Notice& notice) {
    // Set before the conversion, so that a stop waiting for the tail sees the loss when it is
    // woken below. A loss notice does not end the stream: its pass converts whole blocks only.
    if (notice.lost != 0) m_lost.store(true);
    convertAvailable(notice.endOfStream);
    if (notice.lost != 0) announceLoss(notice.lost);
    // A stop waiting for the tail of its take hears of what arrived (the lock orders the wake
    // after its check).
    { const std::lock_guard lock(m_capturedLock); }
    m_capturedChanged.notify_all();
}

Int64 RecordingDevice::rawFramesAvailable() const {
    // Capture fills one channel after another, so a pass may find 512 new frames in the first ring
    // and none in the second. Taking the smallest count keeps the channels aligned.
    Int64 available = m_rawRings.front()->availableElements();
    for (const auto& ring : m_rawRings)
        available = std::min(available, ring->availableElements());
    return available;
}

// Reads frames and drops them, up to `until` or until the rings are empty. It moves m_rawRead but
// not m_rawConverted, which counts what went into the take.
void RecordingDevice::skipRawFrames(Int64 until) {
    m_input.resize(m_rawRings.size());
    while (m_rawRead < until) {
        const Int64 take = std::min({until - m_rawRead, rawFramesAvailable(), kBlockFrames});
        if (take <= 0) return;
        for (size_t c = 0; c < m_rawRings.size(); ++c) {
            m_input[c].resize(static_cast<size_t>(take));
            m_rawRings[c]->readData(m_input[c].data(), take);
        }
        m_rawRead += take;
    }
}

// Whole blocks of what is kept while the stream runs; at its end also the remainder and the
// resampler's tail.
void RecordingDevice::convertAvailable(bool endOfStream) {
    const size_t channels = m_rawRings.size();
    // Acquire: pairs with the owner's release of the mark.
    const Int64 until = m_keepUntil.load(std::memory_order_acquire);
    Int64 announced = 0;
    for (;;) {
        // The second term is negative when passes have already read beyond the mark; `take` is
        // then not positive and the loop ends.
        const Int64 available = std::min(rawFramesAvailable(), until - m_rawRead);
        // With two and a half blocks waiting, two are converted and the half stays in the rings
        // for a later pass, unless the stream is ending.
        if (available < kBlockFrames && !endOfStream) break;
        const Int64 take = std::min(available, kBlockFrames);
        if (take <= 0) break;
        // The channel vectors were moved into the converter by the last round, so they are set up
        // again for each block.
        m_input.resize(channels);
        for (size_t c = 0; c < channels; ++c) {
            m_input[c].resize(static_cast<size_t>(take));
            m_rawRings[c]->readData(m_input[c].data(), take);
        }
        for (auto& channel : m_output)
            channel.clear();
        if (m_converter.convert(std::move(m_input), m_output) != take) {
            VESK_WARN("Error: %s (%s)", "convert failed", "resampler");
            recordError(PXO_ERROR(kBadFormatError, "the captured sound could not be converted"));
            return;
        }
        m_input.clear();
        m_rawRead += take;
        m_rawConverted += take;
        publish();
        // The resampler may hold samples back, so the count comes from its output and not from
        // `take`.
        announced += m_output.empty() ? 0 : static_cast<Int64>(m_output.front().size());
    }
    if (endOfStream) {
        // Emptied so that publish() does not write the last block a second time along with the
        // tail.
        for (auto& channel : m_output)
            channel.clear();
        m_converter.flush(m_output);
        publish();
        announced += m_output.empty() ? 0 : static_cast<Int64>(m_output.front().size());
        // What reached the input after the stop is no part of the take.
        skipRawFrames(m_rawRead + rawFramesAvailable());
    }
    // One announcement covers the whole pass, and none is made when nothing came out.
    if (announced > 0) announce(announced);
}

// Writes m_output into the converted rings and takes each channel's peak.
void RecordingDevice::publish() {
    const size_t channels = std::min(m_output.size(), m_convertedRings.size());
    for (size_t c = 0; c < channels; ++c) {
        const auto& block = m_output[c];
        // A channel without output keeps its previous peak.
        if (block.empty()) continue;
        m_convertedRings[c]->writeData(block.data(), static_cast<Int64>(block.size()));
        // The peak is that of this block alone, by magnitude: 0.2, -0.7 and 0.5 give 0.7. NaN
        // samples are left out.
        float peak = 0.0f;
        for (float x : block)
            if (!std::isnan(x)) peak = std::max(peak, std::fabs(x));
        m_peaks[c].store(peak, std::memory_order_relaxed);
    }
    // Runs on the convert queue, whereas captured() runs on the capture thread, so a tap is called
    // from two threads.
    if (CaptureTap* tap = m_captureTap.load(std::memory_order_acquire)) tap->converted(m_output);
}

// After the announcements of what was captured before the loss, on the same queue.
void RecordingDevice::announceLoss(Int32 status) {
    const pxo::Error error =
        PXO_ERROR(kStreamLostError,
                  "Recording stopped: the audio input was lost. " + audio::statusDescription(status))
            .because(pxo::Cause::OtherProcess,
                     "Recording stopped: the sound server went away or took the input device. What was "
                     "recorded until then is kept in the document.",
                     "Check that the sound server runs and the input device is there, then record again.");
    VESK_WARN("%s", error.description.c_str());
    // Recorded before the callback is queued, so a listener that asks lastError() does not find an
    // older state.
    recordError(error);
    m_deviceQueue->async([this, error] {
        std::lock_guard lock(m_callbackLock);
        if (m_streamLost) m_streamLost(error);
    });
}

// The frames are already in the converted rings when the listener hears of them. The block holds a
// plain `this`, which is why tearDown() empties the queue before anything else goes.
void RecordingDevice::announce(Int64 frames) {
    m_deviceQueue->async([this, frames] {
        std::lock_guard lock(m_callbackLock);
        if (m_newData) m_newData(static_cast<Int32>(frames));
    });
}

} // namespace vesk
