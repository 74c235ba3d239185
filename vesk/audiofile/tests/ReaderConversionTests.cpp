#include "vesk/audiofile/ReaderConversion.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A source that hands out the given chunks one per call, then the end of the data.
ReaderConversion::Source scripted(std::vector<Result<SampleChunk>> chunks) {
    auto remaining = std::make_shared<std::vector<Result<SampleChunk>>>(std::move(chunks));
    return [remaining](Int64) -> Result<SampleChunk> {
        if (remaining->empty()) return SampleChunk(2);
        Result<SampleChunk> next = remaining->front();
        remaining->erase(remaining->begin());
        return next;
    };
}

} // namespace

TEST(ReaderConversion, FailedConversionIsAnErrorNotTheEndOfTheFile) {
    ReaderConversion conversion;
    ASSERT_TRUE(conversion.configure({44100, 2, 4}, {48000, 2, 4}).has_value());
    // Three lists where the file has two channels: the converter refuses the chunk.
    Result<SampleChunk> read = conversion.read(100, scripted({SampleChunk(3, std::vector<float>(10, 0.1f))}));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, 30);
}

TEST(ReaderConversion, SourceErrorsPassThrough) {
    ReaderConversion conversion;
    ASSERT_TRUE(conversion.configure({44100, 2, 4}, {44100, 2, 4}).has_value());
    Result<SampleChunk> read =
        conversion.read(100, scripted({Result<SampleChunk>(PXO_ERROR(15, "disk gone"))}));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, 15);
}

TEST(ReaderConversion, TinyInputsStillArriveThroughTheFlush) {
    ReaderConversion conversion;
    ASSERT_TRUE(conversion.configure({44100, 2, 4}, {22050, 1, 4}).has_value());
    // Three one-frame slices: far less than the resampler holds back.
    const auto source = scripted({SampleChunk{{0.1f}, {0.1f}}, SampleChunk{{0.1f}, {0.1f}},
                                  SampleChunk{{0.1f}, {0.1f}}, SampleChunk{{0.1f}, {0.1f}}});
    size_t frames = 0;
    for (int i = 0; i < 10; ++i) {
        Result<SampleChunk> read = conversion.read(1, source);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read.value().size(), 1u);
        if (read.value().front().empty()) break;
        frames += read.value().front().size();
    }
    EXPECT_EQ(frames, 2u);
}

TEST(ReaderConversion, RefusesFormatsTheConverterCannotTake) {
    ReaderConversion conversion;
    EXPECT_EQ(conversion.configure({44100, 2, 4}, {44100, 2, 2}).error().code, 24);
    EXPECT_EQ(conversion.configure({44100, 2, 4}, {0, 2, 4}).error().code, 24);
    EXPECT_EQ(conversion.configure({44100, 2, 4}, {44100, 0, 4}).error().code, 24);
}
