// The windows that come up by themselves at launch, through the real program on the run's virtual
// X server without a sound server: the welcome window takes the keyboard, the rating prompt leaves
// it to the editor. The launch count is set in the program's own settings beforehand.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

using namespace programtest;

namespace {

class LaunchWindows : public ProgramWithoutSound {};

// Settings as after `launches` earlier starts, with the welcome window shown at launch or not.
void writeSettingsAfterLaunches(const testsupport::TempDir& folder, int launches, bool welcome = true) {
    // The rating prompt comes up only where a store page is set.
    writeProgramSettings(folder.path(), "<key>NRRaterLaunchCount</key><integer>" + std::to_string(launches) +
                                            "</integer><key>ShowSplashScreen</key>" +
                                            (welcome ? "<true/>" : "<false/>") +
                                            "<key>services.storeHost</key><string>store.invalid</string>");
}

std::string focusedWindow() {
    const testsupport::ToolRun run = testsupport::runTool("xdotool getwindowfocus");
    return run.exitCode == 0 ? run.output.substr(0, run.output.find_first_not_of("0123456789"))
                             : std::string();
}

} // namespace

// From the second launch the welcome window opens over the editor with the keyboard: Escape closes
// it, and the editor stays. When the rating prompt is due too, it waits for the welcome window,
// whose address field has the keyboard, and comes up once that is closed.
TEST_F(LaunchWindows, EscapeAtLaunchClosesTheWelcomeWindow) {
    for (const bool promptDue : {false, true}) {
        SCOPED_TRACE(promptDue ? "the rating prompt due" : "no rating prompt due");
        testsupport::TempDir folder;
        writeSettingsAfterLaunches(folder, promptDue ? 9 : 1);
        RunningProgram morva(folder.path(), {});
        const auto editor = windowTitled("Morva - Untitled", int(kStartSeconds));
        ASSERT_TRUE(editor) << "no editor window";
        const auto welcome = windowTitled("Welcome to Morva", int(kStartSeconds));
        ASSERT_TRUE(welcome) << "no welcome window";
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == *welcome; }, kStartSeconds))
            << "the welcome window never had the keyboard";
        EXPECT_FALSE(windowTitled("Morva", 0)) << "the prompt came up over the welcome window";
        if (!promptDue) snapshotWindow(*welcome, std::string(kSnapshotFolder) + "/launch-welcome");
        xdotool("key --clearmodifiers Escape");
        EXPECT_TRUE(waitUntil([] { return !windowTitled("Welcome to Morva", 0); }, kEndSeconds))
            << "the welcome window stayed";
        EXPECT_TRUE(windowTitled("Morva - Untitled", 0)) << "the editor window went";
        if (!promptDue) {
            quitWithCtrlQ(morva, *editor, kEndSeconds);
            continue;
        }
        const auto prompt = windowTitled("Morva", int(kStartSeconds));
        ASSERT_TRUE(prompt) << "no rating prompt after the welcome window closed";
        press(*prompt, "ctrl+q");
        EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    }
}

// After enough launches the rating prompt comes up by itself and leaves the keyboard to the editor;
// given it, Ctrl+Q there ends the program as from any window.
TEST_F(LaunchWindows, CtrlQInTheRatingPromptEndsTheProgram) {
    testsupport::TempDir folder;
    writeSettingsAfterLaunches(folder, 9, false);
    RunningProgram morva(folder.path(), {});
    const auto editor = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(editor) << "no editor window";
    const auto prompt = windowTitled("Morva", int(kStartSeconds));
    ASSERT_TRUE(prompt) << "no rating prompt";
    snapshotWindow(*prompt, std::string(kSnapshotFolder) + "/launch-rating-prompt");
    EXPECT_EQ(focusedWindow(), *editor) << "the prompt took the keyboard from the editor";
    press(*prompt, "ctrl+q");
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}
