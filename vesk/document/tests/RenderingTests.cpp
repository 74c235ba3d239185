// Waveform peaks, raw sample views and overview magnitudes of a revision.
#include "AudioDocumentFixture.h"

#include "vesk/document/SampleStatistics.h"
#include "vesk/document/WaveFormLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

namespace vesk::test {
namespace {

using Rendering = AudioDocumentTest;
using Peaks = std::vector<std::vector<Peak>>;
using Values = std::vector<std::vector<Float32>>;
const AudioFormat kMono{44100.0f, 1, 4};

TEST_F(Rendering, EmptyRevisionGivesNothingAndMiniMapKeepsItsOutput) {
    // The output lists start with a value in them, which tells a cleared list from one left alone.
    // The two peak readers clear theirs for the empty revision, while renderMiniMap leaves its
    // argument as it was.
    Peaks peaks{{Peak{1, 2}}};
    EXPECT_EQ(m_document->readPeaksMaxAvgEx(0, Range(0, 100), 10, peaks), 0);
    EXPECT_TRUE(peaks.empty());
    peaks = {{Peak{1, 2}}};
    auto rendered =
        m_document->renderWaveFormEx(0, Range(0, 100), 10, WaveDocument::WaveFormModePeaks, peaks);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered.value(), 0);
    EXPECT_TRUE(peaks.empty());
    Values values{{0.5f}};
    EXPECT_TRUE(m_document->renderMiniMap(0, Range(0, 100), 16, values));
    EXPECT_EQ(values, (Values{{0.5f}}));
}

// The staircase makes a bucket's minimum its first frame and its maximum its last.
void expectBuckets(const Peaks& peaks, const std::vector<std::pair<Int64, Int64>>& frames) {
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next case.
    ASSERT_EQ(peaks.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(peaks[c].size(), frames.size()) << "channel " << c;
        for (size_t k = 0; k < frames.size(); ++k) {
            // Channel 1 of the staircase lies 1e6 above channel 0: frame 299 is 299 on one and
            // 1000299 on the other, so swapped channels are noticed. Floats hold whole numbers of
            // this size exactly.
            const float offset = static_cast<float>(c) * 1e6f;
            EXPECT_EQ(peaks[c][k], (Peak{static_cast<float>(frames[k].first) + offset,
                                         static_cast<float>(frames[k].second) + offset}))
                << "channel " << c << " bucket " << k;
        }
    }
}

TEST_F(Rendering, PeakBucketsEndWithTheRangeOnlyWhereAWholeBucketFits) {
    struct Case {
        Int64 revisionLength;
        Range range;
        Int64 bucket;
        std::vector<std::pair<Int64, Int64>> frames; // first and last frame of every bucket
    };
    // A bucket counts if the revision, not the range, has room for all of it. With 1000 frames the
    // bucket at 900 would need 1200 and is dropped. With 2000 frames it's kept, but its peak
    // covers only 900..999, where the range ends.
    const std::vector<Case> cases{
        {1000, Range(0, 1000), 300, {{0, 299}, {300, 599}, {600, 899}}},
        {1000, Range(0, 1000), 250, {{0, 249}, {250, 499}, {500, 749}, {750, 999}}},
        {2000, Range(0, 1000), 300, {{0, 299}, {300, 599}, {600, 899}, {900, 999}}},
        {1000, Range(950, 100), 100, {}},
        {1000, Range(0, 0), 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.revisionLength << " range " << c.range.m_begin
                                          << "+" << c.range.m_length << " bucket " << c.bucket);
        const auto revision = finishedRevision(staircaseChunk(2, c.revisionLength));
        Peaks peaks;
        EXPECT_EQ(m_document->readPeaksMaxAvgEx(revision, c.range, c.bucket, peaks),
                  static_cast<Int64>(c.frames.size()));
        expectBuckets(peaks, c.frames);
    }
}

TEST_F(Rendering, MagnitudeBucketsAreWholeAndMayReachPastTheRange) {
    const auto revision = finishedRevision(staircaseChunk(1, 1000), kMono);
    Values values;
    // The starts are 0, 300, 600 and 900. The last would need frames up to 1200 of 1000, so three
    // values remain, each the last frame of its bucket.
    EXPECT_EQ(m_document->readSamplesMagnitude(revision, Range(0, 950), 300, values), 3);
    EXPECT_EQ(values, (Values{{299, 599, 899}}));
    // An empty range replaces the old values with one empty list per channel.
    EXPECT_EQ(m_document->readSamplesMagnitude(revision, Range(0, 0), 300, values), 0);
    EXPECT_EQ(values, (Values{{}}));
}

TEST_F(Rendering, ABucketSizeOfZeroGivesAnEmptyAnswerInsteadOfEndingTheProcess) {
    const auto revision = finishedRevision(staircaseChunk(2, 100));
    Peaks peaks;
    // A bucket of 0 would divide by zero or never advance. The answer is 0 with an empty list for
    // each of the two channels; the negative size below gets the same.
    EXPECT_EQ(m_document->readPeaksMaxAvgEx(revision, Range(0, 100), 0, peaks), 0);
    EXPECT_EQ(peaks, (Peaks{{}, {}}));
    Values values;
    EXPECT_EQ(m_document->readSamplesMagnitude(revision, Range(0, 100), -3, values), 0);
    EXPECT_EQ(values, (Values{{}, {}}));
}

TEST_F(Rendering, ARangeFarPastTheEndReservesOnlyWhatTheRevisionCanFill) {
    const auto revision = finishedRevision(staircaseChunk(2, 100));
    // With a begin of 50, begin plus length no longer fits an Int64, so the end can't be found by
    // plain addition. The count has to come from the revision: (100 - 50) / 10 = 5 buckets.
    const Int64 huge = std::numeric_limits<Int64>::max();
    Peaks peaks;
    EXPECT_EQ(m_document->readPeaksMaxAvgEx(revision, Range(0, huge), 1, peaks), 100);
    EXPECT_EQ(m_document->readPeaksMaxAvgEx(revision, Range(50, huge), 10, peaks), 5);
    EXPECT_EQ(peaks[0].back(), (Peak{90, 99}));
    Values values;
    // From 40 on, buckets of 20 end at 59, 79 and 99. On channel 1 each magnitude has the 1e6
    // offset added.
    EXPECT_EQ(m_document->readSamplesMagnitude(revision, Range(40, huge), 20, values), 3);
    EXPECT_EQ(values[1], (std::vector<Float32>{1e6f + 59, 1e6f + 79, 1e6f + 99}));
}

TEST_F(Rendering, WaveFormColumnsFollowTheRatioOfRangeAndWidth) {
    struct Case {
        Int64 frames;
        Range range;
        Int64 width;
        Int64 columns;
        Int64 framesPerColumn;
    };
    const std::vector<Case> cases{
        {44100, Range(0, 44100), 441, 441, 100}, // zoomed out: buckets of length / width
        {700, Range(0, 700), 500, 700, 1},       // within a factor of two: one peak per frame
        {100, Range(0, 100), 1000, 10, 10},      // fewer frames than columns: width / length
        {300, Range(-50, 100), 10, 10, 10},      // a negative begin starts at 0, length kept
        {300, Range(250, 100), 50, 50, 1},       // cut to end at the revision's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, width " << c.width);
        const auto revision = finishedRevision(staircaseChunk(2, c.frames));
        Peaks peaks;
        auto rendered =
            m_document->renderWaveFormEx(revision, c.range, c.width, WaveDocument::WaveFormModePeaks, peaks);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered.value(), c.columns);
        std::vector<std::pair<Int64, Int64>> frames;
        const Int64 first = std::max<Int64>(c.range.m_begin, 0);
        // Expected columns follow each other without gaps: at 100 frames per column, column 3
        // covers 300..399. The start is moved up to 0 as the renderer does for a negative begin.
        for (Int64 k = 0; k < c.columns; ++k)
            frames.push_back({first + k * c.framesPerColumn, first + (k + 1) * c.framesPerColumn - 1});
        expectBuckets(peaks, frames);
    }
}

TEST_F(Rendering, RawModeGivesOnePeakPerFrameAndUnknownModesAreRefusedAfterTheEarlyReturns) {
    const auto revision = finishedRevision(staircaseChunk(2, 100));
    Peaks peaks;
    // Raw mode ignores the width of 1000: five frames give five peaks whose minimum and maximum
    // are the same sample.
    auto raw =
        m_document->renderWaveFormEx(revision, Range(10, 5), 1000, WaveDocument::WaveFormModeRaw, peaks);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw.value(), 5);
    expectBuckets(peaks, {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}});

    const auto unknown = static_cast<WaveDocument::WaveFormMode>(2);
    peaks = {{Peak{7, 7}}};
    // A width of 0 returns before the output is touched, so the {7, 7} put there stays. Callers
    // can't take an empty list as the sign of an empty request.
    auto empty = m_document->renderWaveFormEx(revision, Range(0, 100), 0, unknown, peaks);
    ASSERT_TRUE(empty) << "an empty request returns before the mode is looked at";
    EXPECT_EQ(empty.value(), 0);
    EXPECT_EQ(peaks, (Peaks{{Peak{7, 7}}}));
    auto beyond = m_document->renderWaveFormEx(revision, Range(100, 10), 10, unknown, peaks);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond.value(), 0);
    // The events are read here too, so that the single error(4) below is known to come from the
    // refused call and not from the early returns.
    EXPECT_TRUE(pumpedEvents().empty());

    auto refused = m_document->renderWaveFormEx(revision, Range(0, 100), 10, unknown, peaks);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 4);
    EXPECT_EQ(refused.error().description, "Wave Form Rendering Mode not supported!");
    EXPECT_EQ(pumpedEvents(), std::vector<std::string>{"error(4)"});
}

TEST_F(Rendering, MiniMapRefusesSmallRequestsWithoutPostingThem) {
    const auto revision = finishedRevision(staircaseChunk(2, 100));
    Values values;
    struct Case {
        Range range;
        Int64 desired;
        int code;
        std::string message;
    };
    // The empty range is reported first: a size of 16 isn't below a length of 0 either, but the
    // code is 3 and not 5. The lower limit of 16 has code 4, a size too large for the range code
    // 5.
    const std::vector<Case> cases{
        {Range(0, 100), 15, 4, "inDesiredMiniMapSizeInFrames(15) must be >= 16!"},
        {Range(0, 100), 200, 5, "inDesiredMiniMapSizeInFrames(200) must be < range.length(100)"},
        {Range(40, 30), 100, 5, "inDesiredMiniMapSizeInFrames(100) must be < range.length(30)"},
        {Range(20, 0), 16, 3, "Range length is 0!"},
    };
    for (const auto& c : cases) {
        auto result = m_document->renderMiniMap(revision, c.range, c.desired, values);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().code, c.code) << c.message;
        EXPECT_EQ(result.error().description, c.message);
    }
    // The refusals only come back to the caller: the output stays empty and no event is posted,
    // unlike the refused mode of renderWaveFormEx.
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(pumpedEvents().empty());
}

// A view's worker may ask for a revision the history has dropped meanwhile, or for the one a window
// holds before its document has an active revision: the renderers answer it gone, not posted.
TEST_F(Rendering, RevisionsTheHistoryNoLongerHoldsAreAnsweredGone) {
    const auto dropped = finishedRevision(staircaseChunk(2, 1000));
    const auto kept = finishedRevision(staircaseChunk(2, 2000));
    // Starting the history at `kept` drops what came before it, which is both revision 0 and
    // `dropped`. The discarded session is a third way for a revision to go.
    ASSERT_TRUE(m_document->startHistoryAt(kept));
    const auto discarded = session(kept);
    ASSERT_TRUE(m_document->discardEditingSession(discarded));
    // Takes the events of the setup off the list, so the empty check after the loop speaks for the
    // renderers alone.
    pumpedEvents();

    const std::vector<std::pair<const char*, WaveDocumentRevisionID>> gone{
        {"the empty first revision", WaveDocumentRevisionID(0)},
        {"a revision with audio", dropped},
        {"a discarded session", discarded},
        {"no revision yet", WaveDocumentRevisionID(-1)},
    };
    for (const auto& [name, revision] : gone) {
        SCOPED_TRACE(name);
        for (const auto mode : {WaveDocument::WaveFormModePeaks, WaveDocument::WaveFormModeRaw}) {
            // The list starts filled because a gone revision must clear it; old peaks mustn't be
            // left to be drawn for a revision that no longer exists.
            Peaks peaks{{Peak{1, 2}}};
            auto rendered = m_document->renderWaveFormEx(revision, Range(0, 1000), 100, mode, peaks);
            ASSERT_FALSE(rendered);
            EXPECT_EQ(rendered.error().code, WaveDocument::kGoneRevisionError);
            EXPECT_TRUE(peaks.empty());
        }
        Values values;
        auto overview = m_document->renderMiniMap(revision, Range(0, 1000), 16, values);
        ASSERT_FALSE(overview);
        EXPECT_EQ(overview.error().code, WaveDocument::kGoneRevisionError);
        std::vector<Peaks> levels;
        const std::vector<Int64> counts{10, 100};
        auto scanned = renderWaveFormLevels(*m_document, revision, Range(0, 1000), counts, levels);
        ASSERT_FALSE(scanned);
        EXPECT_EQ(scanned.error().code, WaveDocument::kGoneRevisionError);
    }
    EXPECT_TRUE(pumpedEvents().empty());
    Peaks peaks;
    EXPECT_TRUE(
        m_document->renderWaveFormEx(kept, Range(0, 2000), 100, WaveDocument::WaveFormModePeaks, peaks));
    EXPECT_EQ(peaks.size(), 2u) << "the revision kept renders as before";
}

// The history drops a revision between a reader's lookups, as the one that replaces a new
// document's empty revision does on the main thread while a view's worker reads it.
TEST_F(Rendering, AReadEndsAsGoneOnlyWhenItsRevisionWent) {
    const auto first = finishedRevision(staircaseChunk(1, 100), kMono);
    const auto second = finishedRevision(staircaseChunk(1, 50), kMono);
    // The first lookup succeeds, then the history drops `first` and the second lookup fails.
    // readUnlessGone turns that failure into an empty result because the revision it was given has
    // gone by then. The last check has the same lookup fail while `second` is held, and there the
    // exception passes through.
    const auto goesMidway = m_document->readUnlessGone(first, [&] {
        const Int64 before = m_document->lengthInFrames(first);
        EXPECT_TRUE(m_document->startHistoryAt(second));
        return before + m_document->lengthInFrames(first);
    });
    EXPECT_FALSE(goesMidway);

    const auto held = m_document->readUnlessGone(second, [&] { return m_document->lengthInFrames(second); });
    EXPECT_EQ(held, std::optional<Int64>(50));
    // A failed lookup while the revision is held is the reader's fault, not a revision gone.
    EXPECT_THROW((void)m_document->readUnlessGone(second, [&] { return m_document->lengthInFrames(first); }),
                 std::out_of_range);
}

TEST_F(Rendering, MiniMapCutsTheRangeIntoSixteenSlicesAndAppends) {
    struct Case {
        Int64 frames;
        Int64 desired;
        size_t values;
        Int64 bucket; // frames per value: (frames / 16) / (desired / 16)
    };
    // 1000 / 100: slices of 62 frames give 7 values each, the 8 left over give 8.
    const std::vector<Case> cases{
        {1000, 100, 120, 10}, {1600, 160, 160, 10}, {100, 100, 100, 1}, {44100, 512, 531, 86}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, desired " << c.desired);
        const auto revision = finishedRevision(staircaseChunk(2, c.frames));
        // Only channel 0 has a list, holding one value. The call must append to it and add the
        // missing list for channel 1, hence the extra value counted for channel 0 only.
        Values values{{-1.0f}};
        ASSERT_TRUE(m_document->renderMiniMap(revision, Range(0, c.frames), c.desired, values));
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].size(), c.values + 1) << "the value already held stays first";
        EXPECT_EQ(values[0].front(), -1.0f);
        EXPECT_EQ(values[1].size(), c.values);
        EXPECT_EQ(values[0][1], static_cast<float>(c.bucket - 1)) << "the first value is the first bucket's";
        EXPECT_EQ(values[1].back(), static_cast<float>(c.frames - 1) + 1e6f) << "the last frame is counted";
    }
}

TEST_F(Rendering, PeaksAndMagnitudesOfARandomSignalMatchABruteForceScan) {
    // The fixed seed makes the same signal and ranges on each run with the same library, and the
    // trace names it with the case that failed.
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const Int64 length = 5003;
    SampleChunk signal(3, std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = value(random);
    const auto revision = finishedRevision(signal, AudioFormat{48000.0f, 3, 4});

    std::uniform_int_distribution<Int64> begin(0, length - 1);
    // 7, 8 and 9 lie around the eight lanes of the statistics scan, and 5003 takes the whole
    // signal as one bucket.
    for (Int64 bucket : {1, 2, 7, 8, 9, 64, 333, 1024, 5003}) {
        for (int trial = 0; trial < 4; ++trial) {
            // The first trial covers the whole signal. The others draw begin and count separately,
            // so a range may run past the end.
            const Int64 first = trial == 0 ? 0 : begin(random);
            const Int64 count = trial == 0 ? length : std::uniform_int_distribution<Int64>(1, length)(random);
            SCOPED_TRACE(::testing::Message()
                         << "seed " << seed << " bucket " << bucket << " range " << first << "+" << count);
            Peaks peaks;
            Values magnitudes;
            m_document->readPeaksMaxAvgEx(revision, Range(first, count), bucket, peaks);
            m_document->readSamplesMagnitude(revision, Range(first, count), bucket, magnitudes);
            for (size_t c = 0; c < 3; ++c) {
                Peaks::value_type expectedPeaks;
                Values::value_type expectedMagnitudes;
                // A bucket is expected when it starts inside the range and fits whole into the
                // signal. The two readers differ only in how much of it they scan: peaks stop at
                // the end of the range, magnitudes take the full bucket. For 0+100 with buckets of
                // 64, the second peak covers 64..99 and the second magnitude 64..127.
                for (Int64 at = first; at < first + count && at + bucket <= length; at += bucket) {
                    const auto n = std::min(bucket, first + count - at);
                    const auto* samples = signal[c].data() + at;
                    const auto [lo, hi] = std::minmax_element(samples, samples + n);
                    expectedPeaks.push_back(Peak{*lo, *hi});
                    float top = 0;
                    for (Int64 j = 0; j < bucket; ++j)
                        top = std::max(top, std::fabs(samples[j]));
                    expectedMagnitudes.push_back(top);
                }
                EXPECT_EQ(peaks[c], expectedPeaks) << "channel " << c;
                EXPECT_EQ(magnitudes[c], expectedMagnitudes) << "channel " << c;
            }
        }
    }
}

TEST_F(Rendering, OnePassLevelsEqualOneRenderPerCount) {
    struct Case {
        size_t channels;
        Int64 length;
        Range range;
    };
    const Int64 overFiveSeconds = 44100 * 5 + 1;
    const std::vector<Case> cases{
        {2, overFiveSeconds, Range(0, overFiveSeconds)},
        {1, 300007, Range(0, 300007)},
        {8, 250013, Range(0, 250013)},
        {2, 70001, Range(1234, 50000)}, // short last bucket
        {2, 70001, Range(-500, 1000000)},
        {1, 1, Range(0, 1)},
        {2, 5000, Range(6000, 10)},
    };
    // Besides the large counts there are 3, 1 and 0, so one pass also has to serve coarse levels
    // and the empty request. For the revision of a single frame, most of these ask for more
    // columns than there are frames.
    const std::vector<Int64> counts{1536, 4608, 13824, 18432, 73728, 196608, 3, 1, 0};
    const unsigned seed = 20261214;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.length << " frames, range "
                                          << c.range.m_begin << "+" << c.range.m_length << ", seed " << seed);
        SampleChunk signal(c.channels, std::vector<float>(static_cast<size_t>(c.length)));
        for (auto& channel : signal)
            for (auto& sample : channel)
                sample = value(random);
        const auto revision =
            finishedRevision(signal, AudioFormat{44100.0f, static_cast<Int32>(c.channels), 4});
        std::vector<Peaks> levels;
        ASSERT_TRUE(renderWaveFormLevels(*m_document, revision, c.range, counts, levels));
        ASSERT_EQ(levels.size(), counts.size());
        for (size_t i = 0; i < counts.size(); ++i) {
            // A new list for each count, because a count of 0 leaves its output untouched and
            // would otherwise compare the peaks of the count before it.
            Peaks expected;
            ASSERT_TRUE(m_document->renderWaveFormEx(revision, c.range, counts[i],
                                                     WaveDocument::WaveFormModePeaks, expected));
            EXPECT_EQ(levels[i], expected) << "count " << counts[i];
        }
    }
}

// Bucket reads as they were made one bucket at a time, the reference for the chunked reads.
Peaks peaksReadPerBucket(const AudioClip& clip, AudioClipRevisionID revision, Range range, Int64 bucket) {
    const Int64 length = clip.lengthInFrames(revision);
    Peaks out(static_cast<size_t>(clip.audioFormat(revision).channelCount));
    SampleChunk chunk;
    // The room left is compared as `length - at`, which can't overflow for a large bucket the way
    // `at + bucket` could. The read is cut at the end of the range, although the whole bucket has
    // to fit into the revision.
    for (Int64 at = range.m_begin; at < range.end() && bucket <= length - at; at += bucket) {
        if (clip.readSamples(revision, at, std::min(bucket, range.end() - at), chunk) == 0) break;
        // Each channel is scanned over its own length, since a channel that ends early gives a
        // shorter list than the others.
        for (size_t c = 0; c < out.size(); ++c)
            out[c].push_back(stats::minMax(chunk[c].data(), chunk[c].size()));
    }
    return out;
}

Values magnitudesReadPerBucket(const AudioClip& clip, AudioClipRevisionID revision, Range range,
                               Int64 bucket) {
    const Int64 length = clip.lengthInFrames(revision);
    Values out(static_cast<size_t>(clip.audioFormat(revision).channelCount));
    SampleChunk chunk;
    // Unlike the peak reference, the whole bucket is read even when it passes the end of the
    // range; only its start has to lie inside.
    for (Int64 at = range.m_begin; at < std::min(range.end(), length) && bucket <= length - at;
         at += bucket) {
        if (clip.readSamples(revision, at, bucket, chunk) == 0) break;
        for (size_t c = 0; c < out.size(); ++c)
            out[c].push_back(stats::maxMagnitude(chunk[c].data(), chunk[c].size()));
    }
    return out;
}

// Bit for bit, so that NaNs and signed zeros count.
template <typename T>
bool sameBits(const std::vector<std::vector<T>>& a, const std::vector<std::vector<T>>& b) {
    // Plain == won't do: a NaN is unequal to itself and 0.0 equals -0.0. Comparing bytes needs a T
    // without padding.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        // Empty lists skip memcmp because their data() may be null.
        if (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(T)) != 0)
            return false;
    }
    return true;
}

TEST_F(Rendering, ChunkedBucketReadsEqualReadsOfOneBucketAtATime) {
    struct Case {
        size_t channels;
        Int64 length;
        Range range;
        Int64 bucket;
        Int64 lastChannelShorterBy = 0;
    };
    // Two reads of 65536 frames and 7 more, 131079 in all. Buckets of 3 don't divide 65536, so one
    // straddles the first boundary (65536 = 3 * 21845 + 1), and 131079 is a multiple of 3, so the
    // last bucket is whole.
    const Int64 twoReads = (Int64{1} << 17) + 7;
    const std::vector<Case> cases{
        {1, twoReads, Range(0, twoReads), 3},
        {2, 200003, Range(5, 200000), 7},     // buckets straddling every read boundary
        {2, 200000, Range(11, 100003), 10},   // a short last bucket
        {3, 100001, Range(99, 200000), 1000}, // the range runs past the end
        {8, 140001, Range(0, 140001), 65537}, // buckets longer than a read
        {2, 70000, Range(-10, 1000), 10},
        {1, 70000, Range(69990, 100), 4},
        {2, 66000, Range(0, 66000), 1},
        {2, 90001, Range(0, 90001), 28, 30000}, // a channel that ends early
        {3, 140000, Range(3, 139990), 33, 65536},
    };
    const unsigned seed = 20261215;
    std::mt19937 random(seed);
    // A scan that meets a NaN or a zero of either sign depends on the order in which it compares.
    // These values show whether the chunked read scans each bucket just as one read of that bucket
    // does.
    const float special[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.channels << " channels, " << c.length << " frames, range " << c.range.m_begin << "+"
                     << c.range.m_length << ", bucket " << c.bucket << ", seed " << seed);
        const auto revision = session(0);
        const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(revision);
        m_clip->setAudioFormat(clipRevision, AudioFormat{44100.0f, static_cast<Int32>(c.channels), 4});
        // Pieces inserted last first, so the sample files hold them out of order and a read
        // crosses many blocks.
        std::vector<Int64> starts;
        // Piece lengths vary from 4099 to 4105 frames, so piece ends drift against the buckets and
        // the read boundaries.
        for (Int64 at = 0; at < c.length; at += 4099 + at % 7)
            starts.push_back(at);
        // Going backwards, each piece is inserted at 0 and pushes the later ones along, which
        // leaves the audio in order. In reverse, std::prev gives the next higher start, where this
        // piece ends: the piece at 0 ends at 4099. The first one handled has no such neighbour and
        // ends at the full length.
        for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
            const Int64 end = start == starts.rbegin() ? c.length : *std::prev(start);
            SampleChunk piece(c.channels, std::vector<float>(static_cast<size_t>(end - *start)));
            for (auto& channel : piece)
                for (auto& sample : channel)
                    sample = random() % 16 == 0 ? special[random() % 5]
                                                : std::uniform_real_distribution<float>(-1, 1)(random);
            ASSERT_EQ(m_clip->insertSamples(clipRevision, 0, piece), end - *start);
        }
        if (c.lastChannelShorterBy > 0) {
            // Cuts the tail off the last channel only. With 90001 frames less 30000, that channel
            // ends at 60001 while the first goes on.
            ASSERT_EQ(m_clip->deleteSamplesFromChannel(clipRevision, static_cast<int>(c.channels) - 1,
                                                       c.length - c.lastChannelShorterBy,
                                                       c.lastChannelShorterBy),
                      c.lastChannelShorterBy);
        }
        ASSERT_TRUE(m_document->finishEditingSession(revision, ""));

        Peaks peaks;
        m_document->readPeaksMaxAvgEx(revision, c.range, c.bucket, peaks);
        EXPECT_TRUE(sameBits(peaks, peaksReadPerBucket(*m_clip, clipRevision, c.range, c.bucket)));
        // Two empty results would also be equal, so a case has to give at least one peak. Only the
        // range with a negative begin is excused.
        EXPECT_FALSE(peaks[0].empty() && c.range.m_begin >= 0) << "the case reads something";
        Values magnitudes;
        m_document->readSamplesMagnitude(revision, c.range, c.bucket, magnitudes);
        EXPECT_TRUE(sameBits(magnitudes, magnitudesReadPerBucket(*m_clip, clipRevision, c.range, c.bucket)));
    }
}

TEST_F(Rendering, ReadSamplesGivesChannelZerosCountAndShorterListsPastTheEnd) {
    const auto revision = finishedRevision(staircaseChunk(2, 100));
    // Five lists go in and two must come out: the call sets the number to the revision's channels.
    SampleChunk out(5);
    EXPECT_EQ(m_document->readSamples(revision, Range(90, 20), out), 10);
    EXPECT_EQ(out, staircaseChunk(2, 10, 90));
    // A read that starts at the end gives 0 and empties both lists, so samples of the read before
    // don't linger.
    EXPECT_EQ(m_document->readSamples(revision, Range(100, 20), out), 0);
    EXPECT_EQ(out, (SampleChunk{{}, {}}));
}

} // namespace
} // namespace vesk::test

// The vector scan must give what the eight-lane rule gives, bit for bit, NaNs and signed zeros
// included, at every length and alignment.
TEST(SampleStatistics, VectorScanMatchesTheLaneRuleBitForBit) {
    // A new seed on each run covers more inputs over time. The trace prints it, and putting that
    // number here repeats a failed run.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const float special[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int round = 0; round < 300; ++round) {
        // Lengths start at 1, so runs shorter than the eight lanes and the various tails occur.
        // The offset of 0 to 7 floats shifts where the run starts in memory.
        const size_t count = std::uniform_int_distribution<size_t>(1, 100)(random);
        const size_t offset = std::uniform_int_distribution<size_t>(0, 7)(random);
        std::vector<float> samples(count + offset);
        for (float& s : samples)
            s = random() % 4 == 0 ? special[random() % 5]
                                  : std::uniform_real_distribution<float>(-1, 1)(random);
        const float* run = samples.data() + offset;

        // The reference scan written out lane by lane. Each lane's minimum and maximum start at
        // the first sample and its magnitude at 0, so lanes that receive nothing in a short run
        // don't change the result.
        float lo[8], hi[8], top[8] = {};
        std::fill(lo, lo + 8, run[0]);
        std::fill(hi, hi + 8, run[0]);
        for (size_t i = 0; i < count; ++i) {
            // Whole groups of eight are dealt out to the lanes and the tail goes to lane 0: of 19
            // samples, 0..15 fill the lanes twice and 16..18 join lane 0.
            const size_t lane = i < count / 8 * 8 ? i % 8 : 0;
            // The form of the comparison decides the special cases. Comparing with NaN is false,
            // so a NaN sample is passed over, but a NaN at the start of the run stays in the lanes
            // to the end. 0.0 and -0.0 compare equal, so the one already held is kept. std::min or
            // fmin could choose differently.
            lo[lane] = run[i] < lo[lane] ? run[i] : lo[lane];
            hi[lane] = run[i] > hi[lane] ? run[i] : hi[lane];
            top[lane] = std::fabs(run[i]) > top[lane] ? std::fabs(run[i]) : top[lane];
        }
        // The lanes are folded into lane 0 in rising order by the same comparisons. The order
        // matters for zeros: among equal ones the value of the lowest lane, with its sign, is the
        // one that remains.
        for (size_t lane = 1; lane < 8; ++lane) {
            lo[0] = lo[lane] < lo[0] ? lo[lane] : lo[0];
            hi[0] = hi[lane] > hi[0] ? hi[lane] : hi[0];
            top[0] = top[lane] > top[0] ? top[lane] : top[0];
        }
        const vesk::Peak peak = vesk::stats::minMax(run, count);
        EXPECT_TRUE(same(peak.min, lo[0]) && same(peak.max, hi[0])) << count << " at " << offset;
        EXPECT_TRUE(same(vesk::stats::maxMagnitude(run, count), top[0])) << count << " at " << offset;
    }
}
