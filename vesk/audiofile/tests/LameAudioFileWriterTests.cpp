/*
 * Checks the MP3 writer by making files from generated sines in a temporary folder and then
 * inspecting them. Export tests fill an Export, pass it to writeMp3 and judge the result from its
 * raw bytes, from ffprobe or mpg123, or by decoding it with the reader. Byte checks chain through
 * the file: the ID3v2 size gives the offset of the first frame, and that frame's length gives the
 * offset of the second. Failure tests drive the writer directly: formats first, then open, chunks
 * and close. Genre lookup and interleaving are also tested without a file, and tests that depend
 * on an external tool are skipped where it is not installed.
 */
#include "testsupport/FileSizeLimit.h"
#include "testsupport/RunSkip.h"
#include "vesk/audiofile/CoreAudioFileReader.h"
#include "vesk/audiofile/LameAudioFileWriter.h"
#include "vesk/audiofile/tests/AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using vesk::AudioFileWriterFlags;
using vesk::AudioFormat;
using vesk::LameAudioFileWriter;
using vesk::SampleChunk;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using vesk::test::TempDir;

// Unsigned bytes let header values compare directly with 0xFF and shift without sign extension;
// where char is signed, that byte would read as -1.
std::vector<unsigned char> readBytes(const std::string& path) {
    const std::string bytes = vesk::test::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::string run(const std::string& command) {
    return vesk::test::runTool(command).output;
}

// The shell exits with zero when it finds the command. The name is pasted in unquoted, so pass a
// plain word.
bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

// A sine per channel, channel c at 220 * (c + 1) Hz.
SampleChunk sines(size_t channels, size_t frames, float rate) {
    // Indexed by channel, then frame. Phase restarts at zero on each call, and different pitches
    // per channel make a swap or a mix visible.
    SampleChunk chunk(channels, std::vector<float>(frames));
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            chunk[c][i] = 0.5f * std::sin(2.0f * float(M_PI) * 220.0f * float(c + 1) * float(i) / rate);
    return chunk;
}

// Defaults describe one second of 44.1 kHz stereo. Cut into chunks of 44096, the 44100 frames
// leave a short last chunk of 4, so uneven endings are covered without asking for them.
struct Export {
    AudioFormat input{44100, 2, 4};
    AudioFormat output{44100, 2, 2};
    AudioFileWriterFlags flags;
    size_t frames = 44100;
    size_t chunkFrames = 44096;
};

// Writes a sine export and closes the writer; fails the test on any error.
void writeMp3(const std::string& path, const Export& e) {
    LameAudioFileWriter writer;
    // The channel count is held at zero or more before it becomes a size_t, where a negative value
    // would turn into a huge allocation.
    const auto written = vesk::test::writeInSlices(
        writer, path, e.input, e.output, e.flags,
        sines(size_t(std::max(e.input.channelCount, 0)), e.frames, e.input.sampleRate), e.chunkFrames);
    // A fatal assertion only returns from this helper, which is why it returns void. The calling
    // test records the failure but goes on to its next line.
    ASSERT_TRUE(written) << written.error().description;
}

// Gives the whole tag length, the 10-byte header included, or 0 without a tag, so the result
// always serves as the offset of the first frame. The size bytes carry 7 bits each: 0, 0, 2, 1
// means 2 * 128 + 1 = 257, and the function returns 267.
size_t id3v2Size(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return 0;
    return 10 + ((size_t(bytes[6]) << 21) | (size_t(bytes[7]) << 14) | (size_t(bytes[8]) << 7) | bytes[9]);
}

bool startsWith(const std::vector<unsigned char>& bytes, size_t at, const std::string& text) {
    return at + text.size() <= bytes.size() && std::equal(text.begin(), text.end(), bytes.begin() + long(at));
}

// The match must lie wholly inside the half-open range from..to. The upper end is cut to the file
// size, but from must not lie beyond that end.
bool contains(const std::vector<unsigned char>& bytes, size_t from, size_t to, const std::string& text) {
    const auto end = bytes.begin() + long(std::min(to, bytes.size()));
    return std::search(bytes.begin() + long(from), end, text.begin(), text.end()) != end;
}

// Bit rate in kbit/s of the MPEG-1 Layer III frame header at offset.
int frameBitrate(const std::vector<unsigned char>& bytes, size_t at) {
    // The upper four bits of the third header byte pick the entry: 0x90 gives index 9, 128 kbit/s.
    // The first and last entries state no usable rate and read as 0.
    static const int kRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    return kRates[bytes[at + 2] >> 4];
}

size_t frameLength(const std::vector<unsigned char>& bytes, size_t at) {
    static const int kRates[] = {44100, 48000, 32000, 0};
    // Bits 2 and 3 of the same byte pick the sample rate. Index 3 is reserved and gives 0, which
    // the division below cannot take, so the offset must point at a real MPEG-1 frame header.
    const int rate = kRates[(bytes[at + 2] >> 2) & 3];
    // 1152 samples per frame make 144 bytes per bit/s over the rate, rounded down, plus one if the
    // padding bit is set. At 128 kbit/s and 44100 Hz that is 417 bytes, or 418 padded.
    return size_t(144000 * frameBitrate(bytes, at) / rate + ((bytes[at + 2] >> 1) & 1));
}

// Reads a fixed-width field of the tag in the last 128 bytes, so the file must be at least that
// long. Text stops at the first NUL; a field filled to its full width has none and is returned
// whole.
std::string id3v1Field(const std::vector<unsigned char>& bytes, size_t offset, size_t length) {
    const size_t tag = bytes.size() - 128;
    std::string text(bytes.begin() + long(tag + offset), bytes.begin() + long(tag + offset + length));
    return text.substr(0, text.find('\0'));
}

using vesk::test::withMetadata;

TEST(LameAudioFileWriter, FileHoldsId3v2ThenInfoFrameThenAudioAndEndsWithOneId3v1) {
    TempDir dir;
    Export e;
    e.flags = withMetadata();
    writeMp3((dir / "song.mp3"), e);

    const auto bytes = readBytes((dir / "song.mp3"));
    const size_t tagSize = id3v2Size(bytes);
    // More than 10 means the tag holds frames, not just its header.
    ASSERT_GT(tagSize, 10u);
    EXPECT_EQ(bytes[3], 3); // ID3v2.3

    // The information frame sits where the first audio frame begins, directly after the tag.
    ASSERT_GT(bytes.size(), tagSize + 4);
    EXPECT_EQ(bytes[tagSize], 0xFF);
    // Together with the 0xFF before it, the top three bits complete the eleven set bits that mark
    // a frame start.
    EXPECT_EQ(bytes[tagSize + 1] & 0xE0, 0xE0);
    const size_t infoLength = frameLength(bytes, tagSize);
    // "Info" is the marker for a constant bit rate; variable-rate files carry "Xing" in the same
    // place.
    EXPECT_TRUE(contains(bytes, tagSize, tagSize + infoLength, "Info"));
    EXPECT_TRUE(contains(bytes, tagSize, tagSize + infoLength, "LAME"));
    EXPECT_EQ(bytes[tagSize + infoLength], 0xFF) << "an audio frame follows the information frame";

    // Exactly one ID3v1 tag, holding what Latin-1 can of the text.
    ASSERT_TRUE(startsWith(bytes, bytes.size() - 128, "TAG"));
    // A second tag would sit in the 128 bytes just before the last one.
    EXPECT_FALSE(startsWith(bytes, bytes.size() - 256, "TAG"));
    EXPECT_EQ(id3v1Field(bytes, 3, 30), "Caf\xE9");
    // Each of the two Chinese characters becomes a single question mark, not one for each of its
    // UTF-8 bytes.
    EXPECT_EQ(id3v1Field(bytes, 33, 30), "\xC6r\xF8 ??");
    EXPECT_EQ(id3v1Field(bytes, 63, 30), "Plain Album");
    EXPECT_EQ(id3v1Field(bytes, 93, 4), "2014");
    // ID3v1 has one byte for the track number, so only the 3 of "3/12" is kept.
    EXPECT_EQ(bytes[bytes.size() - 128 + 126], 3); // track
    EXPECT_EQ(bytes[bytes.size() - 1], 17);        // Rock
}

TEST(LameAudioFileWriter, NonAsciiTextReadsBackThroughFfprobeAndMpg123) {
    if (!haveTool("ffprobe") || !haveTool("mpg123")) MORVA_SKIP_MISSING("ffprobe or mpg123 is not installed");
    TempDir dir;
    Export e;
    e.flags = withMetadata();
    // Fields ID3v1 has no slot for go into the ID3v2 tag alone.
    e.flags.metadata.composer = "Jóhann";
    e.flags.metadata.copyright = "© Us";
    e.flags.metadata.tempo = "120";
    const std::string path = (dir / "song.mp3");
    writeMp3(path, e);

    const std::string tags =
        run("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'");
    // The newline in each expected string pins the end of the value, so trailing bytes would fail
    // the match.
    EXPECT_NE(tags.find("TAG:title=Café\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:artist=Ærø 北京\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:album=Plain Album\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:comment=Überall\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:track=3/12\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:composer=Jóhann\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:copyright=© Us\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:TBPM=120\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:genre=Rock\n"), std::string::npos) << tags;

    // Test mode decodes the whole file without playing it. The titles and any complaints go to
    // standard error, hence the redirection.
    const std::string played = run("mpg123 -t '" + path + "' 2>&1");
    EXPECT_NE(played.find("Title:   Café"), std::string::npos) << played;
    EXPECT_NE(played.find("Artist:  Ærø 北京"), std::string::npos) << played;
    EXPECT_EQ(played.find("error"), std::string::npos) << played;
}

TEST(LameAudioFileWriter, GenreMatchesEncoderNamesInAnyCaseOrIsLeftOut) {
    struct Case {
        const char* genre;
        int number;
    };
    // "Rockabilly2" begins with a known name, so it shows that a matching prefix is not enough.
    // Unknown and empty names both give -1.
    for (const Case& c : {Case{"rock", 17}, Case{"ROCK", 17}, Case{"Rock", 17}, Case{"classic rock", 1},
                          Case{"Rockabilly2", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.genre);
        EXPECT_EQ(vesk::mp3::genreNumber(c.genre), c.number);
    }

    TempDir dir;
    // In the file, a genre without a number is stored as 255 in the last ID3v1 byte, and the ID3v2
    // tag then has no TCON frame at all.
    for (const Case& c : {Case{"ROCK", 17}, Case{"Rockabilly2", 255}}) {
        SCOPED_TRACE(c.genre);
        Export e;
        e.frames = 4410;
        e.flags.writeMetadata = true;
        e.flags.metadata.title = "T";
        e.flags.metadata.genre = c.genre;
        writeMp3((dir / "genre.mp3"), e);
        const auto bytes = readBytes((dir / "genre.mp3"));
        EXPECT_EQ(bytes.back(), c.number);
        EXPECT_EQ(contains(bytes, 0, id3v2Size(bytes), "TCON"), c.number != 255);
    }
}

// One NaN condemns the whole list of its channel, not just the one sample: the other channel's
// list is used for both sides. Clipping to -1..1 applies to what remains.
TEST(LameAudioFileWriter, NaNListIsReplacedByTheOtherSideAndSamplesAreClippedToFullScale) {
    const std::vector<float> a{0.1f, 0.2f, 0.3f};
    const std::vector<float> b{-0.1f, -0.2f, -0.3f};
    const std::vector<float> aNaN{0.1f, kNaN, 0.3f};
    const std::vector<float> bNaN{-0.1f, -0.2f, kNaN};
    const std::vector<float> aInf{0.1f, kInf, 0.3f};
    // The two infinities add up to NaN although no sample is one, so this list is replaced like a
    // NaN list. The single infinity in aInf leaves the sum infinite and is merely clipped to 1.0.
    const std::vector<float> bInfs{kInf, -0.2f, -kInf};
    // Builds left, right, left, right; the right list must be at least as long as the left.
    auto pairOf = [](const std::vector<float>& l, const std::vector<float>& r) {
        std::vector<float> out;
        for (size_t i = 0; i < l.size(); ++i) {
            out.push_back(l[i]);
            out.push_back(r[i]);
        }
        return out;
    };
    struct Case {
        const char* name;
        SampleChunk chunk;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"clean stereo", {a, b}, pairOf(a, b)},
        {"mono feeds both sides", {a}, pairOf(a, a)},
        {"NaN on the right: left on both sides", {a, bNaN}, pairOf(a, a)},
        {"NaN on the left: right on both sides", {aNaN, b}, pairOf(b, b)},
        {"NaN on both: left on both sides", {aNaN, bNaN}, pairOf(aNaN, aNaN)},
        {"one infinity is no NaN and is clipped", {aInf, b}, pairOf({0.1f, 1.0f, 0.3f}, b)},
        {"samples past full scale are clipped", {{1e6f, -3.0f, 0.5f}, b}, pairOf({1.0f, -1.0f, 0.5f}, b)},
        {"+inf and -inf in one list sum to NaN", {a, bInfs}, pairOf(a, a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> got;
        EXPECT_TRUE(vesk::mp3::interleaveForEncoder(c.chunk, got));
        ASSERT_EQ(got.size(), c.expected.size());
        // NaN never equals itself, so the case where both sides stay NaN needs its own test.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.expected[i] || (std::isnan(got[i]) && std::isnan(c.expected[i]))) << i;
    }
    // Starts non-empty so that finding it empty afterwards proves a refused call clears the
    // output. Three channels are refused here, lists of unequal length below.
    std::vector<float> refused{1.0f};
    EXPECT_FALSE(vesk::mp3::interleaveForEncoder({a, b, a}, refused));
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(vesk::mp3::interleaveForEncoder({a, {0.1f}}, refused));
    EXPECT_TRUE(refused.empty());
}

TEST(LameAudioFileWriter, BitrateZeroKeepsEncoderDefaultAndOtherwiseIsConstant) {
    TempDir dir;
    // Pairs of requested and expected kbit/s; a request of 0 must come out as 128.
    for (const auto& [asked, expected] : {std::pair{0, 128}, std::pair{192, 192}, std::pair{64, 64}}) {
        SCOPED_TRACE(asked);
        Export e;
        e.frames = 44100 / 4;
        e.flags.bitrate = asked;
        writeMp3((dir / "rate.mp3"), e);
        const auto bytes = readBytes((dir / "rate.mp3"));
        const size_t first = id3v2Size(bytes);
        // The rate is read from the second frame, since the first is the information frame and
        // holds no audio.
        const size_t second = first + frameLength(bytes, first);
        // The checked access throws, and so fails the test, if the computed offset lies past the
        // end of the file.
        ASSERT_EQ(bytes.at(second), 0xFF);
        EXPECT_EQ(frameBitrate(bytes, second), expected);
    }
}

TEST(LameAudioFileWriter, MonoInputAndMonoOutputDecodeAsExpected) {
    if (!haveTool("ffprobe")) MORVA_SKIP_MISSING("ffprobe is not installed");
    TempDir dir;
    struct Case {
        int outputChannels;
        const char* expected;
    };
    for (const Case& c : {Case{2, "2"}, Case{1, "1"}}) {
        SCOPED_TRACE(c.outputChannels);
        Export e;
        e.input = {44100, 1, 4};
        e.output = {44100, c.outputChannels, 2};
        e.frames = 1024 * 8;
        e.chunkFrames = 1024;
        writeMp3((dir / "mono.mp3"), e);
        const std::string channels =
            run("ffprobe -v error -show_entries stream=channels -of default=nw=1:nk=1 '" +
                (dir / "mono.mp3") + "'");
        EXPECT_EQ(channels, std::string(c.expected) + "\n");
        if (c.outputChannels == 2 && haveTool("mpg123")) {
            // Decoded 16-bit stereo: the duplicated mono input gives equal sides.
            const std::string pcm = run("mpg123 -q -s '" + (dir / "mono.mp3") + "'");
            // Four bytes make one 16-bit stereo frame, so this asks for at least 4096 of the 8192
            // frames written.
            ASSERT_GE(pcm.size(), 4u * 4096);
            const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
            int loud = 0;
            for (size_t i = 0; i + 1 < pcm.size() / 2; i += 2) {
                // A difference of 2 steps is allowed for rounding in the codec.
                EXPECT_NEAR(samples[i], samples[i + 1], 2) << i;
                // The half-scale sine peaks near 16384, so about two thirds of the samples pass
                // 8000. That is well over the 1000 required below, while silence, which also has
                // equal sides, would give none.
                loud += std::abs(samples[i]) > 8000;
            }
            EXPECT_GT(loud, 1000) << "the sine came through";
        }
    }
}

TEST(LameAudioFileWriter, ResamplesAndCountsFramesInInputFormat) {
    if (!haveTool("ffprobe")) MORVA_SKIP_MISSING("ffprobe is not installed");
    TempDir dir;
    Export e;
    e.input = {48000, 2, 4};
    e.output = {22050, 2, 2};
    e.frames = 200000; // one chunk that needs a bigger output buffer
    e.chunkFrames = 200000;
    writeMp3((dir / "resampled.mp3"), e);
    const std::string probed =
        run("ffprobe -v error -show_entries stream=sample_rate,duration -of default=nw=1 '" +
            (dir / "resampled.mp3") + "'");
    EXPECT_NE(probed.find("sample_rate=22050"), std::string::npos) << probed;
    const auto at = probed.find("duration=");
    ASSERT_NE(at, std::string::npos) << probed;
    // Skips the nine characters of "duration=". The 200000 frames last about 4.17 s at the input
    // rate; counting them at 22050 Hz would give about 9.07 s, far outside the tolerance.
    EXPECT_NEAR(std::stod(probed.substr(at + 9)), 200000.0 / 48000.0, 0.1);
}

// A document's own rate above 48 kHz, or one between the storable ones, is written at the
// nearest rate an MP3 file can state.
TEST(LameAudioFileWriter, AnOutputRateMP3CannotStoreBecomesTheNearestStorableOne) {
    if (!haveTool("ffprobe")) MORVA_SKIP_MISSING("ffprobe is not installed");
    const struct {
        float rate;
        int stored;
    } cases[] = {{96000, 48000}, {192000, 48000}, {88200, 48000}, {12345, 12000}, {44000, 44100}};
    // 12345 lies 345 above 12000 but 1320 above 11025, and 44000 lies only 100 below 44100. Rates
    // over 48000 all come down to that value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TempDir dir;
        Export e;
        e.input = {c.rate, 2, 4};
        e.output = {c.rate, 2, 2};
        // Half a second at any rate, so one expected duration serves all cases and a file merely
        // relabelled with the stored rate would miss it: 96000 Hz would last 1 s.
        e.frames = size_t(c.rate / 2);
        writeMp3((dir / "rate.mp3"), e);
        const std::string probed =
            run("ffprobe -v error -show_entries stream=sample_rate,duration -of default=nw=1 '" +
                (dir / "rate.mp3") + "'");
        EXPECT_NE(probed.find("sample_rate=" + std::to_string(c.stored)), std::string::npos) << probed;
        const auto at = probed.find("duration=");
        ASSERT_NE(at, std::string::npos) << probed;
        // ffprobe counts the encoder's padding, up to a few frames of 1152 or 576 samples.
        EXPECT_NEAR(std::stod(probed.substr(at + 9)), 0.5, 0.15);
    }
}

TEST(LameAudioFileWriter, OpenFailuresReportTheirCodeAndCreateNoFile) {
    TempDir dir;
    struct Case {
        const char* name;
        AudioFormat input;
        AudioFormat output;
        std::string path;
        int code;
    };
    // Code 7 stands for formats the writer refuses, code 5 for a path it cannot write to.
    const Case cases[] = {
        {"three channels", {44100, 3, 4}, {44100, 2, 2}, (dir / "a.mp3"), 7},
        {"no input format", {0, 0, 0}, {44100, 2, 2}, (dir / "a.mp3"), 7},
        {"missing folder", {44100, 2, 4}, {44100, 2, 2}, (dir / "missing/a.mp3"), 5},
        {"path is a folder", {44100, 2, 4}, {44100, 2, 2}, dir / "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LameAudioFileWriter writer;
        writer.setInputFormat(c.input);
        writer.setOutputFormat(c.output);
        auto opened = writer.open(c.path, AudioFileWriterFlags{});
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code, c.code) << opened.error().description;
        writer.close(); // harmless after a failed open
    }
    // Counts every entry, so a leftover temporary file would fail this too.
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST(LameAudioFileWriter, ChunkErrors) {
    TempDir dir;
    LameAudioFileWriter writer;
    writer.setInputFormat({44100, 2, 4});
    writer.setOutputFormat({44100, 2, 2});
    // Starts at -1 so that the 0 checked further down can only have come from the writer.
    vesk::Int64 written = -1;
    auto notOpen = writer.writeSampleChunk(sines(2, 64, 44100), written);
    ASSERT_FALSE(notOpen);
    EXPECT_EQ(notOpen.error().code, 5);

    ASSERT_TRUE(writer.open((dir / "x.mp3"), AudioFileWriterFlags{}));
    // Channels without frames give code 1; a chunk of the wrong shape, with unequal lists or a
    // channel count other than the input format's, gives code 2.
    auto empty = writer.writeSampleChunk(SampleChunk{{}, {}}, written);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, 1);
    EXPECT_EQ(written, 0);
    auto unequal = writer.writeSampleChunk(SampleChunk{{0.1f, 0.2f}, {0.1f}}, written);
    ASSERT_FALSE(unequal);
    EXPECT_EQ(unequal.error().code, 2);
    auto tooMany = writer.writeSampleChunk(sines(3, 64, 44100), written);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().code, 2);
}

TEST(LameAudioFileWriter, ReplacesAnExistingFileOnlyWhenClosedWhole) {
    TempDir dir;
    const std::string path = (dir / "keep.mp3");
    std::ofstream(path) << "previous export";

    {
        // An export abandoned after a chunk (the caller never reaches close) leaves the old file.
        LameAudioFileWriter writer;
        writer.setInputFormat({44100, 2, 4});
        writer.setOutputFormat({44100, 2, 2});
        ASSERT_TRUE(writer.open(path, AudioFileWriterFlags{}));
        vesk::Int64 written = 0;
        // The block ends here without close, so destroying the writer must discard the unfinished
        // export.
        ASSERT_TRUE(writer.writeSampleChunk(sines(2, 4096, 44100), written));
    }
    EXPECT_EQ(readBytes(path).size(), std::string("previous export").size());

    writeMp3(path, Export{});
    const auto bytes = readBytes(path);
    EXPECT_TRUE(startsWith(bytes, 0, "ID3"));
    // One second at 128 kbit/s is about 16000 bytes, so this floor tells a full export from a
    // stub.
    EXPECT_GT(bytes.size(), 10000u);
    EXPECT_EQ(dir.entryCount(), 1u) << "no temporary file is left behind";
}

TEST(LameAudioFileWriter, FullDiskFailsTheWriteAndKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = (dir / "full.mp3");
    std::ofstream(path) << "previous export";

    bool failed = false;
    {
        // Files of this process may not grow past 64 KiB here, as on a nearly full disk.
        const testsupport::FileSizeLimit limit(64 * 1024);
        // Without a working limit the loop below would succeed and prove nothing.
        ASSERT_TRUE(limit.active());
        LameAudioFileWriter writer;
        writer.setInputFormat({44100, 2, 4});
        writer.setOutputFormat({44100, 2, 2});
        ASSERT_TRUE(writer.open(path, AudioFileWriterFlags{}));
        // At 128 kbit/s each chunk adds about 16000 bytes, so the limit should be met after some
        // four chunks. Forty leave ample room for data held in buffers.
        for (int i = 0; i < 40 && !failed; ++i) {
            vesk::Int64 written = 0;
            auto status = writer.writeSampleChunk(sines(2, 44096, 44100), written);
            if (!status) {
                EXPECT_EQ(status.error().code, 8) << status.error().description;
                EXPECT_EQ(written, 0);
                failed = true;
            }
        }
        // Closing after a failed write must not move the partial file over the old one.
        writer.close();
    }
    EXPECT_TRUE(failed) << "a short write must not pass for success";
    EXPECT_EQ(readBytes(path).size(), std::string("previous export").size());
    EXPECT_EQ(dir.entryCount(), 1u);
}

} // namespace

// Low rates, whose default frames are too small for the information frame, still decode to
// exactly the frames written.
TEST(LameAudioFileWriter, LowRateExportsCarryTheInformationFrameAndDecodeToTheirLength) {
    TempDir dir;
    for (const float rate : {8000.0f, 22050.0f, 44100.0f})
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            Export e;
            e.input = {rate, channels, 4};
            e.output = {rate, channels, 2};
            // The extra 7 keeps the count off a frame boundary: 8000 Hz gives 4007 frames, which
            // is no multiple of 576. An equal length after decoding thus requires the encoder's
            // padding to be trimmed.
            e.frames = static_cast<size_t>(rate) / 2 + 7;
            e.chunkFrames = 4096;
            const std::string path = dir / "low.mp3";
            writeMp3(path, e);
            const auto bytes = readBytes(path);
            const size_t first = id3v2Size(bytes);
            // A fixed window is used because frameLength knows only the MPEG-1 tables, which do
            // not fit the low rates.
            EXPECT_TRUE(contains(bytes, first, first + 400, "Info")) << "no information frame";
            vesk::CoreAudioFileReader reader;
            // Asking for the written rate and channel count avoids resampling, so the frame counts
            // can be compared exactly.
            reader.setOutputFormat({rate, channels, 4});
            ASSERT_TRUE(reader.open(path, {}).has_value());
            const SampleChunk back = vesk::test::readAll(reader, 4096);
            ASSERT_EQ(back.size(), static_cast<size_t>(channels));
            EXPECT_EQ(back[0].size(), e.frames);
        }
}
