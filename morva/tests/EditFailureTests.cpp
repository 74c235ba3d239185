// The real program meeting a disk that cannot take an edit's samples, and files under a raw name
// that are no files at all, on the run's virtual X server without a sound server: each is told in
// words in a message box (read from the program's log of its alerts), never in the error report
// window, and the window the user was in stays, as it was, and answers.
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace programtest;

namespace {

// The alerts the program logged, from the first on: "[ALERT] ", the message, the informative text.
std::string alertsIn(const std::string& log) {
    const std::string text = testsupport::TempDir::readAll(log);
    const size_t first = text.find("[ALERT] ");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Waits for the alert that says every one of `words`, checks it says nothing for a developer, then
// dismisses it with Return.
void dismissAlertSaying(const std::string& log, const std::vector<std::string>& words) {
    ASSERT_TRUE(
        waitUntil([&] { return alertsIn(log).find(words.front()) != std::string::npos; }, kStartSeconds))
        << "no alert saying \"" << words.front() << "\"; the program's alerts:\n"
        << alertsIn(log);
    const std::string told = alertsIn(log);
    for (const std::string& word : words)
        EXPECT_NE(told.find(word), std::string::npos) << "the alert does not say \"" << word << "\":\n"
                                                      << told;
    for (const char* developer : {"Code:", "Location:", "File: ", "Line: "})
        EXPECT_EQ(told.find(developer), std::string::npos) << "the alert speaks to a developer:\n" << told;
    EXPECT_FALSE(windowTitled("Error", 0)) << "the error report window is up";
    const auto alert = windowTitled("Morva", int(kStartSeconds));
    ASSERT_TRUE(alert) << "the alert's window is not up";
    xdotool("windowfocus --sync " + *alert);
    xdotool("key --clearmodifiers Return");
    ASSERT_TRUE(waitUntil([&] { return windowTitled("Morva", 0) != alert; }, kEndSeconds))
        << "the alert stayed";
}

void press(const std::string& window, const std::string& keys) {
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers " + keys);
}

// A tmpfs of `size` of the test's own at `folder`, gone with the test; fill() then takes all its room.
class FullDisk {
public:
    FullDisk(const std::string& folder, const char* size) : m_folder(folder) {
        std::filesystem::create_directories(folder);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        m_refusal = errno;
    }
    ~FullDisk() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool mounted() const { return m_mounted; }
    int refusal() const { return m_refusal; }
    void fill() const {
        struct statvfs disk {};
        ASSERT_EQ(::statvfs(m_folder.c_str(), &disk), 0);
        const int fd = ::open((m_folder + "/filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        for (off_t room = off_t(disk.f_bavail) * off_t(disk.f_frsize);
             room > 0 && ::posix_fallocate(fd, 0, room) != 0;)
            room -= 4096;
        ::close(fd);
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    int m_refusal = 0;
};

// The bytes of every file below folder.
uintmax_t bytesUnder(const std::string& folder) {
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) bytes += entry.file_size(ec);
    return bytes;
}

class EditFailures : public ProgramWithoutSound {};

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
        testsupport::TempDir folder;
        FullDisk disk(folder / c.disk, "8m");
        if (!disk.mounted())
            GTEST_SKIP() << "no disk of our own: mounting was refused (" << strerror(disk.refusal()) << ")";
        const std::string file = folder / c.file;
        if (file.ends_with(".mrv")) {
            std::vector<int16_t> ramp(2 * 88200);
            for (size_t i = 0; i < ramp.size(); ++i)
                ramp[i] = int16_t(i % 20000);
            writeSavedBundle(file, 44100, ramp);
        } else {
            const testsupport::ToolRun tone =
                testsupport::runTool("sox -q -n -r 44100 -c 2 -b 16 '" + file + "' synth 2 sine 440");
            ASSERT_EQ(tone.exitCode, 0) << tone.output;
        }
        const std::string title = "Morva - " + std::filesystem::path(file).filename().string();
        const std::string log = folder / "morva.log";
        RunningProgram morva(folder.path(), {c.file}, log);
        const auto window = windowTitled(title, int(kStartSeconds));
        ASSERT_TRUE(window) << "no window for the file";
        disk.fill();
        press(*window, c.keys);
        dismissAlertSaying(log, c.told);
        EXPECT_TRUE(windowTitled(title, int(kStartSeconds))) << "the window went, or shows a change";
        EXPECT_FALSE(morva.waitForExit(0)) << "the program ended";
        ASSERT_EQ(::kill(morva.pid(), SIGTERM), 0);
        EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    }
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
