// Whole-range processes: they rewrite a range of one audio clip revision in place, reading and
// writing one channel at a time in bounded slices.
#pragma once

#include "vesk/foundation/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

class AudioClip;
class ScratchFile;

// Made for one run, held by shared pointer by its user. processAudioClipRange() runs
// synchronously on the caller's thread and calls the callbacks there: begin first, progress with
// non-decreasing values in [0, 1], then finish with true on success or false when a read, write or
// conversion failed (the revision may then be partly changed; the caller discards it).
class AudioProcess {
public:
    virtual ~AudioProcess() = default;
    virtual void processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                                       Range range) = 0;
    virtual std::string descriptiveName() = 0;

    void OnProcessDidBegin(std::function<void()> callback) { m_didBegin = std::move(callback); }
    void OnProcessDidChangeProgress(std::function<void(double)> callback) {
        m_didChangeProgress = std::move(callback);
    }
    void OnProcessDidFinish(std::function<void(bool)> callback) { m_didFinish = std::move(callback); }

    // Where a failed run could not put its samples, so that a full disk is told as the disk's;
    // None when it failed otherwise, or did not fail.
    enum class StoreRefusal { None, Clip, Scratch };
    StoreRefusal storeRefusal() const { return m_storeRefusal; }

protected:
    using Kernel = std::function<void(int channel, std::vector<float>& samples)>;

    // Reads each of the range's channels in slices of up to 4096 frames, lets the kernel change
    // them and writes them back. Progress runs from `progressOffset` to 1, reported after every
    // slice of every channel.
    // False when a read or write fell short.
    bool applyKernel(AudioClip& clip, AudioClipRevisionID revision, const Range& range, double progressOffset,
                     const Kernel& kernel);

    // Writes every sample into the clip's channel at position, or records the clip's refusal.
    bool storeAll(AudioClip& clip, AudioClipRevisionID revision, int channel, Int64 position,
                  const std::vector<float>& samples);
    // Appends every sample to the scratch file, or records its refusal.
    bool spillAll(ScratchFile& scratch, const std::vector<float>& samples);

    void didBegin();
    void didChangeProgress(double progress);
    void didFinish(bool success);

private:
    std::function<void()> m_didBegin;
    std::function<void(double)> m_didChangeProgress;
    std::function<void(bool)> m_didFinish;
    StoreRefusal m_storeRefusal = StoreRefusal::None;
};

// The range's channels that the clip revision has; indexes outside its channel count are ignored.
std::vector<int> clipChannelsOfRange(const Range& range, const AudioFormat& format);

namespace processes {

// Multiplies the range by a gain running linearly from the start gain towards the end gain.
class Fade : public AudioProcess {
public:
    void init(float startGain, float endGain);
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                               Range range) override;
    std::string descriptiveName() override;

private:
    float m_startGain = 1;
    float m_endGain = 1;
};

// Scales each channel of the range so that its loudest sample reaches the ceiling.
class Normalize : public AudioProcess {
public:
    void setCeiling(float ceiling) { m_ceiling = ceiling; }
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                               Range range) override;
    std::string descriptiveName() override { return "Normalize Audio"; }

private:
    float m_ceiling = 1;
};

// Changes the clip revision's sample rate; with the resample flag the audio is converted to the
// new rate (its pitch and duration kept), without it only the rate changes. Whole clips only.
class Resample : public AudioProcess {
public:
    void init(float newSampleRate, bool resample);
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                               Range range) override;
    std::string descriptiveName() override { return m_resample ? "Resample" : "Change Sample Rate"; }

private:
    bool resampleChannels(AudioClip& clip, AudioClipRevisionID revision, const AudioFormat& format);

    bool m_resample = false;
    float m_newSampleRate = 44100;
};

// Plays the range backwards.
class Reverse : public AudioProcess {
public:
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                               Range range) override;
    std::string descriptiveName() override { return "Reverse Audio"; }

private:
    // Writes the channel's span backwards into a scratch file, then copies it back over the span.
    bool reverseChannel(AudioClip& clip, AudioClipRevisionID revision, int channel, const Range& range,
                        const std::vector<Int64>& blocks, Int64 block, const std::function<void()>& advance);
};

} // namespace processes
} // namespace vesk
