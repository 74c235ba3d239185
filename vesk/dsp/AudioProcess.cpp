/*
 * Shared groundwork of the range processes: applyKernel() walks a range channel by channel,
 * reading a slice, letting the kernel change it and storing it at the same position before the
 * next is read. The begin, progress and finish calls do nothing without a callback, and the store
 * helpers count a partial write as a failure and remember which side refused.
 */
#include "vesk/dsp/AudioProcess.h"

#include "vesk/storage/AudioClip.h"
#include "vesk/storage/ScratchFile.h"

#include <algorithm>

namespace vesk {

namespace {
constexpr Int64 kKernelSlice = 4096;
}

std::vector<int> clipChannelsOfRange(const Range& range, const AudioFormat& format) {
    std::vector<int> channels;
    for (Int64 c : range.validChannels(format))
        if (c >= 0 && c < format.channelCount) channels.push_back(static_cast<int>(c));
    return channels;
}

void AudioProcess::didBegin() {
    if (m_didBegin) m_didBegin();
}

void AudioProcess::didChangeProgress(double progress) {
    if (m_didChangeProgress) m_didChangeProgress(progress);
}

void AudioProcess::didFinish(bool success) {
    if (m_didFinish) m_didFinish(success);
}

bool AudioProcess::storeAll(AudioClip& clip, AudioClipRevisionID revision, int channel, Int64 position,
                            const std::vector<float>& samples) {
    if (samples.empty()) return true;
    if (clip.writeSamplesToChannel(revision, channel, position, samples).value_or(0) ==
        static_cast<Int64>(samples.size()))
        return true;
    m_storeRefusal = StoreRefusal::Clip;
    return false;
}

bool AudioProcess::spillAll(ScratchFile& scratch, const std::vector<float>& samples) {
    if (scratch.isOpen() && scratch.writeToHeadPosition(samples) == static_cast<Int64>(samples.size()))
        return true;
    m_storeRefusal = StoreRefusal::Scratch;
    return false;
}

// The kernel sees a channel's slices in order, front to back, and must keep their length, because
// the position advances by the size it leaves. A failure ends only the current channel; the others
// are still processed, and the result is false.
bool AudioProcess::applyKernel(AudioClip& clip, AudioClipRevisionID revision, const Range& range,
                               double progressOffset, const Kernel& kernel) {
    if (range.length() <= 0) return true;
    const Int64 slice = std::min(range.length(), kKernelSlice);
    const std::vector<int> channels = clipChannelsOfRange(range, clip.audioFormat(revision));
    // With 2 channels, a range of 8192 frames and an offset of 0.5 the scale is 0.25: the first
    // slice reports 4096 / 8192 * 0.25 + 0.5 = 0.625, the last one 1.
    const double progressScale = (1.0 - progressOffset) / static_cast<double>(channels.size());
    Int64 processed = 0; // frames of every channel so far
    bool complete = true;
    std::vector<float> samples;
    for (int c : channels) {
        Int64 position = range.begin();
        Int64 remaining = range.length();
        while (remaining > 0) {
            const Int64 count = std::min(slice, remaining);
            remaining -= count;
            const Int64 read = clip.readSamplesFromChannel(revision, c, position, count, samples);
            if (read <= 0) {
                complete = false;
                break;
            }
            kernel(c, samples);
            if (!storeAll(clip, revision, c, position, samples)) {
                complete = false;
                break;
            }
            const auto frames = static_cast<Int64>(samples.size());
            processed += frames;
            didChangeProgress(static_cast<double>(processed) / static_cast<double>(range.length()) *
                                  progressScale +
                              progressOffset);
            position += frames;
            // A short read is still processed and stored before the channel is given up.
            if (read < count) {
                complete = false;
                break;
            }
        }
    }
    return complete;
}

} // namespace vesk
