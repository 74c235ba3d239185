// The installed-effects catalogue remembered between scans, over a private plug-in path of TTL-only
// bundles and a private cache folder.
#include "platform/plugins/PluginCatalogue.h"

#include "platform/foundation/PropertyList.h"
#include "platform/plugins/CatalogueReader.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace plugins {
namespace {

namespace fs = std::filesystem;
using namespace plugins::testing;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the first (or, with last, the last) occurrence of from; the text must hold it.
std::string replaced(std::string text, const std::string& from, const std::string& to, bool last = false) {
    const size_t at = last ? text.rfind(from) : text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class PluginCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morva-catalogue-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
        for (const char* name : {"LV2_PATH", "XDG_CACHE_HOME", "MORVA_FIXTURE_MANIFEST_LOG"})
            if (const char* value = std::getenv(name)) m_saved[name] = value;
        setenv("LV2_PATH", (m_root / "lv2").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        setenv("MORVA_FIXTURE_MANIFEST_LOG", openingsLog().c_str(), 1);
        forgetInstalledEffects();
    }
    void TearDown() override {
        for (const char* name : {"LV2_PATH", "XDG_CACHE_HOME", "MORVA_FIXTURE_MANIFEST_LOG"}) {
            if (m_saved.count(name))
                setenv(name, m_saved[name].c_str(), 1);
            else
                unsetenv(name);
        }
        forgetInstalledEffects();
        fs::remove_all(m_root);
    }

    // (Re)writes a bundle declaring one effect, and dates it a second after anything before, as
    // the clock a file system stamps with may not have moved since the last write.
    void writeBundle(const std::string& symbol, const std::string& name) {
        detail::writeBundle(m_root / "lv2", symbol, "  doap:name \"" + name + "\"");
        stamp(symbol);
    }
    // (Re)writes a bundle whose manifest is the dynamic manifest `behaviour` ("aborting" or
    // "hanging"), which notes each opening in openingsLog() before it fails.
    void writeFailingBundle(const std::string& symbol, const std::string& behaviour) {
        fs::create_directories(bundle(symbol));
        writeText(bundle(symbol) / "manifest.ttl", "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
                                                   "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<" +
                                                       kFixturePrefix + symbol +
                                                       "> a dman:DynManifest ; lv2:binary <file://" +
                                                       kLv2DynamicManifests + "/" + behaviour + ".so> .\n");
        stamp(symbol);
    }
    void stamp(const std::string& symbol) {
        const timespec times[2] = {{m_nextStamp, 0}, {m_nextStamp, 0}};
        ++m_nextStamp;
        for (const fs::path& path : {bundle(symbol), bundle(symbol) / "manifest.ttl"})
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    fs::path openingsLog() const { return m_root / "openings.log"; }
    // How often a failing dynamic manifest has been opened.
    size_t openings() const {
        const std::string text = readText(openingsLog());
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    fs::path bundle(const std::string& symbol) const { return m_root / "lv2" / (symbol + ".lv2"); }
    fs::path cacheFile() const { return catalogueCachePath(); }

    // Every effect the scan lists, by the symbol of its URI.
    static std::map<std::string, std::string> scannedNames() {
        std::map<std::string, std::string> names;
        const auto effects = scanInstalledEffects();
        EXPECT_TRUE(effects);
        for (const PluginInfo& info : effects ? effects->effects : std::vector<PluginInfo>{})
            names[info.uri.substr(kFixturePrefix.size())] = info.name;
        return names;
    }

    fs::path m_root;
    std::map<std::string, std::string> m_saved;
    time_t m_nextStamp = 1'600'000'000;
};

using Names = std::map<std::string, std::string>;

TEST_F(PluginCatalogue, RemembersUnchangedBundlesAndSeesChangedAddedAndRemovedOnes) {
    writeBundle("alpha", "Alpha");
    writeBundle("beta", "Beta");
    writeBundle("gamma", "Gamma");
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"beta", "Beta"}, {"gamma", "Gamma"}}));
    ASSERT_EQ(cacheFile(), m_root / "cache" / "morva" / "plugins.plist");
    ASSERT_TRUE(fs::is_regular_file(cacheFile()));

    // A bundle as it was is not read again: what is remembered of it stands.
    writeText(cacheFile(),
              replaced(readText(cacheFile()), "<string>Alpha</string>", "<string>Remembered</string>"));
    writeBundle("beta", "Beta Two");
    writeBundle("delta", "Delta");
    fs::remove_all(bundle("gamma"));
    const Names expected{{"alpha", "Remembered"}, {"beta", "Beta Two"}, {"delta", "Delta"}};
    EXPECT_EQ(scannedNames(), expected);
    EXPECT_EQ(readText(cacheFile()).find("gamma"), std::string::npos) << "a removed bundle is forgotten";

    // What the file says then of the bundles read anew is what the next scan starts from.
    writeText(cacheFile(),
              replaced(readText(cacheFile()), "<string>Beta Two</string>", "<string>Again</string>"));
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Remembered"}, {"beta", "Again"}, {"delta", "Delta"}}));
}

TEST_F(PluginCatalogue, RefusesADamagedRememberedCatalogueWholeAndWritesItAnew) {
    writeBundle("alpha", "Alpha");
    writeBundle("beta", "Beta");
    (void)scannedNames();
    const std::string good = readText(cacheFile());
    // Each damaged file also holds a well-formed lie about the first bundle, which must not be
    // believed once the file is refused.
    const std::string forged = replaced(good, "<string>Alpha</string>", "<string>Forged</string>");
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"cut short", forged.substr(0, forged.size() / 2)},
        {"not a property list", "plug-ins: alpha, beta\n"},
        {"another format", replaced(forged, "<key>format</key>\n\t<integer>1</integer>",
                                    "<key>format</key>\n\t<integer>2</integer>")},
        {"a count of the wrong kind", replaced(forged, "<key>inputs</key>\n\t\t\t\t\t<integer>1</integer>",
                                               "<key>inputs</key>\n\t\t\t\t\t<string>1</string>", true)},
        {"no channels", replaced(forged, "<key>outputs</key>\n\t\t\t\t\t<integer>1</integer>",
                                 "<key>outputs</key>\n\t\t\t\t\t<integer>0</integer>", true)},
        {"a relative bundle path", replaced(forged, "<string>/", "<string>", true)},
        {"a root of the wrong kind", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                     "version=\"1.0\">\n<array/>\n</plist>\n"},
    };
    for (const Case& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        writeText(cacheFile(), damaged.text);
        EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"beta", "Beta"}}));
        EXPECT_EQ(readText(cacheFile()), good) << "written anew";
    }

    // A link where the file belongs is not followed, and a file too large is not read.
    const fs::path elsewhere = m_root / "forged.plist";
    writeText(elsewhere, forged);
    fs::remove(cacheFile());
    fs::create_symlink(elsewhere, cacheFile());
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"beta", "Beta"}}));
    EXPECT_EQ(readText(elsewhere), forged) << "nothing is written through the link";
    fs::remove(cacheFile());
    writeText(cacheFile(), forged);
    fs::resize_file(cacheFile(), 64 << 20);
    // A write cut short by the end of its process left its temporary file: the next write removes
    // it, but not a link that only has such a name.
    const fs::path leftover = cacheFile().parent_path() / ".plugins.plist.tmp4242-1-77";
    const fs::path linked = cacheFile().parent_path() / ".plugins.plist.tmp4242-2-78";
    writeText(leftover, "half a catalogue");
    fs::create_symlink(elsewhere, linked);
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"beta", "Beta"}}));
    EXPECT_EQ(readText(cacheFile()), good);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::is_symlink(linked));
}

TEST_F(PluginCatalogue, AStoppedScanListsNothingAndKeepsTheLatestList) {
    writeBundle("alpha", "Alpha");
    (void)scannedNames();
    const auto latest = latestInstalledEffects();
    ASSERT_TRUE(latest);
    writeBundle("beta", "Beta");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(scanInstalledEffects(stop.get_token()));
    EXPECT_EQ(latestInstalledEffects(), latest);
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"beta", "Beta"}}));
}

// Reading a bundle runs its dynamic manifest's code; one that aborts ends the scanner, not the
// caller, and costs only its own bundle, including those read after it.
TEST_F(PluginCatalogue, ABundleWhoseReadingAbortsIsLeftOutAndRememberedUntilItChanges) {
    // A name with a tab, a newline and a percent sign passes the scanner's report as it is.
    writeBundle("alpha", "Alpha\\t100%\\nTwo");
    writeFailingBundle("broken", "aborting");
    writeBundle("gamma", "Gamma");
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha\t100%\nTwo"}, {"gamma", "Gamma"}}));
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("broken").string()});
    EXPECT_EQ(openings(), 1u);
    // A plug-in chosen loads its own bundle only: loading the broken one here would end the test.
    EXPECT_TRUE(worldFor(kFixturePrefix + "gamma")->effect(kFixturePrefix + "gamma"));

    // Remembered as unreadable: a scan for another bundle, and one in a process that has not seen
    // it yet, do not read it again.
    writeBundle("delta", "Delta");
    forgetInstalledEffects();
    EXPECT_EQ(scannedNames().count("delta"), 1u);
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("broken").string()});
    EXPECT_EQ(openings(), 1u);

    // Changed, it is read again.
    writeFailingBundle("broken", "aborting");
    EXPECT_EQ(scannedNames().size(), 3u);
    EXPECT_EQ(openings(), 2u);
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("broken").string()});
}

// Choosing a plug-in loads its own bundle alone in this process, never a broken one beside it,
// whatever changed since the scan and whether or not the catalogue could be remembered.
TEST_F(PluginCatalogue, AChosenPlugInLoadsOnlyItsOwnBundleAsTheScannerReadIt) {
    const std::string alpha = kFixturePrefix + "alpha";
    const auto loadsAlphaAlone = [&] {
        const ChosenPlugin chosen = loadChosenPlugin(alpha);
        ASSERT_TRUE(chosen.world);
        EXPECT_TRUE(chosen.world->effect(alpha));
        const auto declared = chosen.world->pluginsByBundle();
        EXPECT_EQ(declared.size(), 1u);
        EXPECT_TRUE(declared.count(bundle("alpha").string()));
    };
    struct Case {
        const char* what;
        std::function<void()> after; // what happens after the scan, before the choice
        size_t readings;             // of the broken bundles, all by the scanner
    };
    const Case cases[] = {
        {"a broken bundle installed since the scan", [&] { writeFailingBundle("late", "aborting"); }, 1},
        {"the marked bundle changed since the scan", [&] { writeFailingBundle("broken", "aborting"); }, 1},
        {"a cache folder that cannot be written",
         [&] {
             forgetInstalledEffects();
             fs::remove_all(m_root / "cache");
             writeText(m_root / "cache", "a file where the folder belongs");
             (void)scannedNames();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_root / "lv2");
        fs::remove_all(m_root / "cache");
        forgetInstalledEffects();
        writeBundle("alpha", "Alpha");
        writeFailingBundle("broken", "aborting");
        const size_t before = openings();
        EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}}));
        c.after();
        loadsAlphaAlone();
        EXPECT_EQ(openings(), before + c.readings);
    }

    // The chosen bundle changed since: the scanner reads it first, and this session remembers it
    // could not, even with no catalogue to remember it in.
    writeFailingBundle("alpha", "aborting");
    const size_t before = openings();
    ChosenPlugin chosen = loadChosenPlugin(alpha);
    EXPECT_FALSE(chosen.world);
    EXPECT_EQ(chosen.refusal, ChosenPlugin::Refusal::Unreadable);
    EXPECT_EQ(chosen.bundle, bundle("alpha").string());
    EXPECT_EQ(openings(), before + 1);
    chosen = loadChosenPlugin(alpha);
    EXPECT_EQ(chosen.refusal, ChosenPlugin::Refusal::Unreadable);
    EXPECT_EQ(openings(), before + 1) << "read once";
    EXPECT_EQ(loadChosenPlugin(kFixturePrefix + "nowhere").refusal, ChosenPlugin::Refusal::NotListed);
}

// A plug-in chosen while a scan is held up in a hanging bundle loads from what an earlier start
// remembered, without waiting for the scan.
TEST_F(PluginCatalogue, APlugInChosenWhileTheScanHangsLoadsFromTheRememberedCatalogue) {
    writeBundle("alpha", "Alpha");
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}}));
    forgetInstalledEffects();
    writeFailingBundle("stuck", "hanging");
    std::stop_source stop;
    std::jthread launch([&] { (void)scanInstalledEffects(stop.get_token()); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (openings() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(openings(), 1u) << "the scan never reached the hanging bundle";
    const ChosenPlugin chosen = loadChosenPlugin(kFixturePrefix + "alpha");
    EXPECT_TRUE(chosen.world && chosen.world->effect(kFixturePrefix + "alpha"));
    EXPECT_FALSE(latestInstalledEffects()) << "the scan was still held up";
    stop.request_stop();
}

TEST_F(PluginCatalogue, ABundleWhoseReadingHangsIsLeftOutAfterTheLimitAndAStopEndsTheReading) {
    writeBundle("alpha", "Alpha");
    writeFailingBundle("stuck", "hanging");
    writeBundle("gamma", "Gamma");
    const std::vector<std::string> bundles{bundle("alpha"), bundle("stuck"), bundle("gamma")};
    using State = BundleReading::State;
    const auto states = [](const std::vector<BundleReading>& readings) {
        std::vector<State> states;
        for (const BundleReading& reading : readings)
            states.push_back(reading.state);
        return states;
    };
    const auto read = readBundlesApart(bundles, {true, true, true}, {}, std::chrono::seconds(5));
    EXPECT_EQ(states(read), (std::vector<State>{State::Described, State::Unreadable, State::Described}));
    EXPECT_EQ(openings(), 1u);

    // Stopped while the plug-in hangs, the reading ends without waiting out the limit, and the
    // bundle is not taken for unreadable.
    std::stop_source stop;
    std::jthread stopper([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (openings() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    const auto stopped =
        readBundlesApart(bundles, {true, true, true}, stop.get_token(), std::chrono::hours(1));
    EXPECT_EQ(states(stopped), (std::vector<State>{State::NotRead, State::NotRead, State::NotRead}));
}

} // namespace
} // namespace plugins
