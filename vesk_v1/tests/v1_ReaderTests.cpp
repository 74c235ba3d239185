/*
 * Checks the older bundle reader and file inspector against bundles whose sound and metadata are
 * known. sineBundle puts a sine into a fixture bundle, the Reading fixture writes it to a fresh
 * folder, and a reader given its output format and then opened hands the frames out in chunks
 * until an empty one marks the end. Converted reads are compared with a single pass through the
 * converter, and reads into a reused chunk with reads into new ones. The refusal tests expect
 * reader and inspector to agree and to give the same reason. The last test covers the length
 * scaling on its own, without a bundle.
 */
#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_RIXAudioFileReader.h"
#include "vesk_v1/v1_RIXFileInspector.h"

#include <cmath>
#include <limits>

namespace v1_test {
namespace {

using namespace v1_vesk;

constexpr double kRate = 8000;

// A bundle of `seconds` of a 440 Hz sine (channel 1 at half level), written in pieces so that
// the block list is more than one block.
FixtureBundle sineBundle(double seconds, int channels = 2) {
    const auto frames = static_cast<int64_t>(seconds * kRate);
    // simpleBundle supplies the metadata and files of the right length, and the loop below only
    // replaces the samples, so the two stay in step. `files` has two slots, so channels may be 1
    // or 2.
    auto bundle = simpleBundle(frames, kRate, channels);
    for (int c = 0; c < channels; ++c) {
        auto& file = bundle.files[static_cast<size_t>(c)];
        for (int64_t i = 0; i < frames; ++i)
            file[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * M_PI * 440 * i / kRate) / (1 + c));
    }
    return bundle;
}

class Reading : public BundleTest {
protected:
    // Returns the chunks as they came, including the empty one that ends the stream, and appends
    // the samples to `joined`, which must therefore start empty.
    std::vector<SampleChunk> readAll(RIXAudioFileReader& reader, int64_t chunkFrames, SampleChunk& joined) {
        std::vector<SampleChunk> chunks;
        // Stops a reader that never reports its end. The smallest chunks used here, 7 frames of
        // 11025, need 1575 reads and the empty one, well below the limit.
        for (int guard = 0; guard < 10000; ++guard) {
            SampleChunk chunk = reader.readSampleChunkWithSize(chunkFrames);
            chunks.push_back(chunk);
            if (chunk.empty() || chunk[0].empty()) break;
            joined.resize(chunk.size());
            for (size_t c = 0; c < chunk.size(); ++c)
                joined[c].insert(joined[c].end(), chunk[c].begin(), chunk[c].end());
        }
        return chunks;
    }
};

TEST_F(Reading, ChunksAtTheBundleRateComeWholeThenEmpty) {
    sineBundle(25).write(bundlePath());
    const auto before = snapshotTree(bundlePath());
    RIXAudioFileReader reader;
    reader.setOutputFormat({static_cast<float>(kRate), 2, 4});
    ASSERT_TRUE(reader.open(bundlePath()));
    EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(), 25 * 8000);
    SampleChunk joined;
    const auto chunks = readAll(reader, 10 * 8000, joined);
    // 25 seconds at 8000 Hz are 200000 frames: two chunks of 80000, one of 40000 and the empty
    // one.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0][0].size(), 80000u);
    EXPECT_EQ(chunks[1][1].size(), 80000u);
    EXPECT_EQ(chunks[2][0].size(), 40000u);
    EXPECT_TRUE(chunks[3].empty() || chunks[3][0].empty());
    EXPECT_EQ(reader.tell(), 200000);
    // A request for no frames also gives an empty chunk, so a caller cannot tell it from the end
    // by the result. It must leave the position alone.
    EXPECT_TRUE(reader.readSampleChunkWithSize(0).empty());
    EXPECT_EQ(reader.tell(), 200000);
    reader.close();
    // Taken after close(), so that anything written while closing would show up as well.
    EXPECT_EQ(snapshotTree(bundlePath()), before);
}

TEST_F(Reading, ConvertedLengthIsExactlyRateScaledWithNoSeams) {
    sineBundle(0.5).write(bundlePath());
    const struct {
        AudioFormat output;
        // The chunk sizes are chosen against the output length: 8000 frames leave a rest of 8
        // after 24 chunks of 333, while 11025 frames are exactly 1575 chunks of 7.
        int64_t chunk;
    } cases[] = {{{16000, 2, 4}, 1000}, {{16000, 2, 4}, 333}, {{22050, 1, 4}, 1000}, {{22050, 1, 4}, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.output.sampleRate) + " Hz, chunks of " + std::to_string(c.chunk));
        RIXAudioFileReader reader;
        reader.setOutputFormat(c.output);
        ASSERT_TRUE(reader.open(bundlePath()));
        // 4000 input frames become 8000 at 16000 Hz and 11025 at 22050 Hz. The length is announced
        // before anything is read and must match what the reads then deliver.
        const int64_t expected = std::llround(4000 * c.output.sampleRate / kRate);
        EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(), expected);
        SampleChunk joined;
        readAll(reader, c.chunk, joined);
        ASSERT_EQ(joined.size(), static_cast<size_t>(c.output.channelCount));
        EXPECT_EQ(static_cast<int64_t>(joined[0].size()), expected);

        // The same stream converted in one go.
        auto input = sineBundle(0.5).files;
        SampleChunk whole{input[0], input[1]}, oneShot;
        vesk::AudioFormatConverter converter;
        converter.setInputFormat({static_cast<float>(kRate), 2, 4});
        converter.setOutputFormat(c.output);
        converter.convert(whole, oneShot);
        // Adds the tail the converter still holds back, without which the one-go result could end
        // short of the joined chunks.
        converter.flush(oneShot);
        ASSERT_EQ(oneShot[0].size(), joined[0].size());
        float worst = 0;
        for (size_t i = 0; i < joined[0].size(); ++i)
            worst = std::max(worst, std::fabs(joined[0][i] - oneShot[0][i]));
        // A converter restarted at each chunk would leave jumps at the borders. The tolerance
        // allows for rounding only, as the sine reaches 1.0.
        EXPECT_LT(worst, 1e-5f);
    }
}

TEST_F(Reading, ReadsIntoOneReusedChunkHandOutWhatNewChunksHold) {
    sineBundle(2.5).write(bundlePath());
    for (const AudioFormat output :
         {AudioFormat{static_cast<float>(kRate), 2, 4}, AudioFormat{11025, 1, 4}}) {
        SCOPED_TRACE(output.to_string());
        // Two readers are needed because each read moves its own reader's position. They advance
        // in step, so read n of one matches read n of the other.
        RIXAudioFileReader fresh;
        RIXAudioFileReader reused;
        for (RIXAudioFileReader* reader : {&fresh, &reused}) {
            reader->setOutputFormat(output);
            ASSERT_TRUE(reader->open(bundlePath()));
        }
        SampleChunk chunk;
        // At 8000 Hz the 20000 frames come as 8000, 8000, 4000 and two empty reads. At 11025 Hz
        // there are three full chunks, a short one and one empty read. A reused chunk must shrink
        // along with them.
        for (int read = 0; read < 5; ++read) { // through the short last chunk to the end
            const SampleChunk expected = fresh.readSampleChunkWithSize(8000);
            reused.readSampleChunkWithSize(8000, chunk);
            ASSERT_EQ(chunk, expected) << "read " << read;
        }
        EXPECT_TRUE(chunk.empty() || chunk[0].empty());
        reused.readSampleChunkWithSize(0, chunk);
        EXPECT_TRUE(chunk.empty());
    }
}

TEST_F(Reading, OpenRefusesDamagedBundlesAndOtherSampleWidths) {
    sineBundle(0.1).write(bundlePath());
    RIXAudioFileReader reader;
    reader.setOutputFormat({8000, 2, 2});
    std::string log = capturedLog([&] { EXPECT_FALSE(reader.open(bundlePath())); });
    EXPECT_NE(log.find("32 bit"), std::string::npos) << log;
    reader.setOutputFormat({8000, 2, 4});
    log = capturedLog([&] { EXPECT_FALSE(reader.open(bundlePath("Missing.rix"))); });
    EXPECT_NE(log.find("Couldn't open"), std::string::npos);
    // After the failed open there is nothing to read, and the reader must answer with an empty
    // chunk.
    EXPECT_TRUE(reader.readSampleChunkWithSize(100).empty());
}

TEST_F(Reading, InspectorReportsFormatAndLengths) {
    sineBundle(0.125, 1).write(bundlePath());
    RIXFileInspector inspector;
    AudioFormat format;
    // Nothing has been inspected yet, so the getter must report failure.
    EXPECT_FALSE(inspector.getAudioFormat(format));
    ASSERT_TRUE(inspector.inspectFile(bundlePath()));
    ASSERT_TRUE(inspector.getAudioFormat(format));
    EXPECT_EQ(format, (AudioFormat{8000, 1, 4}));
    Int64 frames = 0;
    ASSERT_TRUE(inspector.getLengthInFrames(frames));
    EXPECT_EQ(frames, 1000);
    ASSERT_TRUE(inspector.getLengthInFramesUsingAudioFormat({4000, 2, 4}, frames));
    // 1000 frames at 8000 Hz last as long as 500 at 4000 Hz. The differing channel count has no
    // influence, since a frame covers all channels.
    EXPECT_EQ(frames, 500);
    double seconds = 0;
    ASSERT_TRUE(inspector.getDurationInSeconds(seconds));
    EXPECT_DOUBLE_EQ(seconds, 0.125);
    std::string title = "kept";
    EXPECT_FALSE(inspector.getTitle(title));
    // A getter that returns false must leave the caller's variable as it was.
    EXPECT_EQ(title, "kept");
    // The contents are a proper bundle, so only the extension can be the reason for the refusal.
    simpleBundle(4).write(bundlePath("Wrong.wav"));
    const std::string log =
        capturedLog([&] { EXPECT_FALSE(inspector.inspectFile(bundlePath("Wrong.wav"))); });
    EXPECT_NE(log.find(".rix document"), std::string::npos);
}

// Rates the older loader takes but no reader can convert from: the inspector refuses them too,
// with the reader's reason, and a bundle the loader refuses gives the broken rule to the caller.
TEST_F(Reading, InspectorRefusesWhatTheReaderRefusesAndBothSayWhy) {
    struct Case {
        const char* what;
        FixtureBundle bundle;
        const char* reason;
    };
    // simpleBundle has a single revision with UID 0, so any other number names a revision that is
    // not there.
    auto withUID = [](int64_t uid) {
        auto bundle = simpleBundle(8);
        (*bundle.rootDictionary()["state"].dictionary())["activeRevisionUID"] = uid;
        return bundle;
    };
    // The reasons quote the rate as a float: the float nearest to 1e12 is 999999995904, hence
    // 9.999999959e+11. 768001 fits a float exactly and appears unchanged.
    const std::vector<Case> cases = {
        {"a rate of 1e-30 Hz", simpleBundle(8, 1e-30), "states a sample rate of 1.000000003e-30 Hz"},
        {"a rate of 1e12 Hz", simpleBundle(8, 1e12), "states a sample rate of 9.999999959e+11 Hz"},
        {"a rate of 768001 Hz", simpleBundle(8, 768001), "states a sample rate of 768001 Hz"},
        {"an active revision that does not exist", withUID(5), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.bundle.write(bundlePath());
        RIXAudioFileReader reader;
        reader.setOutputFormat({44100, 2, 4});
        RIXFileInspector inspector;
        (void)capturedLog([&] {
            EXPECT_FALSE(reader.open(bundlePath()));
            EXPECT_FALSE(inspector.inspectFile(bundlePath()));
        });
        EXPECT_FALSE(reader.problem().empty());
        // The texts must be identical, so a reason worded anew in just one of the two classes
        // fails here.
        EXPECT_EQ(inspector.problem(), reader.problem());
        EXPECT_NE(reader.problem().find(c.reason), std::string::npos) << reader.problem();
    }
}

TEST(OlderLengths, ScalingToAnotherRateSaturatesInsteadOfOverflowing) {
    constexpr Int64 kLargest = std::numeric_limits<Int64>::max();
    // The first two results would exceed 64 bits and must stop at the largest value: one is scaled
    // up 768000 times, the other by only about 9 percent, but from the maximum itself.
    EXPECT_EQ(lengthAtRate(kLargest / 2, 1, 768000), kLargest);
    EXPECT_EQ(lengthAtRate(kLargest, 44100, 48000), kLargest);
    EXPECT_EQ(lengthAtRate(1000, 8000, 4000), 500);
    // A source rate of 0 gives the length 0 instead of a division by zero.
    EXPECT_EQ(lengthAtRate(1000, 0, 4000), 0);
}

} // namespace
} // namespace v1_test
