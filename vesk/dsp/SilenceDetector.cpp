/*
 * Reads a recording in blocks of about one second, averages the channels into one signal and
 * measures its standard deviation in windows of up to 512 frames. A window at or under the
 * threshold opens a silence and a later one above it closes it; firstFrameWhere narrows both edges
 * to a frame within the window. Whether a silence is open, and where it began, carries over from
 * block to block, so a stretch may span many of them.
 */
#include "vesk/dsp/SilenceDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

constexpr size_t kWindowFrames = 512;

// Offset of the first frame at which the running deviation of a[0..j] about `mean` satisfies
// `wanted`; a.size() when none does.
template <typename Predicate>
size_t firstFrameWhere(const std::vector<float>& a, double mean, Predicate wanted) {
    // With the whole window's mean, the running value at the last frame equals the window's own
    // deviation, so a window that passed the test in detect finds a frame. For 1, 0, 0, 0 the mean
    // is 0.25 and the values are 0.75, 0.56, 0.48, 0.43: a limit of 0.5 gives offset 2.
    double sum = 0;
    for (size_t j = 0; j < a.size(); ++j) {
        const double d = a[j] - mean;
        sum += d * d;
        if (wanted(std::sqrt(sum / static_cast<double>(j + 1)))) return j;
    }
    return a.size();
}

Int64 framesFor(double sampleRate, double seconds) {
    const double frames = sampleRate * seconds;
    // NaN, zero and negative products end here; a minimum of 0 frames then keeps every silence
    // that gets closed.
    if (!(frames > 0)) return 0;
    // Casting a double too large for Int64 is undefined, hence the cap.
    if (frames >= static_cast<double>(std::numeric_limits<Int64>::max()))
        return std::numeric_limits<Int64>::max();
    return static_cast<Int64>(frames);
}

} // namespace

Result<std::vector<Range>> SilenceDetector::detect(Source& source, double threshold, double minimumSeconds,
                                                   const std::function<void(float)>& progress) {
    const AudioFormat format = source.audioFormat();
    // A block is one second of frames; below 1 Hz there is no block to read.
    if (!(format.sampleRate >= 1.0f))
        return PXO_ERROR(kInvalidSampleRate, "Sample rate must be at least 1 Hz!");
    // A rate beyond any device's (or not finite) would not convert to a block length.
    if (!(format.sampleRate <= 1e9f)) return PXO_ERROR(kInvalidSampleRate, "Sample rate is out of range!");

    std::vector<Range> found;
    const Int64 length = source.lengthInFrames();
    const auto channels = static_cast<size_t>(std::max(format.channelCount, 0));
    if (channels == 0) return found; // nothing to average

    const auto blockSize = static_cast<Int64>(format.sampleRate);
    const Int64 minimumLength = framesFor(format.sampleRate, minimumSeconds);
    const double progressStep =
        length > 0 ? static_cast<double>(blockSize) / static_cast<double>(length) : 0.0;
    double progressTotal = 0, progressSinceReport = 0;

    bool inSilence = false;
    Int64 silenceStart = 0;
    Int64 blockStart = 0;
    Int64 remaining = length;
    SampleChunk block;
    std::vector<float> averages;
    averages.reserve(kWindowFrames);

    auto close = [&](Int64 end) {
        if (end - silenceStart >= minimumLength) found.emplace_back(silenceStart, end - silenceStart);
    };

    for (;;) {
        const Int64 wanted = std::min(blockSize, remaining);
        const Int64 read = wanted > 0 ? source.readSamples(blockStart, wanted, block) : 0;
        if (read <= 0) return found; // a failed read drops a silence still open
        block.resize(channels);
        for (auto& list : block)
            list.resize(static_cast<size_t>(read), 0.0f); // a channel read short counts as zeros

        for (size_t offset = 0; offset < static_cast<size_t>(read);) {
            // Windows start afresh in each block: 44100 frames make 86 full windows and one of 68.
            const size_t n = std::min(kWindowFrames, static_cast<size_t>(read) - offset);
            averages.clear();
            for (size_t i = 0; i < n; ++i) {
                float sum = 0;
                for (const auto& list : block)
                    sum += list[offset + i];
                // Channels in opposite phase cancel out: 0.5 and -0.5 average to 0 and count as
                // flat.
                averages.push_back(sum / static_cast<float>(channels));
            }
            double sum = 0;
            for (float a : averages)
                sum += a;
            const double mean = sum / static_cast<double>(n);
            double squares = 0;
            for (float a : averages)
                squares += (a - mean) * (a - mean);
            const double deviation = std::sqrt(squares / static_cast<double>(n));
            const Int64 origin = blockStart + static_cast<Int64>(offset);

            // A window changes the state at most once, and a NaN deviation fails both tests and
            // leaves it alone.
            if (!inSilence && threshold >= deviation) {
                silenceStart = origin + static_cast<Int64>(firstFrameWhere(
                                            averages, mean, [&](double d) { return d <= threshold; }));
                inSilence = true;
            } else if (inSilence && deviation > threshold) {
                close(origin + static_cast<Int64>(
                                   firstFrameWhere(averages, mean, [&](double d) { return d > threshold; })));
                inSilence = false;
            }
            offset += n;
        }

        blockStart += read;
        remaining -= read;
        if (remaining <= 0) break;
        progressTotal += progressStep;
        progressSinceReport += progressStep;
        if (progressSinceReport >= 0.01) {
            progress(static_cast<float>(progressTotal));
            progressSinceReport = 0;
        }
    }
    // A silence that lasts to the end meets no louder window, so it is closed here.
    if (inSilence) close(std::min(length, blockStart));
    return found;
}

} // namespace vesk
