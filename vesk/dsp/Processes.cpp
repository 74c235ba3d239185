/*
 * Edits one revision of an audio clip in place: ramps its gain, scales each channel to a ceiling,
 * changes its sample rate or turns a range back to front. The two gain edits hand applyKernel a
 * function that changes samples slice by slice, while resampling and reversing copy a channel into
 * a ScratchFile and store the result from there. Each processAudioClipRange calls didBegin first
 * and didFinish once, whichever way it leaves. Fade and Resample take their settings from init, so
 * that comes first.
 */
#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk/dsp/AudioProcess.h"

#include "vesk/foundation/Log.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/storage/ScratchFile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vesk::processes {

namespace {

constexpr Int64 kPeakSlice = 32768;
constexpr Int64 kReverseSlice = 4096;
constexpr Int64 kMinResampleSlice = 4096;

// Largest absolute sample of one channel over [start, start + length); -1 for an empty range,
// nothing when a read fell short.
std::optional<float> channelPeak(AudioClip& clip, AudioClipRevisionID revision, int channel, Int64 start,
                                 Int64 length) {
    if (length <= 0) return -1.0f;
    const Int64 slice = std::min(length, kPeakSlice);
    float peak = -1.0f;
    std::vector<float> samples;
    for (Int64 position = start; position < start + length; position += slice) {
        const Int64 count = std::min(slice, start + length - position);
        if (clip.readSamplesFromChannel(revision, channel, position, count, samples) < count)
            return std::nullopt;
        for (float s : samples)
            peak = std::max(peak, std::abs(s));
    }
    return peak;
}

} // namespace

// Fade

void Fade::init(float startGain, float endGain) {
    m_startGain = startGain;
    m_endGain = endGain;
}

std::string Fade::descriptiveName() {
    if (m_startGain < m_endGain) return "Fade In";
    if (m_startGain > m_endGain) return "Fade Out";
    return "Fade";
}

void Fade::processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision, Range range) {
    didBegin();
    // A fade from 0 to 1 over 4 frames has a step of 0.25 and scales them by 0, 0.25, 0.5 and
    // 0.75: the last frame stays one step short of the end gain.
    const double step = static_cast<double>(m_endGain - m_startGain) / static_cast<double>(range.length());
    // One accumulator per clip channel, carried from slice to slice: frame k gets start + k * step.
    std::vector<double> gains(static_cast<size_t>(std::max(clip->audioFormat(revision).channelCount, 0)),
                              m_startGain);
    const bool ok = applyKernel(*clip, revision, range, 0.0, [&](int channel, std::vector<float>& samples) {
        // A reference, so that the ramp goes on where this channel's previous slice left it; a
        // copy would restart each slice at the start gain.
        double& gain = gains[static_cast<size_t>(channel)];
        for (float& s : samples) {
            s *= static_cast<float>(gain);
            gain += step;
        }
    });
    didFinish(ok);
}

// Normalize

void Normalize::processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                                      Range range) {
    didBegin();
    const int channels = std::max(clip->audioFormat(revision).channelCount, 0);
    // Peaks are measured before any sample changes, since even the first slice's gain depends on
    // the whole range. Each channel has its own peak, so the balance between channels can shift.
    std::vector<float> peaks(static_cast<size_t>(channels));
    double progress = 0;
    for (int c = 0; c < channels; ++c) {
        progress += 0.1;
        didChangeProgress(progress);
        const std::optional<float> peak = channelPeak(*clip, revision, c, range.begin(), range.length());
        if (!peak) {
            didFinish(false); // nothing written yet
            return;
        }
        peaks[static_cast<size_t>(c)] = *peak;
    }
    const float ceiling = m_ceiling;
    const bool ok =
        applyKernel(*clip, revision, range, progress, [&](int channel, std::vector<float>& samples) {
            const float peak = peaks[static_cast<size_t>(channel)];
            // With a ceiling of 1, a peak of 0.25 gives a gain of 4 and a peak of 2 gives 0.5.
            const float gain = peak != 0.0f ? ceiling / peak : 0.0f; // a silent channel stays silent
            for (float& s : samples)
                s *= gain;
        });
    didFinish(ok);
}

// Resample

void Resample::init(float newSampleRate, bool resample) {
    m_newSampleRate = newSampleRate;
    m_resample = resample;
}

void Resample::processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                                     Range range) {
    didBegin();
    const AudioFormat format = clip->audioFormat(revision);
    if (range.begin() != 0 || range.length() != clip->lengthInFrames(revision)) {
        VESK_WARN("only a whole clip can change its sample rate");
        didFinish(false);
        return;
    }
    // The negated comparison also turns away NaN, which compares false with everything.
    if (!(m_newSampleRate > 0.0f) || !std::isfinite(m_newSampleRate)) {
        VESK_WARN("invalid sample rate %f", static_cast<double>(m_newSampleRate));
        didFinish(false);
        return;
    }
    // Without m_resample the samples stay as they are and only their rate changes: 44100 frames
    // that lasted 1 second at 44100 Hz last 2 at 22050 Hz.
    if (m_resample && !resampleChannels(*clip, revision, format)) {
        didFinish(false);
        return;
    }
    clip->setAudioFormat(revision, AudioFormat{m_newSampleRate, format.channelCount, format.bytePerSample});
    didFinish(true);
}

bool Resample::resampleChannels(AudioClip& clip, AudioClipRevisionID revision, const AudioFormat& format) {
    const Int64 length = clip.lengthInFrames(revision);
    if (format.channelCount <= 0 || length <= 0) return true;
    const Int64 slice = std::min(std::max(length / 100, kMinResampleSlice), length);
    // Each channel is gone through twice, into the scratch file and out of it, and each pass is
    // worth half the channel's share: 0.25 for stereo.
    const double step = 0.5 / format.channelCount;
    double progress = 0;
    auto advance = [&](Int64 frames) {
        progress += static_cast<double>(frames) / static_cast<double>(length) * step;
        didChangeProgress(std::min(progress, 1.0));
    };

    std::vector<float> samples;
    for (int c = 0; c < format.channelCount; ++c) {
        ScratchFile scratch;
        const Int64 channelLength = clip.lengthOfChannelInSamples(revision, c);
        Int64 position = 0;
        while (position < channelLength) {
            const Int64 read = clip.readSamplesFromChannel(
                revision, c, position, std::min(slice, channelLength - position), samples);
            if (read <= 0 || !spillAll(scratch, samples)) return false;
            advance(read);
            position += read;
        }
        // The channel is emptied only once all of it is in the scratch file, because the converted
        // samples are stored from position 0 and their number can differ.
        if (scratch.seek(0) != 0 ||
            clip.deleteSamplesFromChannel(revision, c, 0, channelLength) != channelLength)
            return false;

        AudioFormatConverter converter;
        converter.setInputFormat(AudioFormat{format.sampleRate, 1, format.bytePerSample});
        converter.setOutputFormat(AudioFormat{m_newSampleRate, 1, format.bytePerSample});
        Int64 offset = 0, writePosition = 0;
        for (;;) {
            const Int64 read = scratch.readFromOffset(samples, offset, slice);
            if (read <= 0) break;
            advance(read);
            SampleChunk converted;
            if (converter.convert(SampleChunk{samples}, converted) != read) return false;
            if (!storeAll(clip, revision, c, writePosition, converted[0])) return false;
            writePosition += static_cast<Int64>(converted[0].size());
            offset += read;
        }
        // The loop ends alike at the end of the file and on a failed read, so this count tells
        // whether the whole channel was converted.
        if (offset != channelLength) return false;
        SampleChunk tail;
        // The converter can hold frames back until it gets more input; flush hands over the last
        // of them, which belong after everything stored so far.
        converter.flush(tail);
        if (!tail.empty() && !storeAll(clip, revision, c, writePosition, tail[0])) return false;
    }
    return true;
}

// Reverse

bool Reverse::reverseChannel(AudioClip& clip, AudioClipRevisionID revision, int channel, const Range& range,
                             const std::vector<Int64>& blocks, Int64 block,
                             const std::function<void()>& advance) {
    // Walks back from the end of the range, reversing each block and appending it, so the scratch
    // file ends up with the whole range back to front. Samples a b c d e in blocks of 1, 2, 2
    // arrive as e, then d c, then b a. Storing into the clip any earlier would overwrite samples
    // still to be read.
    ScratchFile scratch;
    std::vector<float> samples;
    Int64 cursor = range.end();
    for (Int64 n : blocks) {
        cursor -= n;
        if (n == 0) continue;
        if (clip.readSamplesFromChannel(revision, channel, cursor, n, samples) != n) return false;
        std::reverse(samples.begin(), samples.end());
        if (!spillAll(scratch, samples)) return false;
        advance();
    }
    if (scratch.seek(0) != 0) return false;
    for (Int64 position = range.begin(); position < range.end();) {
        const Int64 read = scratch.readFromHeadPosition(samples, block);
        if (read <= 0 || !storeAll(clip, revision, channel, position, samples)) return false;
        advance();
        position += read;
    }
    return true;
}

void Reverse::processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                                    Range range) {
    didBegin();
    const Int64 length = range.length();
    if (length < 2) { // nothing to reorder
        didFinish(true);
        return;
    }
    // The length test above keeps this at 1 or more, so the remainder below never divides by zero.
    const Int64 block = std::min(length / 2, kReverseSlice);
    // The remainder comes first and may be 0: 10000 samples give 1808, 4096, 4096 and 10 samples
    // give 0, 5, 5. The sizes add up to the range, so the walk in reverseChannel ends exactly at
    // its start.
    std::vector<Int64> blocks{length % block};
    blocks.insert(blocks.end(), static_cast<size_t>(length / block), block);
    const AudioFormat format = clip->audioFormat(revision);
    const double step = 1.0 / std::max(format.channelCount, 1) / static_cast<double>(blocks.size()) * 0.5;
    double progress = 0;
    const std::function<void()> advance = [&] {
        progress += step;
        didChangeProgress(std::min(progress, 1.0));
    };
    for (int c : clipChannelsOfRange(range, format)) {
        if (!reverseChannel(*clip, revision, c, range, blocks, block, advance)) {
            didFinish(false);
            return;
        }
    }
    didFinish(true);
}

} // namespace vesk::processes
