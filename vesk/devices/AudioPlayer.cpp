/*
 * Moves clip samples into a device's ring and turns the device's reports of consumed frames into a
 * position and handler calls. The work runs on State, shared by the threads: refill reads from
 * readPosition and writes blocks to the ring, while didPlayFrames advances position and posts to
 * the main queue. A seek sets both positions, raises seekGeneration and asks for a ring flush;
 * work in progress checks for such a change before it publishes its own result.
 * initWithDeviceAndAudioSource has to succeed before play can, and the destructor marks the state
 * invalid before it disconnects the device.
 */
#include "vesk/devices/AudioPlayer.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/PlaybackProducer.h"
#include "vesk/foundation/Log.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/support/RingBuffer.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace vesk {

// What the device queue, the player queue and the main queue touch. Device and clip are the
// player's: the player's destructor stops every use of them before it lets them go.
struct AudioPlayer::State {
    // Weak because the player owns this state: a strong pointer back would form a cycle and
    // neither would be freed.
    std::weak_ptr<AudioPlayer> owner;
    PlaybackDevice* device = nullptr;
    const AudioClip* clip = nullptr;
    AudioClipRevisionID revision{0};

    // True from construction, so it does not mean initialised: calls that need the device or clip
    // test those pointers as well. Only the destructor clears it.
    std::atomic<bool> valid{true};
    std::atomic<bool> playing{false};
    // position follows the frames reported as played, readPosition the frames read from the clip.
    // In normal play the second runs ahead by what the ring holds.
    std::atomic<Int64> position{0};
    std::atomic<Int64> readPosition{0};
    // Half-open: rangeEnd is the first frame that is not read.
    std::atomic<Int64> rangeBegin{0};
    std::atomic<Int64> rangeEnd{0};
    std::atomic<bool> looping{false};
    // Counts position changes: a refill or a report that a change overtook moves nothing.
    std::atomic<uint64_t> seekGeneration{0};

    // Player queue only.
    SymmetricBufferList* transfer = nullptr;
    // Frames per channel in transfer; 0 while there is no buffer.
    Int64 transferCapacity = 0;
    SampleChunk readChunk;

    // Guards the two handlers, which the owner sets while other threads test or copy them.
    std::mutex handlerLock;
    EndHandler endHandler;
    PositionHandler positionHandler;

    ~State() { freeSymmetricBufferList(transfer); }

    void refill(Int64 frames);
    void didPlayFrames(Int64 frames);
    // Calls the handler on the main queue while playing.
    template <typename Handler, typename... Args> void post(Handler State::*member, Args... args);
    void postEnd();
    void postPosition(Int64 position);
};

// Tops up the ring in blocks of n frames, starting at readPosition, and stores the new read
// position only if no seek came in between.
void AudioPlayer::State::refill(Int64 n) {
    if (!valid.load() || n <= 0) return;
    // Taken before the read position is loaded, so a seek that lands later shows as a changed
    // number and the block in progress is not written.
    const uint64_t generation = seekGeneration.load();
    // The flush the last position change asked for: what the ring holds was read before it.
    if (device->ringFlushPending()) device->serveRingFlush();
    // Kept unchanged as the expected value of the closing compare-exchange; the running place is
    // `at`.
    Int64 readFrom = readPosition.load();
    // Reads end with the range; a looping range goes on from its begin in the same write.
    const Int64 begin = rangeBegin.load();
    // A range may reach past the clip: 0 to 10000 over 8000 frames reads up to 8000. The length is
    // asked for on each refill.
    const Int64 end = std::min(rangeEnd.load(), clip->lengthInFrames(revision));
    // An empty range does not loop, since going back to its begin would leave no frame to read.
    const bool loop = looping.load() && begin < end;
    // Comes after the flush, so a paused player still gets its ring emptied.
    if (!playing.load() || (readFrom >= end && !loop)) return;

    const Int32 channels = device->deviceDescription().inputFormat.channelCount;
    if (channels != clip->audioFormat(revision).channelCount) {
        VESK_WARN("omg device channelcount != buffer channelcount");
        return;
    }
    // Reallocates only when a request outgrows the buffer: n = 512 makes room for 1024 frames,
    // which serves every later n up to 512. After a failed allocation the next refill tries again.
    if (!transfer || transferCapacity < 2 * n) {
        freeSymmetricBufferList(transfer);
        transfer = createSymmetricBufferList(channels, 2 * n);
        transferCapacity = transfer ? 2 * n : 0;
        if (!transfer) return;
    }
    const Int64 capacity = device->ringCapacity();
    const Int64 held = device->framesInRing();
    // No room for a whole block: with a capacity of 8192 and n = 512, nothing is read from 7680
    // held frames on.
    if (held >= capacity - n) return;
    // Below half full, one refill may catch up with many blocks; otherwise it adds one. With a
    // capacity of 8192, n = 512 and 1024 frames held, six blocks reach the 4096 at which the loop
    // stops, if nothing is played meanwhile.
    const int reads = held < capacity / 2 ? 32 : 1;

    Int64 at = readFrom;
    for (int read = 0; read < reads; ++read) {
        // Clears the previous block's samples, which would otherwise sound after the end of a
        // partly filled one.
        for (Int32 c = 0; c < channels; ++c)
            std::fill_n(transfer->channels[c], transferCapacity, 0.0f);
        Int64 filled = 0;
        // One block may take several reads. Looping over 0 to 1000 with n = 512 and at = 800, it
        // reads 200 frames, wraps to 0, reads 312 more and leaves at = 312.
        while (filled < n) {
            if (at >= end) {
                if (!loop) break;
                at = begin;
            }
            const Int64 wanted = std::min(n - filled, end - at);
            clip->readSamples(revision, at, wanted, readChunk);
            Int64 got = 0;
            for (Int32 c = 0; c < channels && static_cast<size_t>(c) < readChunk.size(); ++c) {
                // Capped at wanted, so a larger chunk cannot run past the block; a shorter one is
                // accepted and the loop asks for the rest.
                got = std::min<Int64>(static_cast<Int64>(readChunk[static_cast<size_t>(c)].size()), wanted);
                std::copy_n(readChunk[static_cast<size_t>(c)].begin(), got, transfer->channels[c] + filled);
            }
            // A read that brings nothing has to end the loop, which would otherwise repeat the
            // same request forever.
            if (got == 0) break;
            filled += got;
            at += got;
        }
        // After a seek the block holds frames from the old place, so it is dropped before it
        // reaches the ring.
        if (filled == 0 || seekGeneration.load() != generation) break;
        device->writeToRing(transfer, n); // the range's end goes in padded with silence
        // A short block means the range or the clip's data ran out, so further blocks would bring
        // nothing new.
        if (filled < n || device->framesInRing() >= capacity / 2) break;
    }
    // A position change during this refill wins: its flush drops what was written here.
    if (seekGeneration.load() == generation) readPosition.compare_exchange_strong(readFrom, at);
}

// Advances the position by one report. A report that finds it already at or past the range's end
// posts the end instead; playing stays set, so this repeats with further reports until the owner
// pauses.
void AudioPlayer::State::didPlayFrames(Int64 frames) {
    if (!valid.load() || !playing.load()) return;
    Int64 played = position.load();
    const Int64 begin = rangeBegin.load(), end = rangeEnd.load();
    if (played < end) {
        // Looping over 100 to 1100 with 1000 played and 256 new frames, next is 1256 and wraps to
        // 100 + 156 = 256. Without looping, 1256 is stored and posted, and the following report
        // posts the end.
        Int64 next = played + frames;
        // The refill wrapped at the same frame, so the position follows what is heard.
        if (looping.load() && next >= end && begin < end) next = begin + (next - end) % (end - begin);
        // Fails when a seek changed the position since it was loaded; the seek's value then stands
        // and this report is not posted.
        if (position.compare_exchange_strong(played, next)) postPosition(next);
    } else {
        postEnd();
    }
}

template <typename Handler, typename... Args>
void AudioPlayer::State::post(Handler State::*member, Args... args) {
    if (!valid.load() || !playing.load()) return;
    {
        std::lock_guard lock(handlerLock);
        // Nothing is queued when no handler is set.
        if (!(this->*member)) return;
    }
    auto player = owner.lock();
    // The lock fails once the player's last owner has let go.
    if (!player) return;
    // The block holds the player, so it is released on the main thread, never here. It takes the
    // handler when it runs: one cleared on the main thread meanwhile is never called.
    dispatch::mainQueue()->async([player = std::move(player), member, args...] {
        State& state = *player->m_state;
        // playing is not tested again here, so a report queued just before a pause still reaches
        // its handler.
        if (!state.valid.load()) return;
        Handler handler;
        {
            // Copied under the lock but called outside it: a handler that sets a new handler takes
            // this same mutex and would otherwise deadlock.
            std::lock_guard lock(state.handlerLock);
            handler = state.*member;
        }
        if (handler) handler(args...);
    });
}

void AudioPlayer::State::postEnd() {
    post(&State::endHandler);
}

void AudioPlayer::State::postPosition(Int64 reported) {
    post(&State::positionHandler, reported);
}

AudioPlayer::AudioPlayer() : m_state(std::make_shared<State>()) {}

AudioPlayer::~AudioPlayer() {
    // Comes first, so a refill or report that starts from now on returns at once.
    m_state->valid.store(false);
    // Has to finish before the members go, because the state holds bare pointers to the device and
    // the clip.
    producer::disconnect(m_device.get(), m_queue.get());
    std::lock_guard lock(m_state->handlerLock);
    // Releases whatever the handlers captured now, even if something else still holds the state.
    m_state->endHandler = nullptr;
    m_state->positionHandler = nullptr;
}

// Checks everything before it takes anything over, so a refused call leaves the player as it was.
bool AudioPlayer::initWithDeviceAndAudioSource(std::shared_ptr<PlaybackDevice> device,
                                               std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                                               pxo::Error& error) {
    if (!device || !clip) {
        error = PXO_ERROR(kPlayerError, "Audio Player is not valid");
        return false;
    }
    const AudioFormat source = clip->audioFormat(revision);
    const AudioFormat& input = device->deviceDescription().inputFormat;
    if (source.bytePerSample != input.bytePerSample) {
        error = PXO_ERROR(kPlayerError, "device and audio source have to be set to the same bit format!");
        return false;
    }
    if (source.sampleRate != input.sampleRate) {
        error = PXO_ERROR(kPlayerError, "device and target buffer has to be set to the same sample rate!");
        return false;
    }
    if (source.channelCount != input.channelCount) {
        error = PXO_ERROR(kPlayerError,
                          "device and target buffer has to have the same number of channels active!");
        return false;
    }
    m_device = std::move(device);
    m_clip = std::move(clip);
    // Empty unless a shared_ptr already owns the player; post would then never find it and no
    // handler would be called.
    m_state->owner = weak_from_this();
    m_state->device = m_device.get();
    m_state->clip = m_clip.get();
    m_state->revision = revision;
    // Being serial, the queue lets refill use transfer and readChunk without a lock.
    m_queue = dispatch::makeSerialQueue("org.morva.vesk.audio_player_dispatch");
    // Comes last: from here on the device may call into the state, which needs its device, clip
    // and revision set.
    producer::connect(*m_device, m_state, m_queue, &State::refill, &State::didPlayFrames);
    return true;
}

bool AudioPlayer::play(const Range& range, pxo::Error& error) {
    if (m_state->playing.load()) {
        error = PXO_ERROR(kPlayerError, "Already playing");
        return false;
    }
    if (!m_clip || !m_state->valid.load()) {
        error = PXO_ERROR(kPlayerError, "Audio Player is not valid");
        return false;
    }
    const Int64 length = m_clip->lengthInFrames(m_state->revision);
    if (length == 0) {
        error = PXO_ERROR(kPlayerError, "Audio Clip length is 0");
        return false;
    }
    // Stored before the seeks below, which clamp to rangeEnd: after a range ending at 1000,
    // starting 5000 to 8000 would otherwise be clamped to 1000.
    m_state->rangeBegin.store(range.begin());
    m_state->rangeEnd.store(range.end());
    // Reading may have reached the clip's end while position still equals the new begin; the next
    // line would then not seek and nothing would be read.
    if (m_state->readPosition.load() >= length) setPlaybackPositionInFrames(0);
    if (range.begin() != m_state->position.load()) setPlaybackPositionInFrames(range.begin());
    // Set last, since refills and reports do nothing until they see it, and by then range and
    // positions are in place.
    m_state->playing.store(true);
    return true;
}

bool AudioPlayer::pause(pxo::Error& error) {
    // Pausing a player that is not playing succeeds, even before initialisation; stop refuses
    // there.
    if (!m_state->playing.load()) return true;
    if (!m_state->valid.load() || !m_device) {
        error = PXO_ERROR(kPlayerError, "Audio Player not valid");
        return false;
    }
    m_device->requestRingFlush();
    m_state->playing.store(false);
    return true;
}

bool AudioPlayer::stop(pxo::Error& error) {
    if (!m_state->valid.load() || !m_device) {
        error = PXO_ERROR(kPlayerError, "Player not valid");
        return false;
    }
    // Stopping does not rewind: the position stays where the pause left it.
    return pause(error);
}

void AudioPlayer::setLooping(bool looping) {
    // Neither seeks nor flushes; the next refill and the next report pick the value up.
    m_state->looping.store(looping);
}

bool AudioPlayer::isPlaying() const {
    return m_state->playing.load();
}

void AudioPlayer::setPlaybackPositionInFrames(Int64 frame) {
    if (!m_state->valid.load() || !m_device) return;
    State& state = *m_state;
    const Int64 end = state.rangeEnd.load();
    const bool beyond = frame > end;
    // With a range end of 1000, a seek to 1500 goes to 1000 while paused. While playing 1500 is
    // kept, so the next refill reads nothing, or goes on from the begin when looping.
    const Int64 target = beyond && !state.playing.load() ? end : frame;
    state.position.store(target);
    state.readPosition.store(target);
    state.seekGeneration.fetch_add(1);
    // Asked for last: a flush served before the positions moved would let a refill put frames from
    // the old place back into the ring.
    m_device->requestRingFlush();
    if (beyond && state.playing.load()) state.postEnd();
}

Int64 AudioPlayer::playbackPositionInFrames() const {
    return m_state->position.load();
}

void AudioPlayer::emptyBuffers() {
    // Not counted as a seek, so a refill under way still stores its read position.
    if (m_device) m_device->requestRingFlush();
}

bool AudioPlayer::setVolume(float volume) {
    // Without a device, this and the other passing setters that return a result answer false, and
    // the getters answer 0 or false.
    return m_device && m_device->setMixerOutputGain(volume);
}
float AudioPlayer::volume() const {
    return m_device ? m_device->mixerOutputGain() : 0.0f;
}
bool AudioPlayer::setPlaybackRate(float rate) {
    return m_device && m_device->setPlaybackRate(rate);
}
float AudioPlayer::playbackRate() const {
    return m_device ? m_device->playbackRate() : 0.0f;
}
void AudioPlayer::setChannelMuted(Int64 channel, bool muted) {
    if (m_device) m_device->setChannelMuted(channel, muted);
}
bool AudioPlayer::isChannelMuted(Int64 channel) const {
    return m_device && m_device->isChannelMuted(channel);
}
float AudioPlayer::peakForChannel(Int32 channel) const {
    return m_state->valid.load() && m_device ? m_device->peakForChannel(channel) : 0.0f;
}

void AudioPlayer::OnPlaybackDidReachEnd(EndHandler handler) {
    if (!m_state->valid.load()) return;
    std::lock_guard lock(m_state->handlerLock);
    // A report already queued takes the handler only when it runs, so it goes to the new one.
    m_state->endHandler = std::move(handler);
}

void AudioPlayer::OnPlaybackPositionDidChange(PositionHandler handler) {
    if (!m_state->valid.load()) return;
    std::lock_guard lock(m_state->handlerLock);
    m_state->positionHandler = std::move(handler);
}

} // namespace vesk
