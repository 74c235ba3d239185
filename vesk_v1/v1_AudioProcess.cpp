/*
 * Runs a process over a range of an audio clip on the calling thread and raises begin, progress
 * and finish callbacks along the way. Two ways of working live here: a chunked read, change and
 * write back in place through a kernel, and a whole-clip rate change. The rate change first
 * converts the samples, when asked to, by moving one channel at a time through a scratch file. It
 * then stores the new rate in the clip's state, so a run that fails on the way keeps the old rate.
 */
#include "vesk_v1/v1_AudioProcess.h"

#include "vesk/storage/ScratchFile.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace v1_vesk {

void AudioProcess::performEventCallback(const std::function<void()>& callback) const {
    // Calling an empty std::function throws std::bad_function_call, so this test, repeated in the
    // two overloads below, lets a process run with no listener set.
    if (callback) callback();
}

void AudioProcess::performEventCallback(const std::function<void(double)>& callback, double value) const {
    if (callback) callback(value);
}

void AudioProcess::performEventCallback(const std::function<void(bool)>& callback, bool ok) const {
    if (callback) callback(ok);
}

bool AudioProcess::applyKernel(const std::shared_ptr<AudioClip>& clip, Int64 offset, Int64 length,
                               double progressBase,
                               const std::function<void(int channel, float* samples, Int64 count)>& kernel) {
    // An empty range counts as done. Returning here also keeps length from being a zero divisor in
    // the progress below.
    if (length <= 0) return true;
    std::vector<float> buffer(static_cast<size_t>(std::min<Int64>(length, 4096)));
    const Int32 channels = std::clamp(clip->audioFormat().channelCount, 0, kChannelSlots);
    Int64 counter = 0;
    for (Int32 channel = 0; channel < channels; ++channel) {
        for (Int64 done = 0; done < length;) {
            // Clip reads are whole or nothing: never ask past the range.
            const Int64 n = std::min(static_cast<Int64>(buffer.size()), length - done);
            const Int64 position = offset + done;
            if (clip->readSamplesFromChannel(channel, position, n, buffer.data()) != n) return false;
            kernel(channel, buffer.data(), n);
            // Chunks written before a failure stay changed in the clip; nothing here puts them
            // back.
            if (clip->writeSamplesToChannel(channel, buffer.data(), position, n) != n) return false;
            done += n;
            // With length 10000 and progressBase 0.5, the chunks of 4096, 4096 and 1808 frames
            // report 0.7048, 0.9096 and 1. Later channels leave the counter alone and report 1
            // again for each chunk.
            if (channel == 0) counter += n;
            performEventCallback(m_progress, progressBase + (1.0 - progressBase) *
                                                                static_cast<double>(counter) /
                                                                static_cast<double>(length));
        }
    }
    return true;
}

namespace processes {

void Resample::init(float newRate, bool resample) {
    m_newRate = newRate;
    m_resample = resample;
}

void Resample::processAudioClipRange(std::shared_ptr<AudioClip> clip, Int64 offset, Int64 length) {
    performEventCallback(m_begin);
    // The rate starts at 0, so a run without init is refused here too. Begin has already been
    // raised by then, which is why both refusal and failure must still raise finish.
    if (!clip || offset != 0 || length != clip->lengthInFrames() || !std::isfinite(m_newRate) ||
        !(m_newRate > 0)) {
        VESK_WARN("Resample: works on whole clips at a rate above 0 only (offset %lld, length %lld, rate %g)",
                  static_cast<long long>(offset), static_cast<long long>(length),
                  static_cast<double>(m_newRate));
        performEventCallback(m_finish, false);
        return;
    }
    if (m_resample && !performResamplingOnClip(clip)) {
        performEventCallback(m_finish, false);
        return;
    }
    // Read after the conversion, because that changes the clip's samples; a state taken earlier
    // would put the old ones back when it is set.
    AudioClipState state = clip->state();
    state.format.sampleRate = m_newRate;
    clip->setState(state);
    performEventCallback(m_finish, true);
}

bool Resample::performResamplingOnClip(const std::shared_ptr<AudioClip>& clip) {
    const Int64 length = clip->lengthInFrames();
    const AudioFormat format = clip->audioFormat();
    const Int32 channels = std::clamp(format.channelCount, 0, kChannelSlots);
    if (length <= 0 || channels == 0) return true;
    // About a hundredth of the clip, but at least 4096 frames and no more than the clip: 1,000,000
    // frames give 10,000, 50,000 give 4096, and 1000 give 1000.
    const Int64 chunkFrames = std::min(std::max<Int64>(length / 100, 4096), length);
    // Every channel is passed over twice, out to the scratch file and back, so each pass is worth
    // half a channel. For stereo that is 0.25, and the four passes add up to 1.
    const double share = 0.5 / channels;
    std::vector<float> buffer(static_cast<size_t>(chunkFrames));
    SampleChunk input(1), output;
    double progress = 0;
    const auto advance = [&](Int64 frames) {
        progress += static_cast<double>(frames) / static_cast<double>(length) * share;
        performEventCallback(m_progress, progress);
    };
    AudioFormatConverter converter;
    for (Int32 channel = 0; channel < channels; ++channel) {
        vesk::ScratchFile scratch;
        if (!scratch.isOpen()) return false;
        for (Int64 position = 0; position < length;) {
            const Int64 n = std::min(chunkFrames, length - position);
            if (clip->readSamplesFromChannel(channel, position, n, buffer.data()) != n ||
                scratch.writeToHeadPosition(buffer.data(), n) != n)
                return false;
            position += n;
            advance(n);
        }
        if (scratch.seek(0) != 0) return false;
        // The channel is emptied once its samples are in the scratch file. Going from 44100 to
        // 22050 leaves about half the frames, and without this the old second half would remain
        // behind them.
        const Int64 channelLength = clip->lengthOfChannelInSamples(channel);
        if (channelLength > 0 && clip->deleteSamplesFromChannel(channel, 0, channelLength) != channelLength)
            return false;
        converter.setInputFormat({format.sampleRate, 1, format.bytePerSample});
        converter.setOutputFormat({m_newRate, 1, format.bytePerSample});
        // One converter serves all the channels, so it is reset before each to start without the
        // previous channel's held-back frames.
        converter.reset();
        Int64 outputPosition = 0;
        const auto writeOut = [&] {
            // A pass may yield no frames while the resampler holds them back. That counts as
            // success and leaves outputPosition where it is.
            const auto frames = static_cast<Int64>(output.empty() ? 0 : output.front().size());
            if (frames > 0 &&
                clip->writeSamplesToChannel(channel, output.front().data(), outputPosition, frames) != frames)
                return false;
            outputPosition += frames;
            return true;
        };
        for (;;) {
            input.front().resize(static_cast<size_t>(chunkFrames));
            const Int64 read = scratch.readFromHeadPosition(input.front(), chunkFrames);
            if (read <= 0) break;
            advance(read);
            for (auto& list : output)
                list.clear();
            if (converter.convert(input, output) != read || !writeOut()) return false;
        }
        // The resampler's held-back frames are the end of the channel.
        for (auto& list : output)
            list.clear();
        converter.flush(output);
        if (!writeOut()) return false;
    }
    return true;
}

} // namespace processes

} // namespace v1_vesk
