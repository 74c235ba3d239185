/*
 * These tests cover the libsndfile-based writer, reader and inspector, and the Opus path in Ogg
 * files. Most of them make a file with our writer, with libsndfile directly or by damaging bytes,
 * then inspect it, read it back, or hand it to ffprobe, ffmpeg, sox or flac as independent judges.
 * Formats are set on a reader or writer before open, and a writer's result replaces the target
 * only through close. The reader is also held to its promises on chunk sizes, exact lengths,
 * bit-identical samples and how damage is told apart from the end of a file.
 */
#include "testsupport/FileSizeLimit.h"
#include "testsupport/ToneMeasure.h"
#include "vesk/audiofile/SNDAudioFileWriter.h"
#include "vesk/audiofile/SNDFileInspector.h"
#include "vesk/audiofile/SNDFileReader.h"

#include "AudioFileTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::test;
using testsupport::rms;

namespace {

// The title has a character outside ASCII to check the text encoding, and the track number and
// count are separate fields that end up in one tag, 3/12.
WaveDocumentMetadata fullMetadata() {
    WaveDocumentMetadata m;
    m.title = "Título";
    m.artist = "Artist";
    m.album = "Album";
    m.composer = "Composer";
    m.copyright = "(c) 2024";
    m.comments = "Some comments";
    m.trackNumber = "3";
    m.trackNumberMax = "12";
    m.year = "2014-05-01";
    m.genre = "Ambient";
    m.tempo = "120";
    return m;
}

// Writes chunk through our writer in slices of `block` frames and closes the file.
status exportChunk(const std::string& path, const AudioFormat& input, const AudioFormat& output,
                   const SampleChunk& chunk, const AudioFileWriterFlags& flags = {}, size_t block = 1000) {
    SNDAudioFileWriter writer;
    return writeInSlices(writer, path, input, output, flags, chunk, block);
}

SampleChunk readFile(const std::string& path, const AudioFormat& output, Int64 chunkFrames = 4410) {
    SNDFileReader reader;
    reader.setOutputFormat(output);
    status opened = reader.open(path, {});
    // A helper that returns a value cannot use ASSERT, so it records the failure and returns an
    // empty chunk, which the callers' size checks then catch.
    EXPECT_TRUE(opened.has_value()) << opened.error().description;
    if (!opened) return {};
    SampleChunk all = readAll(reader, chunkFrames);
    reader.close();
    return all;
}

// The first chunk sets the loop bounds, so b needs at least as many channels and frames as a.
// Callers check the sizes first.
float maxDifference(const SampleChunk& a, const SampleChunk& b) {
    float worst = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
    return worst;
}

// One export to try. The width asked for and the width the inspector reports are separate, because
// Vorbis has no integer width: asked for 2 bytes, it is reported as 4.
struct ExportCase {
    const char* name;
    int bytes;
    bool lossless;
    // For 8 bits this is 2 / 128, about 0.016, and for 24 bits 2 / 8388608.
    float tolerance; // two quantisation steps of the width (scaling in and out differ by one);
                     // Vorbis is lossy and judged by length and level only
    int expectedBytes;
    const char* codec; // as ffprobe names it
};

} // namespace

TEST(SNDAudioFileWriter, ExportsFlacAndVorbisThatInspectReadBackAndPassIndependentTools) {
    const std::vector<ExportCase> cases = {
        {"flac8.flac", 1, true, 2.0f / 128, 1, "flac"},
        {"flac16.flac", 2, true, 2.0f / 32768, 2, "flac"},
        {"flac24.flac", 3, true, 2.0f / 8388608, 3, "flac"},
        {"vorbis.ogg", 2, false, 0, 4, "vorbis"},
    };
    TempDir dir;
    const AudioFormat format{44100, 2, 4};
    // 22050 frames at 44100 Hz are the half second that the inspector has to report below.
    const SampleChunk source = ramp(2, 22050);
    AudioFileWriterFlags flags;
    flags.writeMetadata = true;
    flags.metadata = fullMetadata();

    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        status exported = exportChunk(path, format, AudioFormat{44100, 2, c.bytes}, source, flags);
        ASSERT_TRUE(exported.has_value()) << exported.error().description;

        SNDFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(path).has_value());
        EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{44100, 2, c.expectedBytes}));
        EXPECT_EQ(inspector.lengthInFrames().value(), 22050);
        EXPECT_DOUBLE_EQ(inspector.durationInSeconds().value(), 0.5);
        // This stays false for the Vorbis file as well, although its width is given as 4 bytes, so
        // the width alone does not decide it.
        EXPECT_FALSE(inspector.is32BitIEEEFloat());
        EXPECT_EQ(inspector.title().value(), "Título");
        EXPECT_EQ(inspector.artist().value(), "Artist");
        EXPECT_EQ(inspector.album().value(), "Album");
        EXPECT_EQ(inspector.copyright().value(), "(c) 2024");
        EXPECT_EQ(inspector.comments().value(), "Some comments");
        // Number and count were written as the one text 3/12, and the inspector has to take it
        // apart again.
        EXPECT_EQ(inspector.trackNumber().value(), "3");
        EXPECT_EQ(inspector.maxTrackNumber().value(), "12");
        EXPECT_EQ(inspector.year().value(), "2014-05-01");
        EXPECT_EQ(inspector.genre().value(), "Ambient");
        // Composer and tempo have no field in these files.
        EXPECT_FALSE(inspector.composer().has_value());
        EXPECT_FALSE(inspector.tempo().has_value());

        const SampleChunk back = readFile(path, format);
        ASSERT_EQ(back.size(), 2u);
        ASSERT_EQ(back[0].size(), 22050u);
        if (c.lossless) {
            EXPECT_LE(maxDifference(source, back), c.tolerance);
        } else {
            // A lossy codec changes single samples, so only the level of each channel is compared,
            // within 5 percent.
            EXPECT_NEAR(rms(back[0]), rms(source[0]), 0.05f * rms(source[0]));
            EXPECT_NEAR(rms(back[1]), rms(source[1]), 0.05f * rms(source[1]));
        }

        // Tags are asked for on both the stream and the container, since ffprobe lists those of
        // Ogg files with the stream and those of FLAC files with the container.
        const ToolRun probe = runTool("ffprobe -v error -show_entries "
                                      "stream=codec_name,sample_rate,channels:stream_tags:format_tags "
                                      "-of default=nw=1 '" +
                                      path + "'");
        EXPECT_EQ(probe.exitCode, 0) << probe.output;
        EXPECT_NE(probe.output.find(std::string("codec_name=") + c.codec), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("sample_rate=44100"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;
        // The search starts at the equals sign, so the spelling and case of the tag's name do not
        // matter.
        EXPECT_NE(probe.output.find("=Título"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("=3/12"), std::string::npos) << probe.output;

        const ToolRun sox = runTool("sox --i -s '" + path + "'");
        EXPECT_EQ(sox.exitCode, 0) << sox.output;
        // sox prints frames here, not samples summed over the channels, so stereo still gives
        // 22050.
        EXPECT_EQ(std::atol(sox.output.c_str()), 22050) << sox.output;
        if (c.lossless) {
            // This decodes the whole file and checks it against the checksums stored in it.
            const ToolRun test = runTool("flac -t -s '" + path + "'");
            EXPECT_EQ(test.exitCode, 0) << test.output;
            // Vorbis comment names are case-insensitive.
            std::string tags = runTool("metaflac --export-tags-to=- '" + path + "'").output;
            // Going through unsigned char matters: the title has bytes above 127, and tolower must
            // not be handed a negative char.
            std::transform(tags.begin(), tags.end(), tags.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            for (const char* tag :
                 {"title=título", "artist=artist", "album=album", "copyright=(c) 2024",
                  "comment=some comments", "tracknumber=3/12", "date=2014-05-01", "genre=ambient"})
                EXPECT_NE(tags.find(tag), std::string::npos) << tag << "\n" << tags;
            const ToolRun bits = runTool("metaflac --show-bps '" + path + "'");
            // The stored depth has to be the one asked for, so 1, 2 and 3 bytes give 8, 16 and 24
            // bits.
            EXPECT_EQ(std::atoi(bits.output.c_str()), c.bytes * 8) << bits.output;
        }
    }
}

TEST(SNDAudioFileWriter, RefusedFormatLeavesAnExistingFileByteIdentical) {
    TempDir dir;
    const std::string path = dir / "keep.flac";
    writeBytes(path, "previous export, must survive");
    // libsndfile refuses 32-bit integer FLAC.
    status result = exportChunk(path, AudioFormat{44100, 2, 4}, AudioFormat{44100, 2, 4}, ramp(2, 100));
    // The refusal must come before the target is touched. The old bytes and the single folder
    // entry show that neither the file nor a leftover was changed or added.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, 2);
    EXPECT_NE(result.error().description.find(path + " | 44100khz/32bit/2ch"), std::string::npos);
    EXPECT_EQ(readBytes(path), "previous export, must survive");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(SNDAudioFileWriter, AbandonedExportLeavesAnExistingFileAsItWas) {
    TempDir dir;
    const std::string path = dir / "keep.flac";
    writeBytes(path, "previous export");
    {
        // The block ends the writer's life with frames already written but no close. Its
        // destructor has to drop the temporary file and keep the old export.
        SNDAudioFileWriter writer;
        writer.setInputFormat({44100, 1, 4});
        writer.setOutputFormat({44100, 1, 2});
        ASSERT_TRUE(writer.open(path, {}).has_value());
        Int64 written = 0;
        ASSERT_TRUE(writer.writeSampleChunk(ramp(1, 500), written).has_value());
    } // released without close, as after a failed chunk
    EXPECT_EQ(readBytes(path), "previous export");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(SNDAudioFileWriter, FullDiskKeepsThePreviousFileAlsoWhenOnlyTheEndIsLost) {
    for (const char* name : {"full.flac", "full.ogg"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const SampleChunk second = ramp(2, 44100);
        // A first export without a limit tells how large the finished file is. It stays in the
        // folder, which is why two entries are expected further down.
        const std::string whole = dir / (std::string("whole-") + name);
        ASSERT_TRUE(exportChunk(whole, {44100, 2, 4}, {44100, 2, 2}, second, {}, 4410).has_value());
        const size_t size = readBytes(whole).size();

        // Files of this process may not grow past the limit, as on a nearly full disk: once just
        // short of the whole file (only what the library writes when it finishes is lost), once
        // far short (the chunks' own writes fail).
        for (const size_t limitBytes : {size - 20, size / 3}) {
            const std::string path = dir / name;
            writeBytes(path, "previous export");
            {
                // The limit lives only in this block, so it is lifted before the next round writes
                // the old contents again.
                const testsupport::FileSizeLimit limit(limitBytes);
                ASSERT_TRUE(limit.active());
                // The returned status is checked for the small limit only. With the limit 20 bytes
                // short, the loss comes when the file is being finished, and the test judges that
                // case by the old file still being there.
                const status exported = exportChunk(path, {44100, 2, 4}, {44100, 2, 2}, second, {}, 4410);
                // Far short of the whole file a chunk's write fails, and its error says why.
                if (limitBytes == size / 3) {
                    ASSERT_FALSE(exported);
                    // EFBIG is the system's error for a write beyond the file size limit, so its
                    // text in the description shows that the real cause was passed on.
                    EXPECT_NE(exported.error().description.find(std::strerror(EFBIG)), std::string::npos)
                        << exported.error().description;
                }
            }
            EXPECT_EQ(readBytes(path), "previous export") << "limit " << limitBytes;
            EXPECT_EQ(dir.entryCount(), 2u) << "no temporary file is left behind";
        }
    }
}

TEST(SNDAudioFileWriter, LoudSamplesAreClippedAndKeepTheFullLength) {
    TempDir dir;
    const std::string path = dir / "loud.flac";
    SampleChunk loud(2, std::vector<float>(5000));
    for (size_t i = 0; i < 5000; ++i) {
        // Odd frames are 1.5 and even ones -1.5, both outside the range of integer samples. The
        // second channel stays quiet to show that clipping one leaves the other alone.
        loud[0][i] = (i % 2) ? 1.5f : -1.5f;
        loud[1][i] = 0.25f;
    }
    ASSERT_TRUE(exportChunk(path, {44100, 2, 4}, {44100, 2, 2}, loud).has_value());
    const SampleChunk back = readFile(path, {44100, 2, 4});
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[0].size(), 5000u);
    for (size_t i = 0; i < 5000; ++i) {
        // The largest 16-bit sample reads back as 32767 / 32768, about 0.00003 below 1, so the
        // tolerance has to allow for that.
        ASSERT_NEAR(back[0][i], (i % 2) ? 1.0f : -1.0f, 1e-4f) << i;
        ASSERT_NEAR(back[1][i], 0.25f, 1e-4f) << i;
    }
    EXPECT_EQ(runTool("flac -t -s '" + path + "'").exitCode, 0);
}

TEST(SNDAudioFileWriter, ExportAtAnotherRateCountsInputFramesAndKeepsTheTail) {
    TempDir dir;
    const std::string path = dir / "half.flac";
    SNDAudioFileWriter writer;
    writer.setInputFormat({44100, 2, 4});
    writer.setOutputFormat({22050, 1, 2});
    ASSERT_TRUE(writer.open(path, {}).has_value());
    Int64 written = 0;
    // The count is in input frames although only half as many come out. A caller comparing it with
    // the size of its own chunk would otherwise take the write for a short one.
    ASSERT_TRUE(writer.writeSampleChunk(ramp(2, 2048), written).has_value());
    EXPECT_EQ(written, 2048);
    ASSERT_TRUE(writer.writeSampleChunk(ramp(2, 1001), written).has_value());
    EXPECT_EQ(written, 1001);
    // Frames still held by the resampler reach the file only now, and the length checked below
    // depends on them.
    writer.close();

    SNDFileInspector inspector;
    ASSERT_TRUE(inspector.inspectFile(path).has_value());
    EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{22050, 1, 2}));
    // 2048 + 1001 = 3049 input frames give 1524.5 at half the rate, and lround takes that to 1525.
    EXPECT_EQ(inspector.lengthInFrames().value(), std::lround(3049 * 0.5));
}

TEST(SNDAudioFileWriter, RefusesNamesItCannotWriteAndUnopenedWrites) {
    TempDir dir;
    SNDAudioFileWriter writer;
    writer.setInputFormat({44100, 2, 4});
    writer.setOutputFormat({44100, 2, 2});
    // The name's extension decides the file type, so an unsupported one is refused with its own
    // code and no file is created.
    status refused = writer.open(dir / "song.mp3", {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, 9843);
    EXPECT_EQ(refused.error().description, "SNDAudioFileWriter can not export file: " + dir / "song.mp3");
    EXPECT_EQ(dir.entryCount(), 0u);

    // The refused open left the writer unopened, so writing fails and the count goes from 7 to 0.
    Int64 written = 7;
    EXPECT_FALSE(writer.writeSampleChunk(ramp(2, 10), written).has_value());
    EXPECT_EQ(written, 0);

    // The same writer can be tried again after a refusal. This time the name is fine and the
    // folder is missing.
    status missingDirectory = writer.open(dir / "no/such/dir.ogg", {});
    ASSERT_FALSE(missingDirectory.has_value());
    EXPECT_EQ(missingDirectory.error().code, 1);
    EXPECT_EQ(missingDirectory.error().description,
              "SNDAudioFileWriter::open(): Could not create SndfileHandle at path " +
                  dir / "no/such/dir.ogg");
}

TEST(SNDAudioFileWriter, MetadataTextsFollowTheTrackRuleAndSkipUnwrittenFields) {
    // A count is appended only to a number that has no slash yet: 7 and 10 give 7/10, while 3/12
    // stays as it is. Without a number the text is empty, even if there is a count.
    EXPECT_EQ(trackNumberText("7", "10"), "7/10");
    EXPECT_EQ(trackNumberText("3/12", "12"), "3/12");
    EXPECT_EQ(trackNumberText("3", ""), "3");
    EXPECT_EQ(trackNumberText("", "12"), "");
    EXPECT_EQ((AudioFormat{44100, 2, 2}.to_string()), "44100khz/16bit/2ch");
    // Case does not matter in the extension: .FLAC gives 0, .ogg gives 1 and .wav gives 2.
    EXPECT_EQ(fileTypeForFileName("/a/B.FLAC"), 0);
    EXPECT_EQ(fileTypeForFileName("/a/b.ogg"), 1);
    EXPECT_EQ(fileTypeForFileName("/a/b.wav"), 2);

    TempDir dir;
    const std::string path = dir / "composer.flac";
    AudioFileWriterFlags flags;
    flags.writeMetadata = true;
    flags.metadata.composer = "Only a composer";
    flags.metadata.trackNumberMax = "12"; // a count without a number writes no track entry
    ASSERT_TRUE(exportChunk(path, {44100, 1, 4}, {44100, 1, 2}, ramp(1, 100), flags).has_value());
    SNDFileInspector inspector;
    ASSERT_TRUE(inspector.inspectFile(path).has_value());
    // Fields left empty are not written, so the inspector reports no value for them rather than an
    // empty text.
    EXPECT_FALSE(inspector.title().has_value());
    EXPECT_FALSE(inspector.trackNumber().has_value());
    EXPECT_FALSE(inspector.maxTrackNumber().has_value());
}

TEST(SNDFileInspector, TrackTextsSplitIntoNumberAndCount) {
    struct Case {
        const char* text;
        const char* number;
        const char* count; // nullptr: no count
    };
    // The results fit one rule: drop a single empty piece at the end, then split only if exactly
    // two pieces remain. So 3// leaves 3 and an empty count, 3/ leaves one piece and stays whole,
    // and 1/2/3 has three and stays whole too.
    const std::vector<Case> cases = {
        {"3/12", "3", "12"},   {"3", "3", nullptr}, {"/12", "", "12"},
        {"3/", "3/", nullptr}, {"3//", "3", ""},    {"1/2/3", "1/2/3", nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir / "track.flac";
        AudioFileWriterFlags flags;
        flags.writeMetadata = true;
        flags.metadata.trackNumber = c.text; // holds a "/" or has no count: written as it stands
        ASSERT_TRUE(exportChunk(path, {44100, 1, 4}, {44100, 1, 2}, ramp(1, 64), flags).has_value());
        SNDFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(path).has_value());
        // For /12 the number is present but empty, which is different from having no value.
        EXPECT_EQ(inspector.trackNumber().value(), c.number);
        if (c.count)
            EXPECT_EQ(inspector.maxTrackNumber().value(), c.count);
        else
            EXPECT_FALSE(inspector.maxTrackNumber().has_value());
    }
}

TEST(SNDFileInspector, ReportsFormatsLengthsAndFailures) {
    TempDir dir;
    // The name says FLAC but the contents are WAVE, so the reported format must come from the
    // contents.
    const std::string wavAsFlac = dir / "song.flac";
    writeWithLibsndfile(wavAsFlac, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, ramp(1, 44101));
    SNDFileInspector inspector;
    ASSERT_TRUE(inspector.inspectFile(wavAsFlac).has_value());
    EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{8000, 1, 1}));

    const std::string floats = dir / "floats.ogg";
    writeWithLibsndfile(floats, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, ramp(2, 44101));
    ASSERT_TRUE(inspector.inspectFile(floats).has_value());
    // The file stores 8-byte doubles, yet the reported width is 4, and the next check shows that
    // this is not mistaken for a 32-bit float file.
    EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{44100, 2, 4}));
    EXPECT_FALSE(inspector.is32BitIEEEFloat());
    // Converted lengths are cut down, not rounded: 44101 frames give 22050.5 and so 22050 at half
    // the rate, and about 48001.09 and so 48001 at 48000 Hz.
    EXPECT_EQ(inspector.lengthInFramesUsingAudioFormat({22050, 2, 4}).value(), 22050);
    EXPECT_EQ(inspector.lengthInFramesUsingAudioFormat({48000, 2, 4}).value(), 48001);

    writeBytes(dir / "text.ogg", "this is not a sound file at all");
    // A file that holds no sound and a file that does not exist give the same code and the same
    // kind of message.
    for (const std::string& path : {dir / "text.ogg", dir / "missing.flac"}) {
        status failed = inspector.inspectFile(path);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().code, 1);
        EXPECT_EQ(failed.error().description, "Can not open file at path: " + path);
    }
}

TEST(SNDFileReader, ReadsWaveAndAiffAtTheirOwnRateUnchanged) {
    TempDir dir;
    const SampleChunk source = ramp(2, 30000);
    const std::vector<std::pair<std::string, int>> files = {
        {dir / "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {dir / "pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    };
    for (const auto& [path, format] : files) {
        SCOPED_TRACE(path);
        writeWithLibsndfile(path, format, 48000, source);
        // The sizes cover one read for everything, reads with a power of two, and 777, which
        // leaves a last piece of 474 frames.
        for (Int64 chunkFrames : {Int64{480000}, Int64{4096}, Int64{777}}) {
            const SampleChunk back = readFile(path, {48000, 2, 4}, chunkFrames);
            ASSERT_EQ(back.size(), 2u);
            ASSERT_EQ(back[0].size(), 30000u);
            // The mask removes the container bits, leaving the sample encoding. Floats must return
            // exactly, while 16-bit samples may be off by two steps.
            if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT)
                EXPECT_EQ(back, source);
            else
                EXPECT_LE(maxDifference(source, back), 2.0f / 32768);
        }
    }
}

TEST(SNDFileReader, ReadsAtAnotherRateAndChannelCountWithExactLength) {
    TempDir dir;
    struct Case {
        int fileFormat;
        int fileRate;
        int fileChannels;
        size_t frames;
        AudioFormat output;
    };
    const std::vector<Case> cases = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 30000, {44100, 1, 4}},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 1, 11025, {48000, 2, 4}},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 10, {96000, 2, 4}}, // shorter than the resampler's delay
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1, 7, {8000, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::string path = dir / "in.wav";
        writeWithLibsndfile(path, c.fileFormat, c.fileRate, ramp(c.fileChannels, c.frames));
        // The length delivered is the exact ratio, rounded: 30000 frames from 48000 to 44100 Hz
        // are 27562.5 and so 27563, and 7 frames from 96000 to 8000 Hz are 0.58 and so 1.
        const auto expected = static_cast<size_t>(
            std::llround(static_cast<double>(c.frames) * c.output.sampleRate / c.fileRate));
        for (Int64 chunkFrames : {Int64{441000}, Int64{1000}, Int64{3}}) {
            SNDFileReader reader;
            reader.setOutputFormat(c.output);
            ASSERT_TRUE(reader.open(path, {}).has_value());
            // The length stated up front is cut down instead, so it can be one below what the
            // reads deliver. For the 7-frame file it is 0 although one frame arrives, so a caller
            // should not stop on it.
            EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(),
                      static_cast<Int64>(static_cast<float>(c.frames) * (c.output.sampleRate / c.fileRate)));
            const SampleChunk back = readAll(reader, chunkFrames);
            ASSERT_EQ(back.size(), static_cast<size_t>(c.output.channelCount));
            EXPECT_EQ(back[0].size(), expected) << "chunk " << chunkFrames;
            // Once ended, the reader stays ended.
            Result<SampleChunk> after = reader.readSampleChunkWithSize(chunkFrames);
            ASSERT_TRUE(after.has_value());
            EXPECT_TRUE(after.value().empty() || after.value().front().empty());
        }
    }
}

TEST(SNDFileReader, StereoIntoMonoSumsTheChannels) {
    TempDir dir;
    const std::string path = dir / "pair.wav";
    // 0.5 + 0.25 = 0.75 and 0.125 - 0.5 = -0.375. An average would give half of that. These values
    // are exact in binary, so the comparison needs no tolerance.
    writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, {{0.5f, 0.125f}, {0.25f, -0.5f}});
    const SampleChunk back = readFile(path, {44100, 1, 4});
    EXPECT_EQ(back, (SampleChunk{{0.75f, -0.375f}}));
}

TEST(SNDFileReader, OpenFailuresExplainThemselves) {
    TempDir dir;
    // The length is given because the text has bytes outside plain ASCII and the 48 bytes include
    // the closing zero. The message quotes only the start, with dots for the bytes 0x01 and 0x80.
    writeBytes(dir / "fake.wav", std::string("Hello\x01\x80world, this is text and not audio at all", 48));
    writeBytes(dir / "empty.wav", "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "fake.wav", "Hello..world, this is text and "},
        {dir / "empty.wav", "NULL_SIZE"},
        {dir / "missing.wav", "FOPEN"},
    };
    for (const auto& [path, header] : cases) {
        SNDFileReader reader;
        reader.setOutputFormat({44100, 2, 4});
        status opened = reader.open(path, {});
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().code, 14);
        const std::string& text = opened.error().description;
        // Searching backwards from position 0 can only match at the very start, so this tests how
        // the text begins. The reason in the middle is left unchecked.
        EXPECT_EQ(
            text.rfind("The file located at '" + path + "' couldn't be opened for reading because:\n\n", 0),
            0u)
            << text;
        EXPECT_TRUE(text.ends_with("\n\nFile Header: " + header)) << text;
    }
}

TEST(SNDFileReader, RefusesNonFloatOutputInsteadOfAborting) {
    TempDir dir;
    const std::string path = dir / "in.wav";
    writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, ramp(2, 100));
    SNDFileReader reader;
    // The file itself is fine, so the 2-byte output width is the only cause left. The code is the
    // one that ReaderConversion's configure gives for such a format.
    reader.setOutputFormat({44100, 2, 2});
    status opened = reader.open(path, {});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().code, 24);
}

TEST(SNDFileReader, TestReadProbesOnlyFilesWithFrames) {
    TempDir dir;
    writeWithLibsndfile(dir / "some.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(1, 300));
    SNDFileReader reader;
    reader.setOutputFormat({44100, 1, 4});
    ASSERT_TRUE(reader.open(dir / "some.wav", {}).has_value());
    EXPECT_TRUE(reader.testRead());

    SF_INFO info{44100, 0, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
    // The rate is the second field of SF_INFO, after the frame count, and the initializer above
    // leaves it at 0, so it is set here.
    info.samplerate = 44100;
    // Opening for writing and closing at once leaves a valid file with a header and no frames.
    sf_close(sf_open((dir / "none.wav").c_str(), SFM_WRITE, &info));
    SNDFileReader empty;
    empty.setOutputFormat({44100, 1, 4});
    // A file without frames opens normally. It is the probe that says there is nothing to read,
    // and reading it gives an empty result rather than an error.
    ASSERT_TRUE(empty.open(dir / "none.wav", {}).has_value());
    EXPECT_FALSE(empty.testRead());
    EXPECT_TRUE(readAll(empty, 1000).empty());
}

// A file the library cannot open closes only what was opened for it: a descriptor that another
// thread opened meanwhile, under the number the inspection had, stays open.
TEST(SNDFileInspector, AFileItCannotOpenLeavesOtherDescriptorsOpen) {
    TempDir dir;
    const std::string path = dir / "notes";
    writeBytes(path, "plain words, no sound");
    // The optional lets the test choose when the inspector is destroyed, which has to happen while
    // the other descriptor is open.
    std::optional<SNDFileInspector> inspector(std::in_place);
    EXPECT_FALSE(inspector->inspectFile(Path(path)));
    // The system hands out the lowest free number, so this descriptor gets the one that the failed
    // inspection released.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    inspector.reset();
    // F_GETFD fails on a closed descriptor. If the inspector's destructor closed its old number a
    // second time, it would hit this one.
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << std::strerror(errno);
    ::close(other);
}

// A cut-off Ogg stream has no end the library can find; it reports its largest count then.
TEST(SNDFileInspector, AnUnknownLengthIsAFailedInspection) {
    TempDir dir;
    const std::string whole = dir / "whole.ogg";
    writeWithLibsndfile(whole, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, ramp(2, 132300));
    const std::string cut = dir / "cut.ogg";
    // 5000 bytes keep the start of the stream, enough for the file to be recognised, but lose the
    // pages at the end from which its length would be known.
    writeBytes(cut, readBytes(whole).substr(0, 5000));
    SNDFileInspector inspector;
    const status inspected = inspector.inspectFile(cut);
    ASSERT_FALSE(inspected.has_value());
    EXPECT_NE(inspected.error().description.find("unknown"), std::string::npos);
    // After the failed inspection no length may be offered in another format either, since it
    // would be worked out from the library's placeholder count.
    EXPECT_FALSE(inspector.lengthInFramesUsingAudioFormat({48000, 2, 4}).has_value());

    SNDFileReader reader;
    reader.setOutputFormat({48000, 2, 4});
    // The reader is less strict than the inspector: it opens the file and states a length of 0,
    // which here means unknown and not empty.
    ASSERT_TRUE(reader.open(cut, {}).has_value());
    EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(), 0);
}

// Headers that claim a rate no sound file has are refused at once, before any sample is read.
TEST(SNDFileReader, FileRatesOutsideOneHertzTo768KilohertzAreRefusedAtOpen) {
    TempDir dir;
    for (const int rate : {1000000000, 768001}) {
        SCOPED_TRACE(rate);
        const std::string path = dir / "fast.wav";
        writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 100));
        std::string bytes = readBytes(path);
        const auto stated = static_cast<uint32_t>(rate);
        // The rate follows 12 bytes of RIFF header, 8 of chunk header, and 2 each for encoding and
        // channel count, which makes offset 24. Patching it yields a file that is valid apart from
        // the claimed rate.
        std::memcpy(bytes.data() + 24, &stated, 4); // the format chunk's rate field
        writeBytes(path, bytes);
        SNDFileReader reader;
        reader.setOutputFormat({44100, 2, 4});
        const status opened = reader.open(path, {});
        ASSERT_FALSE(opened.has_value());
        EXPECT_NE(opened.error().description.find("768 kHz"), std::string::npos);
        SNDFileInspector inspector;
        // The inspector has to refuse the same file, so that it does not describe a file that the
        // reader will not open.
        EXPECT_FALSE(inspector.inspectFile(path).has_value());
    }
}

// A WAVE header that says 1 Hz: every file frame becomes 44100 output frames. Reads stay the
// size asked for instead of gigabytes at once.
TEST(SNDFileReader, AOneHertzFileReadsInChunksOfTheAskedSize) {
    TempDir dir;
    const std::string path = dir / "slow.wav";
    // 3000 frames at 1 Hz become 132.3 million output frames, more than a gigabyte as stereo
    // floats if they were converted in one go.
    writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, ramp(1, 3000));
    auto reader = AudioFileReader::AudioFileReaderForFile(path, {});
    ASSERT_TRUE(reader);
    reader->setOutputFormat({44100, 2, 4});
    ASSERT_TRUE(reader->open(path, {}).has_value());
    SampleChunk chunk;
    // One chunk is used for all three reads. The last one asks for less than the one before, so
    // the chunk has to shrink again. Together they take under half a million frames, far from the
    // end, so none may be empty.
    for (const Int64 n : {Int64{4096}, Int64{441000}, Int64{4096}}) {
        ASSERT_TRUE(reader->readSampleChunkWithSize(n, chunk).has_value());
        ASSERT_EQ(chunk.size(), 2u);
        EXPECT_GT(chunk[0].size(), 0u);
        EXPECT_LE(chunk[0].size(), static_cast<size_t>(n));
    }
}

TEST(SNDFileReader, RunningOutOfMemoryIsAReadErrorNotTheEndOfTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator aborts where the system's throws";
#endif
    TempDir dir;
    const std::string path = dir / "short.wav";
    writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 100));
    SNDFileReader reader;
    reader.setOutputFormat({44100, 2, 4});
    ASSERT_TRUE(reader.open(path, {}).has_value());
    // A known length bounds the room a read takes, however much is asked for.
    const Result<SampleChunk> whole = reader.readSampleChunkWithSize(Int64{1} << 42); // 32 TiB of floats
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole.value()[0].size(), 100u);

    // A cut-off Ogg stream has no known length: the room asked for cannot be had.
    const std::string ogg = dir / "whole.ogg";
    writeWithLibsndfile(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, ramp(2, 132300));
    const std::string cut = dir / "cut.ogg";
    writeBytes(cut, readBytes(ogg).substr(0, 5000));
    SNDFileReader unknown;
    unknown.setOutputFormat({44100, 2, 4});
    ASSERT_TRUE(unknown.open(cut, {}).has_value());
    // With no length to cap the request, the allocation fails. The reader has to catch that and
    // return it as an error, because an escaping exception would end the program.
    const Result<SampleChunk> read = unknown.readSampleChunkWithSize(Int64{1} << 42);
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().description.find("not enough memory"), std::string::npos);
}

// Reading into one reused chunk at the file's own format gives the stored samples bit for bit, and
// at another format exactly what the value-returning reads give, however the reads are cut.
TEST(SNDFileReader, ReusedChunkReadsAreBitIdenticalToFreshOnes) {
    TempDir dir;
    const unsigned seed = std::random_device{}();
    // The seed goes into the failure message so that a failing run can be repeated.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const int channels : {1, 2, 3}) {
        const size_t frames = std::uniform_int_distribution<size_t>(1, 50000)(random);
        SampleChunk stored(static_cast<size_t>(channels), std::vector<float>(frames));
        for (auto& list : stored)
            for (float& s : list)
                s = std::uniform_real_distribution<float>(-1, 1)(random);
        const std::string path = dir / "random.wav";
        writeWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, stored);
        // The first output equals the file's format, so samples are only passed on. The second
        // goes through the resampler and, for one or three channels, changes the channel count as
        // well.
        for (const AudioFormat& output : {AudioFormat{44100, channels, 4}, AudioFormat{48000, 2, 4}}) {
            SNDFileReader reused;
            reused.setOutputFormat(output);
            ASSERT_TRUE(reused.open(path, {}).has_value());
            // The one chunk is handed to each read without being cleared, so samples left from a
            // longer earlier read must not show up in a shorter later one.
            SampleChunk all(static_cast<size_t>(output.channelCount)), chunk;
            for (;;) {
                const Int64 n = std::uniform_int_distribution<Int64>(1, 20000)(random);
                ASSERT_TRUE(reused.readSampleChunkWithSize(n, chunk).has_value());
                if (chunk.front().empty()) break;
                for (size_t c = 0; c < all.size(); ++c)
                    all[c].insert(all[c].end(), chunk[c].begin(), chunk[c].end());
            }
            SNDFileReader fresh;
            fresh.setOutputFormat(output);
            ASSERT_TRUE(fresh.open(path, {}).has_value());
            // At the file's own format the stored samples are the strictest reference. Otherwise a
            // second reader with steady reads of 4096 frames provides it, so only the way of
            // cutting differs.
            const SampleChunk expected =
                sameRateAndChannels(output, {44100, channels, 4}) ? stored : readAll(fresh, 4096);
            ASSERT_EQ(all.size(), expected.size());
            for (size_t c = 0; c < all.size(); ++c) {
                ASSERT_EQ(all[c].size(), expected[c].size());
                // Memory is compared, not values, so a difference in the last bit fails. The sizes
                // were checked just above.
                EXPECT_EQ(0, std::memcmp(all[c].data(), expected[c].data(), all[c].size() * sizeof(float)));
            }
        }
    }
}

// A FLAC file cut in the middle, read in chunks smaller and larger than the piece the reader asks
// the library for and at another rate: the frames before the damage come first, then the error.
// Cut within a frame, the decoder complains; cut where a frame starts, it just ends early; a few
// flipped bits lose it the stream. Each must be told, as damage, never taken for the file's end.
TEST(SNDFileReader, ADamagedFlacFileGivesTheFramesBeforeTheDamageThenTheErrorWhateverTheChunkSize) {
    TempDir dir;
    const std::string whole = dir / "whole.flac";
    // 200000 frames at 44100 Hz last 4.54 seconds, the 4.5 that the error message has to name.
    const SampleChunk source = ramp(1, 200000);
    writeWithLibsndfile(whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, source);
    const std::string bytes = readBytes(whole);
    std::string flipped = bytes;
    // One bit is flipped in each of five bytes, 8 apart, beginning at the middle of the file.
    for (size_t k = 0; k < 40; k += 8)
        flipped[bytes.size() / 2 + k] ^= 0x10;
    // FF F8 is how a FLAC frame with a fixed block size starts, so the second file ends just
    // before such a pair of bytes and holds no broken frame for the decoder to complain about.
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut within a frame", bytes.substr(0, bytes.size() / 2)},
        {"cut where a frame starts", bytes.substr(0, bytes.find("\xff\xf8", bytes.size() / 2))},
        {"bits flipped", flipped},
    };

    for (const auto& file : damaged) {
        const std::string path = dir / "damaged.flac";
        writeBytes(path, file.bytes);
        for (const float rate : {44100.0f, 48000.0f}) {
            // The first chunk size stores its frame count here, and the others have to reach the
            // same one: where the damage shows must not depend on how the reads are cut.
            std::optional<Int64> sameForEverySize;
            for (const Int64 chunkFrames :
                 {Int64{512}, Int64{4096}, Int64{16384}, Int64{100000}, Int64{441000}}) {
                SCOPED_TRACE(testing::Message()
                             << file.name << ", " << rate << " Hz, chunks of " << chunkFrames);
                SNDFileReader reader;
                reader.setOutputFormat({rate, 1, 4});
                ASSERT_TRUE(reader.open(path, {}).has_value());
                SampleChunk read(1);
                status result = true;
                // Even reads of 512 frames need only some 430 rounds for an undamaged file, so the
                // limit just stops a reader that would go on without end.
                for (int guard = 0; guard < 10000 && result; ++guard) {
                    SampleChunk chunk;
                    result = reader.readSampleChunkWithSize(chunkFrames, chunk);
                    // An empty chunk with success claims a normal end. It leaves result true, and
                    // the assertion after the loop then fails.
                    if (result && chunk.front().empty()) break;
                    if (result) read[0].insert(read[0].end(), chunk[0].begin(), chunk[0].end());
                }
                ASSERT_FALSE(result) << "the damaged file read as a whole one";
                EXPECT_NE(result.error().description.find("Reading the file failed"), std::string::npos)
                    << result.error().description;
                // The user is told, in words, that the file is damaged and how much of it was read.
                EXPECT_EQ(result.error().cause, pxo::Cause::File);
                EXPECT_NE(result.error().happened.find("is damaged: only its first "), std::string::npos)
                    << result.error().happened;
                EXPECT_NE(result.error().happened.find("of the 4.5 seconds it states"), std::string::npos)
                    << result.error().happened;
                const auto frames = static_cast<Int64>(read[0].size());
                // The damage sits near the middle, so more than a second must have been delivered,
                // but not the whole file.
                EXPECT_GT(frames, 44100);
                EXPECT_LT(frames, 200000);
                // Samples can be compared by position only at the file's own rate, where frame i
                // of the output is frame i of the source.
                if (rate == 44100.0f) {
                    EXPECT_TRUE(
                        std::equal(read[0].begin(), read[0].end(), source[0].begin(),
                                   [](float a, float b) { return std::fabs(a - b) <= 2.0f / 32768; }));
                    if (sameForEverySize) {
                        EXPECT_EQ(frames, *sameForEverySize);
                    }
                    sameForEverySize = frames;
                }
            }
        }
    }
}

// A WAVE, RF64 or AIFF file cut short still states its whole length in its sound-data chunk, while
// the library reads only what is there: the reader gives those frames, then says what the file
// holds against what it states. Widths whose frames the cut splits, and a whole file beside each,
// which states no more.
TEST(SNDFileReader, AFileHoldingLessThanItsSoundDataChunkStatesIsToldAsDamaged) {
    TempDir dir;
    // Bytes per frame are two channels times the sample width. The samples start 8 bytes after the
    // id in a data chunk, past the id and the size, and 16 in an SSND chunk, which also has an
    // offset and a block size.
    const struct {
        const char* kind; // the extension
        int format;
        int bytesPerFrame;
        const char* chunk; // the sound-data chunk, and where its samples start after its id
        size_t samplesAfterId;
    } kinds[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, "data", 8},
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, "data", 8},
        {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8, "data", 8},
        {"wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 4, "data", 8},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 6, "SSND", 16},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 8, "SSND", 16}, // AIFF-C
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.format);
        const std::string whole = std::string("whole.") + kind.kind, cut = std::string("short.") + kind.kind;
        // At 1000 Hz the frame counts read directly as time: 10000 frames are 10.0 s and 6000 are
        // 6.0 s.
        writeWithLibsndfile(dir / whole, kind.format, 1000, ramp(2, 10000)); // 10 s
        const std::string bytes = readBytes(dir / whole);
        // The cut is measured from here. For 16-bit stereo it keeps 6000 * 4 + 2 = 24002 bytes of
        // samples, while the chunk's header still states all 40000.
        const size_t samples = bytes.find(kind.chunk) + kind.samplesAfterId;
        // 6 s of the 10 and half a frame.
        writeBytes(dir / cut, bytes.substr(0, samples + 6000 * kind.bytesPerFrame + kind.bytesPerFrame / 2));
        for (const std::string& name : {whole, cut}) {
            SNDFileReader reader;
            // The output has the file's own rate and channels, so the frames counted below are
            // file frames.
            reader.setOutputFormat({1000, 2, 4});
            ASSERT_TRUE(reader.open(dir / name, {}).has_value()) << name;
            SampleChunk chunk;
            Int64 frames = 0;
            status read = true;
            for (int guard = 0; guard < 100 && read; ++guard) {
                read = reader.readSampleChunkWithSize(4096, chunk);
                if (read && chunk.front().empty()) break;
                if (read) frames += static_cast<Int64>(chunk.front().size());
            }
            // The whole file is the control case: it must end normally, which shows that the
            // damage check does not fire on sound files.
            if (name == whole) {
                EXPECT_TRUE(read) << read.error().description;
                EXPECT_EQ(frames, 10000);
                continue;
            }
            ASSERT_FALSE(read) << "the short file read as a whole one";
            // The half frame at the cut is not delivered. With 24-bit samples it even holds one
            // complete sample, but only for the first channel.
            EXPECT_EQ(frames, 6000);
            EXPECT_EQ(read.error().cause, pxo::Cause::File);
            EXPECT_EQ(read.error().happened, "The file \u201C" + cut +
                                                 "\u201D is damaged: only its first 6.0 seconds of the 10.0 "
                                                 "seconds it states could be read.");
        }
    }
}

namespace {

// Channel c holds a tone of its own, low enough that every Vorbis channel, the LFE included,
// carries it.
double channelTone(size_t c) {
    // Channel 0 gets 50 Hz and channel 7 gets 190 Hz, each 20 Hz from its neighbours.
    return 50.0 + 20.0 * static_cast<double>(c);
}

// Each channel gets its own sine with a peak of 0.4, so a channel that ends up in the wrong place
// can be recognised by its frequency.
SampleChunk channelTones(int channels, size_t frames, double rate) {
    SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t c = 0; c < chunk.size(); ++c)
        for (size_t i = 0; i < frames; ++i)
            chunk[c][i] = 0.4f * static_cast<float>(
                                     std::sin(2 * M_PI * channelTone(c) * static_cast<double>(i) / rate));
    return chunk;
}

// The channel whose tone the samples hold, or -1. Within less than half the tones' spacing: Opus's
// coding noise moves the zero crossings of a low tone by a few hertz.
int channelOfTone(const std::vector<float>& samples, double rate) {
    const double frequency = testsupport::zeroCrossingFrequency(samples, rate);
    // Eight is the largest channel count tested. Two tones are 20 Hz apart, so a margin of 8 Hz
    // cannot match both: 107 Hz is channel 3 at 110 Hz, and 100 Hz, halfway between two tones, is
    // none.
    for (size_t c = 0; c < 8; ++c)
        if (std::fabs(frequency - channelTone(c)) < 8.0) return static_cast<int>(c);
    return -1;
}

// Every channel of a file as FFmpeg's command-line tool decodes it, in FFmpeg's own order (for
// the counts here the WAVE order).
SampleChunk decodeWithFfmpeg(const std::string& path, int channels, const std::string& rawPath) {
    // The output is bare interleaved 32-bit floats, low byte first. No channel count or rate is
    // given, so FFmpeg does not remix, and -y lets the same raw file be overwritten for each case.
    const ToolRun run = runTool("ffmpeg -v error -y -i '" + path + "' -f f32le '" + rawPath + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = readBytes(rawPath);
    const auto count = static_cast<size_t>(channels);
    // The division drops an incomplete frame at the end of the data.
    const size_t frames = bytes.size() / (4 * count);
    SampleChunk chunk(count, std::vector<float>(frames));
    // Frame i starts at sample i * count. With 3 channels, channel 1 of frame 2 is sample 7, at
    // byte 28.
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < count; ++c)
            std::memcpy(&chunk[c][i], bytes.data() + (i * count + c) * 4, 4);
    return chunk;
}

} // namespace

// Vorbis and Opus keep the centre between the fronts and the LFE last; the document, WAVE and
// FFmpeg keep WAVE's order. Each channel must hold the same audio after our writer as FFmpeg decodes
// it, and after FFmpeg's Vorbis encoder as our reader reads it (its Opus encoder takes none of these
// counts under the layouts a WAVE source gives them).
TEST(SNDOgg, ChannelsKeepTheirPlacesAsFfmpegWritesAndReadsThem) {
    TempDir dir;
    // 48000 Hz is a rate that Opus can store, so neither codec needs resampling and the levels and
    // frequencies can be compared directly.
    constexpr double kRate = 48000;
    for (const bool opus : {false, true}) {
        AudioFileWriterFlags flags;
        flags.opus = opus;
        // The orders start to differ at three channels, where the centre first appears. Eight is
        // the most that channelOfTone can tell apart.
        for (int channels = 3; channels <= 8; ++channels) {
            SCOPED_TRACE(testing::Message() << (opus ? "Opus, " : "Vorbis, ") << channels << " channels");
            const AudioFormat format{static_cast<Float32>(kRate), channels, 4};
            // Half a second holds 25 full periods of the lowest tone, enough to measure its
            // frequency from the zero crossings.
            const SampleChunk tones = channelTones(channels, 24000, kRate);

            const std::string ours = dir / ("ours" + std::to_string(channels) + ".ogg");
            ASSERT_TRUE(exportChunk(ours, format, format, tones, flags).has_value());
            const SampleChunk decoded = decodeWithFfmpeg(ours, channels, dir / "decoded.raw");
            // This check alone would not do: if our writer and reader swapped the same channels,
            // the errors would cancel out. The comparisons with FFmpeg test each side on its own.
            const SampleChunk roundTrip = readFile(ours, format);
            SampleChunk read;
            if (!opus) {
                const std::string wave = dir / "source.wav";
                writeWithLibsndfile(wave, SF_FORMAT_WAV | SF_FORMAT_FLOAT, static_cast<int>(kRate), tones);
                const std::string theirs = dir / ("theirs" + std::to_string(channels) + ".ogg");
                const ToolRun encoded =
                    runTool("ffmpeg -v error -y -i '" + wave + "' -c:a libvorbis '" + theirs + "'");
                ASSERT_EQ(encoded.exitCode, 0) << encoded.output;
                read = readFile(theirs, format);
            }

            // The as_const gives all three pointers the same type, which the list needs. The
            // pointer also identifies the chunk, both for skipping and for the failure message.
            for (const SampleChunk* chunk : {&decoded, &std::as_const(read), &roundTrip}) {
                // Nothing was read from FFmpeg in the Opus case, so the chunk is empty and would
                // fail the size check.
                if (chunk == &read && opus) continue;
                ASSERT_EQ(chunk->size(), static_cast<size_t>(channels));
                for (size_t c = 0; c < chunk->size(); ++c) {
                    EXPECT_EQ(channelOfTone((*chunk)[c], kRate), static_cast<int>(c))
                        << "channel " << c << " of "
                        << (chunk == &decoded ? "FFmpeg's decoding of ours"
                            : chunk == &read  ? "our reading of FFmpeg's"
                                              : "our reading of ours");
                    // libvorbis codes the LFE of 6 channels coarsely: its level is judged more loosely.
                    const double tolerance = channels == 6 && c == 3 ? 0.3 : 0.1;
                    EXPECT_NEAR(rms((*chunk)[c]), rms(tones[c]), tolerance * rms(tones[c]))
                        << "channel " << c;
                }
            }
        }
    }
}

// Opus is written only when asked for, at the Opus rate that holds the samples' band: the file is
// Opus to the inspector and to FFmpeg, and reads back whole at that rate.
TEST(SNDAudioFileWriter, WritesOpusWhenAskedAtAnOpusRate) {
    TempDir dir;
    const SampleChunk source = ramp(2, 22050);
    for (const bool opus : {false, true}) {
        SCOPED_TRACE(opus ? "Opus" : "Vorbis");
        AudioFileWriterFlags flags;
        // Both files end in .ogg, so it is this flag and not the name that selects the codec.
        flags.opus = opus;
        const std::string path = dir / (opus ? "opus.ogg" : "vorbis.ogg");
        ASSERT_TRUE(exportChunk(path, {44100, 2, 4}, {44100, 2, 4}, source, flags).has_value());

        SNDFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(path).has_value());
        EXPECT_EQ(inspector.isOpus(), opus);
        // 44100 Hz is not an Opus rate, so the writer has to resample to 48000, while Vorbis keeps
        // the rate it is given.
        const Float32 rate = opus ? 48000 : 44100;
        EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{rate, 2, 4}));
        EXPECT_EQ(
            runTool("ffprobe -v error -show_entries stream=codec_name,sample_rate -of csv=p=0 '" + path + "'")
                .output,
            std::string(opus ? "opus,48000" : "vorbis,44100") + "\n");
        const SampleChunk back = readFile(path, {rate, 2, 4});
        ASSERT_EQ(back.size(), 2u);
        // The source lasts half a second, so rate / 2 frames are due: 24000 for Opus and 22050 for
        // Vorbis.
        EXPECT_EQ(back[0].size(), static_cast<size_t>(rate / 2));
        EXPECT_NEAR(rms(back[0]), rms(source[0]), 0.05f * rms(source[0]));
    }
    // A rate that Opus has is kept, others go up to the next one it has so that no band is lost,
    // as with 11025 to 12000, and anything above the top is capped at 48000.
    EXPECT_EQ(opus::storableSampleRate(8000), 8000);
    EXPECT_EQ(opus::storableSampleRate(11025), 12000);
    EXPECT_EQ(opus::storableSampleRate(22050), 24000);
    EXPECT_EQ(opus::storableSampleRate(96000), 48000);
}
