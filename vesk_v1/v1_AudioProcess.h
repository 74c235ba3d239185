// A whole-range process on an older clip, reporting through its own three callbacks, and its one
// implementation, Resample. A process object runs one range at a time on the thread that calls
// processAudioClipRange (the document's audio-effect queue); its callbacks run on that thread.
#pragma once

#include "vesk_v1/v1_AudioClip.h"

#include <functional>
#include <memory>
#include <string>

namespace v1_vesk {

class AudioProcess {
public:
    virtual ~AudioProcess() = default;
    // Raises begin, works, and raises finish with the outcome (also when it refuses the range).
    virtual void processAudioClipRange(std::shared_ptr<AudioClip> clip, Int64 offset, Int64 length) = 0;
    // The label of the revision a successful run commits.
    virtual std::string descriptiveName() const = 0;

    void OnProcessDidBegin(std::function<void()> callback) { m_begin = std::move(callback); }
    void OnProcessDidChangeProgress(std::function<void(double)> callback) {
        m_progress = std::move(callback);
    }
    void OnProcessDidFinish(std::function<void(bool)> callback) { m_finish = std::move(callback); }

protected:
    // Each calls its callback at once on this thread; an empty one is skipped.
    void performEventCallback(const std::function<void()>& callback) const;
    void performEventCallback(const std::function<void(double)>& callback, double value) const;
    void performEventCallback(const std::function<void(bool)>& callback, bool ok) const;

    // For each channel, the range in chunks of at most 4096 frames: read, handed to the kernel,
    // written back in place. Progress runs from progressBase to 1 over channel 0. False when a
    // chunk cannot be read or written whole.
    bool applyKernel(const std::shared_ptr<AudioClip>& clip, Int64 offset, Int64 length, double progressBase,
                     const std::function<void(int channel, float* samples, Int64 count)>& kernel);

    std::function<void()> m_begin;
    std::function<void(double)> m_progress;
    std::function<void(bool)> m_finish;
};

namespace processes {

// Changes the clip's sample rate, converting the samples when asked to. Works on whole clips only.
class Resample final : public AudioProcess {
public:
    void init(float newRate, bool resample);
    // A sub-range, a rate that is not a finite number above 0, or a failed read, conversion or
    // write finishes false.
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, Int64 offset, Int64 length) override;
    std::string descriptiveName() const override { return m_resample ? "Resample" : "Change Sample Rate"; }

private:
    bool performResamplingOnClip(const std::shared_ptr<AudioClip>& clip);

    bool m_resample = false;
    float m_newRate = 0;
};

} // namespace processes

} // namespace v1_vesk
