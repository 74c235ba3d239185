// Plays one revision of an audio clip through a playback device: keeps the device's ring filled
// from the clip on the player's serial queue, advances the played position as the device reports
// consumed frames, and tells its owner on the main queue where playback stands and when the end
// of the played range is reached. Reads end with the range; a looping player goes on from the
// range's begin in the same refill, so a loop point has no gap. Volume, rate, mutes and peaks pass through to
// the device.
//
// Always made with std::make_shared. Threads: the owner (initialisation, play, pause, stop,
// position and settings), the device queue (its two notifications), the player queue (refills,
// one at a time) and the main queue (the handlers). Shared state is atomic; the device's
// callbacks and the queued refills hold the player's state weakly or by its own shared part, so
// nothing reaches a destroyed player.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <functional>
#include <memory>

namespace dispatch {
class Queue;
}

namespace vesk {

class AudioClip;
class PlaybackDevice;

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    using EndHandler = std::function<void()>;
    using PositionHandler = std::function<void(Int64)>;

    static constexpr Int32 kPlayerError = 23;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The clip revision's format must equal the device's input format (width, rate, channels).
    bool initWithDeviceAndAudioSource(std::shared_ptr<PlaybackDevice> device, std::shared_ptr<AudioClip> clip,
                                      AudioClipRevisionID revision, pxo::Error& error);

    // Starts at the range's begin; playback covers every channel whatever the range names.
    bool play(const Range& range, pxo::Error& error);
    bool pause(pxo::Error& error);
    bool stop(pxo::Error& error);
    bool isPlaying() const;
    // Any time: turned on, the frame after the range's last is its first and no end is reported;
    // turned off while playing, playback ends at the range's end.
    void setLooping(bool looping);

    // Past the range's end: clamps to the end while paused, reports the end while playing.
    void setPlaybackPositionInFrames(Int64 frame);
    Int64 playbackPositionInFrames() const;
    // Drops what the device still holds; the next refill starts from the read position.
    void emptyBuffers();

    bool setVolume(float volume);
    float volume() const;
    bool setPlaybackRate(float rate);
    float playbackRate() const;
    void setChannelMuted(Int64 channel, bool muted);
    bool isChannelMuted(Int64 channel) const;
    float peakForChannel(Int32 channel) const;

    void OnPlaybackDidReachEnd(EndHandler handler);
    void OnPlaybackPositionDidChange(PositionHandler handler);

    struct State;

private:
    std::shared_ptr<PlaybackDevice> m_device;
    std::shared_ptr<AudioClip> m_clip;
    std::shared_ptr<State> m_state;
    std::shared_ptr<dispatch::Queue> m_queue;
};

} // namespace vesk
