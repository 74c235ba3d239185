// The real program as the tests outside it drive it: started in a folder of its own with a private
// home, settings, runtime and scratch folder, found by its windows' titles on the run's virtual X
// server, and waited for with bounds.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program under test and the folder its windows' snapshots go to (morva_build_paths).
extern const char kMorvaProgram[];
extern const char kSnapshotFolder[];

#include <sys/types.h>

namespace programtest {

// Bounds for the program's start (its first window, on a busy machine) and for its end.
constexpr double kStartSeconds = 60;
constexpr double kEndSeconds = 30;
// Bound for any other state the program is waited for in: beyond what a loaded machine takes.
constexpr double kStateSeconds = 60;

// Polls `done` until it holds or `seconds` have passed.
bool waitUntil(const std::function<bool()>& done, double seconds);

// Runs xdotool with the arguments; a failure fails the test.
std::string xdotool(const std::string& arguments);

// Types `path` into the file name field of the file dialog `dialog` and presses Return.
void typeIntoFileDialog(const std::string& dialog, const std::string& path);

// The id of the visible window whose whole title is `title`, waiting up to `seconds` for it.
std::optional<std::string> windowTitled(const std::string& title,
                                        int seconds = static_cast<int>(kStateSeconds));

// The program's pop-up menus that show, in the order the X server stacks them.
std::vector<std::string> shownPopUpMenus();

// The X server's atom of that name; XCB_NONE when the server gives none.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);

// Reads the connection's events until a client message that `wanted` accepts arrives, for up to
// `seconds`; false when none came.
bool waitForClientMessage(xcb_connection_t* connection,
                          const std::function<bool(const xcb_client_message_event_t&)>& wanted,
                          double seconds);

// Presses Ctrl+Q in `window` and expects the program to end with 0 within `seconds`.
class RunningProgram;
void quitWithCtrlQ(RunningProgram& program, const std::string& window, double seconds = 30);

// Chooses "Save as Morva Document…" in `window` and gives `destination` to its dialog, waiting up
// to `seconds` for the dialog.
void saveAsMorvaDocument(const std::string& window, const std::string& destination, int seconds = 60);

// Chooses Save As… in `window` (or presses `keys`, such as Ctrl+S of an untitled window, which
// opens the same panel), keeps the panel's type (the one the settings remember) and gives `path` to
// its dialog.
void saveAs(const std::string& window, const std::string& path, const std::string& keys = "ctrl+shift+s");

// Writes the program's settings file in `folder`, as a start there reads it, holding the plist
// `entries` (each a key and its value).
void writeProgramSettings(const std::string& folder, const std::string& entries);

// The document bundles (*.mrv) anywhere below folder.
std::vector<std::string> bundlesUnder(const std::string& folder);

// Waits up to `seconds` for the window titled `title`, opened for a sound file by a program started
// in `folder`, to take commands: its file has come in once every working copy below folder/tmp was
// saved and the window counts as holding the file again. Until then editing keys are let go.
bool waitForTheFileToComeIn(const std::string& folder, const std::string& title,
                            double seconds = kStateSeconds);

// The size of every sample file below folder, by its path.
std::map<std::string, uintmax_t> sampleFileSizes(const std::string& folder);

// Whether a scratch remover a quitting program left behind still works on `path` or a folder
// below it: its arguments name it.
bool removerWorksOn(const std::string& path);
// Waits up to `seconds` for the removers an ended program left in `folder` (its TMPDIR) to end:
// on a busy machine they may work on after the program's end.
void waitForRemoversIn(const std::string& folder, double seconds = 120);

// Tests of the program on the run's virtual X server with no sound server to join: they skip on any
// display but that one.
class ProgramWithoutSound : public ::testing::Test {
protected:
    void SetUp() override;
};

// The program (kMorvaProgram), started in `folder` with its home, config, state, run and tmp folders
// inside it, its standard error written to `errorLog` when one is named; killed if the test ends
// before it does. Without settings of the test's own there, it starts with the welcome window off.
// With a wrapper (a command and its arguments, such as a tracer), the wrapper starts the program
// and pid() is the wrapper's. At a test's first failure, the test's output is told where the
// program is: its threads while it runs, or how it ended; the windows on the display; the end of
// its log.
class RunningProgram {
public:
    RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                   const std::string& errorLog = {}, const std::vector<std::string>& wrapper = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return m_pid; }
    // The program's own process: the wrapper's child, once it has started; -1 when it has not
    // within `seconds`. Without a wrapper, pid().
    pid_t programPid(double seconds = 30) const;
    // The exit status once it has ended within `seconds`; -1 for a signal.
    std::optional<int> waitForExit(double seconds);
    // Writes where the program is to the test's output, once.
    void reportWhereItIs();

private:
    bool m_reported = false;
    pid_t m_pid = -1;
    bool m_wrapped = false;
    std::string m_errorLog;
    // Where it runs, and where a crash leaves its core.
    std::string m_folder;
    std::optional<int> m_status;
};

} // namespace programtest
