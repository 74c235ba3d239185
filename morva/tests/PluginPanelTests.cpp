// A plug-in applied from its own X11 interface embedded in its panel, through the real program on
// the run's virtual X server without a sound server: the interface (a fixture built with the tests)
// sets the example amplifier's gain, Apply edits the document, the window shows it edited, and
// Ctrl+S writes the sound file. What the file holds is read by sox.
#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The folder of the fixture plug-in interfaces, one case each (morva_build_paths).
extern const char kLv2UiFixtures[];

using namespace programtest;

namespace {

namespace fs = std::filesystem;

class PluginPanels : public ProgramWithoutSound {};

std::string readAll(const fs::path& path) {
    return testsupport::TempDir::readAll(path.string());
}

// The largest sample of the file as sox measures it, from 0 to 1.
double peakOf(const std::string& path) {
    const std::string stat = testsupport::runTool("sox '" + path + "' -n stat 2>&1").output;
    const std::string label = "Maximum amplitude:";
    const size_t at = stat.find(label);
    return at == std::string::npos ? -1 : std::stod(stat.substr(at + label.size()));
}

// The value of a key of `xdotool getwindowgeometry --shell`.
int geometryValue(const std::string& geometry, const std::string& key) {
    const size_t at = geometry.find(key + "=");
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
}

} // namespace

TEST_F(PluginPanels, ApplyInAPlugInsOwnInterfaceEditsTheDocumentMarksItAndCtrlSWritesTheFile) {
    testsupport::TempDir folder;
    const fs::path root = folder.path(), lv2 = root / "lv2", log = root / "ui.log";
    fs::create_directories(lv2);
    // Installed by lv2-examples; the interface asks for its size, sets the gain to -12 dB at its
    // first idle and then beyond its range, which the amplifier takes as +24 dB.
    fs::create_directory_symlink("/usr/lib/lv2/eg-amp.lv2", lv2 / "amp.lv2");
    fs::create_directory_symlink(fs::path(kLv2UiFixtures) / "x11/morva-ui.lv2", lv2 / "ui.lv2");
    ::setenv("LV2_PATH", lv2.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("MORVA_FIXTURE_UI_LOG", log.c_str(), 1);
    ::unsetenv("MORVA_PLUGIN_SCANNER");
    const std::string tone = root / "tone.wav";
    const testsupport::ToolRun made =
        testsupport::runTool("sox -q -n -r 44100 -c 1 -b 16 '" + tone + "' synth 2 sine 440 vol 0.01");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string opened = readAll(tone);

    RunningProgram morva(root, {"tone.wav"}, root / "morva.log");
    const std::string title = "Morva - tone.wav";
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    ASSERT_TRUE(waitForTheFileToComeIn(root, title)) << "the file did not come in";
    ASSERT_TRUE(waitUntil(
        [&] { return readAll(root / "cache/morva/plugins.plist").find("eg-amp") != std::string::npos; },
        kStartSeconds))
        << "the plug-ins were never read";

    // The plug-in menu: a click opens the menu bar's first menu, and from there the keys go to the
    // plug-in menu three to the left (past Help and Window), its last item (the one maker) and that
    // maker's one plug-in.
    xdotool("windowfocus --sync " + *window);
    xdotool("mousemove --window " + *window + " 28 66 click 1");
    xdotool("key --delay 100 Left Left Left Up Right Return");
    const auto panel = windowTitled("Simple Amplifier");
    ASSERT_TRUE(panel) << "the plug-in's panel did not open";
    ASSERT_TRUE(waitUntil([&] { return readAll(log).find("port 0 24") != std::string::npos; }, kStateSeconds))
        << "the interface did not set the gain: " << readAll(log);

    // Apply, at the right of the band below the interface.
    const std::string geometry = xdotool("getwindowgeometry --shell " + *panel);
    const int width = geometryValue(geometry, "WIDTH"), height = geometryValue(geometry, "HEIGHT");
    xdotool("mousemove --window " + *panel + " " + std::to_string(width - 52) + " " +
            std::to_string(height - 23) + " click 1");
    ASSERT_TRUE(windowTitled(title + "*", int(kStateSeconds))) << "the window does not show the edit";
    EXPECT_TRUE(waitUntil([&] { return !windowTitled("Simple Amplifier", 0); }, kStateSeconds))
        << "Apply left the panel";

    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return readAll(tone) != opened; }, kStateSeconds)) << "Ctrl+S wrote nothing";
    EXPECT_TRUE(windowTitled(title, int(kStateSeconds))) << "the edited mark stayed after the save";
    // +24 dB: about sixteen times as loud.
    EXPECT_NEAR(peakOf(tone), 0.01 * 15.85, 0.02);
    quitWithCtrlQ(morva, *window);
}
