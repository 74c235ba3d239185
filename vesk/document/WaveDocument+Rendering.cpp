// Read-only views of a revision's audio for drawing: waveform peaks, raw samples shaped as peaks,
// overview magnitudes, and the plain frame read other operations build on.
#include "vesk/document/ChunkedSampleReader.h"
#include "vesk/document/SampleStatistics.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveFormLevels.h"

#include "vesk/foundation/Log.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vesk {

namespace {

size_t channelsOf(const AudioFormat& format) {
    return static_cast<size_t>(std::max<Int32>(format.channelCount, 0));
}

template <typename List> Int64 countOfFirst(const std::vector<List>& out) {
    return out.empty() ? 0 : static_cast<Int64>(out[0].size());
}

template <typename List>
void prepareLists(std::vector<List>& out, size_t channels, Int64 length, Int64 perBucket) {
    out.resize(channels);
    const auto room = static_cast<size_t>(std::max<Int64>(length, 0) / perBucket + 1);
    for (auto& list : out) {
        list.clear();
        list.reserve(room);
    }
}

struct BucketScan {
    Int64 length = 0; // the revision's
    size_t channels = 0;
    Int64 end = 0; // where the range ends, or the revision when that comes first
};

// Sets `out` up for a scan of the range in buckets; nothing when there is nothing to scan (an
// empty revision leaves no channel lists, a bucket size below 1 empty ones).
template <typename List>
std::optional<BucketScan> beginBucketScan(const AudioClip& clip, AudioClipRevisionID clipRevision,
                                          const Range& range, Int64 framesPerBucket, std::vector<List>& out) {
    BucketScan scan{clip.lengthInFrames(clipRevision), 0, 0};
    if (scan.length == 0) {
        out.clear();
        return std::nullopt;
    }
    scan.channels = channelsOf(clip.audioFormat(clipRevision));
    if (framesPerBucket <= 0) {
        // No caller of ours passes one; an empty answer beats ending the process.
        VESK_WARN("bucket size %lld refused", static_cast<long long>(framesPerBucket));
        prepareLists(out, scan.channels, 0, 1);
        return std::nullopt;
    }
    // Only frames inside the revision make buckets, so a range reaching far past its end (up to
    // the largest length) neither overflows the end nor reserves room that is never filled.
    const Int64 inside = range.m_begin < scan.length
                             ? std::min(range.m_length, scan.length - std::max<Int64>(range.m_begin, 0))
                             : 0;
    scan.end = range.m_begin + inside;
    prepareLists(out, scan.channels, inside, framesPerBucket);
    return scan;
}

} // namespace

// A worker asked for a revision the history dropped meanwhile.
pxo::Error WaveDocument::goneRevisionError(WaveDocumentRevisionID revision) {
    return PXO_ERROR(kGoneRevisionError,
                     "Revision " + std::to_string(revision.value) + " is no longer in the document");
}

Int64 WaveDocument::readPeaksMaxAvgEx(WaveDocumentRevisionID revision, Range range, Int64 framesPerBucket,
                                      std::vector<std::vector<Peak>>& out) const {
    const auto clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const auto scan = beginBucketScan(*m_audioClip, clipRevision, range, framesPerBucket, out);
    if (!scan) return 0;
    const auto [length, channels, end] = *scan;

    Int64 position = range.m_begin;
    Int64 remaining = range.m_length;
    Int64 bucket = framesPerBucket;
    if (bucket > length - position || remaining <= 0) return countOfFirst(out);
    SampleChunk buffer;
    ChunkedSampleReader reader(*m_audioClip, clipRevision, framesPerBucket, end, buffer);
    for (;;) {
        bucket = std::min(bucket, remaining);
        if (!reader.read(position, bucket)) break;
        for (size_t c = 0; c < channels; ++c) {
            const auto samples = reader.channel(c);
            out[c].push_back(stats::minMax(samples.data(), samples.size()));
        }
        remaining -= bucket;
        if (remaining <= 0) break;
        position += bucket;
        // A bucket of the current size must fit in the revision.
        if (bucket > length - position || position >= end) break;
    }
    return countOfFirst(out);
}

Int64 WaveDocument::readSamplesMagnitude(WaveDocumentRevisionID revision, Range range, Int64 framesPerBucket,
                                         std::vector<std::vector<Float32>>& out, SampleChunk* buffer) const {
    const auto clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const auto scan = beginBucketScan(*m_audioClip, clipRevision, range, framesPerBucket, out);
    if (!scan) return 0;
    const auto [length, channels, end] = *scan;
    if (range.m_length <= 0) return 0;

    // The last whole bucket may reach past the range's end.
    SampleChunk ownBuffer;
    ChunkedSampleReader reader(*m_audioClip, clipRevision, framesPerBucket,
                               std::min(length, end - 1 + framesPerBucket), buffer ? *buffer : ownBuffer);
    for (Int64 position = range.m_begin; framesPerBucket <= length - position && position < end;
         position += framesPerBucket) {
        if (!reader.read(position, framesPerBucket)) break;
        for (size_t c = 0; c < channels; ++c) {
            const auto samples = reader.channel(c);
            out[c].push_back(stats::maxMagnitude(samples.data(), samples.size()));
        }
    }
    return countOfFirst(out);
}

Result<Int64> WaveDocument::renderWaveFormEx(WaveDocumentRevisionID revision, Range range, Int64 width,
                                             WaveFormMode mode, std::vector<std::vector<Peak>>& out) const {
    auto rendered = readUnlessGone(revision, [&]() -> Result<Int64> {
        const auto clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
        const Int64 length = m_audioClip->lengthInFrames(clipRevision);
        if (length == 0) {
            out.clear();
            return Int64{0};
        }
        if (range.m_begin >= length) return Int64{0};
        range.m_begin = std::max<Int64>(range.m_begin, 0);
        range.m_length = std::min(range.m_length, length - range.m_begin);
        if (range.m_length <= 0 || width <= 0) return Int64{0};

        if (mode == WaveFormModePeaks) {
            const Int64 ratio = std::max(range.m_length, width) / std::min(range.m_length, width);
            if (ratio > 1) return readPeaksMaxAvgEx(revision, range, ratio, out);
            mode = WaveFormModeRaw; // within a factor of two: one peak per frame
        }
        if (mode != WaveFormModeRaw)
            return postError(PXO_ERROR(4, "Wave Form Rendering Mode not supported!"));

        const size_t channels = channelsOf(m_audioClip->audioFormat(clipRevision));
        out.resize(channels);
        for (auto& list : out)
            list.resize(static_cast<size_t>(range.m_length));
        SampleChunk chunk;
        const Int64 frames = m_audioClip->readSamples(clipRevision, range.m_begin, range.m_length, chunk);
        if (frames == 0) return Int64{0};
        for (size_t c = 0; c < channels; ++c) {
            const size_t count = std::min(chunk[c].size(), out[c].size());
            for (size_t j = 0; j < count; ++j)
                out[c][j] = Peak{chunk[c][j], chunk[c][j]};
        }
        return frames;
    });
    if (rendered) return std::move(*rendered);
    out.clear();
    return goneRevisionError(revision);
}

namespace {

// One level of a one-pass render: buckets of `bucket` frames from the range's begin, each the
// min/max of the segments the read chunks cut it into.
struct LevelScan {
    std::vector<std::vector<Peak>>* out = nullptr;
    Int64 bucket = 0;
    std::vector<Peak> running; // per channel, the bucket being filled
    bool done = false;
};

Peak widened(const Peak& running, const Peak& part) {
    return Peak{part.min < running.min ? part.min : running.min,
                part.max > running.max ? part.max : running.max};
}

// A read chunk cut at every bucket boundary of every level, each piece scanned once: the levels
// then widen whole pieces instead of each scanning every frame again.
struct ChunkPieces {
    std::vector<Int64> cuts;              // from the chunk's first frame to its end
    std::vector<std::vector<Peak>> peaks; // per channel, one per piece

    void cut(const std::vector<LevelScan>& levels, const SampleChunk& chunk, Int64 from, Int64 frames,
             Int64 begin) {
        const Int64 chunkEnd = from + frames;
        cuts.assign({from, chunkEnd});
        for (const LevelScan& level : levels) {
            for (Int64 at = begin + ((from - begin) / level.bucket + 1) * level.bucket; at < chunkEnd;
                 at += level.bucket)
                cuts.push_back(at);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        peaks.resize(chunk.size());
        for (size_t c = 0; c < chunk.size(); ++c) {
            peaks[c].clear();
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                peaks[c].push_back(stats::minMax(chunk[c].data() + (cuts[i] - from),
                                                 static_cast<size_t>(cuts[i + 1] - cuts[i])));
        }
    }
};

// Feeds the chunk's frames [from, from + frames) to the level; buckets follow readPeaksMaxAvgEx:
// one starting at p is made while p < end and a whole bucket from p fits in the revision.
void scanChunk(LevelScan& level, const ChunkPieces& pieces, Int64 from, Int64 frames, Int64 begin, Int64 end,
               Int64 length) {
    const Int64 chunkEnd = from + frames;
    size_t piece = 0;
    for (Int64 p = from; p < chunkEnd && !level.done;) {
        const Int64 bucketStart = begin + (p - begin) / level.bucket * level.bucket;
        if (level.bucket > length - bucketStart) {
            level.done = true;
            break;
        }
        const Int64 bucketEnd = std::min(bucketStart + level.bucket, end);
        const Int64 segmentEnd = std::min(bucketEnd, chunkEnd);
        size_t last = piece; // the pieces [piece, last] make up [p, segmentEnd)
        while (pieces.cuts[last + 1] < segmentEnd)
            ++last;
        for (size_t c = 0; c < level.running.size(); ++c) {
            Peak part = pieces.peaks[c][piece];
            for (size_t i = piece + 1; i <= last; ++i)
                part = widened(part, pieces.peaks[c][i]);
            level.running[c] = p == bucketStart ? part : widened(level.running[c], part);
            if (segmentEnd == bucketEnd) (*level.out)[c].push_back(level.running[c]);
        }
        piece = last + 1;
        p = segmentEnd;
    }
}

constexpr Int64 kLevelReadFrames = Int64{1} << 16;
constexpr Int32 kLevelsCancelledError = 7;

} // namespace

status renderWaveFormLevels(const WaveDocument& document, WaveDocumentRevisionID revision, Range range,
                            std::span<const Int64> counts, std::vector<std::vector<std::vector<Peak>>>& out,
                            const std::atomic<bool>* cancelled) {
    auto scanned = document.readUnlessGone(revision, [&]() -> status {
        out.resize(counts.size());
        const auto& clip = *document.audioClip();
        const auto clipRevision = document.audioClipRevisionIDByDocumentRevisionID(revision);
        const Int64 length = clip.lengthInFrames(clipRevision);
        const size_t channels = channelsOf(clip.audioFormat(clipRevision));
        // The range as renderWaveFormEx limits it.
        const Int64 begin = std::max<Int64>(range.m_begin, 0);
        const Int64 inside = range.m_begin < length ? std::min(range.m_length, length - begin) : 0;
        const Int64 end = begin + inside;

        std::vector<LevelScan> levels;
        levels.reserve(counts.size());
        for (size_t i = 0; i < counts.size(); ++i) {
            const Int64 count = counts[i];
            if (inside <= 0 || count <= 0 || count > inside / 2) {
                // Nothing to share a read with: empty cases and a peak (or bucket) per frame or so.
                auto rendered = document.renderWaveFormEx(revision, range, count,
                                                          WaveDocument::WaveFormModePeaks, out[i]);
                if (!rendered) return rendered.error();
                continue;
            }
            const Int64 bucket = inside / count;
            prepareLists(out[i], channels, inside, bucket);
            levels.push_back(LevelScan{&out[i], bucket, std::vector<Peak>(channels), false});
        }
        if (levels.empty()) return true;

        SampleChunk chunk; // reused by every read
        ChunkPieces pieces;
        for (Int64 position = begin; position < end;) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return PXO_ERROR(kLevelsCancelledError, "the waveform's levels were no longer wanted");
            const Int64 frames =
                clip.readSamples(clipRevision, position, std::min(kLevelReadFrames, end - position), chunk);
            if (frames == 0) break;
            pieces.cut(levels, chunk, position, frames, begin);
            for (auto& level : levels)
                scanChunk(level, pieces, position, frames, begin, end, length);
            position += frames;
        }
        return true;
    });
    if (scanned) return std::move(*scanned);
    return WaveDocument::goneRevisionError(revision);
}

status WaveDocument::renderMiniMap(WaveDocumentRevisionID revision, Range range, Int64 desiredSize,
                                   std::vector<std::vector<Float32>>& out) const {
    auto rendered = readUnlessGone(revision, [&]() -> status {
        const auto clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
        const Int64 length = m_audioClip->lengthInFrames(clipRevision);
        if (length == 0) return true;
        if (range.m_begin < 0) range.setBeginEnd(0, range.end());
        if (range.end() > length) range.setBeginEnd(range.m_begin, length);

        if (range.m_length < 1) return PXO_ERROR(3, "Range length is 0!");
        if (desiredSize < 16)
            return PXO_ERROR(4, "inDesiredMiniMapSizeInFrames(" + std::to_string(desiredSize) +
                                    ") must be >= 16!");
        if (range.m_length < desiredSize)
            return PXO_ERROR(5, "inDesiredMiniMapSizeInFrames(" + std::to_string(desiredSize) +
                                    ") must be < range.length(" + std::to_string(range.m_length) + ")");

        // What the output already holds stays; the slices' values are appended after it.
        const size_t channels = channelsOf(m_audioClip->audioFormat(clipRevision));
        out.resize(channels);
        // Sixteen slices (plus the remainder's), each giving about desiredSize / 16 magnitudes.
        const Int64 slice = range.m_length / 16;
        Int64 perSlice = desiredSize / 16;
        Int64 sub = slice;
        Int64 remaining = range.m_length;
        Int64 position = range.m_begin;
        std::vector<std::vector<Float32>> magnitudes;
        SampleChunk samples; // every slice's, one allocation
        for (;;) {
            sub = std::min(sub, remaining);
            perSlice = std::min(perSlice, remaining);
            const Int64 bucket = std::max<Int64>(sub / perSlice, 1);
            (void)readSamplesMagnitude(revision, Range(position, sub), bucket, magnitudes, &samples);
            for (size_t c = 0; c < channels && c < magnitudes.size(); ++c)
                out[c].insert(out[c].end(), magnitudes[c].begin(), magnitudes[c].end());
            remaining -= slice;
            if (remaining <= 0) break;
            position += slice;
        }
        return true;
    });
    if (rendered) return std::move(*rendered);
    return goneRevisionError(revision);
}

} // namespace vesk
