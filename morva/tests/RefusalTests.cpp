// The real program refusing what the user's files, disks and other processes give it, on the run's
// virtual X server without the shared sound server: each refusal, and each failure to write, is
// told in words in a message box (what the box said is read from the program's log of its alerts),
// leaves no window for what did not open, and the program runs on. Every wait is on something
// observable from outside and bounded.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "morva/tests/SmallDisk.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "platform/foundation/File.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/statvfs.h>
#include <vector>

#include <unistd.h>

using namespace programtest;

namespace {

void sox(const std::string& arguments) {
    const testsupport::ToolRun run = testsupport::runTool("sox -q " + arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// A tone of `seconds` with the channels, written as the path's extension (or `type`) says.
void makeTone(const std::string& path, int channels, double seconds, const std::string& type = {}) {
    sox("-n -r 44100 -c " + std::to_string(channels) + " -b 16 " + (type.empty() ? "" : "-t " + type + " ") +
        "'" + path + "' synth " + std::to_string(seconds) + " sine 440");
}

void ffmpeg(const std::string& arguments) {
    const testsupport::ToolRun run = testsupport::runTool("ffmpeg -nostdin -loglevel error -y " + arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// A 0.4 s stereo FLAC, as another program writes it, and the offsets of its first two frames.
std::string flacOfATone(const std::string& path, size_t& first, size_t& second) {
    ffmpeg("-f lavfi -i sine=f=440:d=0.4 -ar 44100 -ac 2 -c:a flac '" + path + "'");
    const std::string bytes = testsupport::TempDir::readAll(path);
    first = bytes.find("\xff\xf8");
    second = bytes.find("\xff\xf8", first + 2);
    EXPECT_NE(second, std::string::npos);
    return bytes;
}

// Two Ogg files of 3 s and 5 s, one after the other in one file, as `cat` makes them.
void chainedOgg(const testsupport::TempDir& folder, const std::string& name, const std::string& codec) {
    ffmpeg("-f lavfi -i sine=f=440:d=3 -ar 48000 -ac 2 -c:a " + codec + " '" + folder / "a.ogg" + "'");
    ffmpeg("-f lavfi -i sine=f=660:d=5 -ar 48000 -ac 2 -c:a " + codec + " '" + folder / "b.ogg" + "'");
    testsupport::TempDir::writeAll(folder / name, testsupport::TempDir::readAll(folder / "a.ogg") +
                                                      testsupport::TempDir::readAll(folder / "b.ogg"));
}

// A 1.3 s stereo tone written by ffmpeg with the options, of which the file at `name` holds the
// first half: a copy cut short, whose header still states the whole length.
void cutInHalf(const testsupport::TempDir& folder, const std::string& name, const std::string& options,
               size_t keep = 0) {
    const std::string whole = folder / ("whole-" + name);
    ffmpeg("-f lavfi -i sine=f=440:d=1.3 -ar 44100 -ac 2 " + options + " '" + whole + "'");
    const std::string bytes = testsupport::TempDir::readAll(whole);
    testsupport::TempDir::writeAll(folder / name, bytes.substr(0, keep ? keep : bytes.size() / 2));
}

// The same, cut inside its header: only its first 60 bytes are left.
void cutInItsHeader(const testsupport::TempDir& folder, const std::string& name, const std::string& options) {
    cutInHalf(folder, name, options, 60);
}

std::vector<int16_t> rampSamples(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i % 20000);
    return samples;
}

// Where the picture of an alert named `name` goes, or nowhere for no name.
std::string snapshotNamed(const std::string& name) {
    return name.empty() ? std::string() : std::string(kSnapshotFolder) + "/" + name;
}

// A test's name from a case's words: "a WAVE of 12 channels" -> "AWAVEOf12Channels".
std::string caseName(const std::string& words) {
    std::string name;
    bool wordStart = true;
    for (const char c : words) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            wordStart = true;
            continue;
        }
        name += wordStart ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
}

class Refusals : public ProgramWithoutSound {
protected:
    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (!IsSkipped()) configureEngineForBundles();
    }
};

void writeBundle(const testsupport::TempDir& folder, const std::string& name) {
    writeSavedBundle(folder / name, 44100, rampSamples(4410));
}

struct RefusalCase {
    const char* name;
    // The picture of its alert, when one is wanted.
    const char* snapshot;
    // The file handed to the program, made in the folder by `make`, which may lock it as another
    // Morva would.
    std::string file;
    std::function<void(const testsupport::TempDir& folder, std::optional<foundation::FolderLock>& otherMorva)>
        make;
    std::vector<std::string> told;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<RefusalCase> kRefusalCases = {
    {"a file without an extension that is no sound file",
     "refusal-no-extension",
     "notes",
     [](const auto& folder, auto&) {
         testsupport::TempDir::writeAll(folder / "notes", "Take 3 was the best.\n");
     },
     {"Morva cannot open \u201Cnotes\u201D.", "this name has none", "Morva recognises"}},
    {"a file of a kind Morva does not open",
     "",
     "song.voc",
     [](const auto& folder, auto&) { makeTone(folder / "song.voc", 2, 0.2); },
     {"Morva cannot open \u201Csong.voc\u201D.", "end in \u201C.voc\u201D"}},
    {"a WAVE of 12 channels",
     "refusal-twelve-channels",
     "twelve.wav",
     [](const auto& folder, auto&) { makeTone(folder / "twelve.wav", 12, 0.2); },
     {"Morva cannot open \u201Ctwelve.wav\u201D.", "12 channels", "1 to 8 channels", "Convert it"}},
    {"a WAVE of 32 channels",
     "",
     "many.wav",
     [](const auto& folder, auto&) { makeTone(folder / "many.wav", 32, 0.2); },
     {"Morva cannot open \u201Cmany.wav\u201D.", "32 channels", "1 to 8 channels"}},
    {"a FLAC file that damage cuts short",
     "refusal-damaged-flac",
     "cut.flac",
     [](const auto& folder, auto&) {
         makeTone(folder / "whole.flac", 2, 2);
         // Cut where a frame starts, the decoder meets no error: it just ends before the length
         // the file states.
         const std::string bytes = testsupport::TempDir::readAll(folder / "whole.flac");
         testsupport::TempDir::writeAll(folder / "cut.flac",
                                        bytes.substr(0, bytes.find("\xff\xf8", bytes.size() / 2)));
     },
     {"Morva cannot open \u201Ccut.flac\u201D.", "\u201Ccut.flac\u201D is damaged: only its first",
      "of the 2.0 seconds it states could be read"}},
    {"a FLAC file with one byte of its first frame flipped, which only the platform reader reads",
     "refusal-flipped-flac",
     "flipped.flac",
     [](const auto& folder, auto&) {
         size_t first = 0, second = 0;
         std::string bytes = flacOfATone(folder / "whole.flac", first, second);
         bytes[first + 6] ^= '\xff'; // the first subframe's header
         testsupport::TempDir::writeAll(folder / "flipped.flac", bytes);
     },
     {"Morva cannot open \u201Cflipped.flac\u201D.",
      "\u201Cflipped.flac\u201D is damaged: only its first 0.0 seconds of the 0.4 seconds it states"}},
    {"a FLAC file whose first frame was cut out",
     "",
     "cutfirst.flac",
     [](const auto& folder, auto&) {
         size_t first = 0, second = 0;
         const std::string bytes = flacOfATone(folder / "whole.flac", first, second);
         testsupport::TempDir::writeAll(folder / "cutfirst.flac",
                                        bytes.substr(0, first) + bytes.substr(second));
     },
     {"Morva cannot open \u201Ccutfirst.flac\u201D.", "\u201Ccutfirst.flac\u201D is damaged: only its first",
      "of the 0.4 seconds it states could be read"}},
    {"a WAVE cut in half",
     "",
     "half.wav",
     [](const auto& folder, auto&) { cutInHalf(folder, "half.wav", "-c:a pcm_s16le"); },
     {"Morva cannot open \u201Chalf.wav\u201D.", "\u201Chalf.wav\u201D is damaged: only its first",
      "of the 1.3 seconds it states could be read"}},
    {"an AIFF cut in half",
     "refusal-cut-aiff",
     "half.aiff",
     [](const auto& folder, auto&) { cutInHalf(folder, "half.aiff", "-c:a pcm_s16be"); },
     {"Morva cannot open \u201Chalf.aiff\u201D.", "\u201Chalf.aiff\u201D is damaged: only its first",
      "of the 1.3 seconds it states could be read"}},
    {"an AIFF-C of float samples cut in half",
     "",
     "halfc.aiff",
     [](const auto& folder, auto&) { cutInHalf(folder, "halfc.aiff", "-c:a pcm_f32be"); },
     {"Morva cannot open \u201Chalfc.aiff\u201D.", "\u201Chalfc.aiff\u201D is damaged: only its first",
      "of the 1.3 seconds it states could be read"}},
    {"a CAF cut in half",
     "",
     "half.caf",
     [](const auto& folder, auto&) { cutInHalf(folder, "half.caf", "-c:a pcm_s24le"); },
     {"Morva cannot open \u201Chalf.caf\u201D.", "\u201Chalf.caf\u201D is damaged: only its first",
      "of the 1.3 seconds it states could be read"}},
    {"an RF64 WAVE cut in half",
     "",
     "half64.wav",
     [](const auto& folder, auto&) { cutInHalf(folder, "half64.wav", "-c:a pcm_s16le -rf64 always"); },
     {"Morva cannot open \u201Chalf64.wav\u201D.", "\u201Chalf64.wav\u201D is damaged: only its first",
      "of the 1.3 seconds it states could be read"}},
    {"an AIFF-C cut inside its header",
     "refusal-aifc-cut-in-header",
     "headc.aiff",
     [](const auto& folder, auto&) { cutInItsHeader(folder, "headc.aiff", "-c:a pcm_f32be"); },
     {"Morva cannot open \u201Cheadc.aiff\u201D.", "\u201Cheadc.aiff\u201D is a damaged AIFF file"}},
    {"a CAF cut inside its header",
     "",
     "head.caf",
     [](const auto& folder, auto&) { cutInItsHeader(folder, "head.caf", "-c:a pcm_s24le"); },
     {"Morva cannot open \u201Chead.caf\u201D.", "\u201Chead.caf\u201D is a damaged CAF file"}},
    {"an RF64 WAVE cut inside its header",
     "",
     "head64.wav",
     [](const auto& folder, auto&) { cutInItsHeader(folder, "head64.wav", "-c:a pcm_s16le -rf64 always"); },
     {"Morva cannot open \u201Chead64.wav\u201D.", "\u201Chead64.wav\u201D is a damaged RF64 file"}},
    {"an AAC file with flipped bytes",
     "",
     "flipped.m4a",
     [](const auto& folder, auto&) {
         ffmpeg("-f lavfi -i sine=f=440:d=0.4 -ar 44100 -ac 2 -c:a aac '" + folder / "whole.m4a" + "'");
         std::string bytes = testsupport::TempDir::readAll(folder / "whole.m4a");
         const size_t data = bytes.find("mdat");
         ASSERT_NE(data, std::string::npos);
         for (size_t i = 0; i < 8; ++i)
             bytes[data + (bytes.size() - data) / 3 + i] ^= '\xff';
         testsupport::TempDir::writeAll(folder / "flipped.m4a", bytes);
     },
     {"Morva cannot open \u201Cflipped.m4a\u201D.", "\u201Cflipped.m4a\u201D is damaged: only its first"}},
    {"a chained Ogg Vorbis file",
     "refusal-chained-vorbis",
     "chained.ogg",
     [](const auto& folder, auto&) { chainedOgg(folder, "chained.ogg", "libvorbis"); },
     {"Morva cannot open \u201Cchained.ogg\u201D.",
      "\u201Cchained.ogg\u201D holds several recordings one after another"}},
    {"a chained Ogg Opus file",
     "",
     "chained-opus.ogg",
     [](const auto& folder, auto&) { chainedOgg(folder, "chained-opus.ogg", "libopus"); },
     {"Morva cannot open \u201Cchained-opus.ogg\u201D.",
      "\u201Cchained-opus.ogg\u201D holds several recordings one after another"}},
    {"a bundle another Morva edits",
     "refusal-locked-bundle",
     "locked.mrv",
     [](const auto& folder, auto& otherMorva) {
         writeBundle(folder, "locked.mrv");
         otherMorva.emplace();
         ASSERT_TRUE(otherMorva->tryLock(folder / "locked.mrv"));
     },
     {"\u201Clocked.mrv\u201D is open in another Morva", "Close it there"}},
    {"a bundle whose history is damaged",
     "refusal-damaged-bundle",
     "damaged.mrv",
     [](const auto& folder, auto&) {
         writeBundle(folder, "damaged.mrv");
         testsupport::TempDir::writeAll(folder / "damaged.mrv/metadata.plist", "<plist><dict><key>broken");
     },
     {"\u201Cdamaged.mrv\u201D is damaged", "open the copy"}},
    {"a bundle whose index points past its samples",
     "",
     "short.mrv",
     [](const auto& folder, auto&) {
         writeBundle(folder, "short.mrv");
         std::filesystem::resize_file(folder / "short.mrv/clip/channels/0/samples.float32", 0);
     },
     {"\u201Cshort.mrv\u201D is damaged", "open the copy"}},
};

class OpenRefusals : public Refusals, public ::testing::WithParamInterface<RefusalCase> {};

} // namespace

// Each file the program cannot take is told in a message box that says why and what to do; no
// window stays for it; the launch's empty document is there and the program ends cleanly.
TEST_P(OpenRefusals, AreToldInWordsAndLeaveNoWindowForTheFile) {
    const RefusalCase& c = GetParam();
    std::optional<foundation::FolderLock> otherMorva;
    testsupport::TempDir folder;
    c.make(folder, otherMorva);
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {c.file}, log);
    dismissAlertSaying(log, c.told, snapshotNamed(c.snapshot));
    ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds))) << "the program has no window";
    // A file that was opened and failed while it was read closes its window.
    EXPECT_TRUE(waitUntil([&] { return !windowTitled("Morva - " + c.file, 0); }, kEndSeconds))
        << "a window stayed for the refused file";
    EXPECT_FALSE(morva.waitForExit(0)) << "the program ended";
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return caseName(info.param.name); });

// A ten-second document whose channel index lost a block's size would open empty and have that
// channel's samples cut: it is refused in words, and every sample file keeps its size.
TEST_F(Refusals, ADocumentWhoseIndexLostABlocksSizeIsToldAndNothingIsCut) {
    testsupport::TempDir folder;
    writeSavedBundle(folder / "sizeless.mrv", 44100, rampSamples(441000));
    const std::string index = folder / "sizeless.mrv/clip/channels/0/index.plist";
    std::string text = testsupport::TempDir::readAll(index);
    const size_t key = text.find("<key>sizeInSamples</key>");
    ASSERT_NE(key, std::string::npos);
    text.erase(key, text.find("</integer>", key) + std::string("</integer>").size() - key);
    testsupport::TempDir::writeAll(index, text);
    const auto before = sampleFileSizes(folder / "sizeless.mrv");
    ASSERT_EQ(before.size(), 8u);

    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"sizeless.mrv"}, log);
    dismissAlertSaying(
        log, {"\u201Csizeless.mrv\u201D is damaged", "sizeInSamples", "Nothing in the document was changed"},
        snapshotNamed("refusal-index-without-size"));
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window) << "the program has no window";
    EXPECT_FALSE(windowTitled("Morva - sizeless.mrv", 0)) << "a window opened for the damaged document";
    EXPECT_EQ(sampleFileSizes(folder / "sizeless.mrv"), before);
    quitWithCtrlQ(morva, *window, kEndSeconds);
    EXPECT_EQ(sampleFileSizes(folder / "sizeless.mrv"), before);
}

// A WAVE whose name has no extension is known by its content, and AIFF-C is read as AIFF is: each
// opens in a window of its own, without a word.
TEST_F(Refusals, AFileKnownByItsContentAndAnAifcFileOpen) {
    testsupport::TempDir folder;
    makeTone(folder / "noext", 2, 0.2, "wav");
    makeTone(folder / "song.aifc", 2, 0.2);
    ASSERT_EQ(testsupport::TempDir::readAll(folder / "song.aifc").substr(8, 4), "AIFC");
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"noext", "song.aifc"}, log);
    EXPECT_TRUE(windowTitled("Morva - noext", int(kStartSeconds))) << alertsIn(log);
    EXPECT_TRUE(windowTitled("Morva - song.aifc", int(kStartSeconds))) << alertsIn(log);
    EXPECT_EQ(alertsIn(log), "");
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

// A FLAC file written to a pipe states no length: it opens whole, without a word, and Ctrl+S
// writes every sample of it back.
TEST_F(Refusals, AFlacFileThatStatesNoLengthOpensAndSavesWhole) {
    testsupport::TempDir folder;
    const std::string path = folder / "streamed.flac";
    const testsupport::ToolRun made = testsupport::runTool(
        "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 0.4 sine 440 | flac -s --force-raw-format "
        "--endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -c - | cat > '" +
        path + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto totalSamples = [&] {
        return testsupport::runTool("metaflac --show-total-samples '" + path + "'").output;
    };
    ASSERT_EQ(totalSamples(), "0\n");
    const auto samples = [&] { return testsupport::runTool("sox -q '" + path + "' -t raw -").output; };
    const std::string before = samples();
    ASSERT_EQ(before.size(), 17640u * 4);

    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"streamed.flac"}, log);
    const auto window = windowTitled("Morva - streamed.flac", int(kStartSeconds));
    ASSERT_TRUE(window) << alertsIn(log);
    ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), "Morva - streamed.flac")) << alertsIn(log);
    dropMarker(*window, "Morva - streamed.flac");
    xdotool("key --clearmodifiers ctrl+s");
    // FLAC keeps no markers: Save asks first, and Return saves.
    const auto question = windowTitled("Morva - streamed.flac", int(kStartSeconds));
    ASSERT_TRUE(question) << "Save did not ask about the marker";
    press(*question, "Return");
    // The saved file states its length.
    EXPECT_TRUE(waitUntil([&] { return totalSamples() == "17640\n"; }, kEndSeconds)) << alertsIn(log);
    EXPECT_EQ(samples(), before);
    EXPECT_EQ(alertsIn(log).find("[ALERT]"), std::string::npos) << alertsIn(log);
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

// A float WAVE holding values no sound can be opens with those samples silent, and says how many.
TEST_F(Refusals, AFileHoldingSamplesThatAreNotNumbersOpensWithThemSilentAndSaysSo) {
    testsupport::TempDir folder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples = {0.5f, nan, inf, -inf, -0.5f, 0.25f};
    const auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 4);
    // Mono IEEE float at 44.1 kHz.
    std::string wave = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) +
                       std::string("\x03\x00\x01\x00", 4) + le32(44100) + le32(44100 * 4) +
                       std::string("\x04\x00\x20\x00", 4) + "data" + le32(dataBytes);
    wave.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
    testsupport::TempDir::writeAll(folder / "odd.wav", wave);

    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"odd.wav"}, log);
    dismissAlertSaying(
        log, {"\u201Codd.wav\u201D held samples that are not numbers.", "3 samples were", "made silent"},
        snapshotNamed("notice-non-finite-samples"));
    EXPECT_TRUE(windowTitled("Morva - odd.wav", 0)) << "the file's window went";
    EXPECT_FALSE(morva.waitForExit(0)) << "the program ended";
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

// An import that fills the disk says so, with the folder and the room it needs, and the window
// that was opened for the file goes.
TEST_F(Refusals, AFullDiskIsToldWithItsFolderAndTheWindowForTheFileGoes) {
    testsupport::TempDir folder;
    SmallDisk disk(folder / "tmp", "4m");
    if (!disk.mounted())
        GTEST_SKIP() << "no disk of our own: mounting was refused (" << strerror(disk.refusal()) << ")";
    makeTone(folder / "long.wav", 2, 30);
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"long.wav"}, log);
    dismissAlertSaying(log,
                       {"Morva cannot open \u201Clong.wav\u201D.", "The disk is full",
                        "free in " + (folder / "tmp"), "Free at least"},
                       snapshotNamed("refusal-disk-full"));
    ASSERT_TRUE(waitUntil([] { return !windowTitled("Morva - long.wav", 0); }, kEndSeconds))
        << "the window of the file that did not come in stayed";
    ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds))) << "the program has no window";
    EXPECT_FALSE(morva.waitForExit(0)) << "the program ended";
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

struct WriteFailureCase {
    const char* name;
    const char* snapshot;
    // The file the program starts with, made by `make` in the folder or on its small disk.
    std::string file;
    std::function<void(const testsupport::TempDir& folder, SmallDisk& disk)> make;
    // What the user does in the window, once it is up, with what happens meanwhile.
    std::function<void(const std::string& window, const testsupport::TempDir& folder, SmallDisk& disk,
                       morva::test::ScopedOwnSoundServer* server)>
        act;
    std::vector<std::string> told;
    // The window the user is in once the alert is dismissed.
    std::string window;
    // What must still be on the disk as it was.
    std::function<void(const testsupport::TempDir& folder)> kept;
    // Whether the program plays into, and records from, a sound server of the test's own.
    bool soundServer = false;
    // Whether the small disk holds the program's scratch folder rather than the user's files.
    bool scratchOnDisk = false;
    // The window's title once the alert is dismissed, when the action changed the document.
    std::string windowAfter = {};
};

// Whether the sound server plays a stream into its sink now.
bool playing() {
    const auto streams = morva::test::pactl("list sink-inputs");
    return streams && streams->find("Corked: no") != std::string::npos;
}

// Whether the sound server feeds a take now.
bool recording() {
    const auto streams = morva::test::pactl("list source-outputs");
    return streams && streams->find("Corked: no") != std::string::npos;
}

// Starts a take in the window and waits until the sound server feeds it. The key needs no wait
// before it: pressed while the devices are still being chosen, the program keeps it until they are.
void startTake(const std::string& window) {
    press(window, "ctrl+r");
    ASSERT_TRUE(waitUntil(recording, kStartSeconds)) << "no take started";
}

// Plays the document and pauses it once the sound server plays it: the program has chosen its
// devices, and has let the output go again.
void playAndPause(const std::string& window) {
    press(window, "space");
    ASSERT_TRUE(waitUntil(playing, kStartSeconds)) << "the document did not play";
    press(window, "space");
    ASSERT_TRUE(waitUntil([] { return !playing(); }, kEndSeconds)) << "the document played on";
}

// Chooses Batch Export Marked Regions… from the File menu, which has no key of its own (the third
// command from its end), and exports into `folder` as the panel stands.
void batchExportInto(const std::string& window, const std::string& folder) {
    press(window, "alt");
    xdotool("key Return Right Up Up Up Return");
    const auto panel = windowTitled("Batch Export", int(kStartSeconds));
    ASSERT_TRUE(panel) << "no Batch Export panel";
    press(*panel, "Return");
    const auto dialog = windowTitled("Please select output folder", int(kStartSeconds));
    ASSERT_TRUE(dialog) << "no folder dialog";
    typeIntoFileDialog(*dialog, folder);
}

// The bundle reads back whole, read-only, through the engine.
void expectBundleReadsBack(const std::string& path, int64_t frames) {
    vesk::WaveDocument document;
    auto opened =
        document.initWithDataAtPath(vesk::Path(path), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(document.lengthInFrames(opened.value()), frames);
}

void tone(const std::string& path) {
    makeTone(path, 2, 0.5);
}

// Checks that the file at `path` in the folder holds what it held before the program started.
std::function<void(const testsupport::TempDir& folder)> unchanged(const std::string& path) {
    return [path](const testsupport::TempDir& folder) {
        EXPECT_EQ(testsupport::TempDir::readAll(folder / "reference.wav"),
                  testsupport::TempDir::readAll(folder / path))
            << path << " changed";
    };
}

void onlyTheFillerOnTheDisk(const testsupport::TempDir& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "disk"))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"filler"}) << "something was left on the full disk";
}

using morva::test::ScopedOwnSoundServer;

// Plays a file and pauses it, does `toServer` to the sound server, then presses `key`: plays again,
// or records. Nothing is played or recorded, so the document is as it was, not edited.
WriteFailureCase playAgainAfter(const char* name, const char* snapshot,
                                void (ScopedOwnSoundServer::*toServer)(), std::vector<std::string> told,
                                const char* key = "space") {
    return WriteFailureCase{
        name,
        snapshot,
        "long.wav",
        [](const auto& folder, SmallDisk&) { makeTone(folder / "long.wav", 2, 5); },
        [toServer, key](const std::string& window, const auto&, SmallDisk&, auto* server) {
            playAndPause(window);
            (server->*toServer)();
            press(window, key);
        },
        std::move(told),
        "Morva - long.wav",
        unchanged("long.wav"),
        true};
}

void PrintTo(const WriteFailureCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<WriteFailureCase> kWriteFailureCases = {
    {"Save of a sound file on a read-only disk",
     "write-refusal-read-only-save",
     "disk/tone.wav",
     [](const auto& folder, SmallDisk& disk) {
         tone(folder / "disk/tone.wav");
         disk.makeReadOnly();
     },
     [](const std::string& window, const auto&, SmallDisk&, auto*) {
         mixOverItself(window, "Morva - tone.wav");
         press(window, "ctrl+s");
     },
     {"\u201Ctone.wav\u201D could not be written: the disk that holds", "can only be read",
      "Choose another place"},
     "Morva - tone.wav",
     unchanged("disk/tone.wav"),
     false,
     false,
     "Morva - tone.wav*"},
    {"Save of a sound file on a full disk",
     "",
     "disk/tone.wav",
     [](const auto& folder, SmallDisk&) { tone(folder / "disk/tone.wav"); },
     [](const std::string& window, const auto&, SmallDisk& disk, auto*) {
         mixOverItself(window, "Morva - tone.wav");
         disk.fill();
         press(window, "ctrl+s");
     },
     {"The disk is full: \u201Ctone.wav\u201D could not be written in",
      "Free some space or choose another place."},
     "Morva - tone.wav",
     unchanged("disk/tone.wav"),
     false,
     false,
     "Morva - tone.wav*"},
    {"Save As into a read-only folder",
     "",
     "tone.wav",
     [](const auto& folder, SmallDisk& disk) {
         tone(folder / "tone.wav");
         disk.makeReadOnly();
     },
     [](const std::string& window, const auto& folder, SmallDisk&, auto*) {
         saveAs(window, folder / "disk/out.wav");
     },
     {"\u201Cout.wav\u201D could not be written: the disk that holds", "can only be read"},
     "Morva - tone.wav",
     unchanged("tone.wav")},
    {"Save As into a folder that does not exist",
     "write-refusal-missing-folder",
     "tone.wav",
     [](const auto& folder, SmallDisk&) { tone(folder / "tone.wav"); },
     [](const std::string& window, const auto& folder, SmallDisk&, auto*) {
         saveAs(window, folder / "gone/out.wav");
     },
     {"\u201Cout.wav\u201D could not be written: the folder", "gone does not exist",
      "Choose a folder that exists."},
     "Morva - tone.wav",
     [](const auto& folder) { EXPECT_FALSE(std::filesystem::exists(folder / "gone")); }},
    {"Save As onto a full disk",
     "write-refusal-full-disk-export",
     "tone.wav",
     [](const auto& folder, SmallDisk&) { tone(folder / "tone.wav"); },
     [](const std::string& window, const auto& folder, SmallDisk& disk, auto*) {
         disk.fill();
         saveAs(window, folder / "disk/out.wav");
     },
     {"The disk is full: \u201Cout.wav\u201D could not be written in",
      "Free some space or choose another place."},
     "Morva - tone.wav",
     onlyTheFillerOnTheDisk},
    {"Save of a bundle on a full disk",
     "write-refusal-full-disk-bundle",
     "disk/song.mrv",
     [](const auto& folder, SmallDisk&) {
         writeSavedBundle(folder / "disk/song.mrv", 44100, rampSamples(4410));
     },
     [](const std::string& window, const auto&, SmallDisk& disk, auto*) {
         dropMarker(window, "Morva - song.mrv");
         disk.fill();
         press(window, "ctrl+s");
     },
     {"The disk is full: \u201Csong.mrv\u201D could not be written in",
      "Free some space or choose another place."},
     "Morva - song.mrv",
     [](const auto& folder) { expectBundleReadsBack(folder / "disk/song.mrv", 4410); },
     false,
     false,
     "Morva - song.mrv*"},
    {"a bundle on a read-only disk",
     "write-refusal-read-only-bundle",
     "disk/song.mrv",
     [](const auto& folder, SmallDisk& disk) {
         writeSavedBundle(folder / "disk/song.mrv", 44100, rampSamples(4410));
         disk.makeReadOnly();
     },
     nullptr,
     {"Morva needs to write into the document \u201Csong.mrv\u201D to edit it",
      "the disk that holds it can only be read", "then open the copy"},
     "Morva - Untitled",
     [](const auto& folder) { expectBundleReadsBack(folder / "disk/song.mrv", 4410); }},
    {"an import that no reader takes",
     "write-refusal-unreadable-import",
     "tone.wav",
     [](const auto& folder, SmallDisk&) {
         tone(folder / "tone.wav");
         testsupport::TempDir::writeAll(folder / "notes.txt", "Take 3 was the best.\n");
     },
     [](const std::string& window, const auto& folder, SmallDisk&, auto*) {
         press(window, "ctrl+i");
         const auto dialog = windowTitled("Import Audio File", int(kStartSeconds));
         ASSERT_TRUE(dialog) << "no import dialog";
         typeIntoFileDialog(*dialog, folder / "notes.txt");
     },
     {"Morva cannot read \u201Cnotes.txt\u201D: it is not a sound file of a kind Morva reads",
      "convert it to WAVE"},
     "Morva - tone.wav",
     unchanged("tone.wav")},
    {"a sound server that goes away while the document plays",
     "write-refusal-lost-server-playing",
     "long.wav",
     [](const auto& folder, SmallDisk&) { makeTone(folder / "long.wav", 2, 5); },
     [](const std::string& window, const auto&, SmallDisk&, auto* server) {
         press(window, "space");
         ASSERT_TRUE(waitUntil(playing, kStartSeconds)) << "the document did not play";
         server->kill();
     },
     {"Playback stopped: the sound server went away", "The document is as it was."},
     "Morva - long.wav",
     unchanged("long.wav"),
     true},
    playAgainAfter("playing once the sound server has gone", "refusal-play-without-server",
                   &ScopedOwnSoundServer::kill,
                   {"The sound server cannot be reached", "The document is as it was."}),
    playAgainAfter(
        "playing when the sound server takes no more connections", "",
        &ScopedOwnSoundServer::takeEveryConnection,
        {"The sound server cannot be reached", "refused the connection", "The document is as it was."}),
    playAgainAfter("playing while the sound server answers nothing", "", &ScopedOwnSoundServer::freeze,
                   {"The sound server did not answer in time.", "The document is as it was."}),
    {"Batch Export onto a full disk",
     "write-refusal-full-disk-batch",
     "tone.wav",
     [](const auto& folder, SmallDisk&) { tone(folder / "tone.wav"); },
     [](const std::string& window, const auto& folder, SmallDisk& disk, auto*) {
         // The command is there once the document holds the marker.
         dropMarker(window, "Morva - tone.wav");
         disk.fill();
         batchExportInto(window, folder / "disk");
     },
     {"The disk is full: \u201C01 Marker #1.wav\u201D could not be written in",
      "Free some space or choose another place."},
     "Morva - tone.wav",
     [](const auto& folder) {
         onlyTheFillerOnTheDisk(folder);
         unchanged("tone.wav")(folder);
         // The panel's "Show the folder" is on, as it starts: a batch that wrote nothing shows
         // none, where this run, without a file viewer, would have said so.
         EXPECT_EQ(alertsIn(folder / "morva.log").find("No file manager"), std::string::npos)
             << "the empty folder was shown";
     },
     false,
     false,
     "Morva - tone.wav*"},
    {"a sound server that goes away during a take",
     "write-refusal-lost-server-recording",
     "",
     [](const auto&, SmallDisk&) {},
     [](const std::string& window, const auto&, SmallDisk&, auto* server) {
         startTake(window);
         server->kill();
     },
     {"Recording stopped: the sound server went away",
      "What was recorded until then is kept in the document."},
     "Morva - Untitled",
     [](const auto&) {},
     true,
     false,
     "Morva - Untitled*"},
    playAgainAfter("a take once the sound server has gone", "refusal-record-without-server",
                   &ScopedOwnSoundServer::kill,
                   {"The sound server cannot be reached", "The document is as it was."}, "ctrl+r"),
    {"a take that fills the disk of the scratch folder",
     "write-refusal-full-disk-recording",
     "",
     [](const auto&, SmallDisk&) {},
     [](const std::string& window, const auto&, SmallDisk& disk, auto*) {
         startTake(window);
         disk.fill();
     },
     {"Recording stopped. The disk is full: ", "What was recorded until then is kept."},
     "Morva - Untitled",
     [](const auto&) {},
     true,
     true,
     "Morva - Untitled*"},
};

// How many times the program's log says it could not read the device list.
size_t unreadDeviceLists(const std::string& log) {
    const std::string text = testsupport::TempDir::readAll(log);
    size_t count = 0;
    const std::string unread = "the sound server's list of devices cannot be read";
    for (size_t at = text.find(unread); at != std::string::npos; at = text.find(unread, at + 1))
        ++count;
    return count;
}

// A sound server held up while the program first asks it for its devices (through the first
// reading, or the whole first choice of both directions), that answers again around the first
// press of Play (after it, or just before): the press plays, as it would had the server been quick.
TEST_F(Refusals, PlayAfterASoundServerHeldUpAtTheStartPlays) {
    const struct {
        size_t unreadLists;
        bool pressedWhileHeld;
    } cases[] = {{1, false}, {2, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unreadLists) + " lists unread, pressed " +
                     (c.pressedWhileHeld ? "while held" : "after"));
        ScopedOwnSoundServer server;
        if (!server.started()) GTEST_SKIP() << "no sound server of the test's own";
        testsupport::TempDir folder;
        makeTone(folder / "long.wav", 2, 5);
        server.freeze();
        const std::string log = folder / "morva.log";
        RunningProgram morva(folder.path(), {"long.wav"}, log);
        const auto window = windowTitled("Morva - long.wav", int(kStartSeconds));
        ASSERT_TRUE(window) << "no window for long.wav";
        ASSERT_TRUE(waitUntil([&] { return unreadDeviceLists(log) >= c.unreadLists; }, kStartSeconds))
            << "the program did not give up on the held server";
        if (c.pressedWhileHeld) press(*window, "space");
        server.resume();
        if (!c.pressedWhileHeld) press(*window, "space");
        ASSERT_TRUE(waitUntil([&] { return playing() || !alertsIn(log).empty(); }, kStartSeconds))
            << "the press did nothing and said nothing";
        EXPECT_TRUE(playing()) << "told instead of playing: " << alertsIn(log);
    }
}

// The cases press Play and Pause as keys of their own, so the display must repeat no key while a
// program runs: on a busy machine a key's release can come after the repeat delay, and the repeat
// is a second press. Some client may have turned repeat on for the whole display meanwhile.
TEST_F(Refusals, TheDisplayRepeatsNoKeyWhileAProgramRuns) {
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const auto repeats = [&] {
        const std::unique_ptr<xcb_get_keyboard_control_reply_t, decltype(&std::free)> control(
            xcb_get_keyboard_control_reply(connection.get(), xcb_get_keyboard_control(connection.get()),
                                           nullptr),
            &std::free);
        return !control || control->global_auto_repeat != XCB_AUTO_REPEAT_MODE_OFF;
    };
    const uint32_t repeat = XCB_AUTO_REPEAT_MODE_ON;
    std::free(xcb_request_check(connection.get(), xcb_change_keyboard_control_checked(
                                                      connection.get(), XCB_KB_AUTO_REPEAT_MODE, &repeat)));
    ASSERT_TRUE(repeats());
    testsupport::TempDir folder;
    RunningProgram morva(folder.path(), {});
    EXPECT_FALSE(repeats());
}

class WriteFailures : public Refusals, public ::testing::WithParamInterface<WriteFailureCase> {};

// Each file the program cannot write, and each file it cannot take, is told in words in a message
// box (never in the error report window), the window the user was in stays, the program runs on,
// and what was on the disk is as it was.
TEST_P(WriteFailures, AreToldInWordsAndTheWindowStays) {
    const WriteFailureCase& c = GetParam();
    testsupport::TempDir folder;
    SmallDisk disk(folder / (c.scratchOnDisk ? "tmp" : "disk"), "8m");
    if (!disk.mounted())
        GTEST_SKIP() << "no disk of our own: mounting was refused (" << strerror(disk.refusal()) << ")";
    // Made before the program starts, which takes the server from the environment.
    std::optional<morva::test::ScopedOwnSoundServer> server;
    if (c.soundServer) {
        server.emplace();
        if (!server->started()) GTEST_SKIP() << "no sound server of the test's own";
    }
    c.make(folder, disk);
    if (!c.file.empty() && std::filesystem::is_regular_file(folder / c.file))
        std::filesystem::copy_file(folder / c.file, folder / "reference.wav");
    // Save As offers WAVE, the kind it was last used for.
    writeProgramSettings(folder.path(), "<key>export.last_selected_filetypeindex</key><integer>5</integer>");
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), c.file.empty() ? std::vector<std::string>{} : std::vector{c.file},
                         log);
    if (c.act) {
        const auto window = windowTitled(c.window, int(kStartSeconds));
        ASSERT_TRUE(window) << "no window for " << c.file;
        if (!c.file.empty() && std::filesystem::path(c.file).extension() != ".mrv") {
            ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), c.window)) << c.file << " did not come in";
        }
        c.act(*window, folder, disk, server ? &*server : nullptr);
    }
    dismissAlertSaying(log, c.told, snapshotNamed(c.snapshot));
    EXPECT_FALSE(windowTitled("Error", 0)) << "the error report window is up";
    EXPECT_TRUE(windowTitled(c.windowAfter.empty() ? c.window : c.windowAfter, int(kStartSeconds)))
        << "the window the user was in went";
    EXPECT_FALSE(morva.waitForExit(0)) << "the program ended";
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    c.kept(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailures, ::testing::ValuesIn(kWriteFailureCases),
                         [](const auto& info) { return caseName(info.param.name); });

// With no folder for its working copies (TMPDIR and /tmp both on disks that may only be read), the
// program says so in words, with the folder and what to do, at its start and for a file it is
// given, then ends as it does with no window to show: cleanly, with status 1.
TEST_F(Refusals, NoFolderForWorkingCopiesIsToldInWords) {
    const std::vector<std::string> readOnlyScratch = {
        "unshare",
        "-m",
        "--propagation",
        "private",
        "sh",
        "-c",
        "mount -o bind,ro \"$TMPDIR\" \"$TMPDIR\" && mount -o bind,ro /tmp /tmp && exec \"$@\"",
        "read-only-scratch"};
    const std::string told = "Morva cannot make the folder for its working copies of documents in ";
    const struct {
        const char* name;
        const char* snapshot;
        std::vector<std::string> files;
        // The alerts before the one for the empty document the start opens.
        std::vector<std::string> first;
    } cases[] = {
        {"a start without a file", "refusal-no-scratch-folder", {}, {}},
        {"a sound file given at the start",
         "refusal-no-scratch-folder-for-file",
         {"tone.wav"},
         {"Morva cannot open \u201Ctone.wav\u201D.", told}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        makeTone(folder / "tone.wav", 2, 0.2);
        const std::string before = testsupport::TempDir::readAll(folder / "tone.wav");
        const std::string log = folder / "morva.log";
        RunningProgram morva(folder.path(), c.files, log, readOnlyScratch);
        if (!c.first.empty()) dismissAlertSaying(log, c.first, snapshotNamed(c.snapshot));
        dismissAlertSaying(log,
                           {told + (folder / "tmp") + ": the disk that holds it can only be read.",
                            "Start Morva with TMPDIR set to a folder you may write to."},
                           snapshotNamed(c.first.empty() ? c.snapshot : ""));
        // The home lies on the same read-only disk: the settings Morva cannot keep there are told too.
        dismissAlertSaying(log, {"Morva cannot keep"});
        EXPECT_FALSE(windowTitled("Error", 0)) << "the error report window is up";
        EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(1)) << alertsIn(log);
        EXPECT_EQ(testsupport::TempDir::readAll(folder / "tone.wav"), before);
    }
}

// Refusals that come while an alert is up wait, and then come together in one alert that lists
// them, not in an alert each.
TEST_F(Refusals, RefusalsThatWaitForAnAlertComeAsOneList) {
    testsupport::TempDir folder;
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"missing-0.wav"}, log);
    ASSERT_TRUE(
        waitUntil([&] { return alertsIn(log).find("missing-0.wav") != std::string::npos; }, kStartSeconds));
    for (int i = 1; i <= 9; i += 3) {
        RunningProgram second(folder.path(), {"missing-" + std::to_string(i) + ".wav",
                                              "missing-" + std::to_string(i + 1) + ".wav",
                                              "missing-" + std::to_string(i + 2) + ".wav"});
        EXPECT_EQ(second.waitForExit(kEndSeconds), std::optional<int>(0))
            << "the second start did not hand over";
    }
    dismissAlertSaying(log, {"missing-0.wav"});
    dismissAlertSaying(log,
                       {"Morva has 9 messages for you.", "\u201Cmissing-1.wav\u201D",
                        "\u201Cmissing-8.wav\u201D", "and 1 more."},
                       snapshotNamed("refusal-list-of-waiting-alerts"));
    ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds)));
    EXPECT_FALSE(windowTitled("Morva", 1)) << "another alert followed the list";
    ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}
