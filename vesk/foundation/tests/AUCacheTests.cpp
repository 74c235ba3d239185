// The effect catalogue and the plug-in lookups over the installed example and mda plug-ins and
// TTL-only fixture bundles.
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/AudioUnitLookup.h"
#include "vesk/foundation/AudioUnitUtils.h"

#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace vesk {
namespace {

using namespace plugins::testing;

// Tests that need a cache make their own, so lists and uids built in one do not carry into the
// next; SetUp chooses the plug-ins before each body runs.
class AUCacheTest : public ::testing::Test {
protected:
    void SetUp() override { useTestPlugins(); }

    static std::vector<std::string> namesOf(const std::vector<AUCacheEntry>& entries) {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.name);
        return names;
    }
    // The match is returned by value because the list searched is local and gone on return. No
    // match gives nullopt, which lets a test check absence too.
    static std::optional<AUCacheEntry> find(const AUCache& cache, const std::string& uri) {
        const auto entries = cache.entries();
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const AUCacheEntry& entry) { return entry.description.uri == uri; });
        if (found == entries.end()) return std::nullopt;
        return *found;
    }
};

TEST_F(AUCacheTest, NeverScannedCatalogueIsEmpty) {
    AUCache cache;
    EXPECT_TRUE(cache.manufacturers().empty());
    EXPECT_TRUE(cache.entriesForManufacturer("Acme").empty());
    EXPECT_EQ(cache.nextUID(), 1);
    const auto entry = cache.entryByUID(1);
    EXPECT_FALSE(entry);
    // A failed lookup must carry an error, not merely lack a value: a default-made result would
    // also give code 0 and an empty description, so has_error() is what tells the two apart.
    EXPECT_TRUE(entry.has_error());
    EXPECT_EQ(entry.error().code, 0);
    EXPECT_TRUE(entry.error().description.empty());
}

TEST_F(AUCacheTest, ScanListsEffectsWithNameMakerAndChannelsButNoInstruments) {
    AUCache cache;
    cache.scanSystemForAUs();
    struct Case {
        std::string uri, name, manufacturer;
        AudioComponentType type;
        Int32 inputs, outputs;
    };
    const Case cases[] = {
        {kAmp, "Simple Amplifier", "Unknown", AudioComponentType::Effect, 1, 1},
        {kScope, "Example Scope (Mono)", "Robin Gareus", AudioComponentType::MusicEffect, 1, 1},
        {kMidiGate, "Example MIDI Gate", "Unknown", AudioComponentType::MusicEffect, 1, 1},
        {kDelay, "MDA Delay", "David Robillard", AudioComponentType::Effect, 2, 2},
        {kDetune, "MDA Detune", "David Robillard", AudioComponentType::Effect, 2, 2},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.uri);
        const auto entry = find(cache, expected.uri);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, expected.name);
        EXPECT_EQ(entry->manufacturer, expected.manufacturer);
        EXPECT_EQ(entry->description.type, expected.type);
        EXPECT_EQ(entry->description.audioInputs, expected.inputs);
        EXPECT_EQ(entry->description.audioOutputs, expected.outputs);
        const auto byUID = cache.entryByUID(entry->uid);
        ASSERT_TRUE(byUID);
        EXPECT_EQ(byUID.value().description, entry->description);
    }
    EXPECT_FALSE(find(cache, kJX10));
}

TEST_F(AUCacheTest, EveryScanNumbersFromOneInRegistryOrder) {
    AUCache cache;
    cache.scanSystemForAUs();
    const auto first = cache.entries();
    cache.scanSystemForAUs();
    const auto second = cache.entries();
    ASSERT_EQ(second.size(), first.size());
    ASSERT_FALSE(first.empty());
    for (size_t i = 0; i < first.size(); ++i) {
        // Numbering starts over instead of continuing: if a scan lists 5 effects, both scans give
        // 1 to 5, nextUID() is 6 and looking up 6 fails.
        EXPECT_EQ(second[i].uid, static_cast<Int64>(i + 1));
        EXPECT_EQ(second[i].description, first[i].description);
    }
    EXPECT_EQ(cache.nextUID(), static_cast<Int64>(first.size() + 1));
    EXPECT_FALSE(cache.entryByUID(static_cast<Int64>(first.size() + 1)));
}

// A list a settled bundle brings replaces the scan's, numbered anew; one made before the list held
// (a scan that swaps late) is refused.
TEST_F(AUCacheTest, TakesALaterListAndRefusesAnOlderOne) {
    AUCache cache;
    ASSERT_TRUE(cache.scanSystemForAUs());
    const uint64_t scanned = cache.generation();
    ASSERT_GT(scanned, 0u);
    utils::audio::AudioUnitScan later;
    later.units.push_back({{"urn:morva-tests:settled"}, "Settled", "Fixtures"});
    later.unreadableBundles = {"/lv2/slow.lv2"};
    later.generation = scanned + 1;
    // Copied from the newer list and then emptied, so that taking it would show as a lost entry as
    // well as a lower generation. If the scan left generation 4, the newer list carries 5 and this
    // one 4.
    utils::audio::AudioUnitScan older = later;
    older.units.clear();
    older.generation = scanned;
    EXPECT_TRUE(cache.takeScan(later));
    EXPECT_FALSE(cache.takeScan(older));
    ASSERT_EQ(namesOf(cache.entries()), std::vector<std::string>{"Settled"});
    EXPECT_EQ(cache.entries().front().uid, 1);
    EXPECT_EQ(cache.unreadableBundles(), std::vector<std::string>{"/lv2/slow.lv2"});
    EXPECT_EQ(cache.generation(), scanned + 1);
}

// The launch scans on a worker while the main thread may scan again or read (the menus, the rack):
// each reader sees one scan's list whole, never one being rebuilt.
TEST_F(AUCacheTest, ScansAndReadersOnOtherThreadsEachSeeAWholeList) {
    AUCache cache;
    cache.scanSystemForAUs();
    // Taken before the threads start, as the size each list read below must have; this relies on a
    // rescan of unchanged plug-ins giving the same number of entries.
    const size_t count = cache.entries().size();
    ASSERT_GT(count, 1u);
    // Counts scanner threads still at work, not scans: each takes one off after its three scans,
    // and the readers stop at 0. A reader that starts after that checks nothing.
    std::atomic<int> scansLeft{2};
    std::vector<std::thread> threads;
    for (int scanner = 0; scanner < 2; ++scanner)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i)
                cache.scanSystemForAUs();
            --scansLeft;
        });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&] {
            while (scansLeft > 0) {
                const auto entries = cache.entries();
                // A fatal assertion returns from the enclosing lambda only, so a failing reader
                // ends while the other threads run on and are still joined.
                ASSERT_EQ(entries.size(), count);
                for (size_t i = 0; i < entries.size(); ++i)
                    ASSERT_EQ(entries[i].uid, static_cast<Int64>(i + 1));
                // This call may see a later scan than the copy above. The comparison still holds,
                // since a rescan gives each effect the same number, as the test of repeated scans
                // expects.
                const auto last = cache.entryByUID(static_cast<Int64>(count));
                ASSERT_TRUE(last);
                ASSERT_EQ(last.value().description, entries.back().description);
                ASSERT_FALSE(cache.manufacturers().empty());
            }
        });
    // The threads use the cache and the counter by reference, so they must end before these locals
    // go; destroying a joinable std::thread would also terminate the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(cache.nextUID(), static_cast<Int64>(count + 1));
}

TEST_F(AUCacheTest, ManufacturersAndTheirEntriesSortByteWiseTheUnknownMakerLast) {
    AUCache cache;
    cache.scanSystemForAUs();
    const auto makers = cache.manufacturers();
    ASSERT_FALSE(makers.empty());
    EXPECT_EQ(makers.back(), "Unknown");
    // The last element is left out because Unknown is placed by rule, not by byte order: 'a'
    // (0x61) is above 'U' (0x55), so apple would otherwise come after it. The emptiness check
    // above keeps end() - 1 valid.
    EXPECT_TRUE(std::is_sorted(makers.begin(), makers.end() - 1));
    // In a sorted list duplicates are neighbours, so finding no equal pair shows that each maker
    // is named once.
    EXPECT_EQ(std::adjacent_find(makers.begin(), makers.end()), makers.end());
    const auto upper = std::find(makers.begin(), makers.end(), "Apple");
    const auto lower = std::find(makers.begin(), makers.end(), "apple");
    ASSERT_NE(upper, makers.end());
    ASSERT_NE(lower, makers.end());
    // Compares positions: 'A' (0x41) precedes 'a' (0x61), and the two spellings remain separate
    // makers.
    EXPECT_LT(upper, lower);

    EXPECT_EQ(namesOf(cache.entriesForManufacturer("Acme")), (std::vector<std::string>{"Chorus", "Echo"}));
    EXPECT_EQ(namesOf(cache.entriesForManufacturer("apple")), std::vector<std::string>{"Cider"});
    EXPECT_EQ(namesOf(cache.entriesForManufacturer("Grove Project")), std::vector<std::string>{"Projected"});
    const auto unknown = namesOf(cache.entriesForManufacturer("Unknown"));
    EXPECT_NE(std::find(unknown.begin(), unknown.end(), "Anonymous"), unknown.end());
    EXPECT_TRUE(std::is_sorted(unknown.begin(), unknown.end()));
    EXPECT_TRUE(cache.entriesForManufacturer("Nobody Makes This").empty());
}

TEST_F(AUCacheTest, LookupsNameUnknownPluginsAndListOnlyUsableEffectsAsSafe) {
    const AudioComponentDescription missing{kFixturePrefix + "nothing-here"};
    EXPECT_EQ(utils::audio::audioUnitName(missing), "Not Found!");
    EXPECT_EQ(utils::audio::audioUnitManufactuerer(missing), "Not Found!");
    EXPECT_EQ(utils::audio::audioUnitName(AudioComponentDescription{kJX10}), "Not Found!");

    std::vector<std::string> safe;
    (void)utils::audio::enumerateAllAudioUnits();
    // Remembers what the full enumeration described, so the check after the loop can show that the
    // narrower listing left it as it was.
    const auto described = plugins::latestInstalledEffects();
    for (const auto& description : utils::audio::enumerateSandboxSafeAudioUnits())
        safe.push_back(description.uri);
    EXPECT_EQ(plugins::latestInstalledEffects(), described)
        << "derived from the latest scan, not read afresh";
    auto has = [&](const std::string& uri) { return std::find(safe.begin(), safe.end(), uri) != safe.end(); };
    EXPECT_TRUE(has(kAmp));
    EXPECT_TRUE(has(kDelay));
    // Listed by a scan, yet left out here: the scan test expects type MusicEffect for this one and
    // the next, and Effect for the two accepted above.
    EXPECT_FALSE(has(kScope));
    EXPECT_FALSE(has(kMidiGate));
    EXPECT_FALSE(has(kNeedsUnobtainium));
    EXPECT_TRUE(has(kAcmeEcho)); // listed; only instantiating it fails
}

} // namespace
} // namespace vesk
