/*
 * Checks that a document refuses to load a bundle that breaks a rule, and that the log says which
 * rule it was. Most cases take a valid bundle in memory, spoil one thing, write it out and try to
 * load it both read-only and read-write, comparing the directory tree before and after. Damage
 * that cannot be expressed in memory, such as garbage in the property list, symbolic links and
 * named pipes, is planted on disk after a valid bundle has been written. Every attempt must return
 * false.
 */
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace v1_test {
namespace {

using v1_vesk::BundleAccess;
using v1_vesk::WaveDocument;

// Serves for values where adding a length would overflow, so a range check has to avoid computing
// the sum first.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Returns a reference into the bundle, so a change lands in what is later written. The pointers
// are not checked: revision 0 must still have its channels dictionary with a dictionary under
// channel_0.
Dictionary& channel0(FixtureBundle& bundle) {
    return *(*bundle.revision(0)["channels"].dictionary())["channel_0"].dictionary();
}

// Sets blocks and length together, so that a case can keep the two consistent and break just the
// rule it is after. The gap case, for example, has sizes 2 + 4 and length 6.
void setBlocks(FixtureBundle& bundle, Array blocks, int64_t length) {
    channel0(bundle)["blocks"] = std::move(blocks);
    channel0(bundle)["lengthInSamples"] = length;
}

// One row of the table: a change to an otherwise valid bundle and a piece of the message it must
// cause. The text is searched for within the log, so it must be specific enough not to match a
// different refusal.
struct DamageCase {
    const char* rule; // what the warning must name
    std::function<void(FixtureBundle&)> damage;
};

class DamagedBundle : public BundleTest {
protected:
    // Loads read-only and read-write; both must refuse with the rule named and leave the bundle as it was.
    void expectRefused(const FixtureBundle& bundle, const std::string& rule,
                       const std::string& name = "Bad.rix") {
        bundle.write(bundlePath(name));
        // Taken once, after writing and before the first load, so the read-write attempt is also
        // compared with the untouched bundle.
        const auto before = snapshotTree(bundlePath(name));
        for (auto access : {BundleAccess::ReadOnly, BundleAccess::ReadWrite}) {
            // A new document for each mode, so nothing from the first failed load can influence
            // the second.
            auto document = WaveDocument::create();
            const std::string log =
                capturedLog([&] { EXPECT_FALSE(document->loadFromPath(bundlePath(name), access)); });
            // A load that fails for another reason also returns false; only the text shows that
            // the intended rule was reached.
            EXPECT_NE(log.find(rule), std::string::npos) << log;
            EXPECT_EQ(snapshotTree(bundlePath(name)), before);
        }
    }
};

TEST_F(DamagedBundle, EveryBrokenRuleIsRefusedWithAWarningNamingIt) {
    // Every change is applied to 8 frames of stereo, 32 bytes per channel. A block at byte 4 with
    // 8 samples therefore ends at 36, outside the file, and blocks of 0 to 5 and 4 to 7 overlap.
    // When adding a case, keep everything else valid, or an earlier check may answer with a
    // different message.
    const std::vector<DamageCase> cases{
        {"sample width must be 4 bytes",
         [](FixtureBundle& b) { b.rootDictionary()["format"] = formatDict(100.0, 2, 2); }},
        {"revision 0 format: sample width must be 4 bytes",
         [](FixtureBundle& b) { b.revision(0)["format"] = formatDict(100.0, 2, 3); }},
        {"playbackFormat: sample width must be 1 to 4 bytes",
         [](FixtureBundle& b) { b.rootDictionary()["playbackFormat"] = formatDict(100.0, 2, 8); }},
        {"channel count must be 1 or 2",
         [](FixtureBundle& b) { b.revision(0)["format"] = formatDict(100.0, 3); }},
        {"channel count must be 1 or 2",
         [](FixtureBundle& b) { b.revision(0)["format"] = formatDict(100.0, 0); }},
        {"'channel_0' is missing", [](FixtureBundle& b) { b.revision(0)["channels"] = Dictionary{}; }},
        {"'channel_1' is missing",
         [](FixtureBundle& b) { b.revision(0)["channels"].dictionary()->erase("channel_1"); }},
        {"sample rate must be a finite number above 0",
         [](FixtureBundle& b) { b.revision(0)["format"] = formatDict(0.0, 2); }},
        {"sample rate must be a finite number above 0",
         [](FixtureBundle& b) { b.rootDictionary()["format"] = formatDict(std::nan(""), 2); }},
        {"sample rate must be a finite number above 0",
         [](FixtureBundle& b) { b.revision(0)["format"] = formatDict(1e300, 2); }},
        {"activeRevisionUID names no revision",
         [](FixtureBundle& b) {
             (*b.rootDictionary()["state"].dictionary())["activeRevisionUID"] = int64_t{7};
         }},
        {"activeRevisionUID names no revision",
         [](FixtureBundle& b) { b.rootDictionary().erase("revisions"); }},
        {"blocks overlap",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, 0, 6), blockDict(4, 0, 4)), 8); }},
        {"blocks do not start at 0", [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(2, 0, 6)), 6); }},
        {"blocks leave a gap",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, 0, 2), blockDict(4, 8, 4)), 6); }},
        {"blocks do not sum to lengthInSamples",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, 0, 8)), 9); }},
        {"blocks do not sum to lengthInSamples", [](FixtureBundle& b) { setBlocks(b, arrayOf(), 8); }},
        {"a block lies outside samples.dta",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, 4, 8)), 8); }},
        {"a block reaches past the largest address",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, kInt64Max - 8, 8)), 8); }},
        {"'size' is negative or too large",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, 0, -8)), 8); }},
        {"'fileOffset' is negative or too large",
         [](FixtureBundle& b) { setBlocks(b, arrayOf(blockDict(0, -4, 8)), 8); }},
        {"'lengthInSamples' is negative or too large", [](FixtureBundle& b) { setBlocks(b, arrayOf(), -1); }},
        {"'sampleRate' is not a number",
         [](FixtureBundle& b) { b.revision(0)["format"] = formatDict("fast", 2); }},
        {"'label' is not text", [](FixtureBundle& b) { b.revision(0)["label"] = int64_t{3}; }},
        {"'blocks' is not an array", [](FixtureBundle& b) { channel0(b)["blocks"] = "none"; }},
        {"an element of 'revisions' is not a dictionary",
         [](FixtureBundle& b) { b.rootDictionary()["revisions"].array()->emplace_back(int64_t{1}); }},
        {"'UID' does not fit in 32 bits", [](FixtureBundle& b) { b.revision(0)["UID"] = int64_t{1} << 32; }},
        {"'ID' does not fit in 32 bits",
         [](FixtureBundle& b) {
             // 2 to the power of 40 is a valid 64-bit number, so it is the narrowing to 32 bits
             // that must be caught; a plain cast would turn it into 0.
             b.revision(0)["markers"] = arrayOf(markerDict(int64_t{1} << 40, "", 0, 0));
         }},
        {"UID is out of range",
         [](FixtureBundle& b) {
             // The largest 32-bit value still fits the type, so this reaches the range rule and
             // not the one about width. The active UID is changed along with it, because otherwise
             // the state would name no revision and that rule could answer instead.
             b.revision(0)["UID"] = int64_t{std::numeric_limits<int32_t>::max()};
             (*b.rootDictionary()["state"].dictionary())["activeRevisionUID"] =
                 int64_t{std::numeric_limits<int32_t>::max()};
         }},
        {"nextRevisionUID is out of range",
         [](FixtureBundle& b) {
             (*b.rootDictionary()["state"].dictionary())["nextRevisionUID"] = int64_t{-5};
         }},
        {"a link is out of range",
         [](FixtureBundle& b) { b.revision(0)["previousRevisionUID"] = int64_t{-2}; }},
        {"a marker lies outside",
         [](FixtureBundle& b) { b.revision(0)["markers"] = arrayOf(markerDict(1, "", -1, 0)); }},
        {"a marker lies outside",
         [](FixtureBundle& b) { b.revision(0)["markers"] = arrayOf(markerDict(1, "", kInt64Max, 1)); }},
        {"couldn't load from path", [](FixtureBundle& b) { b.root = arrayOf(); }},
    };
    // Gives every case a bundle path of its own, so files from an earlier case cannot mix with the
    // next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Built anew each time so that damage does not add up from case to case.
        auto bundle = simpleBundle(8);
        c.damage(bundle);
        expectRefused(bundle, c.rule, "Bad" + std::to_string(n++) + ".rix");
    }
}

TEST_F(DamagedBundle, UnreadableOrMissingPropertyListIsRefused) {
    auto bundle = simpleBundle(4);
    // The bundle is valid up to here, which leaves the property list as the only possible cause of
    // the refusal.
    bundle.write(bundlePath());
    TempDir::writeAll(bundlePath() + "/metadata.dta", "not a property list \x01\x02");
    std::string log = capturedLog([&] { EXPECT_FALSE(WaveDocument::create()->loadFromPath(bundlePath())); });
    EXPECT_NE(log.find("couldn't load from path"), std::string::npos);

    std::filesystem::remove(bundlePath() + "/metadata.dta");
    // The log is replaced, not extended, so the message of the first attempt cannot satisfy the
    // second check.
    log = capturedLog([&] { EXPECT_FALSE(WaveDocument::create()->loadFromPath(bundlePath())); });
    EXPECT_NE(log.find("couldn't load from path"), std::string::npos);
}

TEST_F(DamagedBundle, ShortSampleFileIsRefused) {
    auto bundle = simpleBundle(8);
    // The property list still describes 8 frames, so the block of channel 1 now reaches past the
    // end of its file. Channel 0 stays intact, which shows that each channel is measured against
    // its own file.
    bundle.files[1].resize(5);
    expectRefused(bundle, "channel 1: a block lies outside samples.dta");
}

TEST_F(DamagedBundle, LinksAndSpecialFilesAreNeverFollowedOrOpened) {
    namespace fs = std::filesystem;
    const std::string outside = m_dir / "outside.dta";
    // 32 bytes is exactly what 8 samples need. A loader that followed the link would find a file
    // of the right size, so the refusal has to come from the link itself.
    TempDir::writeAll(outside, std::string(32, 'o'));
    // Each row names an entry inside the bundle, the action that replaces it, and the words
    // expected in the log.
    const struct {
        const char* entry;
        std::function<void(const std::string&)> plant;
        const char* rule;
    } cases[] = {
        {"metadata.dta",
         [&](const std::string& p) {
             // The entry has to go first, since a link cannot be created over an existing path.
             fs::remove(p);
             fs::create_symlink(outside, p);
         },
         "is a symbolic link"},
        {"metadata.dta",
         [](const std::string& p) {
             // Opening a pipe for reading normally blocks until a writer appears, so a loader that
             // opened it before checking its type could hang here.
             fs::remove(p);
             ::mkfifo(p.c_str(), 0600);
         },
         "is a special file"},
        {"clip/channels/0/samples.dta",
         [&](const std::string& p) {
             fs::remove(p);
             fs::create_symlink(outside, p);
         },
         "is a symbolic link"},
        {"clip/channels/1/samples.dta",
         [](const std::string& p) {
             fs::remove(p);
             ::mkfifo(p.c_str(), 0600);
         },
         "is a special file"},
        {"clip/channels/1",
         [&](const std::string& p) {
             // The channel directory is not empty, so it needs a recursive removal. The link then
             // points at an existing directory, which means it is refused for being a link and not
             // for dangling.
             fs::remove_all(p);
             fs::create_directory_symlink(m_dir.path(), p);
         },
         "is a symbolic link"},
        {"clip",
         [&](const std::string& p) {
             // Replaces a directory higher up, so the check must cover the parents of the sample
             // files and not just the files.
             fs::remove_all(p);
             fs::create_directory_symlink(m_dir.path(), p);
         },
         "is a symbolic link"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string name = "Linked" + std::to_string(n++) + ".rix";
        // Written first and altered afterwards. expectRefused does not fit here because it writes
        // the bundle itself, after any damage would have been planted.
        simpleBundle(8).write(bundlePath(name));
        c.plant(bundlePath(name) + "/" + c.entry);
        for (auto access : {BundleAccess::ReadOnly, BundleAccess::ReadWrite}) {
            const std::string log = capturedLog(
                [&] { EXPECT_FALSE(WaveDocument::create()->loadFromPath(bundlePath(name), access)); });
            EXPECT_NE(log.find(c.rule), std::string::npos) << log;
        }
        // Loading read-write could have changed or shortened the target through the link, so its
        // content is compared after both attempts.
        EXPECT_EQ(TempDir::readAll(outside), std::string(32, 'o'));
    }
}

} // namespace
} // namespace v1_test
