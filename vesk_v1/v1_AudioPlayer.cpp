/*
 * Streams samples from a source into a playback device's ring and tracks what has been heard.
 * Refills advance readPosition, while the device's reports advance playbackPosition, which trails
 * by what the ring still holds. A seek sets both, raises a generation count and asks for a flush,
 * so work begun before it can be recognised as stale. Callbacks are copied and posted to the main
 * queue. A successful initWithDeviceAndAudioSource has to come before playback, as it sets the
 * device and source and connects the queues.
 */
#include "vesk_v1/v1_AudioPlayer.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/PlaybackProducer.h"
#include "vesk_v1/v1_AudioClip.h"
#include "vesk_v1/v1_PlaybackDevice.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace v1_vesk {

// What the device queue, the player queue and the main queue reach. Device and source belong to
// the player, whose destructor ends every use of them before it lets them go.
struct AudioPlayer::State {
    PlaybackDevice* device = nullptr;
    IAudioDataSource* source = nullptr;

    // Goes false once, in the player's destructor, and never comes back; the entry points test it
    // first.
    std::atomic<bool> valid{true};
    std::atomic<bool> playing{false};
    std::atomic<Int64> playbackPosition{0};
    std::atomic<Int64> readPosition{0};
    std::atomic<Int64> rangeStart{0};
    std::atomic<Int64> stopPosition{0};
    // With this flag alone the stop position ends playback through onEnd; with loopRange as well,
    // playback jumps back to rangeStart.
    std::atomic<bool> stopAtStopPosition{false};
    std::atomic<bool> loopRange{false};
    // Counts position changes: a refill that a change overtook neither moves the new position
    // nor keeps what it wrote (the change's flush drops it).
    std::atomic<uint64_t> seekGeneration{0};

    // Player queue only: the transfer list, reused and grown only for a larger request.
    SymmetricBufferList* bufferList = nullptr;
    // Frames per channel that bufferList can hold; 0 when there is no list.
    Int64 bufferListFrames = 0;

    std::mutex callbackLock;
    std::function<void()> onEnd;
    std::function<void()> onPosition;
    // Weak, since a strong pointer to itself would keep the state alive for good.
    std::weak_ptr<State> self;

    ~State() { freeSymmetricBufferList(bufferList); }

    void setPlaybackPositionInFrames(Int64 position);
    void copyDataFromSourceBuffer(Int64 frames);
    void playbackDeviceDidPlayFrames(Int64 frames);
    void performBlockCallbackOnMainThread(std::function<void()> State::*callback);
};

void AudioPlayer::State::setPlaybackPositionInFrames(Int64 position) {
    if (!valid.load()) return;
    // Seeking outside the range leaves range mode: with 1000 to 5000 set, a seek to 6000 clears
    // both flags, while 1000 and 5000 themselves keep them.
    if (position > stopPosition.load() || position < rangeStart.load()) {
        stopAtStopPosition.store(false);
        loopRange.store(false);
    }
    const Int64 length = source->lengthInFrames();
    // A position past the end is pulled back to the length when paused. During playback it stays,
    // so refills find nothing to read and the end is reported below.
    const bool beyond = position > length;
    if (beyond && !playing.load()) {
        VESK_WARN("playback position out of bounds!");
        position = length;
    }
    readPosition.store(position);
    playbackPosition.store(position);
    // The generation moves before the flush is asked for, so a refill that wrote after the
    // flush was served has seen the new generation and dropped its count.
    seekGeneration.fetch_add(1);
    device->requestRingFlush();
    if (beyond && playing.load()) performBlockCallbackOnMainThread(&State::onEnd);
}

void AudioPlayer::State::copyDataFromSourceBuffer(Int64 n) {
    if (!valid.load() || n <= 0) return;
    // Taken before any position is read, so a seek that arrives later shows up as a changed count.
    const uint64_t generation = seekGeneration.load();
    // Comes before the playing test, so a flush asked for by pause is served even though nothing
    // is refilled.
    if (device->ringFlushPending()) device->serveRingFlush();
    // A range is read up to its end only: what lies beyond it would play before the range restarts.
    const Int64 end = stopAtStopPosition.load() ? std::min(source->lengthInFrames(), stopPosition.load())
                                                : source->lengthInFrames();
    const Int64 readFrom = readPosition.load();
    if (!playing.load() || readFrom >= end) return;

    const Int32 channels = device->deviceDescription().inputFormat.channelCount;
    if (channels != source->audioFormat().channelCount)
        VESK_WARN("omg device channelcount != buffer channelcount");
    // A list made for n = 512 holds 1024 frames and serves requests up to 512; n = 600 needs 1200
    // and replaces it. After a failed allocation the size is 0, so the next call tries again.
    if (!bufferList || bufferListFrames < 2 * n) {
        freeSymmetricBufferList(bufferList);
        bufferList = makeSymmetricBufferList(channels, 2 * n);
        bufferListFrames = bufferList ? 2 * n : 0;
        if (!bufferList) return;
    }

    const Int64 capacity = device->ringCapacity();
    const Int64 held = device->framesInRing();
    if (held >= capacity - n) return;
    // With a capacity of 16384 and n = 512, a ring holding 15872 or more is left alone and one at
    // least half full gets a single block. An empty one takes 16 blocks to reach 8192, if nothing
    // is played meanwhile.
    const int passes = held < capacity / 2 ? 32 : 1;
    Int64 total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        // Source reads are all or nothing: at the end ask for what is left and pad with silence.
        const Int64 wanted = std::min(n, end - (readFrom + total));
        Int64 got = 0;
        for (Int32 c = 0; c < channels; ++c) {
            std::fill_n(bufferList->channels[c], n, 0.0f);
            got = wanted > 0
                      ? source->readSamplesFromChannel(c, readFrom + total, wanted, bufferList->channels[c])
                      : 0;
        }
        if (got <= 0 || seekGeneration.load() != generation) break;
        // The ring gets the whole block, but total counts source frames only: with 100 left and n
        // = 512, 412 frames of silence follow and the read position moves by 100.
        device->writeToRing(bufferList, n);
        total += got;
        if (device->framesInRing() >= capacity / 2) break;
    }
    // A seek stores its position before it raises the generation. One caught between those two
    // steps passes the generation test, and the exchange then fails on the changed position.
    Int64 expected = readFrom;
    if (seekGeneration.load() == generation) readPosition.compare_exchange_strong(expected, readFrom + total);
}

// The position is tested before n is added, so the end is noticed one report late: for a length of
// 1000 and reports of 512 it goes to 512, then 1024, and the third report loops or posts onEnd.
// Playing stays true here, so further reports post onEnd again until pause is called.
void AudioPlayer::State::playbackDeviceDidPlayFrames(Int64 n) {
    if (!valid.load() || !playing.load()) return;
    const Int64 position = playbackPosition.load();
    if (position < source->lengthInFrames() &&
        !(stopAtStopPosition.load() && position >= stopPosition.load())) {
        Int64 expected = position;
        // A position change meanwhile wins over this report.
        if (playbackPosition.compare_exchange_strong(expected, position + n))
            performBlockCallbackOnMainThread(&State::onPosition);
    } else if (loopRange.load()) {
        setPlaybackPositionInFrames(rangeStart.load());
    } else {
        performBlockCallbackOnMainThread(&State::onEnd);
    }
}

void AudioPlayer::State::performBlockCallbackOnMainThread(std::function<void()> State::*callback) {
    if (!valid.load()) return;
    std::function<void()> copy;
    {
        // The lock covers only the copy; the callback runs outside it and may itself set new
        // callbacks.
        std::lock_guard lock(callbackLock);
        copy = this->*callback;
    }
    if (!copy) return;
    dispatch::mainQueue()->async([state = self, copy = std::move(copy)] {
        const auto alive = state.lock();
        // Tested again when the block runs, because the player may have been paused or destroyed
        // since it was posted.
        if (alive && alive->valid.load() && alive->playing.load()) copy();
    });
}

AudioPlayer::AudioPlayer() : m_state(std::make_shared<State>()) {
    m_state->self = m_state;
}

AudioPlayer::~AudioPlayer() {
    // Refused first, so that calls arriving during the disconnect return early.
    m_state->valid.store(false);
    vesk::producer::disconnect(m_device.get(), m_queue.get());
    std::lock_guard lock(m_state->callbackLock);
    // The state can outlive the player in other hands; clearing the callbacks releases whatever
    // they captured.
    m_state->onEnd = nullptr;
    m_state->onPosition = nullptr;
}

bool AudioPlayer::initWithDeviceAndAudioSource(std::shared_ptr<PlaybackDevice> device,
                                               std::shared_ptr<IAudioDataSource> source) {
    // The checks come before anything is stored, so a refused first call leaves the player without
    // a device, and the methods below then do nothing or answer 0.
    if (!device || !source) {
        VESK_WARN("device and audio source have to be set!");
        return false;
    }
    if (!utils::audio::deviceFormatMatches(device->deviceDescription().inputFormat, source->audioFormat(),
                                           "device and audio source have to be set to the same bit format!"))
        return false;
    m_device = std::move(device);
    m_source = std::move(source);
    m_state->device = m_device.get();
    m_state->source = m_source.get();
    m_queue = dispatch::makeSerialQueue("org.morva.vesk.audio_player_dispatch");

    // Connected last, because refills and reports use the device and source pointers as soon as
    // they arrive.
    vesk::producer::connect(*m_device, m_state, m_queue, &State::copyDataFromSourceBuffer,
                            &State::playbackDeviceDidPlayFrames);
    return true;
}

void AudioPlayer::play(Int64 position) {
    State& state = *m_state;
    if (state.playing.load() || !state.valid.load() || !m_source || m_source->lengthInFrames() == 0) return;
    state.stopAtStopPosition.store(false);
    state.loopRange.store(false);
    state.performBlockCallbackOnMainThread(&State::onPosition);
    // Rewinds if reading had reached the end. Both positions are then 0, so play(0) needs no
    // second seek below.
    if (state.readPosition.load() >= m_source->lengthInFrames()) setPlaybackPositionInFrames(0);
    if (state.playbackPosition.load() != position) setPlaybackPositionInFrames(position);
    // Set last: refills return early until then and so start from the settled position.
    state.playing.store(true);
}

void AudioPlayer::playRange(Int64 position) {
    State& state = *m_state;
    if (state.playing.load() || !state.valid.load() || !m_source || m_source->lengthInFrames() == 0) return;
    // Set before the seek, which clears both again if the position lies outside the range given to
    // setPlaybackRange.
    state.stopAtStopPosition.store(true);
    state.loopRange.store(true);
    setPlaybackPositionInFrames(position);
    state.performBlockCallbackOnMainThread(&State::onPosition);
    if (state.readPosition.load() >= m_source->lengthInFrames()) setPlaybackPositionInFrames(0);
    state.playing.store(true);
}

void AudioPlayer::pause() {
    if (!m_state->playing.load() || !m_state->valid.load() || !m_device) return;
    m_device->requestRingFlush();
    m_state->playing.store(false);
}

void AudioPlayer::stop() {
    pause();
    if (m_source && m_source->lengthInFrames() > 0)
        m_state->performBlockCallbackOnMainThread(&State::onPosition);
}

bool AudioPlayer::isPlaying() const {
    return m_state->playing.load();
}

void AudioPlayer::setPlaybackPositionInFrames(Int64 position) {
    if (m_device) m_state->setPlaybackPositionInFrames(position);
}

Int64 AudioPlayer::playbackPositionInFrames() const {
    return m_state->playbackPosition.load();
}

void AudioPlayer::setPlaybackRange(Int64 begin, Int64 end) {
    // Both bounds are stored before the seek, which compares begin with them; old bounds could
    // make it drop the loop. The loop flag itself is left as it was, since only playRange turns it
    // on.
    m_state->rangeStart.store(begin);
    m_state->stopPosition.store(end);
    setPlaybackPositionInFrames(begin);
    m_state->stopAtStopPosition.store(true);
}

void AudioPlayer::setStopPositionInFrames(Int64 position) {
    // Refills and reports load this value afresh, so a change takes effect during playback while
    // the stop flag is set.
    m_state->stopPosition.store(position);
}

void AudioPlayer::setShouldStopAtStopPosition(bool stop) {
    m_state->stopAtStopPosition.store(stop);
}

void AudioPlayer::emptyBuffers() {
    if (m_device) m_device->requestRingFlush();
}

void AudioPlayer::setVolume(float volume) {
    if (m_device) m_device->setMixerOutputGain(volume);
}

float AudioPlayer::volume() const {
    return m_device ? m_device->mixerOutputGain() : 0.0f;
}

float AudioPlayer::levelForChannel(Int32 channel) const {
    return m_state->valid.load() && m_device ? m_device->levelForChannel(channel) : 0.0f;
}

float AudioPlayer::peakForChannel(Int32 channel) const {
    return m_state->valid.load() && m_device ? m_device->peakForChannel(channel) : 0.0f;
}

void AudioPlayer::OnPlaybackDidReachEnd(std::function<void()> callback) {
    if (!m_state->valid.load()) return;
    // The same lock guards the copy made for posting. A block already posted still runs the
    // callback it was given.
    std::lock_guard lock(m_state->callbackLock);
    m_state->onEnd = std::move(callback);
}

void AudioPlayer::OnPlaybackPositionDidChange(std::function<void()> callback) {
    if (!m_state->valid.load()) return;
    std::lock_guard lock(m_state->callbackLock);
    m_state->onPosition = std::move(callback);
}

} // namespace v1_vesk
