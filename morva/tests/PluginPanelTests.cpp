// A plug-in applied from its own X11 interface embedded in its panel, through the real program on
// the run's virtual X server without a sound server: the interface (a fixture built with the tests)
// sets the example amplifier's gain, Apply edits the document, the window shows it edited, and
// Ctrl+S writes the sound file. What the file holds is read by sox. An installed collection's
// interface (lsp-plugins-lv2, through a bundle that lists only the plug-in used) goes the same way,
// on to Undo and Redo about the saved revision.
#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

// Opens the one plug-in the LV2 path holds from the plug-in menu of `window`: a click opens the
// menu bar's first menu, and from there the keys go to the plug-in menu three to the left (past
// Help and Window), its last item (the one maker) and that maker's one plug-in.
void openTheOnePlugIn(const std::string& window) {
    xdotool("windowfocus --sync " + window);
    xdotool("mousemove --window " + window + " 28 66 click 1");
    xdotool("key --delay 100 Left Left Left Up Right Return");
}

// Apply, at the right of the band below the interface.
void clickApply(const std::string& panel) {
    const std::string geometry = xdotool("getwindowgeometry --shell " + panel);
    const int width = geometryValue(geometry, "WIDTH"), height = geometryValue(geometry, "HEIGHT");
    xdotool("mousemove --window " + panel + " " + std::to_string(width - 52) + " " +
            std::to_string(height - 23) + " click 1");
}

// A bundle in `folder` that lists one plug-in of an installed collection and its interface, by
// the name both have after the collection's prefixes; every other file is the collection's own.
bool bundleOfOne(const fs::path& installed, const std::string& name, const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(installed))
        if (entry.path().filename() != "manifest.ttl")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    // The manifest's statements are separated by blank lines, and each opens with its subject.
    std::istringstream lines(readAll(installed / "manifest.ttl"));
    std::string line, kept;
    bool keeping = false;
    int listed = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) keeping = false;
        if (!keeping && line.starts_with("@prefix")) {
            kept += line + "\n";
            continue;
        }
        if (!line.empty() && !std::isspace(static_cast<unsigned char>(line.front())) &&
            line.ends_with(":" + name)) {
            keeping = true;
            ++listed;
        }
        if (keeping || line.empty()) kept += line + "\n";
    }
    std::ofstream(folder / "manifest.ttl") << kept;
    return listed == 2;
}

// The editor window titled `title` of the program started in `root`, once its file has come in
// and the plug-in scan lists `plugin`; nothing, with the reason as a failure, when one never does.
std::optional<std::string> windowWithPlugIn(const fs::path& root, const std::string& title,
                                            const std::string& plugin) {
    const auto window = windowTitled(title, int(kStartSeconds));
    if (!window)
        ADD_FAILURE() << "the editor window did not open";
    else if (!waitForTheFileToComeIn(root, title))
        ADD_FAILURE() << "the file did not come in";
    else if (!waitUntil(
                 [&] {
                     return readAll(root / "cache/morva/plugins.plist").find(plugin) != std::string::npos;
                 },
                 kStartSeconds))
        ADD_FAILURE() << "the plug-ins were never read";
    else
        return window;
    return std::nullopt;
}

// A 2 s tone at 44.1 kHz in 16 bits, made by sox as root/tone.wav; what the file holds, or empty.
std::string toneFile(const fs::path& root, int channels, const std::string& volume) {
    const testsupport::ToolRun made =
        testsupport::runTool("sox -q -n -r 44100 -c " + std::to_string(channels) + " -b 16 '" +
                             (root / "tone.wav").string() + "' synth 2 sine 440 vol " + volume);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return made.exitCode == 0 ? readAll(root / "tone.wav") : std::string();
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
    const std::string opened = toneFile(root, 1, "0.01");
    ASSERT_FALSE(opened.empty());

    RunningProgram morva(root, {"tone.wav"}, root / "morva.log");
    const std::string title = "Morva - tone.wav";
    const auto window = windowWithPlugIn(root, title, "eg-amp");
    ASSERT_TRUE(window);

    openTheOnePlugIn(*window);
    const auto panel = windowTitled("Simple Amplifier");
    ASSERT_TRUE(panel) << "the plug-in's panel did not open";
    ASSERT_TRUE(waitUntil([&] { return readAll(log).find("port 0 24") != std::string::npos; }, kStateSeconds))
        << "the interface did not set the gain: " << readAll(log);

    clickApply(*panel);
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

// An installed collection's multiband compressor, whose interface is slow to start and opens a
// notice of its own over itself. The applied revision is not the one the file holds: the window
// shows it edited and Ctrl+S writes it; then Undo shows the document edited again and Redo saved.
TEST_F(PluginPanels, AnInstalledInterfacesApplyIsNotTakenForTheSavedRevision) {
    testsupport::TempDir folder;
    const fs::path root = folder.path(), lv2 = root / "lv2";
    ASSERT_TRUE(bundleOfOne("/usr/lib/lv2/lsp-plugins.lv2", "sc_mb_compressor_lr", lv2 / "lsp.lv2"))
        << "lsp-plugins-lv2 lists no multiband compressor";
    ::setenv("LV2_PATH", lv2.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::unsetenv("MORVA_PLUGIN_SCANNER");
    const std::string tone = root / "tone.wav";
    ASSERT_FALSE(toneFile(root, 2, "0.5").empty());
    // With its side chain silent the compressor leaves the sound within the write's dither, so
    // the save shows as a new file where the old one was.
    const auto inodeOf = [&] {
        struct stat status {};
        return ::stat(tone.c_str(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    const ino_t opened = inodeOf();

    RunningProgram morva(root, {"tone.wav"}, root / "morva.log");
    const std::string title = "Morva - tone.wav";
    const auto window = windowWithPlugIn(root, title, "sc_mb_compressor_lr");
    ASSERT_TRUE(window);

    openTheOnePlugIn(*window);
    const auto panel = windowTitled("LSP Sidechain Multiband Compressor LeftRight x8");
    ASSERT_TRUE(panel) << "the plug-in's panel did not open";
    clickApply(*panel);
    ASSERT_TRUE(windowTitled(title + "*", int(kStateSeconds))) << "the window does not show the edit";
    ASSERT_TRUE(waitUntil([&] { return !windowTitled("LSP Sidechain Multiband Compressor LeftRight x8", 0); },
                          kStateSeconds))
        << "Apply left the panel";

    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return inodeOf() != opened; }, kStateSeconds)) << "Ctrl+S wrote nothing";
    ASSERT_TRUE(windowTitled(title, int(kStateSeconds))) << "the edited mark stayed after the save";
    xdotool("key --clearmodifiers ctrl+z");
    EXPECT_TRUE(windowTitled(title + "*", int(kStateSeconds))) << "Undo left the window marked saved";
    xdotool("key --clearmodifiers ctrl+shift+z");
    EXPECT_TRUE(windowTitled(title, int(kStateSeconds))) << "Redo to the saved revision left the mark";
    quitWithCtrlQ(morva, *window);
}
