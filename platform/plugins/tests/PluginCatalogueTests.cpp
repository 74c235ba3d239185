// The installed-effects catalogue remembered between scans, over a private plug-in path of TTL-only
// bundles and a private cache folder.
#include "platform/plugins/PluginCatalogue.h"

#include "platform/foundation/PropertyList.h"
#include "platform/plugins/CatalogueReader.h"
#include "platform/plugins/ChosenPlugin.h"
#include "platform/plugins/HostNodes.h"
#include "platform/plugins/LilvLibrary.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// Collects the lists the later handler is told. It takes the handler back however a test ends, so
// that a follower settling after a failed check does not call into the test's finished frame.
class LaterLists {
public:
    LaterLists() {
        setLaterInstalledEffectsHandler([this](const InstalledEffects& list) {
            std::lock_guard lock(m_mutex);
            m_lists.push_back(list);
            m_told.notify_all();
        });
    }
    ~LaterLists() { stop(); }
    void stop() { setLaterInstalledEffectsHandler({}); }

    // The lists told once the first has come, or none if none came.
    std::vector<InstalledEffects> once() {
        std::unique_lock lock(m_mutex);
        m_told.wait_for(lock, std::chrono::minutes(2), [this] { return !m_lists.empty(); });
        return m_lists;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_told;
    std::vector<InstalledEffects> m_lists;
};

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
    // (Re)writes a bundle whose manifest is the dynamic manifest `behaviour` (a library of
    // tests/fixtures/dynamic), which notes each opening in openingsLog() before it fails.
    void writeFailingBundle(const std::string& symbol, const std::string& behaviour) {
        fs::create_directories(bundle(symbol));
        writeText(bundle(symbol) / "manifest.ttl", "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
                                                   "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<" +
                                                       kFixturePrefix + symbol +
                                                       "> a dman:DynManifest ; lv2:binary <file://" +
                                                       kLv2DynamicManifests + "/" + behaviour + ".so> .\n");
        stamp(symbol);
    }
    // (Re)writes a bundle of LV2 extension data, by its symbol: "never" and "late" declare an
    // extension whose data is a FIFO no one writes, "borrower" names such a FIFO for the extension
    // "lender" declares, and "odd" declares one whose files are a folder, a missing file and a
    // dangling link.
    void writeExtensionBundle(const std::string& symbol) {
        const fs::path folder = bundle(symbol);
        fs::create_directories(folder);
        std::string subject = kFixturePrefix + symbol + "-extension", declared = " a lv2:Specification ;",
                    files;
        if (symbol == "never" || symbol == "late" || symbol == "borrower") {
            ASSERT_EQ(mkfifo((folder / "never.ttl").c_str(), 0600), 0);
            files = "<never.ttl>";
        } else if (symbol == "lender") {
            writeText(folder / "data.ttl",
                      "<" + subject + "> <http://www.w3.org/2000/01/rdf-schema#label> \"Lent\" .\n");
            files = "<data.ttl>";
        } else {
            fs::create_directory(folder / "folder.ttl");
            fs::create_symlink(folder / "nowhere.ttl", folder / "link.ttl");
            files = "<folder.ttl>, <missing.ttl>, <link.ttl>";
        }
        if (symbol == "borrower") {
            subject = kFixturePrefix + "lender-extension";
            declared = "";
        }
        writeText(folder / "manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n<" +
                                               subject + ">" + declared + " rdfs:seeAlso " + files + " .\n");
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
        size_t count = 0;
        for (size_t at = 0; (at = text.find("opened by", at)) != std::string::npos; ++at)
            ++count;
        return count;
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
using State = BundleReading::State;

std::vector<State> states(const std::vector<BundleReading>& readings) {
    std::vector<State> states;
    for (const BundleReading& reading : readings)
        states.push_back(reading.state);
    return states;
}

// Whether the process has ended (gone, or a zombie waiting for its reaper).
bool hasEnded(pid_t pid) {
    const std::string status = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = status.rfind(')');
    return end == std::string::npos || status.substr(end + 2, 1) == "Z";
}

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

// A bundle that holds the scanner up is followed apart: the others are listed without waiting for
// it, it is kept out of this process meanwhile, and what comes of it is remembered when it does.
TEST_F(PluginCatalogue, ABundleThatHoldsTheScanUpIsSetAsideAndSettledLater) {
    writeBundle("alpha", "Alpha");
    writeFailingBundle("slow", "lingering"); // ends the scanner after ten seconds
    writeBundle("gamma", "Gamma");
    const auto pendingInCache = [&] {
        const std::string text = readText(cacheFile());
        return text.find("slow.lv2") != std::string::npos &&
               text.find("<key>pending</key>") != std::string::npos;
    };
    const auto waitFor = [](const std::function<bool()>& settled) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!settled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return settled();
    };

    LaterLists lists;

    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"gamma", "Gamma"}}));
    // Listed before its scanner ended: still pending and not yet marked.
    EXPECT_TRUE(pendingInCache());
    EXPECT_TRUE(latestUnreadableBundles().empty());
    // A scan meanwhile leaves it to the scanner already in it.
    writeBundle("delta", "Delta");
    EXPECT_EQ(scannedNames().count("delta"), 1u);
    EXPECT_EQ(openings(), 1u);

    ASSERT_TRUE(waitFor([&] { return !pendingInCache(); })) << "never settled";
    EXPECT_NE(readText(cacheFile()).find("<key>unreadable</key>"), std::string::npos);
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("slow").string()});
    {
        // The catalogue is written before the list is handed on.
        const auto later = lists.once();
        ASSERT_EQ(later.size(), 1u) << "the later list was not told";
        EXPECT_EQ(later.front().unreadable, std::vector<std::string>{bundle("slow").string()});
        EXPECT_EQ(later.front().effects.size(), 3u);
    }
    lists.stop();
    forgetInstalledEffects();
    EXPECT_EQ(scannedNames().size(), 3u);
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("slow").string()});
    EXPECT_EQ(openings(), 1u) << "remembered as unreadable";

    // Stopped while it is followed (the program quits), it is read afresh next time.
    writeFailingBundle("slow", "lingering");
    std::stop_source quit;
    const auto scanned = scanInstalledEffects(quit.get_token());
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->effects.size(), 3u);
    EXPECT_TRUE(pendingInCache());
    quit.request_stop();
    EXPECT_TRUE(waitFor([&] { return readText(cacheFile()).find("slow.lv2") == std::string::npos; }));
}

// A bundle set aside whose reading then settles fine (its description is held in a FIFO until the
// test writes it) reaches this session: a new latest list carries its plug-in, and the later handler
// is told that list.
TEST_F(PluginCatalogue, ABundleSetAsideThatSettlesFineReachesTheLatestList) {
    writeBundle("alpha", "Alpha");
    const std::string slow = kFixturePrefix + "slow";
    fs::create_directories(bundle("slow"));
    writeText(bundle("slow") / "manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n<" +
                                                   slow +
                                                   "> a lv2:Plugin ; lv2:binary <missing.so> ;\n"
                                                   "  rdfs:seeAlso <held.ttl> .\n");
    ASSERT_EQ(mkfifo((bundle("slow") / "held.ttl").c_str(), 0600), 0);
    LaterLists lists;

    const auto scanned = scanInstalledEffects();
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->effects.size(), 1u) << "the held bundle was not set aside";
    EXPECT_FALSE(listedEffect(slow));
    // What the scanner waits for, given only now.
    {
        std::ofstream held(bundle("slow") / "held.ttl");
        held << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<"
             << slow
             << "> doap:name \"Settled\" ;\n"
                "  lv2:port [ a lv2:InputPort , lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"in\" ; "
                "lv2:name \"In\" ] ,\n"
                "    [ a lv2:OutputPort , lv2:AudioPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name "
                "\"Out\" ] .\n";
    }
    const auto later = lists.once();
    lists.stop();
    ASSERT_EQ(later.size(), 1u) << "never settled, or told twice";
    EXPECT_GT(later.front().generation, scanned->generation);
    EXPECT_TRUE(later.front().unreadable.empty());
    std::vector<std::string> names;
    for (const PluginInfo& info : later.front().effects)
        names.push_back(info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Settled"}));
    const auto latest = latestInstalledEffects();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->size(), 2u);
    const auto listed = listedEffect(slow);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->bundle, bundle("slow").string());
    EXPECT_EQ(readText(cacheFile()).find("<key>pending</key>"), std::string::npos) << "remembered as read";
}

// The scanner is blamed for nothing but the bundle it was in: it must say it is done, each step has
// the limit to itself, and what a plug-in started ends with it.
TEST_F(PluginCatalogue, TheScannerChargesOnlyTheBundleItWasIn) {
    struct Case {
        const char* behaviour;
        State state;
    };
    const Case cases[] = {
        {"exiting", State::Unreadable},   // status 0, but it never said it was done
        {"trickling", State::Unreadable}, // a line every tenth of a second keeps no step alive
        {"forking", State::Described},    // the child holds the report open: the scan ends anyway
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.behaviour);
        fs::remove_all(m_root / "lv2");
        fs::remove(openingsLog());
        writeBundle("alpha", "Alpha");
        writeFailingBundle("odd", test.behaviour);
        writeBundle("gamma", "Gamma");
        const auto read = readBundlesApart({bundle("alpha"), bundle("odd"), bundle("gamma")},
                                           {true, true, true}, {}, std::chrono::seconds(5));
        EXPECT_EQ(states(read), (std::vector<State>{State::Described, test.state, State::Described}));
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read[0].effects.size(), 1u);
        EXPECT_EQ(read[2].effects.size(), 1u);
        EXPECT_EQ(openings(), 1u);
        const std::string log = readText(openingsLog());
        if (const size_t child = log.find("child "); child != std::string::npos) {
            const pid_t pid = std::stoi(log.substr(child + 6));
            // Killed with the scanner's group before the reading returned; the kernel may still be
            // tearing it down.
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!hasEnded(pid) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(hasEnded(pid)) << "the child a plug-in started outlived the scan";
        }
    }
}

// The LV2 extension data a bundle's manifest names is its own: a file there that hangs the scanner
// is charged to that bundle, whoever declares the extension, and one that cannot be read is passed
// over.
TEST_F(PluginCatalogue, AHangInABundlesExtensionDataIsChargedToThatBundle) {
    struct Case {
        const char* what;
        std::vector<std::string> extensions; // the bundles to write between alpha and gamma
        std::vector<State> expected;
    };
    const Case cases[] = {
        {"its own extension, its data a FIFO",
         {"never"},
         {State::Described, State::Unreadable, State::Described}},
        {"another bundle's extension, declared after it",
         {"borrower", "lender"},
         {State::Described, State::Unreadable, State::Described, State::Described}},
        {"a folder, a missing file and a dangling link",
         {"odd"},
         {State::Described, State::Described, State::Described}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all(m_root / "lv2");
        writeBundle("alpha", "Alpha");
        std::vector<std::string> bundles{bundle("alpha")};
        for (const std::string& symbol : test.extensions) {
            writeExtensionBundle(symbol);
            bundles.push_back(bundle(symbol));
        }
        writeBundle("gamma", "Gamma");
        bundles.push_back(bundle("gamma"));
        const auto read =
            readBundlesApart(bundles, std::vector<bool>(bundles.size(), true), {}, std::chrono::seconds(3));
        EXPECT_EQ(states(read), test.expected);
        ASSERT_EQ(read.size(), bundles.size());
        EXPECT_EQ(read.front().effects.size(), 1u);
        EXPECT_EQ(read.back().effects.size(), 1u);
    }
}

// A bundle whose extension data hangs the scanner is set aside, remembered as unreadable, not read
// again by the next start, and never loaded in this process for a chosen plug-in, where it would
// hang the effect's queue; one installed since the scan is read by the scanner first.
TEST_F(PluginCatalogue, ABundleWhoseExtensionDataHangsIsRememberedAndKeptOutOfThisProcess) {
    writeBundle("alpha", "Alpha");
    writeExtensionBundle("never");
    writeExtensionBundle("lender"); // data a chosen plug-in may use, read fine
    const auto releaseFifos = [&] {
        for (const char* symbol : {"never", "late"})
            if (const int fd = ::open((bundle(symbol) / "never.ttl").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
    };
    const auto waitFor = [](const std::function<bool()>& settled) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!settled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return settled();
    };
    const auto pendingInCache = [&] {
        return readText(cacheFile()).find("<key>pending</key>") != std::string::npos;
    };

    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}}));
    EXPECT_TRUE(pendingInCache());
    // Chosen meanwhile, with another hanging extension installed since the scan: neither reaches
    // this process.
    writeExtensionBundle("late");
    auto chosen = std::async(std::launch::async, [] { return loadChosenPlugin(kFixturePrefix + "alpha"); });
    if (chosen.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        // Each FIFO it opens in turn is let go, so that the test can end.
        while (chosen.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            releaseFifos();
        FAIL() << "the chosen plug-in's loading waits on a bundle's extension data";
    }
    const ChosenPlugin loaded = chosen.get();
    ASSERT_TRUE(loaded.world);
    EXPECT_TRUE(loaded.world->effect(kFixturePrefix + "alpha"));
    {
        // The data of a bundle the scanner read well is there.
        std::lock_guard lock(loaded.world->mutex());
        LilvWorld* world = loaded.world->lilvWorld();
        LilvNode* lent = lilv().lilv_new_uri(world, (kFixturePrefix + "lender-extension").c_str());
        LilvNode* label = lilv().lilv_world_get(world, lent, loaded.world->nodes().label, nullptr);
        EXPECT_EQ(label ? std::string(lilv().lilv_node_as_string(label)) : "", "Lent");
        lilv().lilv_node_free(label);
        lilv().lilv_node_free(lent);
    }
    fs::remove_all(bundle("late"));

    ASSERT_TRUE(waitFor([&] { return !pendingInCache(); })) << "never settled";
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("never").string()});
    // The next start, with a new bundle to read, leaves it out: read, it would be set aside again and
    // pending rather than unreadable.
    forgetInstalledEffects();
    writeBundle("delta", "Delta");
    EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}, {"delta", "Delta"}}));
    EXPECT_EQ(latestUnreadableBundles(), std::vector<std::string>{bundle("never").string()});
    EXPECT_FALSE(pendingInCache());
}

// Bundle folders go to the scanner in full, however many there are and whatever their names hold.
TEST_F(PluginCatalogue, ListsBundlesOfAnyNameAndBeyondTheCommandLinesLimit) {
    const std::map<std::string, std::string> odd{
        {"line", "new\nline"}, {"tab", "tab\tbed"}, {"bell", "bell\a"}, {"percent", "100%"}};
    for (const auto& [symbol, folder] : odd) {
        writeBundle(symbol, symbol);
        fs::rename(bundle(symbol), m_root / "lv2" / (folder + ".lv2"));
    }
    // Empty bundles whose paths together are longer than a command line may be: a second folder
    // on the path, deep enough that a few hundred do.
    fs::path deep = m_root / "deep";
    while (deep.string().size() < 3600)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    setenv("LV2_PATH", ((m_root / "lv2").string() + ":" + deep.string()).c_str(), 1);
    const size_t count = static_cast<size_t>(::sysconf(_SC_ARG_MAX)) / deep.string().size() + 1;
    for (size_t i = 0; i < count; ++i) {
        const fs::path empty = deep / ("empty" + std::to_string(i) + ".lv2");
        fs::create_directory(empty);
        writeText(empty / "manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
    }
    EXPECT_EQ(scannedNames(),
              (Names{{"bell", "bell"}, {"line", "line"}, {"percent", "percent"}, {"tab", "tab"}}));
    EXPECT_TRUE(latestUnreadableBundles().empty());
}

// The remembered file's place holding something else: a link or a special file is replaced by the
// file (nothing written through it, nothing waited on), a folder is left alone.
TEST_F(PluginCatalogue, ReplacesALinkOrSpecialFileInTheCachesPlaceAndLeavesAFolder) {
    writeBundle("alpha", "Alpha");
    const fs::path elsewhere = m_root / "elsewhere.plist";
    fs::create_directories(cacheFile().parent_path());
    struct Case {
        const char* what;
        std::function<void()> make;
        bool replaced;
    };
    const Case cases[] = {
        {"a link to a file", [&] { fs::create_symlink(elsewhere, cacheFile()); }, true},
        {"a dangling link", [&] { fs::create_symlink(m_root / "nowhere", cacheFile()); }, true},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(cacheFile().c_str(), 0600), 0); }, true},
        {"a folder", [&] { fs::create_directory(cacheFile()); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all(cacheFile());
        writeText(elsewhere, "mine");
        forgetInstalledEffects();
        test.make();
        EXPECT_EQ(scannedNames(), (Names{{"alpha", "Alpha"}}));
        EXPECT_EQ(readText(elsewhere), "mine");
        EXPECT_FALSE(fs::exists(m_root / "nowhere"));
        if (!test.replaced) {
            EXPECT_TRUE(fs::is_directory(cacheFile()));
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(cacheFile())));
        // The next scan starts from it.
        writeText(cacheFile(),
                  replaced(readText(cacheFile()), "<string>Alpha</string>", "<string>Remembered</string>"));
        EXPECT_EQ(scannedNames(), (Names{{"alpha", "Remembered"}}));
    }
}

} // namespace
} // namespace plugins
