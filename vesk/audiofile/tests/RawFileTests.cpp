/*
 * These tests take headerless float files through the raw reader and writer. Nothing in such a
 * file states its rate, channels or width, so the reader is told them through its flags, while its
 * output format is set before open. The writer takes interleaved native floats to disk and puts
 * them in place only when it is closed. The tests compare results with bytes built by the helpers
 * below, with the other class, and with sox, and they check the error codes of refused opens.
 */
#include "vesk/audiofile/RawFileReader.h"
#include "vesk/audiofile/RawFileWriter.h"

#include "AudioFileTestSupport.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The bytes are copied as they lie in memory, so they have the machine's own byte order, which is
// also what the writer is compared with.
std::string floatBytes(const std::vector<float>& samples) {
    std::string bytes(samples.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Values climb from 0 towards 1 in equal steps, so a lost, doubled or swapped sample shows up as a
// wrong value. With count 250, sample 1 is 0.004 and sample 249 is 0.996.
std::vector<float> staircase(size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(i) / static_cast<float>(count);
    return samples;
}

// Raw files have no header, so this format is the reader's only source for how the bytes are to be
// cut into samples and frames.
AudioFileReaderFlags rawFlags(AudioFormat format) {
    AudioFileReaderFlags flags;
    flags.rawFormat = format;
    return flags;
}

} // namespace

TEST(RawFileReader, ReadsWholeFramesOnlyAndThenEnds) {
    TempDir dir;
    const std::vector<float> samples = staircase(250);
    // 1000 bytes are 125 stereo frames; a 1001st byte is a partial frame that is never delivered.
    for (const std::string& tail : {std::string(), std::string(1, '\x7f')}) {
        const std::string path = dir / "in.raw";
        writeBytes(path, floatBytes(samples) + tail);
        RawFileReader reader;
        reader.setOutputFormat(formats::k44Khz32BitStereo);
        ASSERT_TRUE(reader.open(path, rawFlags(formats::k44Khz32BitStereo)).has_value());
        EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(), 125);

        // The request is far larger than the 125 frames present, so one read takes the whole file
        // and the next one has to meet the end.
        Result<SampleChunk> chunk = reader.readSampleChunkWithSize(441000);
        ASSERT_TRUE(chunk.has_value());
        ASSERT_EQ(chunk.value().size(), 2u);
        ASSERT_EQ(chunk.value()[0].size(), 125u);
        for (size_t i = 0; i < 125; ++i) {
            EXPECT_EQ(chunk.value()[0][i], samples[2 * i]); // bit for bit, unconverted
            EXPECT_EQ(chunk.value()[1][i], samples[2 * i + 1]);
        }
        Result<SampleChunk> end = reader.readSampleChunkWithSize(441000);
        ASSERT_TRUE(end.has_value());
        // The end is a successful read that gives two empty lists, one per output channel, rather
        // than an error or a chunk without lists.
        EXPECT_EQ(end.value(), SampleChunk(2));
    }
}

TEST(RawFileReader, ConvertsToAnotherRateWithExactLength) {
    TempDir dir;
    const std::string path = dir / "in.raw";
    // 4410 stereo frames at 44100 Hz last 0.1 s, which is 4800 frames at 48000 Hz. The total must
    // not depend on whether the reads take all at once, 1000 or 7 frames.
    writeBytes(path, floatBytes(staircase(2 * 4410)));
    for (Int64 chunkFrames : {Int64{441000}, Int64{1000}, Int64{7}}) {
        RawFileReader reader;
        reader.setOutputFormat({48000, 1, 4});
        ASSERT_TRUE(reader.open(path, rawFlags(formats::k44Khz32BitStereo)).has_value());
        // The expected length repeats the float arithmetic with its cut to a whole number, because
        // rounding in the ratio could put the product just below 4800.
        EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(),
                  static_cast<Int64>(4410.0f * (48000.0f / 44100.0f)));
        const SampleChunk back = readAll(reader, chunkFrames);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].size(), 4800u);
    }
}

TEST(RawFileReader, RefusesFormatsItCannotReadBeforeOpeningAnything) {
    TempDir dir;
    const std::string path = dir / "in.raw";
    writeBytes(path, floatBytes(staircase(16)));
    struct Case {
        AudioFormat format;
        int code;
    };
    // Code 18 stands for a rate, channel count or width out of range, and 20 for the widths 1 to
    // 3, which are real sample widths but not the float one. The last row sits on the accepted
    // limits, 384000 Hz and 6 channels, and its 0 means that open succeeds.
    const std::vector<Case> cases = {
        {{0, 2, 4}, 18},     {{384001, 2, 4}, 18}, {{44100, 0, 4}, 18}, {{44100, 7, 4}, 18},
        {{44100, 2, 5}, 18}, {{44100, 2, 0}, 18},  {{44100, 2, 1}, 20}, {{44100, 2, 2}, 20},
        {{44100, 2, 3}, 20}, {{384000, 6, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.sampleRate) + " Hz, " + std::to_string(c.format.channelCount) +
                     " channels, " + std::to_string(c.format.bytePerSample) + " bytes");
        RawFileReader reader;
        reader.setOutputFormat(formats::k44Khz32BitStereo);
        status opened = reader.open(path, rawFlags(c.format));
        if (c.code == 0) {
            EXPECT_TRUE(opened.has_value());
            continue;
        }
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().code, c.code);
        if (c.code == 20) {
            EXPECT_NE(opened.error().description.find("32 bit float"), std::string::npos);
        }
        // A refused open must not leave a length behind that a caller could take for a readable
        // file.
        EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(), 0);
    }

    RawFileReader reader;
    reader.setOutputFormat(formats::k44Khz32BitStereo);
    // The format is valid here, so the refusal comes from the file itself and has its own code,
    // 19.
    status missing = reader.open(dir / "missing.raw", rawFlags(formats::k44Khz32BitStereo));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, 19);
    EXPECT_EQ(missing.error().happened, "There is no file \u201Cmissing.raw\u201D.");
}

// "All files" lets any name be chosen: a FIFO or a device under a raw name is refused at once, in
// the words Open uses, and never waited on or read without end.
TEST(RawFileReader, AFifoOrADeviceNamedRawIsRefusedWithoutWaiting) {
    TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // reader that simply opened it would hang this test.
    ASSERT_EQ(::mkfifo((dir / "pipe.raw").c_str(), 0600), 0);
    // The link has an ordinary name but leads to a device whose data does not end, so the check
    // has to look at what the link leads to.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.raw");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pipe.raw", "The file \u201Cpipe.raw\u201D cannot be read: Is a named pipe."},
        {"zero.raw", "The file \u201Czero.raw\u201D cannot be read: Is a device."},
    };
    for (const auto& [name, told] : cases) {
        SCOPED_TRACE(name);
        RawFileReader reader;
        reader.setOutputFormat(formats::k44Khz32BitStereo);
        status opened = reader.open(dir / name, rawFlags(formats::k44Khz32BitStereo));
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().cause, pxo::Cause::File);
        EXPECT_EQ(opened.error().happened, told);
        EXPECT_EQ(reader.inputFileSizeInOutputFormatFrames(), 0);
    }
}

TEST(RawFileWriter, WritesInterleavedNativeFloatsWhateverTheOutputFormat) {
    TempDir dir;
    const std::string path = dir / "out.raw";
    RawFileWriter writer;
    writer.setInputFormat(formats::k44Khz32BitStereo);
    writer.setOutputFormat({22050, 1, 2}); // not looked at
    ASSERT_TRUE(writer.open(path, {}).has_value());
    Int64 written = 0;
    // The chunk holds one list per channel, and the file alternates between them: frame 0 is 0 and
    // 10, frame 1 is 1 and 11, frame 2 is 2 and 12. The count reported is 3 frames, not 6 samples.
    ASSERT_TRUE(writer.writeSampleChunk({{0.f, 1.f, 2.f}, {10.f, 11.f, 12.f}}, written).has_value());
    EXPECT_EQ(written, 3);
    writer.close();
    writer.close(); // a second close does nothing
    EXPECT_EQ(readBytes(path), floatBytes({0.f, 10.f, 1.f, 11.f, 2.f, 12.f}));

    // The same path is exported again with one channel. 1000 floats give exactly 4000 bytes, so
    // the 24 bytes of the earlier export are replaced and not added to.
    RawFileWriter mono;
    mono.setInputFormat({44100, 1, 4});
    ASSERT_TRUE(mono.open(path, {}).has_value());
    ASSERT_TRUE(mono.writeSampleChunk({staircase(1000)}, written).has_value());
    EXPECT_EQ(written, 1000);
    mono.close();
    EXPECT_EQ(readBytes(path).size(), 4000u);
}

TEST(RawFileWriter, RefusalsAndAbandonedExportsLeaveExistingFilesAlone) {
    TempDir dir;
    const std::string path = dir / "keep.raw";
    writeBytes(path, "old");

    RawFileWriter neverOpened;
    // A start value other than 0 shows that the failing call itself resets the count.
    Int64 written = 5;
    status unopened = neverOpened.writeSampleChunk({{1.f}}, written);
    ASSERT_FALSE(unopened.has_value());
    EXPECT_EQ(unopened.error().code, 1);
    EXPECT_EQ(written, 0);

    // Only interleaved output is supported, so a request for separate channels is refused at open.
    AudioFileWriterFlags planar;
    planar.interleaved = false;
    status refused = RawFileWriter().open(dir / "new.raw", planar);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, 1);

    {
        // The writer goes out of scope without close. Closing is what puts the new contents in
        // place, so the samples written here must be dropped.
        RawFileWriter abandoned;
        abandoned.setInputFormat({44100, 1, 4});
        ASSERT_TRUE(abandoned.open(path, {}).has_value());
        ASSERT_TRUE(abandoned.writeSampleChunk({staircase(10)}, written).has_value());
    }
    EXPECT_EQ(readBytes(path), "old");
    // A single entry shows two things: the refused open created no new.raw, and the abandoned
    // export left no temporary file.
    EXPECT_EQ(dir.entryCount(), 1u);

    // A folder that does not exist gives code 2, which tells it apart from the unsupported layout
    // above.
    status noDirectory = RawFileWriter().open(dir / "no/dir.raw", {});
    ASSERT_FALSE(noDirectory.has_value());
    EXPECT_EQ(noDirectory.error().code, 2);
}

TEST(RawFileWriter, WhatItWritesReadsBackThroughTheRawReaderAndSox) {
    TempDir dir;
    const std::string path = dir / "round.raw";
    const SampleChunk source = ramp(2, 3000);
    RawFileWriter writer;
    writer.setInputFormat(formats::k44Khz32BitStereo);
    ASSERT_TRUE(writer.open(path, {}).has_value());
    Int64 written = 0;
    ASSERT_TRUE(writer.writeSampleChunk(source, written).has_value());
    writer.close();

    RawFileReader reader;
    reader.setOutputFormat(formats::k44Khz32BitStereo);
    ASSERT_TRUE(reader.open(path, rawFlags(formats::k44Khz32BitStereo)).has_value());
    // Exact equality is right here: both sides use 32-bit floats at the same rate and channel
    // count, so no rounding may happen on the way.
    EXPECT_EQ(readAll(reader, 1000), source);

    // sox has to be given rate, channels, encoding and width on its command line, as the file
    // states none of them.
    const ToolRun sox = runTool("sox -t raw -r 44100 -c 2 -e floating-point -b 32 '" + path + "' -n stat");
    EXPECT_EQ(sox.exitCode, 0) << sox.output;
    // The stat effect counts samples over both channels: 3000 frames times 2 gives 6000.
    EXPECT_NE(sox.output.find("Samples read:              6000"), std::string::npos) << sox.output;
}
