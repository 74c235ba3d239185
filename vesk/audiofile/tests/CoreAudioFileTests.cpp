// The platform reader, writer and inspector: a table of every format the writer writes, inspected
// and read back; files made by other tools; and the errors users see.
#include "vesk/audiofile/CoreAudioFileInspector.h"
#include "vesk/audiofile/CoreAudioFileReader.h"
#include "vesk/audiofile/CoreAudioFileWriter.h"
#include "vesk/foundation/Utils.h"

#include "AudioFileTestSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace vesk;
using namespace vesk::test;

namespace {

// Counts the message boxes shown while it lives.
struct AlertRecorder {
    // Title and text of each box, in the order they came. Tests that expect silence check that
    // this is empty.
    std::vector<std::pair<std::string, std::string>> shown;
    AlertRecorder() {
        // The presenter holds this object's address, so a recorder must stay where it was built.
        // The presenter is a single global setting: of two recorders alive together the newer gets
        // the boxes, and whichever dies first clears the presenter for both.
        utils::os::setAlertPresenter(
            [this](const std::string& title, const std::string& text) { shown.emplace_back(title, text); });
    }
    // Without this reset the global presenter would keep a pointer to a destroyed vector.
    ~AlertRecorder() { utils::os::setAlertPresenter({}); }
};

// A 441 Hz tone on every channel, the phase moved per channel, within ±0.8.
SampleChunk tone(int channels, size_t frames, double rate) {
    // Samples are indexed by channel first, then by frame.
    SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(frames));
    // The phase moves by c radians, so at frame 0 channel 0 holds 0 and channel 1 about 0.673.
    // Swapped or doubled channels therefore show up in a plain comparison.
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            chunk[c][i] = static_cast<float>(0.8 * std::sin(2 * M_PI * 441 * i / rate + c));
    return chunk;
}

// Each sample on the grid of a signed integer of `bits` bits (unsigned offset for 8 bits).
SampleChunk quantized(SampleChunk chunk, int bits) {
    // For 16 bits the scale is 32768: a sample of 0.8 becomes 26214.4, rounds to 26214 and comes
    // back as 0.79998779. The result is exact in a float up to 24 bits, the width of a float's
    // significand. The tone's peak of 0.8 stays clear of the positive end, where the top integer
    // is one step below 1.0.
    const double scale = std::ldexp(1.0, bits - 1);
    for (auto& list : chunk)
        for (float& s : list)
            s = static_cast<float>(std::nearbyint(s * scale) / scale);
    return chunk;
}

// Sets every text that tagsOf collects. The expected values in the table test repeat these
// strings, so both must change together. The "ä" makes the title take more than one byte per
// character in UTF-8.
WaveDocumentMetadata fullMetadata() {
    WaveDocumentMetadata m;
    m.title = "Title ä";
    m.artist = "Artist";
    m.album = "Album";
    m.composer = "Composer";
    m.copyright = "Copyright";
    m.comments = "Comments";
    m.trackNumber = "3";
    m.trackNumberMax = "12";
    m.year = "1999";
    m.genre = "Genre";
    m.tempo = "120";
    m.partOfCompilation = true;
    return m;
}

// `input` describes the samples handed in, `output` the file to make; the container comes from the
// extension of `path`. The writer is a local, so it is gone by the time the caller inspects or
// reads the file.
status writeFile(const std::string& path, const AudioFormat& input, const AudioFormat& output,
                 AudioFileWriterFlags flags, const SampleChunk& samples, size_t chunkFrames = 1000) {
    CoreAudioFileWriter writer;
    return writeInSlices(writer, path, input, output, flags, samples, chunkFrames);
}

// Reads a whole file in the asked format and checks on the way that the length the reader stated
// at open equals the frames it delivered. Every test that reads through here gets that check.
SampleChunk readFile(const std::string& path, const AudioFormat& output, Int64 chunkFrames = 4410) {
    CoreAudioFileReader reader;
    reader.setOutputFormat(output);
    status opened = reader.open(path, {});
    EXPECT_TRUE(opened) << opened.error().description;
    // The failure is recorded just above, but it does not stop the calling test. The caller gets a
    // chunk without channels, so it must check the size before it indexes.
    if (!opened) return {};
    SampleChunk all = readAll(reader, chunkFrames);
    EXPECT_EQ(all.empty() ? 0 : static_cast<Int64>(all[0].size()),
              reader.inputFileSizeInOutputFormatFrames());
    return all;
}

// Compares the part both chunks have in common and says nothing about a difference in length;
// callers check the sizes first.
double rmsDifference(const SampleChunk& a, const SampleChunk& b) {
    double sum = 0;
    size_t count = 0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i, ++count)
            sum += (a[c][i] - b[c][i]) * (a[c][i] - b[c][i]);
    // With nothing to compare the answer is 1.0, a large error, so an empty read cannot pass for a
    // perfect match.
    return count ? std::sqrt(sum / count) : 1.0;
}

// The order is a contract: the list tagsOf returns and the arrays of expected texts and names in
// the table test are all indexed by these values.
enum Tag {
    kTitle,
    kArtist,
    kAlbum,
    kComposer,
    kCopyright,
    kComments,
    kTrack,
    kYear,
    kGenre,
    kTempo,
    // Sizes those arrays. A tag added above without an entry in each would leave an empty string
    // or a null name in the last slot.
    kTagCount
};

// Flattens the inspector's tags into one array so that a loop can compare them. A tag without a
// value becomes "-", which keeps it apart from a tag that is present but empty. Track number and
// track count share one slot, as in "3|12".
std::array<std::string, kTagCount> tagsOf(CoreAudioFileInspector& inspector) {
    auto text = [](Optional<std::string> v) { return v.value_or(std::string("-")); };
    return {text(inspector.title()),
            text(inspector.artist()),
            text(inspector.album()),
            text(inspector.composer()),
            text(inspector.copyright()),
            text(inspector.comments()),
            text(inspector.trackNumber()) + "|" + text(inspector.maxTrackNumber()),
            text(inspector.year()),
            text(inspector.genre()),
            text(inspector.tempo())};
}

// One output to write and what must come back. `bytes`, `floatSamples` and `appleLossless` go into
// the writer; the fields after them are expectations.
struct Row {
    const char* name;
    int bytes; // output bytes per sample
    // What is asked for, not what results: "s16.wav" and "s32.aiff" ask for float samples and are
    // still expected as integers, which `isFloat` states.
    bool floatSamples;
    bool appleLossless;
    // At 32 the samples are expected back as the floats they were, so the test sends the tone
    // without quantizing it. The 32-bit integer rows say 24 because the samples travel as floats,
    // which carry 24 significant bits.
    int exactBits;   // the grid the samples come back on exactly; 0 for a lossy codec
    // Can differ from `bytes`: the 32-bit Apple Lossless row writes 4 and is reported as 3.
    Int32 fileBytes; // bytes per sample the inspector reports (0 for lossy data)
    bool isFloat; // the float flag of the data format (bit 0, also the Apple Lossless 16/24-bit source flag)
    // Names from the test's `names` array, separated by spaces and searched as substrings, so no
    // tag name may be contained in another.
    const char* lostTags; // tags the container does not keep
};

// Every (container, width, float, lossless) combination the writer writes.
const Row kRows[] = {
    {"u8.wav", 1, false, false, 8, 1, false, "composer tempo"},
    {"s16.wav", 2, true, false, 16, 2, false, "composer tempo"},
    {"s24.wav", 3, true, false, 24, 3, false, "composer tempo"},
    {"s32.wav", 4, false, false, 24, 4, false, "composer tempo"},
    {"f32.wav", 4, true, false, 32, 4, true, "composer tempo"},
    {"f64.wav", 8, true, false, 32, 8, true, "composer tempo"},
    {"s8.aiff", 1, false, false, 8, 1, false, ""},
    {"s16.aif", 2, false, false, 16, 2, false, ""},
    {"s24.aiff", 3, false, false, 24, 3, false, ""},
    {"s32.aiff", 4, true, false, 24, 4, false, ""},
    {"s16.aifc", 2, false, false, 16, 2, false, ""}, // an AIFF-C file saved in place
    {"s8.caf", 1, false, false, 8, 1, false, ""},
    {"s16.caf", 2, false, false, 16, 2, false, ""},
    {"s24.caf", 3, false, false, 24, 3, false, ""},
    {"s32.caf", 4, true, false, 24, 4, false, ""},
    {"alac16.m4a", 2, false, true, 16, 2, true, "tempo"},
    {"alac24.m4a", 3, false, true, 24, 3, true, "tempo"},
    // The Apple Lossless encoder stores 32-bit sources at 24 bits.
    {"alac32.m4a", 4, false, true, 24, 3, true, "tempo"},
    {"aac.m4a", 4, false, false, 0, 0, false, "tempo"},
    {"aac.mp4", 2, false, false, 0, 0, false, "tempo"},
    {"aac.m4r", 2, false, false, 0, 0, false, "tempo"},
    {"aac.aac", 2, false, false, 0, 0, false, "tempo"},
};

} // namespace

// Takes each row through the same path: write with all tags, inspect the format, length and tags,
// then read back and compare samples. An ASSERT that fails ends the whole test, so the rows after
// it are not tried; SCOPED_TRACE names the row at fault.
TEST(CoreAudioFile, EveryWrittenFormatInspectsAndReadsBack) {
    TempDir dir;
    const double rate = 22050;
    const size_t frames = 5001; // not a multiple of any codec's packet
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Samples on the file's grid must come back bit for bit.
        const SampleChunk input = row.exactBits && row.exactBits < 32
                                      ? quantized(tone(2, frames, rate), row.exactBits)
                                      : tone(2, frames, rate);
        AudioFileWriterFlags flags;
        flags.floatSamples = row.floatSamples;
        flags.useAppleLossless = row.appleLossless;
        flags.writeMetadata = true;
        flags.metadata = fullMetadata();
        // The width comes from the row while the rate and channel count match the input, so no
        // resampling or mixing blurs the comparison of samples.
        const AudioFormat output{static_cast<Float32>(rate), 2, row.bytes};
        status written = writeFile(dir / row.name, {static_cast<Float32>(rate), 2, 4}, output, flags, input);
        ASSERT_TRUE(written) << written.error().description;

        CoreAudioFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(dir / row.name));
        EXPECT_EQ(inspector.audioFormat().value(),
                  (AudioFormat{static_cast<Float32>(rate), 2, row.fileBytes}));
        EXPECT_EQ(inspector.is32BitIEEEFloat(), row.isFloat);
        EXPECT_EQ(inspector.isAppleLossless(), row.appleLossless);
        // The length must be exact even for packet codecs. AAC packs 1024 frames, so a length
        // rounded up to whole packets would be 5120 and fail here.
        EXPECT_EQ(inspector.lengthInFrames().value(), static_cast<Int64>(frames));
        // The duration is held more loosely: 5001 / 22050 is about 0.227 seconds, and 0.05 either
        // way is some 1100 frames.
        EXPECT_NEAR(inspector.durationInSeconds().value(), frames / rate, 0.05);

        const auto tags = tagsOf(inspector);
        const std::array<std::string, kTagCount> all = {"Title ä",   "Artist",   "Album", "Composer",
                                                        "Copyright", "Comments", "3|12",  "1999",
                                                        "Genre",     "120"};
        const char* names[kTagCount] = {"title",    "artist", "album", "composer", "copyright",
                                        "comments", "track",  "year",  "genre",    "tempo"};
        for (int t = 0; t < kTagCount; ++t) {
            const bool lost = std::string(row.lostTags).find(names[t]) != std::string::npos;
            // A lost track would read "-|-" and not "-", because tagsOf joins two values for it.
            EXPECT_EQ(tags[t], lost ? std::string(t == kTrack ? "-|-" : "-") : all[t]) << names[t];
        }

        const SampleChunk read = readFile(dir / row.name, {static_cast<Float32>(rate), 2, 4});
        ASSERT_EQ(read.size(), 2u);
        // Must hold before the comparison below, since rmsDifference ignores frames that one side
        // lacks.
        ASSERT_EQ(read[0].size(), frames);
        // The lossy limit is tight enough to catch a shift of a single frame: at 22050 Hz the 441
        // Hz tone moves 0.126 radians per frame, which gives an RMS difference of about 0.071
        // against the limit of 0.03.
        if (row.exactBits)
            EXPECT_EQ(read, input);
        else // AAC is lossy: a tone keeps about -30 dB of coding error; a shifted or lost frame would be ~0
             // dB
            EXPECT_LT(rmsDifference(read, input), 0.03);
    }
}

// The platform layer's own tests cover length scaling over every maker's files; here the reader and
// inspector only have to hand it through: an MP3 of the lame command and an AAC file of our writer,
// read into another rate and channel count, give exactly the inspected length scaled to the new rate.
TEST(CoreAudioFileReader, CompressedFilesReadAtAnotherRateWithTheExactScaledLength) {
    TempDir dir;
    const SampleChunk input = tone(2, 44101, 44100);
    // Both stay at their defaults: the extension alone makes one file WAVE and the other AAC.
    AudioFileWriterFlags wave, aac;
    ASSERT_TRUE(writeFile(dir / "src.wav", {44100, 2, 4}, {44100, 2, 2}, wave, input));
    // Needs the lame command on the machine; the exit code is checked, so a missing tool fails the
    // test here.
    ASSERT_EQ(runTool("lame --quiet " + (dir / "src.wav") + " " + (dir / "lame.mp3")).exitCode, 0);
    ASSERT_TRUE(writeFile(dir / "ours.m4a", {44100, 2, 4}, {44100, 2, 2}, aac, input));

    for (const char* name : {"lame.mp3", "ours.m4a"}) {
        SCOPED_TRACE(name);
        CoreAudioFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(dir / name));
        const Int64 length = inspector.lengthInFrames().value();
        EXPECT_EQ(length, 44101) << "both makers keep the exact length";
        for (const AudioFormat& output : {AudioFormat{48000, 1, 4}, AudioFormat{8000, 2, 4}}) {
            // Asks for ten seconds of output per read, far more than the file's single second.
            const SampleChunk read = readFile(dir / name, output, static_cast<Int64>(output.sampleRate) * 10);
            ASSERT_EQ(read.size(), static_cast<size_t>(output.channelCount));
            // The integer division rounds down: 44101 * 48000 / 44100 is 48001.09 and gives 48001,
            // and at 8000 Hz 8000.18 gives 8000. The one frame beyond a full second is what makes
            // the rounding visible.
            const Int64 scaled = length * static_cast<Int64>(output.sampleRate) / 44100;
            EXPECT_EQ(static_cast<Int64>(read[0].size()), scaled);
            // The inspector computes the length without decoding, so it has to agree with what the
            // reader really delivered.
            EXPECT_EQ(inspector.lengthInFramesUsingAudioFormat(output).value(), scaled);
        }
    }
}

TEST(CoreAudioFileReader, TextFileNamedMP3IsIncompatibleWithTheWholeDiagnostic) {
    TempDir dir;
    const std::string path = dir / "x.mp3";
    writeBytes(path, "Hello\tthis is just text, not sound at all.\nSecond line \xc3\xa4 end.\n");
    AlertRecorder alerts;
    CoreAudioFileReader reader;
    reader.setOutputFormat({44100, 2, 4});
    status opened = reader.open(path, {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, 26);
    // The reader hands its diagnostic back in the status and shows no box itself.
    EXPECT_TRUE(alerts.shown.empty());
    // Header and footer show 31 bytes each of the file's 63; the last newline appears in neither.
    // Each byte that is not printable ASCII becomes a dot: the tab, the newline and both bytes of
    // the "ä", which is why the footer reads "line .. end.".
    const std::string expected = "The file located at '" + path +
                                 "' is a 'MP3' file that is incompatible with this application. This can "
                                 "have many reasons:\n- Wrong file extension.\n- Incompatible encoding.\n- "
                                 "DRM protection.\n- A file format "
                                 "version that is too new for the app to understand.\n\nExtended "
                                 "information:\n\nFile header:\n'Hello.this is "
                                 "just text, not so'\n\nFile footer:\n'und at all..Second line .. "
                                 "end.'\n\nFile size:\n63 bytes\n\nFile path:\n'" +
                                 path + "'\n\nPath URL:\n'file://" + path + "'\n\nCore Audio Status:\n'" +
                                 audiofile::statusText(audiofile::kUnsupportedFileType) + "'";
    EXPECT_EQ(opened.error().description, expected);
}

TEST(CoreAudioFileReader, DiagnosticURLOfARelativePathIsAbsolute) {
    // Calls the description directly on a path that does not exist. The text is still built, with
    // the word FOPEN where the header bytes would stand.
    const std::string text = incompatibleFileDescription(Path("no such dir/x.mp3"), audiofile::kParam);
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_NE(text.find("File header:\n'FOPEN'"), std::string::npos);
    EXPECT_NE(text.find("Path URL:\n'file://" + cwd + "/no%20such%20dir/x.mp3'"), std::string::npos) << text;
}

TEST(CoreAudioFileReader, OpenFailuresBeforeThePlatform) {
    TempDir dir;
    AlertRecorder alerts;
    CoreAudioFileReader reader;
    reader.setOutputFormat({44100, 2, 4});
    status missing = reader.open(dir / "missing.m4a", {});
    EXPECT_EQ(missing.error().code, 23);
    // The error carries two texts: this one with the full path, and below it `happened`, a
    // sentence for the user with just the file's name.
    EXPECT_EQ(missing.error().description, "File at path doesn't exist: " + (dir / "missing.m4a"));
    // Told once, in words, by whoever asked: a box of the reader's own came before that message.
    EXPECT_EQ(missing.error().cause, pxo::Cause::File);
    EXPECT_EQ(missing.error().happened, "There is no file \u201Cmissing.m4a\u201D.");

    // The file exists but has no bytes, so it gets the incompatible-file diagnostic, with markers
    // in place of header and footer.
    writeBytes(dir / "empty.m4a", "");
    status empty = reader.open(dir / "empty.m4a", {});
    EXPECT_EQ(empty.error().code, 26);
    EXPECT_NE(empty.error().description.find(
                  "File header:\n'NULL_SIZE'\n\nFile footer:\n'NULL_SIZE'\n\nFile size:\n0 bytes"),
              std::string::npos);

    // The same empty file now gives 24 instead of 26: an output format that is not 4 bytes wide is
    // refused before the file's content is judged.
    reader.setOutputFormat({44100, 2, 2});
    EXPECT_EQ(reader.open(dir / "empty.m4a", {}).error().code, 24);
    // The output format is still the refused one, so 22 also shows that the empty path is noticed
    // before the format.
    EXPECT_EQ(reader.open("", {}).error().code, 22);
    EXPECT_TRUE(alerts.shown.empty());
}

// Damaged and foreign files: a clear error, or what a truncated file holds followed by the damage
// told in words; never a crash.
TEST(CoreAudioFileReader, DamagedFilesGiveErrorsOrTheirIntactPart) {
    // Both whole files hold one second, 22050 frames at 22050 Hz, and supply the bytes that are
    // cut up below.
    TempDir dir;
    const SampleChunk input = tone(2, 22050, 22050);
    ASSERT_TRUE(writeFile(dir / "whole.m4a", {22050, 2, 4}, {22050, 2, 2}, {}, input));
    ASSERT_TRUE(writeFile(dir / "whole.caf", {22050, 2, 4}, {22050, 2, 2}, {}, input));
    const std::string m4a = readBytes(dir / "whole.m4a"), caf = readBytes(dir / "whole.caf");
    std::string garbage(3000, '\0');
    // Fills the buffer by arithmetic and not from a random source, so every run tests the same
    // bytes and a failure can be repeated.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        // A std::string, since the contents include zero bytes. For the same reason the RIFF row
        // gives its length, 16, explicitly: without it the text would end at the first zero.
        std::string bytes;
        // Whether the file opens. It is also the answer expected of the inspector at the end of
        // the loop. The half CAF is the one case that opens, because its description stands at the
        // front.
        bool readable;
    } cases[] = {
        {"garbage.wav", garbage, false},
        {"garbage.m4a", garbage, false},
        {"riff.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), false},
        {"head.m4a", m4a.substr(0, 40), false},
        {"half.m4a", m4a.substr(0, m4a.size() / 2), false}, // the index sits at the end
        {"half.caf", caf.substr(0, caf.size() / 2), true},
        {"tail.caf", caf.substr(caf.size() / 2), false},
    };
    AlertRecorder alerts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.bytes);
        CoreAudioFileReader reader;
        // Twice the file's rate and one channel: the whole file would give 44100 frames here, the
        // cut one about half of that.
        reader.setOutputFormat({44100, 1, 4});
        status opened = reader.open(dir / c.name, {});
        EXPECT_EQ(static_cast<bool>(opened), c.readable);
        if (!opened) {
            EXPECT_EQ(opened.error().code, 26);
        } else {
            // The half that is there, then what it states against what it holds.
            size_t frames = 0;
            // Starts as a success without channels so that the loop can test it before the first
            // read. While `frames` is 0 the condition stops short of `value()[0]`, which this
            // first chunk does not have.
            Result<SampleChunk> chunk = SampleChunk{};
            for (int guard = 0; guard < 1000 && chunk && (frames == 0 || !chunk.value()[0].empty());
                 ++guard) {
                // The loop ends at an error or at an empty chunk after some frames, and the guard
                // stops a reader that never ends. About 22050 frames at 4096 a read take some six
                // rounds.
                chunk = reader.readSampleChunkWithSize(4096);
                if (chunk) frames += chunk.value()[0].size();
            }
            EXPECT_GT(frames, 10000u);
            EXPECT_LT(frames, 44100u);
            // The intact frames must be followed by an error. An ordinary empty chunk would pass
            // the cut file off as complete.
            ASSERT_FALSE(chunk) << "the cut file read as a whole one";
            EXPECT_EQ(chunk.error().cause, pxo::Cause::File);
            EXPECT_NE(
                chunk.error().happened.find("is damaged: only its first 0.5 seconds of the 1.0 seconds"),
                std::string::npos)
                << chunk.error().happened;
        }
        CoreAudioFileInspector inspector;
        // A fresh inspector must agree with the reader on every case, and accepts the half CAF
        // although its audio is cut.
        EXPECT_EQ(static_cast<bool>(inspector.inspectFile(dir / c.name)), c.readable);
    }
    EXPECT_TRUE(alerts.shown.empty());
}

TEST(CoreAudioFileReader, ChunksEndWithTheFileAndWideFilesAreDithered) {
    TempDir dir;
    // 11000 frames, so that reads of 10000 give a full chunk, a short one and then the end.
    const SampleChunk input = tone(1, 11000, 1000);
    AudioFileWriterFlags flags;
    ASSERT_TRUE(writeFile(dir / "f64.wav", {1000, 1, 4}, {1000, 1, 8}, flags, input));
    ASSERT_TRUE(writeFile(dir / "s16.wav", {1000, 1, 4}, {1000, 1, 2}, flags, input));
    CoreAudioFileReader reader;
    reader.setOutputFormat({1000, 1, 4});
    ASSERT_TRUE(reader.open(dir / "f64.wav", {}));
    // The 8-byte file and the 2-byte file below differ in the second setting alone, 2 against 0.
    EXPECT_EQ(reader.converterSettings(), (audiofile::ConverterSettings{127, 2}));
    EXPECT_EQ(reader.readSampleChunkWithSize(10000).value()[0].size(), 10000u);
    EXPECT_EQ(reader.readSampleChunkWithSize(10000).value()[0].size(), 1000u);
    const SampleChunk end = reader.readSampleChunkWithSize(10000).value();
    // The end of the file is a success whose chunk still has its channel, with no frames in it.
    // Loops that read to the end rely on that shape.
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(end[0].empty());
    // Opens a second file on a reader that has come to the end of the first; the converter
    // settings must follow the new file.
    ASSERT_TRUE(reader.open(dir / "s16.wav", {}));
    EXPECT_EQ(reader.converterSettings(), (audiofile::ConverterSettings{127, 0}));
}

TEST(CoreAudioFileWriter, ContainerFollowsTheExtension) {
    TempDir dir;
    AlertRecorder alerts;
    const SampleChunk input = tone(1, 800, 8000);
    CoreAudioFileWriter narrow;
    // Input two bytes wide is refused with its own code although the extension is a good one.
    narrow.setInputFormat({8000, 1, 2});
    narrow.setOutputFormat({8000, 1, 2});
    EXPECT_EQ(narrow.open(dir / "a.wav", {}).error().code, 1);
    for (const char* name : {"a.mp3", "a.flac", "a.mov", "noextension"}) {
        CoreAudioFileWriter writer;
        writer.setInputFormat({8000, 1, 4});
        writer.setOutputFormat({8000, 1, 2});
        status opened = writer.open(dir / name, {});
        EXPECT_EQ(opened.error().code, 2) << name;
        EXPECT_EQ(opened.error().description,
                  "CoreAudioFileWriter::open(): file type unknown/unsupported: " + (dir / name));
    }
    // Refused opens must leave nothing behind. This has to stand before the writes below, which
    // add files to the same directory.
    EXPECT_EQ(dir.entryCount(), 0u);
    EXPECT_TRUE(alerts.shown.empty());

    // Mono into AAC makes a stereo file; .WAV is a WAVE file.
    ASSERT_TRUE(writeFile(dir / "mono.m4r", {8000, 1, 4}, {8000, 1, 2}, {}, input));
    ASSERT_TRUE(writeFile(dir / "UPPER.WAV", {8000, 1, 4}, {8000, 1, 3}, {}, input));
    // An independent tool names the codec and the channel count, so the check does not lean on the
    // project's own inspector.
    EXPECT_NE(
        runTool("ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 " + (dir / "mono.m4r"))
            .output.find("aac,2"),
        std::string::npos);
    EXPECT_NE(runTool("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + (dir / "UPPER.WAV"))
                  .output.find("pcm_s24le"),
              std::string::npos);
}

// Asked for AIFF-C (Save of such a file), the writer keeps the kind, with integer or float samples,
// whatever the extension; without the flag an ".aifc" name gets plain AIFF.
TEST(CoreAudioFileWriter, AIFFCIsWrittenAsAIFFCWithItsSamples) {
    TempDir dir;
    const double rate = 8000;
    const struct {
        const char* name;
        int bytes;
        bool floatSamples;
        bool aiffc;
        int exactBits;
        const char* form;
    } cases[] = {
        {"s16.aifc", 2, false, true, 16, "AIFC"},   {"s24.aif", 3, false, true, 24, "AIFC"},
        {"s32.aifc", 4, false, true, 24, "AIFC"},   {"f32.aifc", 4, true, true, 32, "AIFC"},
        {"plain.aifc", 2, true, false, 16, "AIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows at 24 bits or fewer are put on their grid first, so that the comparison at the
        // end can be exact.
        const SampleChunk input =
            c.exactBits < 32 ? quantized(tone(2, 999, rate), c.exactBits) : tone(2, 999, rate);
        AudioFileWriterFlags flags;
        flags.floatSamples = c.floatSamples;
        flags.aiffc = c.aiffc;
        ASSERT_TRUE(
            writeFile(dir / c.name, {Float32(rate), 2, 4}, {Float32(rate), 2, c.bytes}, flags, input));
        // The file opens with FORM and a four-byte size; the four bytes after them, at offset 8,
        // tell AIFF-C from plain AIFF.
        EXPECT_EQ(readBytes(dir / c.name).substr(8, 4), c.form);
        CoreAudioFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(dir / c.name));
        EXPECT_EQ(inspector.isAIFFC(), c.aiffc);
        // Float samples need all three: asked for, AIFF-C and 4 bytes. The "plain.aifc" row asks
        // for float at 2 bytes without the flag and gets integers.
        EXPECT_EQ(inspector.is32BitIEEEFloat(), c.floatSamples && c.aiffc && c.bytes == 4);
        EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{Float32(rate), 2, c.bytes}));
        EXPECT_EQ(readFile(dir / c.name, {Float32(rate), 2, 4}), input);
    }
}

// Apple Lossless holds up to eight channels; seven and eight, which its encoder takes only under
// speaker layouts of its own, are written with no word and read back each in its place.
TEST(CoreAudioFileWriter, AppleLosslessKeepsSevenAndEightChannels) {
    TempDir dir;
    const double rate = 8000;
    AudioFileWriterFlags flags;
    flags.useAppleLossless = true;
    for (const int channels : {7, 8}) {
        SCOPED_TRACE(channels);
        const std::string path = dir / ("c" + std::to_string(channels) + ".m4a");
        // Each channel has its own phase, so a channel read back in another's place breaks the
        // exact comparison.
        const SampleChunk input = quantized(tone(channels, 999, rate), 16);
        // One recorder per round, so a box is charged to the channel count that caused it.
        AlertRecorder alerts;
        ASSERT_TRUE(
            writeFile(path, {Float32(rate), channels, 4}, {Float32(rate), channels, 2}, flags, input));
        EXPECT_TRUE(alerts.shown.empty());
        CoreAudioFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(path));
        EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{Float32(rate), channels, 2}));
        EXPECT_EQ(readFile(path, {Float32(rate), channels, 4}), input);
    }
}

TEST(CoreAudioFileWriter, RefusedDataFormatShowsTheUnsupportedFormatBoxAndKeepsTheOldFile) {
    TempDir dir;
    // The content need not be AIFF: it is there to be found unchanged after the refused open.
    writeBytes(dir / "old.aiff", "keep me");
    AlertRecorder alerts;
    CoreAudioFileWriter writer;
    writer.setInputFormat({8000, 1, 4});
    writer.setOutputFormat({8000, 1, 8}); // AIFF holds no 64-bit integers
    status opened = writer.open(dir / "old.aiff", {});
    EXPECT_EQ(opened.error().code, 3);
    // Must be an ASSERT, as the next check indexes the first box.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              (std::pair<std::string, std::string>{"File Export File Format Error",
                                                   "The file is of an unsupported format."}));
    EXPECT_EQ(readBytes(dir / "old.aiff"), "keep me");
    // No half-made or temporary file may remain beside the old one.
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(CoreAudioFileWriter, FramesWrittenCountInputFramesAndAFailedConversionWritesNone) {
    TempDir dir;
    CoreAudioFileWriter writer;
    writer.setInputFormat({44100, 2, 4});
    writer.setOutputFormat({48000, 2, 2});
    ASSERT_TRUE(writer.open(dir / "r.wav", {}));
    // Starts at -1 so that the 0 after the failed call is seen to come from the writer.
    Int64 written = -1;
    // Two channels without a single frame: an error, not an empty success.
    EXPECT_EQ(writer.writeSampleChunk(SampleChunk(2), written).error().code, 1);
    EXPECT_EQ(written, 0);
    ASSERT_TRUE(writer.writeSampleChunk(tone(2, 1001, 44100), written));
    // Counts frames taken in. At 48000 Hz these 1001 frames make about 1089 in the file, which is
    // not the number wanted here.
    EXPECT_EQ(written, 1001);
    // Three channels against the two that were set. The count falls back from 1001 to 0, and the
    // writer stays usable for the next chunk.
    status failed = writer.writeSampleChunk(tone(3, 1000, 44100), written); // not the input format
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 3);
    EXPECT_EQ(written, 0);
    // Together with the first 1001 this makes 44100 input frames, exactly one second, hence 48000
    // in the file. Had the refused 1000 frames got in, the length would be more than 1000 frames
    // greater.
    ASSERT_TRUE(writer.writeSampleChunk(tone(2, 43099, 44100), written));
    writer.close();
    CoreAudioFileInspector inspector;
    ASSERT_TRUE(inspector.inspectFile(dir / "r.wav"));
    EXPECT_EQ(inspector.lengthInFrames().value(), 48000);
}

TEST(CoreAudioFileInspector, TrackAndYearTextsAndLengthsAtOtherRates) {
    TempDir dir;
    // Text in the file, then the number and count expected, "-" meaning no value. One slash splits
    // the text and a missing count is no value, but "/12" stays whole as the number while still
    // giving 12 as the count, and two slashes leave the text unsplit.
    const struct {
        const char* track;
        const char* number;
        const char* count;
    } tracks[] = {{"3/12", "3", "12"}, {"3", "3", "-"},         {"/12", "/12", "12"},
                  {"3/", "3", "-"},    {"1/2/3", "1/2/3", "-"}, {"", "-", "-"}};
    // A full timestamp is cut to its year while a plain date stays as it is. An empty year comes
    // back as an empty text, unlike an empty track, which has no value.
    const struct {
        const char* text;
        const char* year;
    } years[] = {{"2014-05-01T09:00:00Z", "2014"}, {"2014-05-01", "2014-05-01"}, {"1999", "1999"}, {"", ""}};
    auto text = [](Optional<std::string> v) { return v.value_or(std::string("-")); };
    for (size_t i = 0; i < std::size(tracks); ++i) {
        const std::string path = dir / ("t" + std::to_string(i) + ".caf");
        // Goes to the platform layer directly so that the tag texts reach the file exactly as
        // listed.
        std::unique_ptr<audiofile::ExtAudioFile> file;
        audiofile::StreamDescription format = audiofile::floatClientFormat(44100, 1);
        // Turns the float description into packed 16-bit integers. The fields depend on each
        // other: with one channel, 16 bits make 2 bytes per frame and per packet.
        format.formatFlags = audiofile::kFormatFlagIsSignedInteger | audiofile::kFormatFlagIsPacked;
        format.bitsPerChannel = 16;
        format.bytesPerFrame = format.bytesPerPacket = 2;
        ASSERT_EQ(audiofile::ExtAudioFile::createWithURL(path, audiofile::kFileTypeCAF, format, file), 0);
        // The samples handed in remain float; the file converts them to its own integers.
        ASSERT_EQ(file->setClientDataFormat(audiofile::floatClientFormat(44100, 1)), 0);
        audiofile::InfoDictionary info{{"track number", tracks[i].track}};
        // There are fewer years than tracks, so the last files carry no year at all.
        if (i < std::size(years)) info["year"] = years[i].text;
        ASSERT_EQ(file->setInfoDictionary(info), 0);
        std::vector<float> silence(44101);
        ASSERT_EQ(file->write(44101, silence.data()), 0);
        ASSERT_EQ(file->close(), 0);

        CoreAudioFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(path));
        EXPECT_EQ(text(inspector.trackNumber()), tracks[i].number) << tracks[i].track;
        EXPECT_EQ(text(inspector.maxTrackNumber()), tracks[i].count) << tracks[i].track;
        if (i < std::size(years)) {
            EXPECT_EQ(text(inspector.year()), years[i].year) << years[i].text;
        }
        EXPECT_FALSE(inspector.title().has_value());
        // A tag that is absent is neither a value nor an error; callers can tell it from a failed
        // inspection.
        EXPECT_FALSE(inspector.title().has_error());
        // Lengths round down: 44101 frames at half the rate are 22050.5 and give 22050; at 48000
        // Hz 48001.09 gives 48001.
        EXPECT_EQ(inspector.lengthInFramesUsingAudioFormat({22050, 1, 4}).value(), 22050);
        EXPECT_EQ(inspector.lengthInFramesUsingAudioFormat({48000, 1, 4}).value(), 48001);
        EXPECT_EQ(inspector.lengthInFrames().value(), 44101);
    }
}

TEST(CoreAudioFileInspector, FailedInspectionsKeepOrClearWhatTheySay) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "a.wav", {48000, 2, 4}, {48000, 2, 2}, {}, tone(2, 100, 48000)));
    CoreAudioFileInspector inspector;
    // Before any inspection the getters answer with an error.
    EXPECT_EQ(inspector.audioFormat().error().code, 1);
    ASSERT_TRUE(inspector.inspectFile(dir / "a.wav"));
    status missing = inspector.inspectFile(dir / "missing.wav");
    EXPECT_EQ(missing.error().code, 1);
    EXPECT_EQ(missing.error().description, "File at path does not exist: " + (dir / "missing.wav"));
    // A path that does not exist leaves the previous result in place.
    EXPECT_EQ(inspector.audioFormat().value(), (AudioFormat{48000, 2, 2}));

    writeBytes(dir / "song.wav", "plain text");
    status text = inspector.inspectFile(dir / "song.wav");
    EXPECT_EQ(text.error().code, 2);
    // rfind with position 0 looks at the start alone, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(text.error().description.rfind("AudioFileOpenURL Error: ", 0), 0u);
    // A file that exists but cannot be understood does clear the previous result, unlike the
    // missing one above.
    EXPECT_EQ(inspector.audioFormat().error().description, "No Audio File Info Dict!");
}

// A CAF header that says 1e9 Hz opens as a stream; the reader and the inspector refuse it at once
// instead of converting gigabytes on the first read.
TEST(CoreAudioFileReader, FileRatesOutside768KilohertzAreRefusedAtOpen) {
    TempDir dir;
    const std::string path = dir / "fast.caf";
    ASSERT_EQ(
        runTool("ffmpeg -nostdin -y -v error -f lavfi -i sine=f=440:r=44100:d=0.1 -c:a pcm_s16be " + path)
            .exitCode,
        0);
    std::string bytes = readBytes(path);
    // In a CAF the file header takes 8 bytes, then comes the chunk's type at 8 and its size at 12.
    // The rate, a 64-bit float, therefore starts at 20, where the patch below writes.
    ASSERT_EQ(bytes.substr(8, 4), "desc");
    const double rate = 1e9;
    uint64_t bits = 0;
    // Copies the bit pattern of the double, since a cast would convert the value. 1e9 is
    // 0x41CDCD6500000000, so the loop writes 41 first.
    std::memcpy(&bits, &rate, 8);
    for (int i = 0; i < 8; ++i) // the description's rate, big-endian
        bytes[20 + i] = static_cast<char>(bits >> (56 - 8 * i));
    writeBytes(path, bytes);

    CoreAudioFileReader reader;
    reader.setOutputFormat({44100, 2, 4});
    const status opened = reader.open(path, {});
    ASSERT_FALSE(opened.has_value());
    // The message has to name the limit itself, so that the user learns why the file was refused.
    EXPECT_NE(opened.error().description.find("768 kHz"), std::string::npos);
    CoreAudioFileInspector inspector;
    EXPECT_FALSE(inspector.inspectFile(path).has_value());
}

// Samples between two steps of the file's grid land on the nearer one at every width.
TEST(CoreAudioFileWriter, IntegerWaveExportsRoundToTheNearestStep) {
    TempDir dir;
    for (const int bytes : {2, 3}) {
        SCOPED_TRACE(bytes);
        // The number of grid steps in 1.0: 32768 for two bytes, 8388608 for three.
        const double step = std::ldexp(1.0, 8 * bytes - 1);
        SampleChunk samples(1);
        // Spreads 400 samples over both signs without reaching full scale. For two bytes each k
        // lies 519 steps from the last, so the range runs from about -25950 to 25432.
        for (int k = -50; k < 50; ++k)
            for (const double fraction : {0.1, 0.3, 0.7, 0.9})
                samples[0].push_back(
                    static_cast<float>((k * std::floor(step / 64) + 7 * k + fraction) / step));
        const std::string path = dir / "grid.wav";
        ASSERT_TRUE(writeFile(path, {44100, 1, 4}, {44100, 1, bytes}, {}, samples).has_value());
        const SampleChunk back = readFile(path, {44100, 1, 4});
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(back[0].size(), samples[0].size());
        for (size_t i = 0; i < samples[0].size(); ++i) {
            // The reference is the float that was really handed in, not the formula above: near
            // the top of the 24-bit range a float resolves just half a step, so the fraction
            // itself has been rounded there.
            const double stored = back[0][i] * step, exact = samples[0][i] * step;
            // Half a step is the most that rounding to the nearest can miss. Cutting off instead
            // would turn 519.9 into 519, an error of 0.9.
            EXPECT_LE(std::abs(stored - exact), 0.5) << i << ": " << exact;
        }
    }
}

// A RIFF file states its sizes in 32 bits. A WAVE past 4 GiB (a long take) is written as RF64,
// and the sound-file reader and an independent tool find every frame in it; a short one stays
// RIFF, which every program reads.
TEST(CoreAudioFileWriter, WavePast4GiBIsRF64AndReadsBackWhole) {
    // The long file takes about 4.3 GB, so the temporary directory needs that much room.
    TempDir dir;
    const std::string shortPath = dir / "short.wav", longPath = dir / "long.wav";
    ASSERT_TRUE(writeFile(shortPath, {48000, 2, 4}, {48000, 2, 2}, {}, ramp(2, 4800)).has_value());
    EXPECT_EQ(readBytes(shortPath).substr(0, 4), "RIFF");

    // Eight channels of float samples take 32 bytes a frame: 2^27 frames fill 4 GiB.
    constexpr size_t kChunkFrames = size_t(1) << 16;
    // 2051 full chunks and a last one of 123 frames. At 32 bytes a frame that is 4301262688 bytes,
    // some 6 MB past what 32 bits can state.
    constexpr Int64 kFrames = (Int64(1) << 27) + 3 * Int64(kChunkFrames) + 123;
    const AudioFormat format{48000, 8, 4};
    // Every chunk holds the same ramp, which does not repeat at the chunk's length: a frame lost or
    // read twice anywhere moves all that follow.
    const SampleChunk chunk = ramp(8, kChunkFrames);
    {
        CoreAudioFileWriter writer;
        writer.setInputFormat(format);
        writer.setOutputFormat(format);
        AudioFileWriterFlags flags;
        flags.floatSamples = true;
        ASSERT_TRUE(writer.open(longPath, flags).has_value());
        for (Int64 at = 0; at < kFrames; at += Int64(kChunkFrames)) {
            // A copy, so that shortening the last slice leaves `chunk` whole for the comparison
            // when reading.
            SampleChunk slice = chunk;
            if (kFrames - at < Int64(kChunkFrames))
                for (auto& list : slice)
                    list.resize(size_t(kFrames - at));
            Int64 written = 0;
            const status ok = writer.writeSampleChunk(slice, written);
            ASSERT_TRUE(ok.has_value()) << ok.error().description;
        }
        writer.close();
        // Asked after close, which is when the writer can tell whether the file was finished.
        ASSERT_TRUE(writer.closedWithFinishedFile());
    }
    std::string header(16, '\0');
    // Reads just the first 16 bytes; loading the whole file as the short one was would take over 4
    // GB of memory.
    std::ifstream(longPath, std::ios::binary).read(header.data(), std::streamsize(header.size()));
    EXPECT_EQ(header.substr(0, 4), "RF64");
    EXPECT_EQ(header.substr(12, 4), "ds64") << "the sizes follow WAVE";

    // Takes the reader that is chosen for the path, so the test covers that choice as well as the
    // reading.
    auto reader = AudioFileReader::AudioFileReaderForFile(longPath, {});
    ASSERT_TRUE(reader);
    reader->setOutputFormat(format);
    ASSERT_TRUE(reader->open(longPath, {}).has_value());
    EXPECT_EQ(reader->inputFileSizeInOutputFormatFrames(), kFrames);
    Int64 read = 0, wrong = 0;
    SampleChunk got;
    for (;;) {
        // 2^20 frames of eight floats are 32 MiB a read, so the file never sits in memory whole.
        const status ok = reader->readSampleChunkWithSize(Int64(1) << 20, got);
        ASSERT_TRUE(ok.has_value()) << "at frame " << read << ": " << ok.error().description;
        if (got.empty() || got[0].empty()) break;
        ASSERT_EQ(got.size(), 8u);
        // Counts mismatches instead of checking each sample with EXPECT: there are over a billion,
        // and one shift would bury the log. A sample's place in the ramp is its frame in the file
        // modulo the chunk length, so reads need not line up with the written chunks.
        for (size_t c = 0; c < 8; ++c)
            for (size_t i = 0; i < got[c].size(); ++i)
                wrong += got[c][i] != chunk[c][size_t(read + Int64(i)) % kChunkFrames];
        // Must follow the comparison, which uses `read` as the file position of this chunk's first
        // frame.
        read += Int64(got[0].size());
    }
    reader->close();
    EXPECT_EQ(read, kFrames);
    EXPECT_EQ(wrong, 0) << "samples out of place";
    // Only failures among its words: it warns of the header's form, which is not in question here.
    const ToolRun sox = runTool("soxi -V1 -s '" + longPath + "'");
    // The whole output must be the frame count and a newline, so a message from the tool fails the
    // test too.
    EXPECT_EQ(sox.output, std::to_string(kFrames) + "\n") << "sox reads another length";
}
