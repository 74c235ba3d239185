/*
 * Exercises ExtAudioFile from end to end: sounds are written into a temporary directory, reopened,
 * and compared by length, samples, format and status. Most tests go through writeFile, which
 * creates, sets the client format, writes in slices and closes, and readAll, which sets the client
 * format and reads until no frames come. The ffmpeg, ffprobe and lame tools and libsndfile supply
 * files and reference answers that do not depend on the code under test. Damaged or odd files are
 * built byte by byte, and a few tests call the plain functions statusText and scaleFrames
 * directly.
 */
#include "platform/audiofile/ExtAudioFile.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TaggedSoundFile.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.hh>

extern "C" {
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace audiofile;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so every test has a directory of its own and file
// names can repeat between tests.
class ExtAudioFileTest : public ::testing::Test {
protected:
    // Must stay declared before dir, which is initialised from it; members are built in the order
    // of declaration.
    testsupport::TempDir tempDir;
    const fs::path dir = tempDir.path();
    // A fatal failure here skips the test body. With an empty dir, at("x") would be the relative
    // path "x" and the tests would write into the working directory.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    std::string at(const std::string& name) const { return (dir / name).string(); }

    // A file that cannot be opened gives an empty string, so a missing file shows up as a mismatch
    // in the caller's comparison.
    static std::string readBytes(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    static void writeText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The -nostdin and -y options keep the tool from waiting for an answer when the output already
    // exists. The result is the exit code, 0 on success.
    static int ffmpeg(const std::string& args) {
        return testsupport::runTool("ffmpeg -nostdin -hide_banner -loglevel error -y " + args).exitCode;
    }
};

// frames × channels interleaved: a 441 Hz tone on channel 0, a ramp on channel 1.
std::vector<float> signal(int64_t frames, int channels, double rate) {
    // The tone peaks at 0.5 and the ramp climbs from -0.25 to 0.2475 every 200 frames, so nothing
    // clips. Channels after the second would hold the ramp as well. At 44100 Hz the tone repeats
    // every 100 frames.
    std::vector<float> s(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[f * channels + c] = c == 0 ? static_cast<float>(0.5 * std::sin(2 * M_PI * 441 * f / rate))
                                         : static_cast<float>((f % 200) / 400.0 - 0.25);
    return s;
}

// Returns the first status that is not zero, or that of close. The client format is float at the
// file's own rate, so writing involves no resampling.
Status writeFile(const std::string& path, FileTypeID type, const StreamDescription& format,
                 const std::vector<float>& samples, int channels, const InfoDictionary& info = {}) {
    std::unique_ptr<ExtAudioFile> file;
    if (Status s = ExtAudioFile::createWithURL(path, type, format, file)) return s;
    if (Status s = file->setClientDataFormat(floatClientFormat(format.sampleRate, channels))) return s;
    if (!info.empty())
        if (Status s = file->setInfoDictionary(info)) return s;
    const size_t frames = samples.size() / channels;
    // The last slice takes what is left: 44101 frames make 44 slices of 1000 and one of 101.
    // Slices of 1000 also do not line up with AAC packets of 1024 frames, so packets have to be
    // assembled across calls.
    for (size_t at = 0; at < frames; at += 1000) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, frames - at));
        if (Status s = file->write(n, samples.data() + at * channels)) return s;
    }
    // Closing is part of the result because an encoder may still have to flush its last packet and
    // finish the header at that point.
    return file->close();
}

// Builds the description of packed PCM, one frame to a packet. Stereo at 24 bits gives 24 / 8 * 2
// = 6 bytes per frame. The packed flag is added here, so callers pass the sample type and byte
// order alone, and flags of 0 stand for unsigned samples.
StreamDescription pcm(double rate, uint32_t channels, uint32_t bits, uint32_t flags) {
    StreamDescription d;
    d.sampleRate = rate;
    d.formatID = kFormatLinearPCM;
    d.formatFlags = flags | kFormatFlagIsPacked;
    d.bitsPerChannel = bits;
    d.bytesPerFrame = d.bytesPerPacket = bits / 8 * channels;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    return d;
}

// Byte sizes and bit depth are not set, since compressed packets vary in size. For Apple Lossless
// the depth of the source travels in the flags instead.
StreamDescription compressed(uint32_t id, double rate, uint32_t channels, uint32_t flags = 0) {
    StreamDescription d;
    d.sampleRate = rate;
    d.formatID = id;
    d.formatFlags = flags;
    d.channelsPerFrame = channels;
    d.framesPerPacket = id == kFormatAAC ? 1024 : 0;
    return d;
}

// Reads the whole file in the given client format, in slices of `chunk` frames.
std::vector<float> readAll(ExtAudioFile& file, double rate, uint32_t channels, uint32_t chunk = 4096) {
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. Reading starts at the file's current position, so a second pass
    // needs a seek to 0 first.
    EXPECT_EQ(file.setClientDataFormat(floatClientFormat(rate, channels)), kNoErr);
    std::vector<float> out, buffer(chunk * channels);
    for (;;) {
        // The count goes in as the room in the buffer and comes back as the frames delivered, so
        // it has to be reset on every turn. Zero marks the end.
        uint32_t n = chunk;
        EXPECT_EQ(file.read(n, buffer.data()), kNoErr);
        if (n == 0) break;
        // A short read fills only the front of the buffer; the rest still holds samples from the
        // turn before. The result is interleaved, so its size is frames times channels.
        out.insert(out.end(), buffer.begin(), buffer.begin() + n * channels);
    }
    return out;
}

} // namespace

// The bytes 1, 2, 3 and 4 are control characters, so the last case has to come out as the decimal
// number 16909060.
TEST(ExtAudioFileStatus, TextIsQuotedFourCharactersOrDecimal) {
    EXPECT_EQ(statusText(kUnsupportedFormat), "'wht?'");
    EXPECT_EQ(statusText(kParam), "-50");
    EXPECT_EQ(statusText(0x01020304), "16909060");
}

// Lengths of compressed files come from the packets without decoding where the packets tell it
// (an Ogg stream's last packet does not); they must match what decoding delivers, at the file's
// rate and at others, whoever made the file.
TEST_F(ExtAudioFileTest, CountedLengthMatchesDecodedFramesAtAnyClientRate) {
    // 44101 is 43 packets of 1024 frames and 69 more, so the last AAC packet is only partly filled
    // and a count of whole packets would be wrong.
    const auto tone = signal(44101, 2, 44100);
    ASSERT_EQ(writeFile(at("ours-aac.m4a"), kFileTypeM4A, compressed(kFormatAAC, 44100, 2), tone, 2), kNoErr);
    ASSERT_EQ(writeFile(at("ours-alac.m4a"), kFileTypeM4A,
                        compressed(kFormatAppleLossless, 44100, 2, kAppleLossless16BitSource), tone, 2),
              kNoErr);
    // The sine lasts 44100 frames; apad adds one frame of silence to reach the same 44101 as the
    // tone above.
    ASSERT_EQ(ffmpeg("-f lavfi -i sine=f=440:r=44100:d=1 -af apad=whole_len=44101 -ac 2 " + at("src.wav")),
              0);
    // The encoder is named explicitly and the extension picks the container, so AAC is covered in
    // MP4-family files as well as in a bare .aac stream.
    for (const auto& [codec, name] : {std::pair{"aac", "ff.m4a"},
                                      {"libmp3lame", "ff.mp3"},
                                      {"aac", "ff.aac"},
                                      {"alac", "ff-alac.m4a"},
                                      {"aac", "ff.mp4"},
                                      {"aac", "ff.mov"},
                                      {"libvorbis", "ff.ogg"}})
        ASSERT_EQ(ffmpeg("-i " + at("src.wav") + " -c:a " + codec + " " + at(name)), 0) << name;
    ASSERT_EQ(testsupport::runTool("lame --quiet " + at("src.wav") + " " + at("lame.mp3")).exitCode, 0);

    for (const char* name : {"ours-aac.m4a", "ours-alac.m4a", "ff.m4a", "ff.mp3", "ff.aac", "ff-alac.m4a",
                             "ff.mp4", "ff.mov", "lame.mp3", "ff.ogg"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<ExtAudioFile> file;
        ASSERT_EQ(ExtAudioFile::openURL(at(name), file), kNoErr);
        int64_t length = -1;
        ASSERT_EQ(file->fileLengthFrames(length), kNoErr);
        // Only a lower bound is set here, because some of these files may carry the encoder's
        // padding. The real check is the next one, that the stated length equals the number of
        // frames decoded.
        EXPECT_GE(length, 44100 - 1024); // the Vorbis encoder drops up to a block of the start
        EXPECT_EQ(readAll(*file, 44100, 2, 1000).size(), static_cast<size_t>(length) * 2);
        // The same open file is rewound and given a new client format, mono this time, so this
        // also covers changing the rate and channel count after a complete read.
        for (double rate : {48000.0, 22050.0, 8000.0}) {
            ASSERT_EQ(file->seek(0), kNoErr);
            // The cast drops the fraction just as scaleFrames does: a length of 44101 gives 48001
            // frames at 48000 Hz and 22050 at 22050 Hz. A slice of 777 keeps the reads from
            // falling on round boundaries.
            EXPECT_EQ(readAll(*file, rate, 1, 777).size(), static_cast<size_t>(length * rate / 44100))
                << rate;
        }
    }
}

// The last Ogg page states a Vorbis stream's length; the reference decoders (ffprobe's stream
// length, libvorbisfile through libsndfile) deliver exactly that, and so must the length and the
// reading here, whoever encoded the file and however long it is.
TEST_F(ExtAudioFileTest, OggVorbisLengthIsWhatTheReferenceDecodersReport) {
    struct Case {
        std::string name;
        int64_t frames;
    };
    std::vector<Case> cases;
    // The lengths run from 100 frames to a full second, so streams of very few packets are covered
    // as well as long ones.
    for (const int64_t frames : {100, 1000, 2934, 44100}) {
        const std::string name = "sndfile-" + std::to_string(frames) + ".oga";
        const auto tone = signal(frames, 1, 44100);
        testsupport::writeTaggedSoundFile(at(name), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100,
                                          {std::vector<float>(tone.begin(), tone.end())});
        cases.push_back({name, frames});
    }
    // Here atrim does the work, cutting the one-second sine down to 2934 frames.
    ASSERT_EQ(ffmpeg("-f lavfi -i sine=f=440:r=44100:d=1 -af apad=whole_len=2934,atrim=end_sample=2934 " +
                     at("src.wav")),
              0);
    ASSERT_EQ(ffmpeg("-i " + at("src.wav") + " -c:a libvorbis " + at("ffmpeg.ogg")), 0);
    cases.push_back({"ffmpeg.ogg", 2934});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For Ogg Vorbis the stream's time base is one tick per sample, so duration_ts is a count
        // of frames. The csv=p=0 format prints the bare number for stoll to parse.
        const auto probed = testsupport::runTool("ffprobe -v error -select_streams a -show_entries "
                                                 "stream=duration_ts -of csv=p=0 " +
                                                 at(c.name));
        // Has to be fatal: stoll throws if the tool printed an error message instead of a number.
        ASSERT_EQ(probed.exitCode, 0) << probed.output;
        EXPECT_EQ(std::stoll(probed.output), c.frames);
        SndfileHandle reference(at(c.name));
        std::vector<float> scratch(4096);
        int64_t decoded = 0;
        // readf counts frames, and the files are mono, so 4096 frames just fill the buffer. It
        // returns 0 at the end.
        for (sf_count_t got; (got = reference.readf(scratch.data(), 4096)) > 0;)
            decoded += got;
        EXPECT_EQ(decoded, c.frames);

        std::unique_ptr<ExtAudioFile> file;
        ASSERT_EQ(ExtAudioFile::openURL(at(c.name), file), kNoErr);
        // Starting from -1 makes a call that reports success without setting the length fail the
        // comparison.
        int64_t length = -1;
        ASSERT_EQ(file->fileLengthFrames(length), kNoErr);
        EXPECT_EQ(length, c.frames);
        EXPECT_EQ(readAll(*file, 44100, 1, 1000).size(), static_cast<size_t>(c.frames));
    }
}

// Stricter than the test of counted lengths: here the length has to be exactly what was written.
// In whole AAC packets 44101 frames take at least 44 * 1024 = 45056, so the padding must have been
// taken off.
TEST_F(ExtAudioFileTest, GaplessFormatsKeepTheWrittenLength) {
    const auto tone = signal(44101, 2, 44100);
    ASSERT_EQ(writeFile(at("a.m4a"), kFileTypeM4A, compressed(kFormatAAC, 44100, 2), tone, 2), kNoErr);
    ASSERT_EQ(ffmpeg("-f lavfi -i sine=f=440:r=44100:d=1 -af apad=whole_len=44101 " + at("src.wav")), 0);
    // LAME records its delay and padding in the file's info frame, which is what makes the exact
    // length recoverable from an MP3.
    ASSERT_EQ(testsupport::runTool("lame --quiet " + at("src.wav") + " " + at("lame.mp3")).exitCode, 0);
    for (const char* name : {"a.m4a", "lame.mp3"}) {
        std::unique_ptr<ExtAudioFile> file;
        ASSERT_EQ(ExtAudioFile::openURL(at(name), file), kNoErr);
        int64_t length = -1;
        ASSERT_EQ(file->fileLengthFrames(length), kNoErr);
        EXPECT_EQ(length, 44101) << name;
    }
}

// Float files read at their own rate leave the channel matrix as the only thing that can change a
// sample. The mean of 0.5 and 0.25 is 0.375; a sum would give 0.75 and dropping a channel 0.5 or
// 0.25.
TEST_F(ExtAudioFileTest, MonoSpreadsToEveryChannelAndStereoFoldsToTheMean) {
    std::vector<float> mono(1000, 0.25f);
    ASSERT_EQ(writeFile(at("mono.wav"), kFileTypeWAVE, pcm(8000, 1, 32, kFormatFlagIsFloat), mono, 1),
              kNoErr);
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::openURL(at("mono.wav"), file), kNoErr);
    const auto stereo = readAll(*file, 8000, 2);
    ASSERT_EQ(stereo.size(), 2000u);
    EXPECT_FLOAT_EQ(stereo[0], 0.25f);
    EXPECT_FLOAT_EQ(stereo[1], 0.25f);

    std::vector<float> lr;
    for (int i = 0; i < 1000; ++i)
        lr.insert(lr.end(), {0.5f, 0.25f});
    ASSERT_EQ(writeFile(at("lr.wav"), kFileTypeWAVE, pcm(8000, 2, 32, kFormatFlagIsFloat), lr, 2), kNoErr);
    ASSERT_EQ(ExtAudioFile::openURL(at("lr.wav"), file), kNoErr);
    const auto folded = readAll(*file, 8000, 1);
    ASSERT_EQ(folded.size(), 1000u);
    EXPECT_FLOAT_EQ(folded[500], 0.375f);
}

// The reference is the file's own full read, not the tone that was written, because storing at 16
// bits rounds the samples. The two reads can then be compared for exact equality.
TEST_F(ExtAudioFileTest, SeekReachesTheExactFrame) {
    const auto tone = signal(5000, 2, 8000);
    ASSERT_EQ(writeFile(at("t.caf"), kFileTypeCAF, pcm(8000, 2, 16, kFormatFlagIsSignedInteger), tone, 2),
              kNoErr);
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::openURL(at("t.caf"), file), kNoErr);
    const auto all = readAll(*file, 8000, 2);
    // readAll has left the file at its end, so this seek goes backwards. Frame 1234 begins at
    // index 2468 of the interleaved samples.
    ASSERT_EQ(file->seek(1234), kNoErr);
    float frame[2];
    uint32_t n = 1;
    ASSERT_EQ(file->read(n, frame), kNoErr);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(frame[0], all[1234 * 2]);
    EXPECT_EQ(frame[1], all[1234 * 2 + 1]);
}

// A refusal must leave neither an object in the out parameter nor a file on disk, so the format
// has to be rejected before anything remains at the path.
TEST_F(ExtAudioFileTest, RefusedFormatsLeaveNoFile) {
    struct Case {
        FileTypeID type;
        StreamDescription format;
        Status expected;
    };
    // Each row has one thing wrong for its container: signedness, byte order, integer width, PCM
    // in M4A, AAC in AIFF, a rate of zero, and a file type that is not supported. Only the last
    // gives the file type status.
    const Case cases[] = {
        {kFileTypeWAVE, pcm(44100, 2, 8, kFormatFlagIsSignedInteger),
         kUnsupportedFormat}, // WAVE 8-bit is unsigned
        {kFileTypeWAVE, pcm(44100, 2, 16, kFormatFlagIsSignedInteger | kFormatFlagIsBigEndian),
         kUnsupportedFormat},
        {kFileTypeWAVE, pcm(44100, 2, 64, kFormatFlagIsSignedInteger), kUnsupportedFormat},
        {kFileTypeM4A, pcm(44100, 2, 16, kFormatFlagIsSignedInteger), kUnsupportedFormat},
        {kFileTypeAIFF, compressed(kFormatAAC, 44100, 2), kUnsupportedFormat},
        {kFileTypeWAVE, pcm(0, 2, 16, kFormatFlagIsSignedInteger), kUnsupportedFormat},
        {static_cast<FileTypeID>(fourCharCode("MPG3")), pcm(44100, 2, 16, kFormatFlagIsSignedInteger),
         kUnsupportedFileType},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ExtAudioFile> file;
        EXPECT_EQ(ExtAudioFile::createWithURL(at("x"), c.type, c.format, file), c.expected);
        EXPECT_FALSE(file);
        EXPECT_FALSE(fs::exists(at("x")));
    }
    std::unique_ptr<ExtAudioFile> file;
    // The format is valid here and the parent directory does not exist, so the error has to be
    // about the path and not about the format.
    EXPECT_EQ(ExtAudioFile::createWithURL(at("missing/x.wav"), kFileTypeWAVE,
                                          pcm(44100, 2, 16, kFormatFlagIsSignedInteger), file),
              kFileNotFound);
}

// Writes four files and expects each to describe itself as it was created. The PCM descriptions
// are compared whole, so byte sizes, flags and packet layout all have to survive the trip through
// the header.
TEST_F(ExtAudioFileTest, DescribesPCMAndCompressedData) {
    const auto tone = signal(100, 2, 48000);
    ASSERT_EQ(writeFile(at("u8.wav"), kFileTypeWAVE, pcm(48000, 2, 8, 0), tone, 2), kNoErr);
    ASSERT_EQ(writeFile(at("f64.wav"), kFileTypeWAVE, pcm(48000, 2, 64, kFormatFlagIsFloat), tone, 2),
              kNoErr);
    ASSERT_EQ(writeFile(at("s24.aiff"), kFileTypeAIFF,
                        pcm(48000, 2, 24, kFormatFlagIsSignedInteger | kFormatFlagIsBigEndian), tone, 2),
              kNoErr);
    ASSERT_EQ(writeFile(at("a24.m4a"), kFileTypeM4A,
                        compressed(kFormatAppleLossless, 48000, 2, kAppleLossless24BitSource), tone, 2),
              kNoErr);
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::openURL(at("u8.wav"), file), kNoErr);
    EXPECT_EQ(file->fileDataFormat(), pcm(48000, 2, 8, 0));
    ASSERT_EQ(ExtAudioFile::openURL(at("f64.wav"), file), kNoErr);
    EXPECT_EQ(file->fileDataFormat(), pcm(48000, 2, 64, kFormatFlagIsFloat));
    ASSERT_EQ(ExtAudioFile::openURL(at("s24.aiff"), file), kNoErr);
    EXPECT_EQ(file->fileDataFormat(), pcm(48000, 2, 24, kFormatFlagIsSignedInteger | kFormatFlagIsBigEndian));
    ASSERT_EQ(ExtAudioFile::openURL(at("a24.m4a"), file), kNoErr);
    // Compared field by field because the rest of the description, such as the packet length, need
    // not equal what compressed() filled in. The depth appears in the flags, and bitsPerChannel
    // stays 0.
    EXPECT_EQ(file->fileDataFormat().formatID, kFormatAppleLossless);
    EXPECT_EQ(file->fileDataFormat().formatFlags, kAppleLossless24BitSource);
    EXPECT_EQ(file->fileDataFormat().bitsPerChannel, 0u);
}

// A file can only ever lead to itself: playlists and concatenation lists are not demuxed, and a
// path that looks like a URL still names a local file.
TEST_F(ExtAudioFileTest, OpensLocalFilesOnly) {
    // inner.wav is a good file. If a list below were followed, opening it would succeed and the
    // test would fail. The lists carry sound file extensions, so the decision has to rest on their
    // contents.
    const auto tone = signal(1000, 1, 8000);
    ASSERT_EQ(
        writeFile(at("inner.wav"), kFileTypeWAVE, pcm(8000, 1, 16, kFormatFlagIsSignedInteger), tone, 1),
        kNoErr);
    writeText(at("list.wav"), "ffconcat version 1.0\nfile '" + at("inner.wav") + "'\n");
    writeText(at("play.m4a"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://" + at("inner.wav") +
                                  "\n#EXT-X-ENDLIST\n");
    writeText(at("sdp.mp3"),
              "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nm=audio 5004 RTP/AVP 0\n");
    std::unique_ptr<ExtAudioFile> file;
    for (const char* name : {"list.wav", "play.m4a", "sdp.mp3"}) {
        EXPECT_NE(ExtAudioFile::openURL(at(name), file), kNoErr) << name;
        EXPECT_FALSE(file);
    }
    // Taken as a local path this names nothing, hence the file-not-found status. An attempt to use
    // the network would end in a different error.
    EXPECT_EQ(ExtAudioFile::openURL("http://127.0.0.1:9/x.wav", file), kFileNotFound);

    // The reverse case: a directory really called "http:" holds a good file, and the colon in its
    // path must not stop it from opening.
    fs::create_directory(at("http:"));
    fs::copy_file(at("inner.wav"), at("http:/x.wav"));
    EXPECT_EQ(ExtAudioFile::openURL(at("http:/x.wav"), file), kNoErr);
}

// The first group of files holds no usable sound and must be refused on opening with no object
// left behind. The second group is cut in half and must open, deliver what is there and then end
// normally.
TEST_F(ExtAudioFileTest, DamagedFilesFailWithoutCrashing) {
    const auto tone = signal(44100, 2, 44100);
    ASSERT_EQ(writeFile(at("whole.m4a"), kFileTypeM4A, compressed(kFormatAAC, 44100, 2), tone, 2), kNoErr);
    ASSERT_EQ(
        writeFile(at("whole.wav"), kFileTypeWAVE, pcm(44100, 2, 16, kFormatFlagIsSignedInteger), tone, 2),
        kNoErr);
    ASSERT_EQ(ffmpeg("-i " + at("whole.wav") + " -c:a libmp3lame " + at("whole.mp3")), 0);
    std::ifstream in(at("whole.m4a"), std::ios::binary);
    const std::string m4a((std::istreambuf_iterator<char>(in)), {});
    std::string garbage(4096, '\0');
    // A formula instead of random bytes, so a failure repeats with the same input. The cast keeps
    // the low byte of each value.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919u) >> 3);
    writeText(at("empty.wav"), "");
    writeText(at("text.mp3"), "just some text, not sound\n");
    writeText(at("garbage.caf"), garbage);
    // 64 bytes cannot hold the MP4 header box that describes the tracks, so there is nothing to
    // decode by.
    writeText(at("header-only.m4a"), m4a.substr(0, 64));
    writeText(at("riff-only.wav"), "RIFF\x24\x00\x00\x00WAVEfmt ");
    std::unique_ptr<ExtAudioFile> file;
    for (const char* name : {"empty.wav", "text.mp3", "garbage.caf", "header-only.m4a", "riff-only.wav"}) {
        EXPECT_NE(ExtAudioFile::openURL(at(name), file), kNoErr) << name;
        EXPECT_FALSE(file) << name;
    }
    // A truncated file reads what it holds and ends.
    std::ifstream mp3in(at("whole.mp3"), std::ios::binary);
    const std::string mp3((std::istreambuf_iterator<char>(mp3in)), {});
    writeText(at("half.mp3"), mp3.substr(0, mp3.size() / 2));
    std::ifstream wavin(at("whole.wav"), std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(wavin)), {});
    writeText(at("half.wav"), wav.substr(0, wav.size() / 2 + 1));
    for (const char* name : {"half.mp3", "half.wav"}) {
        ASSERT_EQ(ExtAudioFile::openURL(at(name), file), kNoErr) << name;
        const auto samples = readAll(*file, 44100, 2);
        // Half of 44100 frames is 22050. The wide limits allow for MP3 padding and for a frame
        // lost at the cut, but still catch a reader that stops early or fills up to the promised
        // length. The factor 2 is for stereo.
        EXPECT_GT(samples.size(), 2u * 15000) << name;
        EXPECT_LT(samples.size(), 2u * 30000) << name;
    }
}

// With no samples writeFile never calls write, so the file is made by creating, setting the client
// format and closing alone. Zero frames is a valid length, not an error, and the first read has to
// report the end.
TEST_F(ExtAudioFileTest, EmptyPCMFileOpensWithNoFrames) {
    ASSERT_EQ(writeFile(at("none.wav"), kFileTypeWAVE, pcm(44100, 2, 16, kFormatFlagIsSignedInteger), {}, 2),
              kNoErr);
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::openURL(at("none.wav"), file), kNoErr);
    int64_t length = -1;
    ASSERT_EQ(file->fileLengthFrames(length), kNoErr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(readAll(*file, 44100, 2).empty());
}

// Covers each path through scaleFrames: whole rates, saturation, a negative count, rates that are
// zero or negative, and equal rates. The last row has a fractional rate but returns early because
// both rates are the same.
TEST(ExtAudioFileScaling, LengthsScaleExactlyWithoutOverflow) {
    const struct {
        int64_t frames;
        double from, to;
        int64_t expected;
    } cases[] = {
        {44101, 44100, 22050, 22050}, // the half frame is dropped
        {44101, 44100, 48000, 48001},
        {158760000, 44100, 48000, 172800000},     // one hour, no drift
        {691200000, 192000, 44100, 158760000},    // one hour down
        {INT64_MAX / 2, 8000, 192000, INT64_MAX}, // a crafted length saturates
        {-44100, 44100, 8000, -8000},
        {1000, 0, 44100, 0},
        {1000, 44100, -1, 0},
        {1000, 1000.5, 1000.5, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleFrames(c.frames, c.from, c.to), c.expected)
            << c.frames << " " << c.from << " " << c.to;
}

namespace {

// A 16-bit WAVE file of `channels` channels in which channel c holds (c + 1) * 256 throughout.
std::string multichannelWave(int channels, int frames, uint32_t rate = 8000) {
    // Writes the low bytes of v first, as WAVE requires, whatever the byte order of the machine:
    // le(0x1234, 2) gives 0x34, 0x12.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    std::string data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data += le(static_cast<uint32_t>((c + 1) * 256), 2);
    // Bytes per frame. The header's byte rate is this times the sample rate, in 32 bits: mono at
    // 2000000000 Hz gives 4000000000, which still fits.
    const uint32_t align = 2 * static_cast<uint32_t>(channels);
    const std::string body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(static_cast<uint32_t>(channels), 2) +
                             le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(16, 2) + "data" +
                             le(static_cast<uint32_t>(data.size()), 4) + data;
    // The RIFF size counts everything after its own eight bytes, which is exactly body, since that
    // starts with the WAVE id.
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

} // namespace

// Counts with no speaker layout keep their first channels; more than the converter mixes is
// not a readable file.
TEST_F(ExtAudioFileTest, ChannelCountsWithoutALayoutKeepTheFirstChannels) {
    // Every channel has its own constant level, so a sample tells which channel it came from.
    // Channel 0 reads as 256 / 32768 and channel 7 as eight times that; a mix of channels would
    // match neither.
    writeText(at("c12.wav"), multichannelWave(12, 100));
    writeText(at("c65.wav"), multichannelWave(65, 10));
    std::unique_ptr<ExtAudioFile> file;
    for (uint32_t channels : {2u, 8u}) {
        ASSERT_EQ(ExtAudioFile::openURL(at("c12.wav"), file), kNoErr);
        const auto read = readAll(*file, 8000, channels);
        ASSERT_EQ(read.size(), 100u * channels);
        for (uint32_t c = 0; c < channels; ++c)
            EXPECT_FLOAT_EQ(read[50 * channels + c], (c + 1) * 256 / 32768.0f) << channels << ":" << c;
    }
    // The refusal has to come from openURL itself, before a client format is set or a read is
    // tried.
    EXPECT_EQ(ExtAudioFile::openURL(at("c65.wav"), file), kUnsupportedDataFormat);
    EXPECT_FALSE(file);
}

// Apple Lossless holds one to eight channels, seven and eight under speaker layouts of its own:
// every count is written, and each channel reads back in its place.
TEST_F(ExtAudioFileTest, AppleLosslessKeepsEveryChannelCountUpToEightInPlace) {
    for (uint32_t channels = 1; channels <= 8; ++channels) {
        SCOPED_TRACE(channels);
        // The levels are whole 16-bit steps, 256 for the first channel and 2048 for the eighth, so
        // a lossless codec returns them exactly. The whole vectors can be compared for equality,
        // and two swapped channels would show at once.
        std::vector<float> levels(100 * channels);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<float>(i % channels + 1) * 256 / 32768.0f;
        const std::string path = at("c" + std::to_string(channels) + ".m4a");
        ASSERT_EQ(writeFile(path, kFileTypeM4A,
                            compressed(kFormatAppleLossless, 8000, channels, kAppleLossless16BitSource),
                            levels, static_cast<int>(channels)),
                  kNoErr);
        std::unique_ptr<ExtAudioFile> file;
        ASSERT_EQ(ExtAudioFile::openURL(path, file), kNoErr);
        EXPECT_EQ(file->fileDataFormat().channelsPerFrame, channels);
        EXPECT_EQ(readAll(*file, 8000, channels), levels);
    }
}

// A rate the converter cannot take is refused with the client format, before any read; a rate
// far below the client's reads in bounded steps to its exact length.
TEST_F(ExtAudioFileTest, ExtremeFileRates) {
    // The headers promise 2000000000 Hz and 1 Hz, both legal in a WAVE file. The first still
    // opens, because the trouble arises only when a client format asks for a conversion.
    writeText(at("fast.wav"), multichannelWave(1, 100, 2000000000));
    writeText(at("slow.wav"), multichannelWave(1, 50, 1));
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::openURL(at("fast.wav"), file), kNoErr);
    EXPECT_EQ(file->setClientDataFormat(floatClientFormat(44100, 2)), kUnsupportedDataFormat);
    ASSERT_EQ(ExtAudioFile::openURL(at("slow.wav"), file), kNoErr);
    // Fifty frames at 1 Hz last 50 seconds, so 2400000 frames come out at 48000 Hz, each input
    // frame becoming 48000.
    const auto read = readAll(*file, 48000, 1, 100000);
    ASSERT_EQ(read.size(), 50u * 48000);
    // The input is constant, so the middle of the sound, 25 seconds in, has to keep its level. The
    // ends are left out, where a resampling filter reaches past the data.
    EXPECT_FLOAT_EQ(read[25 * 48000], 256 / 32768.0f);
}

// A stream that changes its rate mid-file (two MP3 streams end to end) reads as the sum of its
// parts at the client rate: no run of padded silence, no lost tail.
TEST_F(ExtAudioFileTest, RateChangeMidStreamKeepsEveryPartsLength) {
    // Without the Xing frame and the ID3 tag the two files are bare runs of MP3 frames, so joining
    // them gives one continuous stream with no header that states the length of the first part
    // alone.
    const std::string raw = " -c:a libmp3lame -write_xing 0 -id3v2_version 0 ";
    ASSERT_EQ(ffmpeg("-f lavfi -i sine=r=48000:d=0.5" + raw + at("a.mp3")), 0);
    ASSERT_EQ(ffmpeg("-f lavfi -i sine=r=8000:d=5" + raw + at("b.mp3")), 0);
    std::ifstream a(at("a.mp3"), std::ios::binary), b(at("b.mp3"), std::ios::binary);
    std::ofstream(at("ab.mp3"), std::ios::binary) << a.rdbuf() << b.rdbuf();
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::openURL(at("ab.mp3"), file), kNoErr);
    // The expected total is 5.5 * 44100 = 242550 frames. If the 40000 frames of the second part
    // were taken at 48000 Hz, they would last 0.83 seconds and the total would be about 58800, far
    // outside the tolerance.
    const auto read = readAll(*file, 44100, 1);
    // 5.5 s, give or take the codec's padding and a first frame the decoder labels with the wrong rate
    EXPECT_NEAR(static_cast<double>(read.size()), 5.5 * 44100, 15000);
}

// On Linux /dev/full opens like any file but fails each write with "no space left". The error has
// to reach the caller from write, be reported again by close, and leave the object closed.
TEST_F(ExtAudioFileTest, FullDiskFailsTheWriteAndTheClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::unique_ptr<ExtAudioFile> file;
    ASSERT_EQ(ExtAudioFile::createWithURL("/dev/full", kFileTypeWAVE,
                                          pcm(44100, 2, 16, kFormatFlagIsSignedInteger), file),
              kNoErr);
    ASSERT_EQ(file->setClientDataFormat(floatClientFormat(44100, 2)), kNoErr);
    // At 4 bytes a frame this is 400000 bytes, enough to get past output buffering so that the
    // failure shows in write and not only in close.
    const auto tone = signal(100000, 2, 44100);
    EXPECT_EQ(file->write(100000, tone.data()), kDiskFull);
    EXPECT_EQ(file->close(), kDiskFull);
    // After close, even a failed one, the object refuses further use: a new client format is a bad
    // parameter, and a write finds the file not open.
    EXPECT_EQ(file->setClientDataFormat(floatClientFormat(44100, 2)), kParam);
    EXPECT_EQ(file->write(1, tone.data()), kNotOpen);
}

// A header that promises more frames than a cut-off file holds does not set the length.
TEST_F(ExtAudioFileTest, TruncatedPCMFilesReportTheFramesTheyHold) {
    const auto tone = signal(5000, 2, 8000);
    const uint32_t integer = kFormatFlagIsSignedInteger;
    const struct {
        const char* name;
        FileTypeID type;
        StreamDescription format;
    } cases[] = {
        {"t.aiff", kFileTypeAIFF, pcm(8000, 2, 16, integer | kFormatFlagIsBigEndian)},
        {"t.caf", kFileTypeCAF, pcm(8000, 2, 24, integer)},
        {"t.wav", kFileTypeWAVE, pcm(8000, 2, 16, integer)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writeFile(at(c.name), c.type, c.format, tone, 2), kNoErr);
        // About 2500 of the 5000 frames remain, slightly fewer because the header takes its share
        // of the kept half. The limits of 2000 and 2600 exclude the 5000 that the header may still
        // claim.
        fs::resize_file(at(c.name), fs::file_size(at(c.name)) / 2 + 1);
        std::unique_ptr<ExtAudioFile> file;
        ASSERT_EQ(ExtAudioFile::openURL(at(c.name), file), kNoErr);
        int64_t length = -1;
        ASSERT_EQ(file->fileLengthFrames(length), kNoErr);
        EXPECT_GT(length, 2000);
        EXPECT_LT(length, 2600);
        // The reported length and the frames actually read have to agree, however the cut falls
        // inside a frame.
        EXPECT_EQ(readAll(*file, 8000, 2).size(), static_cast<size_t>(length) * 2);
    }
}

// WAVE files at the client's own rate and channel count skip the converter, the queue and the
// encoder; their bytes must be what the converter makes (16-bit, float) and round to nearest at
// 24 bits, NaNs, ties and samples beyond full scale included.
TEST_F(ExtAudioFileTest, PCMWaveAtTheClientFormatIsBitIdenticalToTheConverter) {
    // The seed is fixed so that each run uses the same samples. Levels up to 1.2 go beyond full
    // scale and force clipping.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-1.2f, 1.2f);
    // Stereo, 10007 frames: writeFile sends ten slices of 1000 and one of 7, so a short final
    // block is covered.
    std::vector<float> samples(2 * 10007);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 97 == 0   ? std::numeric_limits<float>::quiet_NaN()
                     : i % 89 == 0 ? (static_cast<float>(i % 1000) + 0.5f) / 32768
                     : i % 83 == 0 ? -0.0f
                                   : level(random);
    // Skips the four letters of the chunk id and its four-byte size, then takes the rest of the
    // file. This holds only while data is the last chunk.
    const auto dataOf = [](const std::string& bytes) { return bytes.substr(bytes.find("data") + 8); };

    // 16 bits: the FFmpeg converter's own output.
    ASSERT_EQ(
        writeFile(at("16.wav"), kFileTypeWAVE, pcm(44100, 2, 16, kFormatFlagIsSignedInteger), samples, 2),
        kNoErr);
    // The reference calls libswresample directly and not through makeConverter, so it stays
    // independent of the settings chosen there. Layout and rate are the same on both sides, which
    // leaves the sample format as the only change.
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    ASSERT_EQ(swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &stereo, AV_SAMPLE_FMT_FLT, 44100,
                                  0, nullptr),
              0);
    ASSERT_EQ(swr_init(swr), 0);
    std::string expected(samples.size() * 2, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(expected.data());
    const uint8_t* in = reinterpret_cast<const uint8_t*>(samples.data());
    // Without resampling nothing is held back, so one call must return all 10007 frames and no
    // flush is needed.
    ASSERT_EQ(swr_convert(swr, &out, 10007, &in, 10007), 10007);
    swr_free(&swr);
    EXPECT_EQ(dataOf(readBytes(at("16.wav"))), expected);

    // 24 bits: the nearest level, clipped; a NaN is the lowest.
    ASSERT_EQ(
        writeFile(at("24.wav"), kFileTypeWAVE, pcm(44100, 2, 24, kFormatFlagIsSignedInteger), samples, 2),
        kNoErr);
    expected.clear();
    for (const float sample : samples) {
        const float scaled = sample * 8388608.0f;
        // The scale is 2 to the power 23. The negated comparison is true for NaN as well, which
        // sends it to the lowest level; a plain "<=" would let it reach the integer cast. In the
        // default mode nearbyint rounds ties to even.
        const int32_t stored = scaled >= 8388607.0f      ? 8388607
                               : !(scaled > -8388608.0f) ? -8388608
                                                         : static_cast<int32_t>(std::nearbyint(scaled));
        // On a little-endian machine the first three bytes of the integer are the 24-bit sample as
        // WAVE stores it; the fourth only repeats the sign.
        expected.append(reinterpret_cast<const char*>(&stored), 3);
    }
    EXPECT_EQ(dataOf(readBytes(at("24.wav"))), expected);

    // Floats: the samples as they are.
    ASSERT_EQ(writeFile(at("32.wav"), kFileTypeWAVE, pcm(44100, 2, 32, kFormatFlagIsFloat), samples, 2),
              kNoErr);
    // Compared as bytes because as floats a NaN does not equal itself and -0.0 equals 0.0, so a
    // comparison by value would fail on the first and miss a change in the second.
    EXPECT_EQ(dataOf(readBytes(at("32.wav"))),
              std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
}
