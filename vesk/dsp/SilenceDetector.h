// Finds the stretches of a recording where the signal, averaged over its channels, stays flat.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <functional>
#include <vector>

namespace vesk {

// Stateless; made for one detection and dropped afterwards. detect() runs synchronously on the
// caller's thread, calls `progress` there, and changes nothing it reads.
class SilenceDetector {
public:
    // What the detector reads: the caller wraps its document revision (or anything else) in one.
    class Source {
    public:
        virtual ~Source() = default;
        virtual AudioFormat audioFormat() = 0;
        virtual Int64 lengthInFrames() = 0;
        // Reads frames [offset, offset + length) of every channel into `chunk` (one list per
        // channel); returns the frames read (channel 0's count), 0 when nothing could be read.
        virtual Int64 readSamples(Int64 offset, Int64 length, SampleChunk& chunk) = 0;
    };

    // Error code of a source whose sample rate is below 1 Hz (no block of frames can be formed).
    static constexpr int32_t kInvalidSampleRate = 12;

    // Silent stretches, all-channel ranges in ascending order: windows of up to 512 frames whose
    // deviation is at most `threshold` (sample units), kept when at least `minimumSeconds` long.
    // Progress rises per second of audio, reported at most once per 1 % and not for the last block.
    Result<std::vector<Range>> detect(Source& source, double threshold, double minimumSeconds,
                                      const std::function<void(float)>& progress);
};

} // namespace vesk
