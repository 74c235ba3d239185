#pragma once
// Consecutive spans of a clip revision's samples, read many spans at a time into one reused
// buffer: a read of a short span costs a block-list lookup and a file read per channel, so
// thousands of narrow buckets read one by one cost far more than their samples.
#include "vesk/foundation/Types.h"
#include "vesk/storage/AudioClip.h"

#include <span>
#include <vector>

namespace vesk {

class ChunkedSampleReader {
public:
    // Spans are expected `framesPerSpan` long, one after the other from a span's start; reads
    // ahead stop at `end`. The samples are read into `buffer`, which a caller reading several
    // ranges keeps between readers: a bucket's span can be a megabyte, which the allocator would
    // otherwise hand back to the system and fault in afresh each time.
    ChunkedSampleReader(const AudioClip& clip, AudioClipRevisionID revision, Int64 framesPerSpan, Int64 end,
                        SampleChunk& buffer);

    // Makes [position, position + frames) the current span, per channel exactly what a read of
    // that span alone gives (shorter where a channel ends or stops early). False where that read
    // gives no frames.
    bool read(Int64 position, Int64 frames);
    std::span<const float> channel(size_t c) const { return m_spans[c]; }

private:
    // Whether every channel of the buffer holds the whole span.
    bool holds(Int64 position, Int64 frames) const;

    const AudioClip& m_clip;
    AudioClipRevisionID m_revision;
    Int64 m_readFrames; // whole spans, so that a span is never split between two reads
    Int64 m_end;
    SampleChunk& m_chunk;
    Int64 m_chunkBegin = 0;
    bool m_loaded = false;
    std::vector<std::span<const float>> m_spans;
};

} // namespace vesk
