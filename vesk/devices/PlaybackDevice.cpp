/*
 * Plays frames that a producer puts into a ring buffer. The output stream pulls slices through a
 * graph, and the graph calls back into the device to read the ring, run the effect chain, apply
 * mutes and bit depth, and measure peaks. Initialisation builds ring, graph and stream and must
 * succeed before start() does anything. The render side posts small notices to a device queue,
 * which asks the producer for more, reports the frames heard, frees replaced effect chains and
 * passes on a lost stream. Each real start requests a flush, and silence plays until the producer
 * has served it, so audio left from an earlier run is not heard.
 */
#include "vesk/devices/PlaybackDevice.h"

#include "platform/audio/AudioHardware.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/StatusError.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

namespace log = utils::log;
using devices::statusError;

constexpr Int32 kParameterError = 50;
// Bounds the notices waiting for the device queue. Each render call posts one, so with slices of
// 512 frames at 48000 Hz the queue may lag about 10.9 seconds before a post fails and lastError()
// reports a lost notification.
constexpr Int64 kNoticeCapacity = 1024;

} // namespace

PlaybackDeviceDescription PlaybackDeviceDescription::playbackDevice(AudioFormat input, AudioFormat output,
                                                                    devices::AudioDeviceID deviceID) {
    return PlaybackDeviceDescription{deviceID, input, output};
}

PlaybackDevice::PlaybackDevice(const ring::WritePolicy& ringWrites) : m_ringWrites(ringWrites) {}

PlaybackDevice::~PlaybackDevice() {
    tearDown();
    delete m_chain;
    delete m_pendingChain.exchange(nullptr);
}

// About 10.3 seconds of audio, rounded up to whole blocks of 512 frames. At 48000 Hz that is
// 494400 / 512 = 965.6, so 966 blocks or 494592 frames.
Int64 PlaybackDevice::ringCapacityForRate(Float32 sampleRate) {
    return static_cast<Int64>(std::ceil(10.3 * static_cast<double>(sampleRate) / 512.0)) * 512;
}

// The order matters: the stream goes first because its callbacks use the graph, the ring and the
// device queue. The queue goes next and frees retired chains still waiting in it. The chain in use
// goes last, when nothing renders with it. A pending chain is left alone, so one set before a new
// initialisation is still taken up by the first render call.
void PlaybackDevice::tearDown() {
    m_initialised.store(false);
    if (m_stream && m_stream->isRunning()) (void)m_stream->stop();
    m_stream.reset();
    m_deviceQueue.reset(); // handles what is still queued, then ends
    delete m_chain;
    m_chain = nullptr;
}

void PlaybackDevice::recordError(pxo::Error error) const {
    std::lock_guard lock(m_errorLock);
    m_lastError = std::move(error);
}

// A render fault replaces whatever error was kept before it, and the exchange reports it once.
// recordError() takes the error lock itself, so it is called before the lock is taken here.
pxo::Error PlaybackDevice::lastError() const {
    // The render thread only publishes a code; the error is made here, off that thread.
    if (m_renderFault.exchange(0) != 0)
        recordError(PXO_ERROR(kRenderError,
                              "the device queue fell behind the render thread; a notification was lost"));
    std::lock_guard lock(m_errorLock);
    return m_lastError;
}

// Can be called again: the old stream, queue and chain are torn down first, so the counters and
// buffers below are reset while nothing renders. On any failure m_initialised stays false and
// start() refuses. The needs-data, did-play and fill callbacks are cleared, so they have to be
// registered after each initialisation.
bool PlaybackDevice::initWithPlaybackDeviceDescription(const PlaybackDeviceDescription& description) {
    tearDown();
    m_deviceDescription = description;
    m_deviceQueue = std::make_unique<RealtimeHandoff<Notice>>(
        kNoticeCapacity, [this](const Notice& notice) { handleNotice(notice); });
    {
        std::lock_guard lock(m_callbackLock);
        m_needsNewData = nullptr;
        m_didPlayFrames = nullptr;
        m_fillBeforeStart = nullptr;
    }

    const AudioFormat& input = description.inputFormat;
    // The negated comparison also refuses a NaN rate; isfinite refuses an infinite one.
    if (input.channelCount < 1 || input.channelCount > MultiChannelRingBuffer::kMaxChannels ||
        !(input.sampleRate > 0) || !std::isfinite(input.sampleRate)) {
        recordError(PXO_ERROR(kRenderError, "the playback input needs 1 to 16 channels at a positive rate"));
        return false;
    }
    // A width the render path cannot reduce to would play silence while play reports success.
    const Int32 width = description.outputFormat.bytePerSample;
    if (width < 1 || width > 4) {
        VESK_WARN("m_deviceDescription.outputFormat.bytePerSample is outside [1..4]!");
        recordError(
            PXO_ERROR(kRenderError, "m_deviceDescription.outputFormat.bytePerSample is outside [1..4]!"));
        return false;
    }

    const Int64 capacity = ringCapacityForRate(input.sampleRate);
    log::log("[i] playback ringbuffer size: %lu samples\n", static_cast<unsigned long>(capacity));
    for (auto& mute : m_mutes)
        mute.store(false);
    for (auto& peak : m_peaks)
        peak.store(0.0f);
    m_ring = std::make_unique<MultiChannelRingBuffer>(input.channelCount, capacity, m_ringWrites);
    // The flush counts, the mark and the frame totals describe one ring, so they start from zero
    // together with the new one. A total kept from the old ring would make the render thread skip
    // the wrong number of frames.
    m_flushRequests.store(0);
    m_flushesServed.store(0);
    m_flushMark.store(0);
    m_framesWritten = 0;
    m_framesRead = 0;
    m_previousFrameCount = 0;
    m_unheardFrames = 0;
    m_renderFault.store(0);

    // The working buffers are sized here so that rendering slices of up to kSliceFrames need not
    // allocate. The discard buffer holds the channels one after another: channel c starts at
    // sample c * slice.
    const auto slice = static_cast<size_t>(PlaybackGraph::kSliceFrames);
    m_effectChunk.assign(static_cast<size_t>(input.channelCount), {});
    for (auto& channel : m_effectChunk)
        channel.reserve(slice);
    m_discard.assign(static_cast<size_t>(input.channelCount) * slice, 0.0f);
    m_discardList = SymmetricBufferList{};
    m_discardList.channelCount = input.channelCount;
    m_discardList.frames = PlaybackGraph::kSliceFrames;
    for (Int32 c = 0; c < input.channelCount; ++c)
        m_discardList.channels[c] = m_discard.data() + static_cast<size_t>(c) * slice;

    if (!buildGraph()) return false;
    m_initialised.store(true);
    return true;
}

// The stream is made before the graph because the graph needs the device's actual rate and channel
// count. Its render callback points at a graph that is not built yet, which works because the
// stream is not started until start().
bool PlaybackDevice::buildGraph() {
    auto backend = audio::currentBackend();
    devices::AudioDeviceID id = m_deviceDescription.deviceID;
    // Id 0 stands for the default output. It is resolved into a local, so the stored description
    // keeps 0.
    if (id == 0) {
        const auto defaultDevice = backend->defaultDevice(audio::Direction::Output);
        if (!defaultDevice.ok()) {
            recordError(statusError(defaultDevice.status, "Couldn't set default device on I/O unit"));
            return false;
        }
        id = defaultDevice.value;
    }
    if (log::loggingEnabled())
        log::log("using output device: %s\n",
                 devices::outputDeviceInfoForAudioDeviceID(id).info_string().c_str());

    const audio::Status made = backend->makeOutputStream(
        id, [this](float* const* channels, uint32_t frames) { m_graph.render(channels, frames); }, m_stream);
    if (made != audio::kNoErr) {
        recordError(statusError(made, "Couldn't set default device on I/O unit"));
        return false;
    }
    m_stream->setLossCallback([this](audio::Status status) { streamLost(status); });
    const audio::StreamFormat device = m_stream->format();
    AudioFormat& output = m_deviceDescription.outputFormat;
    log::log("[i] device format: %.0fhz, %ich. output format is: %.0fhz, %ich.\n", device.sampleRate,
             static_cast<int>(device.channelCount), static_cast<double>(output.sampleRate),
             output.channelCount);
    // The output rate is lowered to the device's and never raised: 96000 Hz asked of a 48000 Hz
    // device becomes 48000, while 44100 stays as it is. The stored description changes with it.
    if (output.sampleRate > device.sampleRate) {
        output.sampleRate = static_cast<Float32>(device.sampleRate);
        log::log("[!] won't upsample. new output format is %.0fhz, %ich\n",
                 static_cast<double>(output.sampleRate), output.channelCount);
    }

    const PlaybackGraph::Formats formats{m_deviceDescription.inputFormat.sampleRate,
                                         m_deviceDescription.inputFormat.channelCount,
                                         output.sampleRate,
                                         output.channelCount,
                                         device.sampleRate,
                                         static_cast<Int32>(device.channelCount)};
    std::string failure;
    if (!m_graph.build(formats, &PlaybackDevice::renderSource, this, failure)) {
        VESK_WARN("couldn't create output unit! (%s)", failure.c_str());
        recordError(PXO_ERROR(kNoOutputUnitError, "couldn't create output unit!"));
        m_stream.reset();
        return false;
    }
    return true;
}

// Returns true without a flush when already running. Otherwise the flush is requested before the
// producer is asked for data, so the producer can see it pending, serve it and then write fresh
// frames.
bool PlaybackDevice::start() {
    if (!m_initialised.load()) return false;
    if (m_stream->isRunning()) return true;
    requestRingFlush();
    // The fill callback takes precedence over the ordinary request. It is copied out and called
    // after the lock is released, so the other callbacks are not held up while it fills half the
    // ring (247296 frames at 48000 Hz).
    FramesCallback fill;
    {
        std::lock_guard lock(m_callbackLock);
        fill = m_fillBeforeStart;
        if (!fill && m_needsNewData) m_needsNewData(ringCapacity() / 2);
    }
    // Without it the stream's first request, a whole queue of the server's, would be silence.
    if (fill) fill(ringCapacity() / 2);
    const audio::Status started = m_stream->start();
    if (started != audio::kNoErr) {
        VESK_WARN("AUGraphStart() returned error: %i ", started);
        recordError(statusError(started, "AUGraphStart"));
        return false;
    }
    return true;
}

// Only the stream stops. Graph, ring and effect chain stay, so start() can follow without a new
// initialisation; its flush drops what the ring still holds.
void PlaybackDevice::stop() {
    if (m_stream && m_stream->isRunning()) (void)m_stream->stop();
}

bool PlaybackDevice::isRunning() const {
    return m_stream && m_stream->isRunning();
}

// The tap is not owned, and null turns it off. A render call already under way may still use the
// previous tap when this returns.
void PlaybackDevice::setRenderTap(RenderTap* tap) {
    m_renderTap.store(tap, std::memory_order_release);
}

// The device keeps its own copy of the list and hands it over through a single slot. If two chains
// are set before the next render call, the first is deleted here and only the second is ever
// heard.
void PlaybackDevice::setEffectChain(const EffectChain& chain) {
    // A chain the render thread never took is not in use and goes at once.
    delete m_pendingChain.exchange(new EffectChain(chain), std::memory_order_acq_rel);
}

bool PlaybackDevice::setMixerOutputGain(float gain) {
    if (!std::isfinite(gain) || gain < 0) {
        recordError(PXO_ERROR(kParameterError, "the volume must be a finite gain of 0 or more"));
        return false;
    }
    m_graph.setGain(gain);
    return true;
}

float PlaybackDevice::mixerOutputGain() const {
    return m_graph.gain();
}

bool PlaybackDevice::setPlaybackRate(float rate) {
    // Written as a negated range check so that NaN is refused too.
    if (!(rate >= 0.1f && rate <= 2.0f)) {
        recordError(PXO_ERROR(kParameterError, "the playback rate must lie between 0.1 and 2.0"));
        return false;
    }
    m_graph.setRate(rate);
    return true;
}

float PlaybackDevice::playbackRate() const {
    return m_graph.rate();
}

void PlaybackDevice::setChannelMuted(Int64 channel, bool muted) {
    if (channel >= 0 && channel < kMaxMutes) m_mutes[static_cast<size_t>(channel)].store(muted);
}

bool PlaybackDevice::isChannelMuted(Int64 channel) const {
    return channel >= 0 && channel < kMaxMutes && m_mutes[static_cast<size_t>(channel)].load();
}

float PlaybackDevice::peakForChannel(Int32 channel) const {
    if (channel < 0 || channel >= m_deviceDescription.inputFormat.channelCount ||
        channel >= MultiChannelRingBuffer::kMaxChannels)
        return 0.0f;
    return m_peaks[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

// Ignored until initialisation has succeeded. Notices call the callback with this lock held, so
// replacing it waits for a call in progress, and the old one is not called afterwards.
void PlaybackDevice::OnNeedsNewData(FramesCallback callback) {
    if (!m_initialised.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_needsNewData = std::move(callback);
}

void PlaybackDevice::OnDidPlayFrames(FramesCallback callback) {
    if (!m_initialised.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_didPlayFrames = std::move(callback);
}

void PlaybackDevice::OnFillBeforeStart(FramesCallback callback) {
    if (!m_initialised.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_fillBeforeStart = std::move(callback);
}

void PlaybackDevice::OnStreamLost(LossCallback callback) {
    if (!m_initialised.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_streamLost = std::move(callback);
}

Int64 PlaybackDevice::ringCapacity() const {
    return m_ring ? m_ring->capacity() : 0;
}

// Requests are counted rather than flagged, so one arriving while another is being served is not
// lost: if the producer read 2 and a third comes in, served 2 differs from requested 3 and the
// flush stays pending.
void PlaybackDevice::requestRingFlush() {
    m_flushRequests.fetch_add(1, std::memory_order_acq_rel);
}

bool PlaybackDevice::ringFlushPending() const {
    return m_flushesServed.load(std::memory_order_acquire) != m_flushRequests.load(std::memory_order_acquire);
}

// For the producer, between its writes: everything written so far becomes stale, and what it
// writes afterwards plays. One call answers all requests made up to the moment the count is read.
void PlaybackDevice::serveRingFlush() {
    const uint64_t requests = m_flushRequests.load(std::memory_order_acquire);
    // The mark is published before the served count that makes the render thread read it.
    m_flushMark.store(m_framesWritten, std::memory_order_release);
    m_flushesServed.store(requests, std::memory_order_release);
}

// Counts what the ring accepted, not what was offered. The flush mark is taken from this total, so
// frames written to the ring by another route would put the mark in the wrong place.
Int64 PlaybackDevice::writeToRing(const SymmetricBufferList* list, Int64 n) {
    const Int64 written = m_ring ? m_ring->writeData(list, n) : 0;
    m_framesWritten += written;
    return written;
}

// Includes stale frames from before a flush until the render thread has discarded them.
Int64 PlaybackDevice::framesInRing() const {
    return m_ring ? m_ring->availableElements() : 0;
}

void PlaybackDevice::renderSource(void* self, float* const* channels, uint32_t frames) {
    static_cast<PlaybackDevice*>(self)->render(channels, frames);
}

// Render thread. The channels are zeroed first because the ring may deliver fewer frames than
// asked for; the rest stays silent.
void PlaybackDevice::render(float* const* channels, uint32_t frames) {
    const AudioFormat& input = m_deviceDescription.inputFormat;
    const Int32 channelCount = input.channelCount;
    for (Int32 c = 0; c < channelCount; ++c)
        std::fill_n(channels[c], frames, 0.0f);
    takeNewEffectChain();

    // Until the producer has served a flush, what the ring holds is stale: play silence.
    const bool flushing = ringFlushPending();
    Int64 got = 0;
    if (!flushing) {
        const Int64 mark = m_flushMark.load(std::memory_order_acquire);
        // Drops the frames from before the flush. With 5000 written when it was served and 3000
        // read, the mark is 5000 and 2000 frames are discarded, at most kSliceFrames per read. If
        // the ring gives nothing, the count jumps to the mark so the loop ends.
        while (m_framesRead < mark) {
            const Int64 skipped = m_ring->readData(
                std::min<Int64>(mark - m_framesRead, PlaybackGraph::kSliceFrames), &m_discardList);
            if (skipped <= 0) {
                m_framesRead = mark;
                break;
            }
            m_framesRead += skipped;
        }
        SymmetricBufferList list;
        list.channelCount = channelCount;
        list.frames = frames;
        for (Int32 c = 0; c < channelCount; ++c)
            list.channels[c] = channels[c];
        got = std::max<Int64>(m_ring->readData(frames, &list), 0);
        m_framesRead += got;
    }

    runEffects(channels, frames);
    // The effects ran over the whole slice, silence after the ring's frames included: an effect's
    // tail is part of what plays, so mutes, bit depth and peaks take the whole slice too.
    for (Int32 c = 0; c < channelCount; ++c)
        if (m_mutes[static_cast<size_t>(c)].load(std::memory_order_relaxed))
            std::fill_n(channels[c], frames, 0.0f);
    if (m_deviceDescription.outputFormat.bytePerSample != input.bytePerSample)
        reduceBitDepth(channels, frames);
    for (Int32 c = 0; c < channelCount; ++c) {
        float peak = 0.0f;
        for (uint32_t i = 0; i < frames; ++i)
            if (!std::isnan(channels[c][i])) peak = std::max(peak, std::fabs(channels[c][i]));
        m_peaks[static_cast<size_t>(c)].store(peak, std::memory_order_relaxed);
    }
    if (RenderTap* tap = m_renderTap.load(std::memory_order_acquire))
        tap->rendered(channels, channelCount, got, frames);

    // Asks for as many frames as this slice took and reports the previous slice as the one now
    // passed on to the stream. Only a code is stored when the post fails, since no error is built
    // on this thread.
    if (!m_deviceQueue->post(Notice{frames, framesHeard(m_previousFrameCount, flushing), nullptr}))
        m_renderFault.store(kRenderError, std::memory_order_relaxed);
    // Silence played while a flush waits is no played audio.
    m_previousFrameCount = flushing ? 0 : frames;
}

// Holds rendered frames back until the stream's latency has passed. With 0.02 s at 48000 Hz and
// rate 1 the latency is 960 frames: after two slices of 512, 1024 - 960 = 64 are reported and 960
// stay held; the next slice then reports 512. At rate 2 the latency is 1920 ring frames.
Int64 PlaybackDevice::framesHeard(Int64 rendered, bool flushing) {
    // What the stream still holds from before a flush belongs to no position any more.
    if (flushing) {
        m_unheardFrames = 0;
        return 0;
    }
    m_unheardFrames += rendered;
    // The stream's latency in frames of the ring, which the playback rate runs faster or slower.
    const double latency = m_stream->outputLatency() *
                           static_cast<double>(m_deviceDescription.inputFormat.sampleRate) *
                           static_cast<double>(m_graph.rate());
    const Int64 heard = std::max<Int64>(0, m_unheardFrames - static_cast<Int64>(latency));
    m_unheardFrames -= heard;
    return heard;
}

// On the stream's real-time thread, which is the render thread's: the hand-off keeps one poster.
void PlaybackDevice::streamLost(Int32 status) {
    if (!m_deviceQueue->post(Notice{0, 0, nullptr, status}))
        m_renderFault.store(kRenderError, std::memory_order_relaxed);
}

// Room is checked before the exchange because the retired chain is freed only through its notice.
// As the render thread is the sole poster, the room found is still there when the notice is
// posted.
void PlaybackDevice::takeNewEffectChain() {
    if (!m_pendingChain.load(std::memory_order_relaxed)) return;
    // The old chain is released on the device queue; without room there it stays one more call.
    if (m_chain && !m_deviceQueue->hasRoom()) return;
    const EffectChain* retired = m_chain;
    m_chain = m_pendingChain.exchange(nullptr, std::memory_order_acq_rel);
    if (retired) m_deviceQueue->post(Notice{0, 0, retired});
}

// Effects run in chain order, each over the whole slice before the next. An effect limited to 200
// frames gets a slice of 512 as 200, 200 and 112; a limit of 0 or less means the whole slice at
// once.
void PlaybackDevice::runEffects(float* const* channels, uint32_t frames) {
    if (!m_chain) return;
    const auto channelCount = static_cast<size_t>(m_deviceDescription.inputFormat.channelCount);
    for (const auto& effect : *m_chain) {
        if (!effect) continue;
        Int64 chunkLength = effect->maxSampleChunkSize();
        if (chunkLength <= 0 || chunkLength > frames) chunkLength = frames;
        // The device advances by what it handed over and copies back at most that much, so an
        // effect that shortens or grows its chunk can neither stall nor overrun the render.
        for (Int64 offset = 0; offset < frames;) {
            const Int64 length = std::min<Int64>(chunkLength, frames - offset);
            // The effect may have changed the number of channels or their lengths in the last
            // chunk, so both are set again before each call.
            m_effectChunk.resize(channelCount);
            for (size_t c = 0; c < channelCount; ++c)
                m_effectChunk[c].assign(channels[c] + offset, channels[c] + offset + length);
            effect->processWithoutWaiting(m_effectChunk);
            for (size_t c = 0; c < std::min(channelCount, m_effectChunk.size()); ++c) {
                const auto back = std::min<size_t>(static_cast<size_t>(length), m_effectChunk[c].size());
                std::copy_n(m_effectChunk[c].begin(), back, channels[c] + offset);
            }
            offset += length;
        }
    }
}

// Rounds toward zero onto the steps of the output width. For 1 byte q is 128, so 0.3 becomes 38 /
// 128 = 0.296875. Full scale 1.0 is held to 127 / 128, the highest step a signed sample of that
// width has.
void PlaybackDevice::reduceBitDepth(float* const* channels, uint32_t frames) const {
    const double q = std::ldexp(1.0, 8 * m_deviceDescription.outputFormat.bytePerSample - 1);
    const double highest = 1.0 - 1.0 / q;
    for (Int32 c = 0; c < m_deviceDescription.inputFormat.channelCount; ++c)
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = channels[c][i];
            // Clamped first (NaN to 0): the conversion to an integer is then always in range.
            const double clamped = std::isnan(x) ? 0.0 : std::clamp<double>(x, -1.0, highest);
            channels[c][i] = static_cast<float>(static_cast<double>(static_cast<int64_t>(clamped * q)) / q);
        }
}

// Runs on the device queue. A notice carries one of three things: a chain to free, a lost stream,
// or the frame counts of a render call. The first two return early, so their zero counts do not
// reach the data callbacks.
void PlaybackDevice::handleNotice(const Notice& notice) {
    if (notice.retiredChain) {
        delete notice.retiredChain;
        return;
    }
    if (notice.lost != 0) {
        const pxo::Error error =
            PXO_ERROR(kStreamLostError,
                      "Playback stopped: the audio output was lost. " + audio::statusDescription(notice.lost))
                .because(pxo::Cause::OtherProcess,
                         "Playback stopped: the sound server went away or took the output device. The "
                         "document is as it was.",
                         "Check that the sound server runs and the output device is there, then play again.");
        VESK_WARN("%s", error.description.c_str());
        // Recorded before the callback runs, so a listener that asks lastError() finds this error.
        recordError(error);
        std::lock_guard lock(m_callbackLock);
        if (m_streamLost) m_streamLost(error);
        return;
    }
    // The producer is asked for data before the played frames are reported, both under the lock
    // that the registering methods take.
    std::lock_guard lock(m_callbackLock);
    if (m_needsNewData) m_needsNewData(notice.framesNeeded);
    if (m_didPlayFrames) m_didPlayFrames(notice.framesPlayed);
}

} // namespace vesk
