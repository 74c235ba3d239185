// The installed plug-ins read at launch through the real program, on the run's virtual X server
// without a sound server: a bundle whose reading ends the scanner (its dynamic manifest's library
// calls abort(), or exit(0)) costs only itself, the program stays, and the next start does not
// read it again.
#include "morva/tests/RunningProgram.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

// The folder of the failing dynamic-manifest libraries (morva_build_paths).
extern const char kLv2DynamicManifests[];

using namespace programtest;

namespace {

namespace fs = std::filesystem;

class PluginScan : public ProgramWithoutSound {
protected:
    void readingEndsTheScanner(const std::string& behaviour);
};

std::string readAll(const fs::path& path) {
    return testsupport::TempDir::readAll(path.string());
}

size_t lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST_F(PluginScan, ABundleWhoseReadingEndsTheScannerIsLeftOutRememberedAndTheWindowStays) {
    for (const std::string behaviour : {"aborting", "exiting"}) {
        SCOPED_TRACE(behaviour);
        readingEndsTheScanner(behaviour);
    }
}

void PluginScan::readingEndsTheScanner(const std::string& behaviour) {
    testsupport::TempDir folder;
    const fs::path root = folder.path(), lv2 = root / "lv2", catalogue = root / "cache/morva/plugins.plist",
                   openings = root / "openings.log";
    fs::create_directories(lv2 / "broken.lv2");
    std::ofstream(lv2 / "broken.lv2/manifest.ttl")
        << "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "<http://example.org/morva-tests/broken> a dman:DynManifest ;\n"
           "    lv2:binary <file://"
        << kLv2DynamicManifests << "/" << behaviour << ".so> .\n";
    // Installed by lv2-examples and mda-lv2.
    fs::create_directory_symlink("/usr/lib/lv2/eg-amp.lv2", lv2 / "amp.lv2");
    ::setenv("LV2_PATH", lv2.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("MORVA_FIXTURE_MANIFEST_LOG", openings.c_str(), 1);
    // As installed: the program finds the scanner beside itself.
    ::unsetenv("MORVA_PLUGIN_SCANNER");

    {
        RunningProgram morva(root / "first", {}, root / "first.log");
        const auto editor = windowTitled("Morva - Untitled", int(kStartSeconds));
        ASSERT_TRUE(editor) << "no editor window";
        // The launch scan writes the catalogue when it ends.
        ASSERT_TRUE(
            waitUntil([&] { return readAll(catalogue).find("eg-amp") != std::string::npos; }, kStartSeconds))
            << "the catalogue was never written";
        EXPECT_EQ(lines(readAll(openings)), 1u) << "the broken bundle was read once";
        const std::string written = readAll(catalogue);
        EXPECT_NE(written.find("broken.lv2"), std::string::npos);
        EXPECT_NE(written.find("<key>unreadable</key>"), std::string::npos);
        EXPECT_NE(readAll(root / "first.log").find("broken.lv2 could not be read"), std::string::npos);
        EXPECT_TRUE(windowTitled("Morva - Untitled", 0)) << "the window went";
        quitWithCtrlQ(morva, *editor, kEndSeconds);
    }

    // A bundle added since makes the next start read the plug-ins again, but not the broken one.
    fs::create_directory_symlink("/usr/lib/lv2/mda.lv2", lv2 / "mda.lv2");
    RunningProgram morva(root / "second", {}, root / "second.log");
    const auto editor = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(editor) << "no editor window";
    ASSERT_TRUE(
        waitUntil([&] { return readAll(catalogue).find("mda/Delay") != std::string::npos; }, kStartSeconds))
        << "the new bundle was never read";
    EXPECT_EQ(lines(readAll(openings)), 1u) << "the broken bundle was read again";
    EXPECT_NE(readAll(catalogue).find("<key>unreadable</key>"), std::string::npos);
    EXPECT_TRUE(windowTitled("Morva - Untitled", 0)) << "the window went";
    quitWithCtrlQ(morva, *editor, kEndSeconds);
}
