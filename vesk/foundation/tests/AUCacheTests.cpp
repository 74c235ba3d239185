// The effect catalogue and the plug-in lookups over the installed example and mda plug-ins and
// TTL-only fixture bundles.
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/AudioUnitUtils.h"

#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

using namespace plugins::testing;

class AUCacheTest : public ::testing::Test {
protected:
    void SetUp() override { useTestPlugins(); }

    static std::vector<std::string> namesOf(const std::vector<AUCacheEntry>& entries) {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.name);
        return names;
    }
    static const AUCacheEntry* find(const AUCache& cache, const std::string& uri) {
        const auto& entries = cache.entries();
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const AUCacheEntry& entry) { return entry.description.uri == uri; });
        return found == entries.end() ? nullptr : &*found;
    }
};

TEST_F(AUCacheTest, NeverScannedCatalogueIsEmpty) {
    AUCache cache;
    EXPECT_TRUE(cache.manufacturers().empty());
    EXPECT_TRUE(cache.entriesForManufacturer("Acme").empty());
    EXPECT_EQ(cache.nextUID(), 1);
    const auto entry = cache.entryByUID(1);
    EXPECT_FALSE(entry);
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
        const AUCacheEntry* entry = find(cache, expected.uri);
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
    ASSERT_EQ(cache.entries().size(), first.size());
    ASSERT_FALSE(first.empty());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(cache.entries()[i].uid, static_cast<Int64>(i + 1));
        EXPECT_EQ(cache.entries()[i].description, first[i].description);
    }
    EXPECT_EQ(cache.nextUID(), static_cast<Int64>(first.size() + 1));
    EXPECT_FALSE(cache.entryByUID(static_cast<Int64>(first.size() + 1)));
}

TEST_F(AUCacheTest, ManufacturersAndTheirEntriesSortByteWise) {
    AUCache cache;
    cache.scanSystemForAUs();
    const auto makers = cache.manufacturers();
    EXPECT_TRUE(std::is_sorted(makers.begin(), makers.end()));
    EXPECT_EQ(std::adjacent_find(makers.begin(), makers.end()), makers.end());
    const auto upper = std::find(makers.begin(), makers.end(), "Apple");
    const auto lower = std::find(makers.begin(), makers.end(), "apple");
    ASSERT_NE(upper, makers.end());
    ASSERT_NE(lower, makers.end());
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
    const auto described = plugins::currentWorld();
    for (const auto& description : utils::audio::enumerateSandboxSafeAudioUnits())
        safe.push_back(description.uri);
    EXPECT_EQ(plugins::currentWorld(), described) << "derived from the plug-ins described, not read afresh";
    auto has = [&](const std::string& uri) { return std::find(safe.begin(), safe.end(), uri) != safe.end(); };
    EXPECT_TRUE(has(kAmp));
    EXPECT_TRUE(has(kDelay));
    EXPECT_FALSE(has(kScope));
    EXPECT_FALSE(has(kMidiGate));
    EXPECT_FALSE(has(kNeedsUnobtainium));
    EXPECT_TRUE(has(kAcmeEcho)); // listed; only instantiating it fails
}

} // namespace
} // namespace vesk
