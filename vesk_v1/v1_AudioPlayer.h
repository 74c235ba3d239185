// Plays an older audio source (the document's clip) on an older playback device: keeps the
// device's ring filled from the source on the player's serial queue, advances the play position
// as the device reports played frames, stops at the end of the source or of a range, repeats a
// range, and reports the end and each position change on the main queue.
//
// Made with std::make_shared by the older document, which owns it. Threads: the owner (the
// transport calls and setters), the device queue (the two device reports), the player queue (the
// refills) and the main queue (the reports, only while playing). Flags and positions are atomic;
// the device's handlers and the reports hold the player's state weakly.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <functional>
#include <memory>

namespace dispatch {
class Queue;
}

namespace v1_vesk {

class IAudioDataSource;
class PlaybackDevice;

class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The source's width, whole rate and channel count must equal the device's input format.
    bool initWithDeviceAndAudioSource(std::shared_ptr<PlaybackDevice> device,
                                      std::shared_ptr<IAudioDataSource> source);

    // Plays from the position to the end of the source; nothing while playing or for an empty source.
    void play(Int64 position);
    // Plays the range set by setPlaybackRange over and over, from the position; a position outside
    // the range plays to the end of the source once.
    void playRange(Int64 position);
    void pause();
    void stop();
    bool isPlaying() const;

    // Drops what the ring holds. Past the source's end: reports the end while playing, else
    // clamps to the end with a warning.
    void setPlaybackPositionInFrames(Int64 position);
    Int64 playbackPositionInFrames() const;
    void setPlaybackRange(Int64 begin, Int64 end);
    void setStopPositionInFrames(Int64 position);
    void setShouldStopAtStopPosition(bool stop);
    void emptyBuffers();

    void setVolume(float volume);
    float volume() const;
    float levelForChannel(Int32 channel) const;
    float peakForChannel(Int32 channel) const;

    // Run on the main queue while playing.
    void OnPlaybackDidReachEnd(std::function<void()> callback);
    void OnPlaybackPositionDidChange(std::function<void()> callback);

    struct State;

private:
    std::shared_ptr<PlaybackDevice> m_device;
    std::shared_ptr<IAudioDataSource> m_source;
    std::shared_ptr<State> m_state;
    std::shared_ptr<dispatch::Queue> m_queue;
};

} // namespace v1_vesk
