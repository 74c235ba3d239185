/*
 * Drives a cache that keeps peak data as one file per key in a bundle's peaks directory, and
 * checks both what the calls return and what lies on disk. Data goes in through setPeaks and comes
 * out through retrievePeaks, while linkKeys lets a key without a usable file answer with another
 * key's data. Opening a cache empties its directory, save() makes the files written so far outlast
 * the cache, and destroying the cache deletes the rest. Several tests preset the output to a
 * marker value, so a failed read that touched it would show.
 */
#include "vesk/support/PeaksCache.h"

#include "platform/foundation/File.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using vesk::Peak;
using Peaks = vesk::PeaksCache::Peaks;

namespace {

using testsupport::TempDir;

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Two levels of two channels, with 3 and 1 peaks per channel.
Peaks twoLevels() {
    return {{{{-1, 1}, {-2, 2}, {-3, 3}}, {{-4, 4}, {-5, 5}, {-6, 6}}}, {{{-0.5f, 0.5f}}, {{-0.25f, 0.25f}}}};
}

Peaks oneLevel(float value) {
    return {{{{-value, value}}}};
}

// Appends a level header (channel count, padding, peaks per channel) to bytes.
void appendHeader(std::vector<unsigned char>& bytes, unsigned char channels, int64_t peaksPerChannel) {
    bytes.push_back(channels);
    bytes.insert(bytes.end(), 7, 0);
    // The count is copied as it lies in memory, so the expected bytes follow the byte order of the
    // machine that runs the test. A header takes 1 + 7 + 8 = 16 bytes.
    const auto* raw = reinterpret_cast<const unsigned char*>(&peaksPerChannel);
    bytes.insert(bytes.end(), raw, raw + 8);
}

class PeaksCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.path().empty());
        m_root = m_temp.path();
        m_dir = m_root / "bundle.mrv" / "peaks";
    }

    std::unique_ptr<vesk::PeaksCache> openCache(const fs::path& dir) {
        auto cache = std::make_unique<vesk::PeaksCache>();
        EXPECT_TRUE(cache->initWithPath(vesk::Path(dir.string())).has_value());
        return cache;
    }

    size_t filesIn(const fs::path& dir) {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    TempDir m_temp;
    fs::path m_root;
    fs::path m_dir;
};

} // namespace

TEST_F(PeaksCacheTest, WritesTheFileLayoutByteForByteAndReadsItBack) {
    auto cache = openCache(m_dir);
    cache->setPeaks("3_1536", twoLevels());

    std::vector<unsigned char> expected{2};
    const auto appendPeaks = [&](const std::vector<Peak>& peaks) {
        const auto* raw = reinterpret_cast<const unsigned char*>(peaks.data());
        expected.insert(expected.end(), raw, raw + peaks.size() * 8);
    };
    for (const auto& level : twoLevels()) {
        appendHeader(expected, 2, int64_t(level[0].size()));
        for (const auto& channel : level)
            appendPeaks(channel);
    }
    const auto bytes = fileBytes(m_dir / "3_1536");
    // 1 + (16 + 2 * 3 * 8) + (16 + 2 * 1 * 8) = 97. A wrong size has to stop the test, because the
    // padding is overwritten below at fixed offsets that a shorter file would not have.
    ASSERT_EQ(bytes.size(), 97u);
    // The seven padding bytes of each header are not defined: compare around them.
    std::vector<unsigned char> comparable = bytes;
    // The headers start at byte 1 and, after the first level's 16 + 48 bytes, at byte 65. Past the
    // channel byte, the fill clears bytes 2 to 8 and 66 to 72.
    for (size_t header : {size_t(1), size_t(1 + 16 + 48)})
        std::fill_n(comparable.begin() + long(header) + 1, 7, 0);
    EXPECT_EQ(comparable, expected);

    Peaks out;
    ASSERT_TRUE(cache->retrievePeaks("3_1536", out));
    EXPECT_EQ(out, twoLevels());
}

TEST_F(PeaksCacheTest, AStoredFileIsNeverReplaced) {
    auto cache = openCache(m_dir);
    cache->setPeaks("k", oneLevel(1));
    cache->setPeaks("k", oneLevel(2));
    Peaks out;
    ASSERT_TRUE(cache->retrievePeaks("k", out));
    EXPECT_EQ(out, oneLevel(1));
}

TEST_F(PeaksCacheTest, AMissingFolderIsMadeAgainButNeverTheBundleAroundIt) {
    auto cache = openCache(m_dir);
    // This removal takes just the peaks directory, which setPeaks makes again. The second one
    // below takes the bundle too, and then setPeaks has to drop the data instead of creating the
    // parent directories.
    fs::remove_all(m_dir);
    cache->setPeaks("again", oneLevel(1));
    EXPECT_TRUE(fs::exists(m_dir / "again"));

    fs::remove_all(m_dir.parent_path());
    cache->setPeaks("late", oneLevel(1));
    EXPECT_FALSE(fs::exists(m_dir.parent_path())) << "a deleted bundle came back";
}

TEST_F(PeaksCacheTest, ValuesWithoutAFirstPeakWriteNothing) {
    auto cache = openCache(m_dir);
    // No level at all, a level without channels, and a level whose first channel is empty although
    // the second has a peak. The first channel decides how many peaks a level stores, so the last
    // value has nothing to write either.
    const std::vector<Peaks> values{{}, {{}}, {{{}, {{1, 2}}}}};
    for (size_t i = 0; i < values.size(); ++i)
        cache->setPeaks("empty" + std::to_string(i), values[i]);
    EXPECT_EQ(filesIn(m_dir), 0u);
}

TEST_F(PeaksCacheTest, LevelCountsAreStoredModulo256) {
    auto cache = openCache(m_dir);
    // 256 levels do not fit the single count byte: 256 % 256 = 0. The file then consists of that
    // zero byte alone, and reading it succeeds with no levels.
    cache->setPeaks("many", Peaks(256, {{{0, 1}}}));
    EXPECT_EQ(fileBytes(m_dir / "many"), std::vector<unsigned char>{0});
    Peaks out = oneLevel(9);
    ASSERT_TRUE(cache->retrievePeaks("many", out));
    EXPECT_TRUE(out.empty());
}

TEST_F(PeaksCacheTest, ShorterChannelsArePaddedWithoutReadingPastThem) {
    auto cache = openCache(m_dir);
    // The first channel's length of 2 counts for the whole level: the second channel gets one {0,
    // 0} added and the third loses its last peak.
    cache->setPeaks("ragged", {{{{-1, 1}, {-2, 2}}, {{-3, 3}}, {{-4, 4}, {-5, 5}, {-6, 6}}}});
    Peaks out;
    ASSERT_TRUE(cache->retrievePeaks("ragged", out));
    EXPECT_EQ(out, (Peaks{{{{-1, 1}, {-2, 2}}, {{-3, 3}, {0, 0}}, {{-4, 4}, {-5, 5}}}}));
}

// Buffers read into again keep their storage; links are followed as for any retrieval.
TEST_F(PeaksCacheTest, ReadsIntoTheCallersBuffers) {
    auto cache = openCache(m_dir);
    cache->setPeaks("own", twoLevels());
    cache->linkKeys("linked", "own");
    Peaks buffers;
    ASSERT_TRUE(cache->retrievePeaksReusing("own", buffers));
    EXPECT_EQ(buffers, twoLevels());
    // The address of an inner buffer is kept to show that the next read, which has the same shape,
    // fills it in place instead of allocating anew.
    const Peak* storage = buffers[0][1].data();
    ASSERT_TRUE(cache->retrievePeaksReusing("linked", buffers));
    EXPECT_EQ(buffers, twoLevels());
    EXPECT_EQ(buffers[0][1].data(), storage);
    EXPECT_FALSE(cache->retrievePeaksReusing("nothing", buffers));
}

TEST_F(PeaksCacheTest, MissingKeyLeavesOutputAlone) {
    auto cache = openCache(m_dir);
    Peaks out = oneLevel(7);
    EXPECT_FALSE(cache->retrievePeaks("nothing", out));
    EXPECT_EQ(out, oneLevel(7));
}

TEST_F(PeaksCacheTest, LinksStandInUntilTheKeyHasItsOwnFile) {
    auto cache = openCache(m_dir);
    cache->setPeaks("11_1536", oneLevel(1));
    // A link does not count as a stored file, so the later setPeaks for 12_1536 still writes one.
    // From then on the key's own data wins over the link.
    cache->linkKeys("12_1536", "11_1536");
    Peaks out;
    ASSERT_TRUE(cache->retrievePeaks("12_1536", out));
    EXPECT_EQ(out, oneLevel(1));

    cache->setPeaks("12_1536", oneLevel(2));
    ASSERT_TRUE(cache->retrievePeaks("12_1536", out));
    EXPECT_EQ(out, oneLevel(2));

    // A chain is followed to its end.
    cache->setPeaks("c", oneLevel(3));
    // At this point b has neither a file nor a link. The chain still works because it is walked at
    // retrieval, not when it is set up.
    cache->linkKeys("a", "b");
    cache->linkKeys("b", "c");
    ASSERT_TRUE(cache->retrievePeaks("a", out));
    EXPECT_EQ(out, oneLevel(3));
}

TEST_F(PeaksCacheTest, LinkCyclesEndTheSearch) {
    auto cache = openCache(m_dir);
    // One key linked to itself, then a ring from x to y to z and back to x. None has a file, so a
    // search that missed the return would go round without end.
    cache->linkKeys("self", "self");
    cache->linkKeys("x", "y");
    cache->linkKeys("y", "z");
    cache->linkKeys("z", "x");
    Peaks out = oneLevel(4);
    EXPECT_FALSE(cache->retrievePeaks("self", out));
    EXPECT_FALSE(cache->retrievePeaks("x", out));
    EXPECT_EQ(out, oneLevel(4));
}

TEST_F(PeaksCacheTest, DamagedFilesAreRefusedAndTheirLinksFollowed) {
    auto cache = openCache(m_dir);
    cache->setPeaks("good", oneLevel(5));

    // 2^60 peaks of 8 bytes make 2^63 bytes, which does not fit a signed 64-bit size, so a check
    // that multiplies first could be fooled.
    std::vector<unsigned char> hugeCount{1};
    appendHeader(hugeCount, 1, int64_t(1) << 60); // far more peaks than the file holds
    hugeCount.insert(hugeCount.end(), 8, 0);
    std::vector<unsigned char> negativeCount{1};
    appendHeader(negativeCount, 2, -1);
    std::vector<unsigned char> truncatedLevel{1};
    appendHeader(truncatedLevel, 2, 2);
    truncatedLevel.insert(truncatedLevel.end(), 3 * 8, 0); // 4 peaks announced, 3 present
    // The first level is complete here, and just 5 of the second header's 16 bytes follow. The
    // output must stay untouched all the same, so levels read before the failure may not leak into
    // it.
    std::vector<unsigned char> truncatedHeader{2};
    appendHeader(truncatedHeader, 1, 1);
    truncatedHeader.insert(truncatedHeader.end(), 8 + 5, 0); // second header cut short
    const std::vector<std::vector<unsigned char>> damaged{
        {}, hugeCount, negativeCount, truncatedLevel, truncatedHeader};

    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::string key = "damaged" + std::to_string(i);
        writeBytes(m_dir / key, damaged[i]);
        Peaks out = oneLevel(8);
        EXPECT_FALSE(cache->retrievePeaks(key, out)) << key;
        EXPECT_EQ(out, oneLevel(8)) << key;
        cache->linkKeys(key, "good");
        EXPECT_TRUE(cache->retrievePeaks(key, out)) << key;
        EXPECT_EQ(out, oneLevel(5)) << key;
    }
}

TEST_F(PeaksCacheTest, AFileCutShortByAFullDiskIsNeverReadAndGoesWithTheCache) {
    {
        auto cache = openCache(m_dir);
        // Written before the failure is armed, so its own writes do not count towards the third.
        cache->setPeaks("old", oneLevel(1));
        // The count byte and the level header land; the first channel's peaks come up short.
        foundation::testing::failNth(foundation::testing::FileOperation::Write, 3);
        cache->setPeaks("cut", twoLevels());
        foundation::testing::clearFailures();
        // The first channel's 3 peaks are 24 bytes, of which 12 arrived. The partial file stays on
        // disk while the cache lives, but it is not handed out, and a link is followed past it.
        EXPECT_EQ(fileBytes(m_dir / "cut").size(), 1u + 16 + 12);

        Peaks out = oneLevel(8);
        EXPECT_FALSE(cache->retrievePeaks("cut", out));
        EXPECT_EQ(out, oneLevel(8));
        cache->linkKeys("cut", "old");
        ASSERT_TRUE(cache->retrievePeaks("cut", out));
        EXPECT_EQ(out, oneLevel(1));
    }
    EXPECT_FALSE(fs::exists(m_dir / "cut"));
}

TEST_F(PeaksCacheTest, UnsavedFilesGoWithTheCacheAndSavedOnesStay) {
    {
        auto cache = openCache(m_dir);
        cache->setPeaks("kept", oneLevel(1));
        cache->save();
        cache->setPeaks("dropped", oneLevel(2));
    }
    EXPECT_TRUE(fs::exists(m_dir / "kept"));
    EXPECT_FALSE(fs::exists(m_dir / "dropped"));
    EXPECT_TRUE(fs::is_directory(m_dir));

    // Opening the directory again empties it, saved files included.
    auto cache = openCache(m_dir);
    EXPECT_EQ(filesIn(m_dir), 0u);
    Peaks out;
    EXPECT_FALSE(cache->retrievePeaks("kept", out));
}

// A bundle may hold its peaks directory as a symbolic link; opening the cache there replaces the
// link with a directory of its own and leaves what the link points to alone.
TEST_F(PeaksCacheTest, OpeningOverALinkedPeaksDirectoryKeepsTheLinkTarget) {
    const fs::path elsewhere = m_root / "elsewhere";
    fs::create_directories(elsewhere);
    writeBytes(elsewhere / "precious", {1, 2, 3});
    fs::create_directories(m_dir.parent_path());
    fs::create_directory_symlink(elsewhere, m_dir);

    // With a trailing slash the system resolves the link itself, so a link check on the path as
    // given would see a plain directory. Opening empties the directory, and through the link that
    // would delete the file called precious.
    auto cache = openCache(m_dir.string() + "/");
    EXPECT_EQ(fileBytes(elsewhere / "precious"), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_FALSE(fs::is_symlink(m_dir));
    EXPECT_TRUE(fs::is_directory(m_dir));
    cache->setPeaks("1_1536", oneLevel(1));
    EXPECT_TRUE(fs::exists(m_dir / "1_1536"));
    EXPECT_FALSE(fs::exists(elsewhere / "1_1536"));
}

TEST_F(PeaksCacheTest, MovingToANewBundleKeepsLinksAndSavedFiles) {
    const fs::path moved = m_root / "moved.mrv" / "peaks";
    fs::create_directories(moved);
    writeBytes(moved / "stale", {0});
    {
        auto cache = openCache(m_dir);
        cache->setPeaks("1_1536", oneLevel(1));
        cache->linkKeys("2_1536", "1_1536");
        cache->save();
        ASSERT_TRUE(cache->initWithPath(vesk::Path(moved.string())).has_value());
        EXPECT_FALSE(fs::exists(moved / "stale"));
        // The value differs from the 1 stored in the first bundle, so reading 3 through the link
        // proves that the data comes from the new directory.
        cache->setPeaks("1_1536", oneLevel(3));
        Peaks out;
        ASSERT_TRUE(cache->retrievePeaks("2_1536", out));
        EXPECT_EQ(out, oneLevel(3));
    }
    EXPECT_TRUE(fs::exists(m_dir / "1_1536"));
    EXPECT_FALSE(fs::exists(moved / "1_1536"));
}

TEST_F(PeaksCacheTest, SaveWhileARenderingQueueWritesKeepsTheCacheConsistent) {
    auto cache = openCache(m_dir);
    std::thread renderer([&] {
        for (int i = 0; i < 200; ++i)
            cache->setPeaks("r" + std::to_string(i), oneLevel(float(i)));
    });
    for (int i = 0; i < 200; ++i) {
        cache->save();
        cache->release();
    }
    renderer.join();
    // The last files may have been written after the loop's final save(), and resetting the cache
    // would delete those. The join comes first, or the thread could still write after this call.
    cache->save();
    cache.reset();
    EXPECT_EQ(filesIn(m_dir), 200u);
}

TEST_F(PeaksCacheTest, ReportsNoMemoryUse) {
    vesk::PeaksCache cache;
    EXPECT_EQ(cache.memoryUsed(), 0);
    testing::internal::CaptureStdout();
    cache.printMemoryUsage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cache uses 0.00 MB of memory.\n");
}

TEST_F(PeaksCacheTest, APeakFileThatIsALinkIsNeitherWrittenNorRead) {
    auto cache = openCache(m_dir);
    const fs::path outside = m_root / "outside";
    // An existence check that follows links reports a dangling one as missing, so by that alone
    // this key would look free to write.
    fs::create_symlink(outside, m_dir / "11_1536"); // dangling: a write would create it
    std::ofstream(m_root / "victim") << "outside";
    fs::create_symlink(m_root / "victim", m_dir / "12_1536");
    cache->setPeaks("11_1536", oneLevel(1));
    EXPECT_FALSE(fs::exists(outside));
    // Opening again empties the directory, links included. The file behind the second link must
    // keep its text through that, as the last check shows.
    auto fresh = openCache(m_dir);
    Peaks out;
    EXPECT_FALSE(fresh->retrievePeaks("12_1536", out));
    EXPECT_EQ(TempDir::readAll((m_root / "victim").string()), "outside");
}
