// The installed plug-ins through the real program, on the run's virtual X server without a sound
// server: a bundle whose reading ends the scanner (its dynamic manifest's library calls abort(), or
// exit(0)) or hangs costs only itself, the program stays, the next start does not read it again,
// and a plug-in of another bundle chosen afterwards applies; a plug-in chosen while the scanner holds
// it up is said to be looked for until its panel opens.
#include "morva/tests/RunningProgram.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

// The folder of the failing dynamic-manifest libraries (morva_build_paths).
extern const char kLv2DynamicManifests[];

using namespace programtest;

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    return testsupport::TempDir::readAll(path.string());
}

size_t lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A second of a stereo 16-bit staircase, which a delay changes.
void writeStereoWave(const fs::path& path) {
    constexpr uint32_t kRate = 44100, kFrames = kRate;
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const uint32_t data = kFrames * 4;
    std::string wave = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) +
                       le(kRate, 4) + le(kRate * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(data, 4);
    for (uint32_t i = 0; i < kFrames; ++i)
        wave += le((i * 7) & 0x3FFF, 2) + le((i * 3) & 0x3FFF, 2);
    std::ofstream(path, std::ios::binary) << wave;
}

class PluginScan : public ProgramWithoutSound {
protected:
    void readingEndsTheScanner(const std::string& behaviour);

    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(m_lv2);
        ::setenv("LV2_PATH", m_lv2.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root() / "cache").c_str(), 1);
        ::setenv("MORVA_FIXTURE_MANIFEST_LOG", openings().c_str(), 1);
        // As installed: the program finds the scanner beside itself.
        ::unsetenv("MORVA_PLUGIN_SCANNER");
    }

    fs::path root() const { return fs::path(m_folder.path()); }
    fs::path catalogue() const { return root() / "cache/morva/plugins.plist"; }
    fs::path openings() const { return root() / "openings.log"; }
    // How often a failing dynamic manifest has been opened, by any process.
    size_t opened() const { return lines(readAll(openings())); }

    // Links an installed bundle (lv2-examples, mda-lv2) onto the program's plug-in path.
    void install(const std::string& installed, const std::string& name) const {
        fs::create_directory_symlink("/usr/lib/lv2/" + installed, m_lv2 / name);
    }
    // (Re)writes a bundle whose dynamic manifest is `behaviour` ("aborting", "exiting" or "hanging").
    void writeFailingBundle(const std::string& name, const std::string& behaviour) const {
        fs::create_directories(m_lv2 / name);
        std::ofstream(m_lv2 / name / "manifest.ttl")
            << "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "<http://example.org/morva-tests/"
            << name << "> a dman:DynManifest ;\n    lv2:binary <file://" << kLv2DynamicManifests << "/"
            << behaviour << ".so> .\n";
    }

    // Starts the program on a stereo sound file in `folder` and waits for its window to take
    // commands.
    std::optional<std::string> startOnASoundFile(std::optional<RunningProgram>& morva,
                                                 const std::string& folder) {
        fs::create_directories(root() / folder);
        writeStereoWave(root() / folder / "tone.wav");
        morva.emplace((root() / folder).string(), std::vector<std::string>{"tone.wav"},
                      (root() / (folder + ".log")).string());
        const auto window = windowTitled("Morva - tone.wav", int(kStartSeconds));
        if (window && !waitForTheFileToComeIn((root() / folder).string(), "Morva - tone.wav"))
            return std::nullopt;
        return window;
    }

private:
    testsupport::TempDir m_folder;

protected:
    const fs::path m_lv2 = fs::path(m_folder.path()) / "lv2";
};

// Where the mouse finds Effects in the menu bar, Delay in its menu and Apply in the effect's panel.
constexpr int kEffectsMenuX = 325;
constexpr int kDelayRowY = 348;
const std::string kApplyButton = "467 336";

// What the window shows while the plug-in scanner holds the Delay up.
const std::string kLookingForTheDelay = "Looking for \u201CDelay\u201D\u2026";
// Where the mouse finds Cancel in that panel.
const std::string kLookingCancelButton = "279 89";

// Chooses Effects > Delay (mda Delay) for the whole file with the mouse; false when the menu did not
// open.
bool chooseTheDelay(const std::string& window) {
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers ctrl+a");
    xdotool("mousemove --window " + window + " " + std::to_string(kEffectsMenuX) + " 66 click 1");
    std::vector<std::string> menus;
    if (!waitUntil([&] { return (menus = shownPopUpMenus()).size() == 1; }, kStateSeconds)) {
        ADD_FAILURE() << "the Effects menu did not open";
        return false;
    }
    xdotool("mousemove --window " + menus.front() + " 40 " + std::to_string(kDelayRowY) + " click 1");
    return true;
}

// Applies the Delay chosen in its panel and waits for the window to show the edit; then Quit, Don't
// Save, ends the program.
void applyTheChosenDelayAndQuit(RunningProgram& morva, const std::string& window, const fs::path& log) {
    const auto panel = windowTitled("Delay", int(kStateSeconds));
    ASSERT_TRUE(panel) << "the Delay panel did not show";
    xdotool("windowfocus --sync " + *panel);
    xdotool("mousemove --window " + *panel + " " + kApplyButton + " click 1");
    ASSERT_TRUE(windowTitled("Morva - tone.wav*", int(kStateSeconds)))
        << "the delay did not change the document";
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers ctrl+q");
    ASSERT_TRUE(waitUntil(
        [&] {
            return readAll(log).find(
                       "[QUESTION] Do you want to save the changes you made to this document?") !=
                   std::string::npos;
        },
        kStateSeconds))
        << "Quit asked nothing of the edited document";
    const auto question = windowTitled("Morva - tone.wav", int(kStateSeconds));
    ASSERT_TRUE(question) << "the question did not show";
    xdotool("windowfocus --sync " + *question);
    // Save has the keyboard; Don't Save is the third button.
    xdotool("key --clearmodifiers Tab Tab space");
    EXPECT_EQ(morva.waitForExit(kEndSeconds), 0) << "Quit did not end the program";
}

// Chooses Effects > Delay for the whole file, applies it, and ends the program as above.
void applyTheDelayAndQuit(RunningProgram& morva, const std::string& window, const fs::path& log) {
    if (chooseTheDelay(window)) applyTheChosenDelayAndQuit(morva, window, log);
}

} // namespace

TEST_F(PluginScan, ABundleWhoseReadingEndsTheScannerIsLeftOutRememberedAndTheWindowStays) {
    for (const std::string behaviour : {"aborting", "exiting"}) {
        SCOPED_TRACE(behaviour);
        readingEndsTheScanner(behaviour);
    }
}

void PluginScan::readingEndsTheScanner(const std::string& behaviour) {
    for (const fs::path& left : {m_lv2, root() / "cache", openings()})
        fs::remove_all(left);
    fs::create_directories(m_lv2);
    writeFailingBundle("broken.lv2", behaviour);
    install("eg-amp.lv2", "amp.lv2");
    {
        RunningProgram morva((root() / ("first-" + behaviour)).string(), {},
                             (root() / ("first-" + behaviour + ".log")).string());
        const auto editor = windowTitled("Morva - Untitled", int(kStartSeconds));
        ASSERT_TRUE(editor) << "no editor window";
        // The launch scan writes the catalogue when it ends.
        ASSERT_TRUE(waitUntil([&] { return readAll(catalogue()).find("eg-amp") != std::string::npos; },
                              kStartSeconds))
            << "the catalogue was never written";
        EXPECT_EQ(opened(), 1u) << "the broken bundle was read once";
        const std::string written = readAll(catalogue());
        EXPECT_NE(written.find("broken.lv2"), std::string::npos);
        EXPECT_NE(written.find("<key>unreadable</key>"), std::string::npos);
        EXPECT_NE(readAll(root() / ("first-" + behaviour + ".log")).find("broken.lv2 could not be read"),
                  std::string::npos);
        EXPECT_TRUE(windowTitled("Morva - Untitled", 0)) << "the window went";
        quitWithCtrlQ(morva, *editor, kEndSeconds);
    }

    // A bundle added since makes the next start read the plug-ins again, but not the broken one;
    // a plug-in of the new bundle then applies.
    install("mda.lv2", "mda.lv2");
    std::optional<RunningProgram> morva;
    const auto editor = startOnASoundFile(morva, "second-" + behaviour);
    ASSERT_TRUE(editor) << "the editor window did not take commands";
    ASSERT_TRUE(
        waitUntil([&] { return readAll(catalogue()).find("mda/Delay") != std::string::npos; }, kStartSeconds))
        << "the new bundle was never read";
    EXPECT_EQ(opened(), 1u) << "the broken bundle was read again";
    EXPECT_NE(readAll(catalogue()).find("<key>unreadable</key>"), std::string::npos);
    applyTheDelayAndQuit(*morva, *editor, root() / ("second-" + behaviour + ".log"));
    EXPECT_EQ(opened(), 1u) << "the broken bundle was read again";
}

// A broken bundle beside the chosen plug-in's never ends the program, whatever befell it since
// the launch scan: the effect applies, and Quit ends the program.
TEST_F(PluginScan, APlugInChosenBesideABrokenBundleApplies) {
    struct Case {
        const char* what;
        std::function<void()> before; // before the start
        std::function<void()> after;  // once the start's scan is as the case needs it
        bool scanDone = true;         // whether the choice waits for the launch scan to end
    };
    const Case cases[] = {
        {"installed while the program runs", {}, [this] { writeFailingBundle("late.lv2", "aborting"); }},
        {"marked, then changed while the program runs",
         [this] { writeFailingBundle("broken.lv2", "aborting"); },
         [this] { writeFailingBundle("broken.lv2", "aborting"); }},
        {"marked with the cache folder unwritable",
         [this] {
             writeFailingBundle("broken.lv2", "aborting");
             fs::create_directories(root() / "cache");
             std::ofstream(root() / "cache/morva") << "a file where the folder belongs";
         },
         {}},
        {"beside one whose extension data hangs",
         [this] {
             fs::create_directories(m_lv2 / "never.lv2");
             std::ofstream(m_lv2 / "never.lv2/manifest.ttl")
                 << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                    "<http://example.org/morva-tests/never> a lv2:Specification ;\n"
                    "    rdfs:seeAlso <never.ttl> .\n";
             ASSERT_EQ(::mkfifo((m_lv2 / "never.lv2/never.ttl").c_str(), 0600), 0);
         },
         {}},
        {"beside a hanging one while the launch scan runs",
         [this] {
             writeFailingBundle("broken.lv2", "aborting");
             writeFailingBundle("stuck.lv2", "hanging");
         },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_lv2);
        fs::remove_all(root() / "cache");
        fs::create_directories(m_lv2);
        install("mda.lv2", "mda.lv2");
        // An earlier start remembered the catalogue, as a user's has.
        if (!c.scanDone) {
            RunningProgram earlier((root() / "earlier").string(), {}, (root() / "earlier.log").string());
            const auto editor = windowTitled("Morva - Untitled", int(kStartSeconds));
            ASSERT_TRUE(editor) << "no editor window";
            ASSERT_TRUE(waitUntil([&] { return readAll(catalogue()).find("mda/Delay") != std::string::npos; },
                                  kStartSeconds));
            quitWithCtrlQ(earlier, *editor, kEndSeconds);
        }
        if (c.before) c.before();
        const size_t before = opened();
        const std::string folder = std::string("run") + std::to_string(&c - cases);
        std::optional<RunningProgram> morva;
        const auto editor = startOnASoundFile(morva, folder);
        ASSERT_TRUE(editor) << "the editor window did not take commands";
        if (c.scanDone) {
            const fs::path log = root() / (folder + ".log");
            ASSERT_TRUE(waitUntil(
                [&] {
                    return readAll(catalogue()).find("mda/Delay") != std::string::npos ||
                           readAll(log).find("broken.lv2 could not be read") != std::string::npos;
                },
                kStartSeconds))
                << "the launch scan did not end";
        } else {
            ASSERT_TRUE(waitUntil([&] { return opened() >= before + 2; }, kStartSeconds))
                << "the launch scan did not reach the hanging bundle";
        }
        if (c.after) c.after();
        applyTheDelayAndQuit(*morva, *editor, root() / (folder + ".log"));
    }
}

// A pick made while the launch scan is held in hanging bundles, with nothing remembered from an
// earlier start, says it is looking for the plug-in until the scan has set them aside; then the
// plug-in's panel shows and applies. Cancel gives the pick up and leaves the window taking
// commands; Quit and SIGTERM end the program while it looks.
TEST_F(PluginScan, APickTheLaunchScanHoldsUpSaysItIsLooking) {
    enum class Then { Wait, Cancel, Quit, Terminate };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {
        {"waited for", Then::Wait},
        {"cancelled", Then::Cancel},
        {"quit", Then::Quit},
        {"terminated", Then::Terminate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& left : {m_lv2, root() / "cache", openings()})
            fs::remove_all(left);
        fs::create_directories(m_lv2);
        install("mda.lv2", "mda.lv2");
        // Each holds the scan up for 5 s until it is set aside: the pick below comes within the
        // 25 s the rest still hold it, even on a loaded machine.
        for (int stuck = 1; stuck <= 7; ++stuck)
            writeFailingBundle("stuck" + std::to_string(stuck) + ".lv2", "hanging");
        const std::string folder = std::string("looking") + std::to_string(&c - cases);
        const fs::path log = root() / (folder + ".log");
        std::optional<RunningProgram> morva;
        const auto editor = startOnASoundFile(morva, folder);
        ASSERT_TRUE(editor) << "the editor window did not take commands";
        // In the second, once the window has settled from its start.
        ASSERT_TRUE(waitUntil([&] { return opened() >= 2; }, kStartSeconds))
            << "the launch scan did not reach the hanging bundles";
        ASSERT_TRUE(chooseTheDelay(*editor));
        const auto looking = windowTitled(kLookingForTheDelay, int(kStateSeconds));
        ASSERT_TRUE(looking) << "the window did not say it was looking for the plug-in";
        switch (c.then) {
        case Then::Wait:
            applyTheChosenDelayAndQuit(*morva, *editor, log);
            break;
        case Then::Cancel:
            xdotool("mousemove --window " + *looking + " " + kLookingCancelButton + " click 1");
            ASSERT_TRUE(waitUntil([&] { return !windowTitled(kLookingForTheDelay, 0); }, kStateSeconds))
                << "Cancel did not close the panel";
            // Once the scan has ended, the pick given up shows nothing, and the window still takes
            // its commands.
            ASSERT_TRUE(waitUntil([&] { return readAll(catalogue()).find("mda/Delay") != std::string::npos; },
                                  kStartSeconds))
                << "the launch scan did not end";
            EXPECT_FALSE(windowTitled("Delay", 0)) << "the pick given up showed its panel";
            quitWithCtrlQ(*morva, *editor, kEndSeconds);
            break;
        case Then::Quit:
            quitWithCtrlQ(*morva, *editor, kEndSeconds);
            break;
        case Then::Terminate:
            ASSERT_EQ(::kill(morva->pid(), SIGTERM), 0);
            EXPECT_EQ(morva->waitForExit(kEndSeconds), std::optional<int>(0)) << "the program did not end";
            break;
        }
    }
}
