// The real program meeting a disk that cannot take an edit's samples (and keeping its peak files
// small there), and files under a raw name
// that are no files at all, on the run's virtual X server without a sound server: each is told in
// words in a message box (read from the program's log of its alerts), never in the error report
// window, and the window the user was in stays, as it was, and answers.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "morva/tests/SmallDisk.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

#include <unistd.h>

using namespace programtest;

namespace {

// The bytes of every file below folder.
uintmax_t bytesUnder(const std::string& folder) {
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) bytes += entry.file_size(ec);
    return bytes;
}

class EditFailures : public ProgramWithoutSound {};

// A document of two seconds of stereo at 44.1 kHz (a ramp) or a WAVE of a tone, as the name ends.
void makeTwoSecondsOfStereo(const std::string& file) {
    if (file.ends_with(".mrv")) {
        std::vector<int16_t> ramp(2 * 88200);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int16_t(i % 20000);
        writeSavedBundle(file, 44100, ramp);
        return;
    }
    const testsupport::ToolRun tone =
        testsupport::runTool("sox -q -n -r 44100 -c 2 -b 16 '" + file + "' synth 2 sine 440");
    ASSERT_EQ(tone.exitCode, 0) << tone.output;
}

// The program started on a file of two seconds of stereo, `file` in a new folder with a small disk
// of its own at `disk` there, with `settings` when given; `act` is handed the folder, the disk, the
// program, its window and title, and the log of its alerts.
using ActOnASmallDisk =
    std::function<void(const testsupport::TempDir& folder, SmallDisk& disk, RunningProgram& morva,
                       const std::string& window, const std::string& title, const std::string& log)>;
void onASmallDisk(const char* disk, const char* file, const std::string& settings,
                  const ActOnASmallDisk& act) {
    testsupport::TempDir folder;
    SmallDisk small(folder / disk, "8m");
    if (!small.mounted())
        GTEST_SKIP() << "no disk of our own: mounting was refused (" << strerror(small.refusal()) << ")";
    makeTwoSecondsOfStereo(folder / file);
    if (!settings.empty()) writeProgramSettings(folder.path(), settings);
    const std::string title = "Morva - " + std::filesystem::path(file).filename().string();
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {file}, log);
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "no window for the file";
    if (std::filesystem::path(file).extension() != ".mrv") {
        ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), title)) << "the file did not come in";
    }
    act(folder, small, morva, *window, title, log);
}

// Chooses Generate Sine Wave… from the Effects menu of a stereo document's window (the sixth menu
// after the program's own; the thirteenth item that can be chosen, Convert to Stereo being off)
// and applies it, its duration typed as `seconds`, at the cursor.
void generateSineWave(const std::string& window, const std::string& seconds) {
    press(window, "alt");
    xdotool("key Return Right Right Right Right Right Right Down Down Down Down Down Down Down Down "
            "Down Down Down Down Return");
    const auto panel = windowTitled("Generate Sine Wave", int(kStartSeconds));
    ASSERT_TRUE(panel) << "no Generate Sine Wave panel";
    // The duration field has the keyboard, its text chosen; Return applies.
    std::string keys;
    for (const char digit : seconds)
        keys += std::string(1, digit) + " ";
    press(*panel, keys + "Return");
}

// After an edit the disk refused: the alert says `told`, the window titled `title` shows no
// change, the sample files below `samples` have the sizes `before`, and a second of tone then fits.
void expectTheRoomBack(const std::string& log, const std::vector<std::string>& told,
                       const std::string& window, const std::string& title, const std::string& samples,
                       const std::map<std::string, uintmax_t>& before) {
    dismissAlertSaying(log, told);
    EXPECT_TRUE(windowTitled(title, int(kStartSeconds))) << "the window went, or shows a change";
    EXPECT_EQ(sampleFileSizes(samples), before) << "the failed edit kept the room it took";
    generateSineWave(window, "1");
    EXPECT_TRUE(windowTitled(title + "*", int(kStartSeconds))) << "a second of tone did not fit:\n"
                                                               << alertsIn(log);
}

} // namespace

// Edits whose new samples find the disk full are told in the words of a full disk, whether the
// samples go to the scratch folder (a sound file's working copy) or into a document's own folder,
// and the document stays as it was: its window shows no unsaved change.
TEST_F(EditFailures, AnEditThatCannotStoreItsSamplesIsToldInWords) {
    configureEngineForBundles();
    const struct {
        const char* name;
        // Where the small disk is, and the file the program opens there.
        const char* disk;
        const char* file;
        const char* keys;
        std::vector<std::string> told;
    } cases[] = {
        {"a mixed paste into a sound file's working copy",
         "tmp",
         "tone.wav",
         "ctrl+a ctrl+c ctrl+shift+v",
         {"The disk is full: the pasted audio need about", "free in ", "or start Morva with TMPDIR set"}},
        {"a mixed paste into a document on its own disk",
         "disk",
         "disk/song.mrv",
         "ctrl+a ctrl+c ctrl+shift+v",
         {"The disk is full: the pasted audio need about", "free in ", "Free at least"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onASmallDisk(c.disk, c.file, {},
                     [&](const auto&, SmallDisk& disk, RunningProgram& morva, const std::string& window,
                         const std::string& title, const std::string& log) {
                         disk.fill();
                         press(window, c.keys);
                         dismissAlertSaying(log, c.told);
                         EXPECT_TRUE(windowTitled(title, int(kStartSeconds)))
                             << "the window went, or shows a change";
                         EXPECT_FALSE(morva.waitForExit(0)) << "the program ended";
                         ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
                         EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
                     });
    }
}

// A generated tone longer than the disk holds is told in words, and the sample files it had begun
// to fill are given back their size, so a shorter tone then fits: in a document on a disk of its
// own, and in a sound file's working copy on the scratch folder's disk.
TEST_F(EditFailures, AToneThatDoesNotFitGivesItsRoomBackForAShorterOne) {
    configureEngineForBundles();
    const struct {
        const char* name;
        const char* disk;
        const char* file;
        std::vector<std::string> told;
    } cases[] = {
        {"a document on its own disk",
         "disk",
         "disk/song.mrv",
         {"The disk is full: the generated audio need about", "Free at least"}},
        {"a sound file's working copy",
         "tmp",
         "tone.wav",
         {"The disk is full: the generated audio need about", "or start Morva with TMPDIR set"}},
    };
    // A minute of stereo samples takes 21 MB.
    const std::string aMinute = "<key>ShowSplashScreen</key><false/>"
                                "<key>ZBSineWaveGeneratorPanelController.duration</key><real>60</real>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onASmallDisk(c.disk, c.file, aMinute,
                     [&](const testsupport::TempDir& folder, SmallDisk&, RunningProgram&,
                         const std::string& window, const std::string& title, const std::string& log) {
                         // Both channels' two seconds of 4-byte samples, once the file has come in.
                         const std::string samples = folder / c.disk;
                         const std::map<std::string, uintmax_t> before = sampleFileSizes(samples);
                         uintmax_t bytes = 0;
                         for (const auto& file : before)
                             bytes += file.second;
                         ASSERT_EQ(bytes, 2u * 88200 * 4) << "the file's samples are not on the small disk";

                         generateSineWave(window, "60");
                         expectTheRoomBack(log, c.told, window, title, samples, before);
                     });
    }
}

// A mixed paste or Amplify that the disk refuses part-way gives back what it had written: the
// sample files are as they were, the alert names the room the edit started with, and a smaller
// edit then fits.
TEST_F(EditFailures, AnEditTheDiskRefusesPartWayGivesItsRoomBackForASmallerOne) {
    configureEngineForBundles();
    const struct {
        const char* name;
        std::function<void(const std::string& window)> edit;
        std::vector<std::string> told;
    } cases[] = {
        {"a mixed paste",
         [](const std::string& window) { press(window, "ctrl+a ctrl+c ctrl+shift+v"); },
         {"The disk is full: the pasted audio need about", "than the 0.4 MB free", "Free at least"}},
        {"Amplify",
         [](const std::string& window) {
             // Amplify… is the first item of the Effects menu, the sixth after the program's own,
             // and the one a menu opened from the keyboard starts on.
             press(window, "alt");
             xdotool("key Return Right Right Right Right Right Right Return");
             const auto panel = windowTitled("Amplify", int(kStartSeconds));
             ASSERT_TRUE(panel) << "no Amplify panel";
             press(*panel, "Return");
         },
         {"The disk is full: the processed audio need about", "than the 0.4 MB free", "Free at least"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onASmallDisk("disk", "disk/song.mrv", {},
                     [&](const testsupport::TempDir& folder, SmallDisk& disk, RunningProgram&,
                         const std::string& window, const std::string& title, const std::string& log) {
                         const std::string samples = folder / "disk";
                         const std::map<std::string, uintmax_t> before = sampleFileSizes(samples);
                         // Room for half of the two seconds the edit writes anew.
                         disk.fill(400000);
                         c.edit(window);
                         expectTheRoomBack(log, c.told, window, title, samples, before);
                     });
    }
}

// The peak file a long document's window writes summarises its audio: for ten seconds it is a
// small part of the samples, so on a small disk it leaves the room to edits.
TEST_F(EditFailures, ThePeakFileOfTenSecondsIsASmallPartOfItsSamples) {
    configureEngineForBundles();
    testsupport::TempDir folder;
    SmallDisk small(folder / "disk", "12m");
    if (!small.mounted())
        GTEST_SKIP() << "no disk of our own: mounting was refused (" << strerror(small.refusal()) << ")";
    std::vector<int16_t> ramp(2 * 441000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i % 20000);
    writeSavedBundle(folder / "disk/song.mrv", 44100, ramp);
    const std::string peaks = folder / "disk/song.mrv/peaks";
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"disk/song.mrv"}, log);
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "no window for the document";

    // A peak file is whole once it is as long as its level headers say.
    const auto wholePeakFile = [&]() -> std::optional<uintmax_t> {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(peaks, error)) {
            const std::string bytes = testsupport::TempDir::readAll(entry.path().string());
            if (bytes.empty()) continue;
            size_t at = 1;
            for (int level = 0; level < static_cast<unsigned char>(bytes[0]) && at + 16 <= bytes.size();
                 ++level) {
                int64_t count = 0;
                std::memcpy(&count, bytes.data() + at + 8, sizeof count);
                at += 16 + static_cast<size_t>(static_cast<unsigned char>(bytes[at])) * size_t(count) * 8;
            }
            if (at == bytes.size()) return bytes.size();
        }
        return std::nullopt;
    };
    std::optional<uintmax_t> size;
    ASSERT_TRUE(waitUntil([&] { return bool(size = wholePeakFile()); }, kStateSeconds)) << "no peak file";
    EXPECT_LT(*size, 441000u * 2 * 4 / 10) << "ten seconds of stereo samples take 3.5 MB";
    quitWithCtrlQ(morva, *window, kEndSeconds);
}

// "All files" lets the user import a FIFO or a link to a device under a raw name: each is refused
// at once in the words Open uses, nothing is read from it, and the window answers Ctrl+Q after.
TEST_F(EditFailures, AFifoOrADeviceNamedRawIsRefusedAtImport) {
    testsupport::TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.raw").c_str(), 0600), 0) << strerror(errno);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.raw");
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {}, log);
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window) << "the program has no window";
    const std::string scratch = folder / "tmp";
    const uintmax_t scratchBefore = bytesUnder(scratch);
    const struct {
        const char* name;
        std::string told;
    } cases[] = {
        {"pipe.raw", "The file \u201Cpipe.raw\u201D cannot be read: Is a named pipe."},
        {"zero.raw", "The file \u201Czero.raw\u201D cannot be read: Is a device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        press(*window, "ctrl+i");
        const auto dialog = windowTitled("Import Audio File", int(kStartSeconds));
        ASSERT_TRUE(dialog) << "no import dialog";
        typeIntoFileDialog(*dialog, folder / c.name);
        dismissAlertSaying(log, {c.told});
        EXPECT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds))) << "the window went";
    }
    EXPECT_LT(bytesUnder(scratch), scratchBefore + 1000000) << "the device was read into the scratch folder";
    quitWithCtrlQ(morva, *window, kEndSeconds);
}
