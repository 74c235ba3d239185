/*
 * Serves short spans from one larger buffered read: read() refills the buffer when holds() says
 * the span is not all there, then points m_spans at the span's part of each channel. Those spans
 * point into the caller's buffer, so they last only until the next refill, and the clip and buffer
 * must outlive the reader.
 */
#include "vesk/document/ChunkedSampleReader.h"

#include <algorithm>

namespace vesk {

namespace {

constexpr Int64 kReadFrames = Int64{1} << 16;

} // namespace

// Rounds the read size down to whole spans, but at least one: spans of 1000 give 65000 frames,
// spans of 100000 give 100000.
ChunkedSampleReader::ChunkedSampleReader(const AudioClip& clip, AudioClipRevisionID revision,
                                         Int64 framesPerSpan, Int64 end, SampleChunk& buffer)
    : m_clip(clip), m_revision(revision),
      m_readFrames(std::max<Int64>(kReadFrames / std::max<Int64>(framesPerSpan, 1), 1) *
                   std::max<Int64>(framesPerSpan, 1)),
      m_end(end), m_chunk(buffer) {}

bool ChunkedSampleReader::holds(Int64 position, Int64 frames) const {
    if (!m_loaded || position < m_chunkBegin) return false;
    const Int64 needed = position - m_chunkBegin + frames;
    return std::all_of(m_chunk.begin(), m_chunk.end(), [needed](const std::vector<float>& samples) {
        return static_cast<Int64>(samples.size()) >= needed;
    });
}

bool ChunkedSampleReader::read(Int64 position, Int64 frames) {
    if (frames < 1) return false;
    if (!holds(position, frames)) {
        // A fresh read from the span's start: its prefix is what the span's own read would give.
        const Int64 wanted = std::max(frames, std::min(m_readFrames, m_end - position));
        // Near m_end the read ahead shrinks, but never below the requested span.
        m_chunkBegin = position;
        m_loaded = m_clip.readSamples(m_revision, position, wanted, m_chunk) > 0;
        if (!m_loaded) return false;
    }
    const auto offset = static_cast<size_t>(position - m_chunkBegin);
    // Reached only on success; after a false return the spans are stale and must not be used.
    m_spans.resize(m_chunk.size());
    for (size_t c = 0; c < m_chunk.size(); ++c) {
        const std::vector<float>& samples = m_chunk[c];
        const size_t available = samples.size() > offset ? samples.size() - offset : 0;
        m_spans[c] = available == 0
                         ? std::span<const float>()
                         : std::span<const float>(samples.data() + offset,
                                                  std::min(static_cast<size_t>(frames), available));
    }
    return true;
}

} // namespace vesk
