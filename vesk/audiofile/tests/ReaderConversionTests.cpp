/*
 * These tests drive the conversion step between a file's format and the output format without
 * touching a file. Each one calls configure with the two formats and then read with a frame count,
 * a chunk to fill and a source, a callback that the conversion calls for more file frames. A
 * source signals the end by succeeding with empty lists, and read does the same to its caller, so
 * errors and the end must stay distinct. The helpers supply scripted or unending sources, and the
 * last test compares against a plain converter run.
 */
#include "vesk/audiofile/ReaderConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace vesk;

namespace {

// A source that hands out the given chunks one per call, then the end of the data.
ReaderConversion::Source scripted(std::vector<Result<SampleChunk>> chunks) {
    // The list sits behind a shared pointer so that copies of the callback go on from the same
    // position instead of starting the script again.
    auto remaining = std::make_shared<std::vector<Result<SampleChunk>>>(std::move(chunks));
    return [remaining](Int64, SampleChunk& chunk) -> status {
        if (remaining->empty()) {
            // Two empty lists mean the end for the stereo file format that the tests using this
            // helper configure.
            chunk = SampleChunk(2);
            return true;
        }
        Result<SampleChunk> next = remaining->front();
        remaining->erase(remaining->begin());
        if (!next) return next.error();
        chunk = next.value();
        return true;
    };
}

// A source of n frames of a constant per call, counting the frames asked for.
ReaderConversion::Source endless(Int64& asked) {
    // The counter is captured by reference, so the caller's variable has to outlive the source.
    return [&asked](Int64 n, SampleChunk& chunk) -> status {
        asked += n;
        chunk.assign(2, std::vector<float>(static_cast<size_t>(n), 0.25f));
        return true;
    };
}

} // namespace

TEST(ReaderConversion, FailedConversionIsAnErrorNotTheEndOfTheFile) {
    ReaderConversion conversion;
    ASSERT_TRUE(conversion.configure({44100, 2, 4}, {48000, 2, 4}).has_value());
    // Three lists where the file has two channels: the converter refuses the chunk.
    SampleChunk chunk;
    // The rates differ, so the chunk must go through the converter. Its refusal has to come out as
    // error 30, as an empty success would read as the end of the file.
    status read = conversion.read(100, chunk, scripted({SampleChunk(3, std::vector<float>(10, 0.1f))}));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, 30);
}

TEST(ReaderConversion, SourceErrorsPassThrough) {
    ReaderConversion conversion;
    // Equal formats need no conversion, and the source's own code 15 must still reach the caller
    // unchanged.
    ASSERT_TRUE(conversion.configure({44100, 2, 4}, {44100, 2, 4}).has_value());
    SampleChunk chunk;
    status read = conversion.read(100, chunk, scripted({Result<SampleChunk>(PXO_ERROR(15, "disk gone"))}));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, 15);
}

TEST(ReaderConversion, TinyInputsStillArriveThroughTheFlush) {
    ReaderConversion conversion;
    ASSERT_TRUE(conversion.configure({44100, 2, 4}, {22050, 1, 4}).has_value());
    // Three one-frame slices: far less than the resampler holds back.
    const auto source = scripted({SampleChunk{{0.1f}, {0.1f}}, SampleChunk{{0.1f}, {0.1f}},
                                  SampleChunk{{0.1f}, {0.1f}}, SampleChunk{{0.1f}, {0.1f}}});
    // The four stereo frames at 44100 Hz make 4 * 22050 / 44100 = 2 mono frames, and these come
    // out only once the source has ended and the resampler is flushed.
    size_t frames = 0;
    SampleChunk chunk;
    // The bound keeps a read that fails to end from hanging the test. An empty chunk counts as the
    // end, so read must not return one merely because the resampler is still holding frames back.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(conversion.read(1, chunk, source).has_value());
        ASSERT_EQ(chunk.size(), 1u);
        if (chunk.front().empty()) break;
        frames += chunk.front().size();
    }
    EXPECT_EQ(frames, 2u);
}

TEST(ReaderConversion, RefusesFormatsTheConverterCannotTake) {
    ReaderConversion conversion;
    // Code 24 is for the output side: a width other than 4 bytes, a rate of 0 or no channels.
    EXPECT_EQ(conversion.configure({44100, 2, 4}, {44100, 2, 2}).error().code, 24);
    EXPECT_EQ(conversion.configure({44100, 2, 4}, {0, 2, 4}).error().code, 24);
    EXPECT_EQ(conversion.configure({44100, 2, 4}, {44100, 0, 4}).error().code, 24);
}

TEST(ReaderConversion, FileRatesOutsideOneHertzTo768KilohertzAreRefused) {
    ReaderConversion conversion;
    // A bad file rate has its own code, 25. 768001 lies one hertz above the highest accepted rate,
    // and both limits themselves pass in the loop below.
    for (const float rate : {0.5f, 1e9f, 768001.0f})
        EXPECT_EQ(conversion.configure({rate, 2, 4}, {44100, 2, 4}).error().code, 25) << rate;
    for (const float rate : {1.0f, 768000.0f})
        EXPECT_TRUE(conversion.configure({rate, 2, 4}, {44100, 2, 4}).has_value()) << rate;
}

TEST(ReaderConversion, AChunkStaysNearTheAskedSizeHoweverFarTheRatesLieApart) {
    // A header that says 1 Hz: one file frame becomes 44100 output frames, and the resampler
    // releases its output in bursts of millions.
    ReaderConversion conversion;
    ASSERT_TRUE(conversion.configure({1, 2, 4}, {44100, 2, 4}).has_value());
    Int64 asked = 0;
    const auto source = endless(asked);
    SampleChunk chunk;
    // Both reads use one conversion, so output left over from the first burst has to be kept for
    // the second. The first read asks for 4096 frames, less than a tenth of what a single file
    // frame becomes.
    for (const Int64 n : {Int64{4096}, Int64{441000}}) {
        ASSERT_TRUE(conversion.read(n, chunk, source).has_value());
        ASSERT_EQ(chunk.size(), 2u);
        // The source has no end, so an empty chunk would wrongly report one.
        EXPECT_GT(chunk[0].size(), 0u);
        EXPECT_LE(chunk[0].size(), static_cast<size_t>(n));
    }
}

// The reused-buffer, bounded reads must give exactly what one whole conversion gives, however the
// file and the reads are cut.
TEST(ReaderConversion, RandomlyCutReadsAreBitIdenticalToOneWholeConversion) {
    struct Case {
        AudioFormat file, output;
    };
    // The pairs cover equal formats, rates going up and down, a channel count changed alone or
    // together with the rate, and a wide ratio of 1 to 12.
    const Case cases[] = {
        {{44100, 2, 4}, {44100, 2, 4}}, {{44100, 2, 4}, {48000, 2, 4}}, {{48000, 2, 4}, {44100, 1, 4}},
        {{22050, 1, 4}, {44100, 2, 4}}, {{44100, 2, 4}, {44100, 1, 4}}, {{8000, 2, 4}, {96000, 2, 4}},
    };
    const unsigned seed = std::random_device{}();
    // The seed appears in a failure's message, so the same cuts and samples can be produced again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.file.sampleRate) + "/" + std::to_string(c.file.channelCount) + " -> " +
                     std::to_string(c.output.sampleRate) + "/" + std::to_string(c.output.channelCount));
        const size_t frames = std::uniform_int_distribution<size_t>(1, 30000)(random);
        SampleChunk file(static_cast<size_t>(c.file.channelCount), std::vector<float>(frames));
        std::uniform_real_distribution<float> sample(-1, 1);
        for (auto& list : file)
            for (float& value : list)
                value = sample(random);

        // This is the reference result. Equal formats must pass the samples through untouched,
        // otherwise one convert call takes the entire input and flush adds the tail that the
        // resampler still holds.
        SampleChunk whole;
        if (sameRateAndChannels(c.file, c.output)) {
            whole = file;
        } else {
            AudioFormatConverter converter;
            converter.setInputFormat(c.file);
            converter.setOutputFormat(c.output);
            ASSERT_EQ(converter.convert(file, whole), static_cast<Int64>(frames));
            converter.flush(whole);
        }

        size_t position = 0;
        const ReaderConversion::Source source = [&](Int64 n, SampleChunk& chunk) -> status {
            // The source gives what is left when less than n frames remain. Once position reaches
            // frames the count is 0, and the empty lists tell the conversion that the file has
            // ended.
            const size_t count = std::min<size_t>(frames - position, static_cast<size_t>(n));
            chunk.resize(file.size());
            for (size_t ch = 0; ch < file.size(); ++ch)
                chunk[ch].assign(file[ch].begin() + static_cast<std::ptrdiff_t>(position),
                                 file[ch].begin() + static_cast<std::ptrdiff_t>(position + count));
            position += count;
            return true;
        };
        ReaderConversion conversion;
        ASSERT_TRUE(conversion.configure(c.file, c.output).has_value());
        SampleChunk read(static_cast<size_t>(c.output.channelCount));
        SampleChunk chunk;
        for (;;) {
            // A new random size for each read moves the cuts around, so they fall at different
            // places in the resampler's state.
            const Int64 n = std::uniform_int_distribution<Int64>(1, 9000)(random);
            ASSERT_TRUE(conversion.read(n, chunk, source).has_value());
            ASSERT_EQ(chunk.size(), read.size());
            if (chunk.front().empty()) break;
            EXPECT_LE(chunk.front().size(), static_cast<size_t>(n));
            for (size_t ch = 0; ch < read.size(); ++ch)
                read[ch].insert(read[ch].end(), chunk[ch].begin(), chunk[ch].end());
        }
        ASSERT_EQ(read.size(), whole.size());
        for (size_t ch = 0; ch < read.size(); ++ch) {
            ASSERT_EQ(read[ch].size(), whole[ch].size());
            // Comparing memory is stricter than comparing values: even 0 and -0 would count as
            // different.
            EXPECT_EQ(0, std::memcmp(read[ch].data(), whole[ch].data(), read[ch].size() * sizeof(float)));
        }
    }
}
