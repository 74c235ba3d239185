#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileCallCount.h"
#include "platform/foundation/Utf8.h"
#include "testsupport/ExternalTool.h"
#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/LongFileWork.h"
#include "vesk/foundation/PendingSaves.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

namespace fs = vesk::utils::fs;
namespace math = vesk::utils::math;
namespace os = vesk::utils::os;
using vesk::Path;

namespace {

std::string readAll(const Path& path) {
    std::ifstream in(path.m_value, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const Path& path, const std::string& text) {
    std::ofstream(path.m_value, std::ios::binary) << text;
}

// A directory inside the private scratch directory, removed after each test.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::tempFilePathWithFileExtension("");
        ASSERT_FALSE(root.empty());
        ASSERT_TRUE(fs::createDir(root));
    }
    void TearDown() override { fs::deleteItemAtPath(root); }
    Path at(const char* relative) const { return root.pathByAppendingPathComponent(relative); }
    Path root;
};

} // namespace

TEST(Utils, SplitKeepsInnerEmptyFieldsButNoTrailingOne) {
    using Fields = std::vector<std::string>;
    const std::vector<std::pair<std::string, Fields>> cases = {
        {"3/12", {"3", "12"}},
        {"/12", {"", "12"}},
        {"3/", {"3"}},
        {"3//", {"3", ""}},
        {"a//b", {"a", "", "b"}},
        {"", {}},
        {"abc", {"abc"}},
        {"/", {""}},
    };
    for (const auto& [text, fields] : cases)
        EXPECT_EQ(vesk::utils::str::split(text, '/'), fields) << text;
}

TEST(Utils, LowercaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(vesk::utils::str::lowercase("MiXeD 42 \xc3\x84"), "mixed 42 \xc3\x84");
}

TEST(Utils, PathExtensionIsTheLowerCasedTextAfterTheLastDot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/x/Song.WAV", "wav"}, {"", ""},           {"/x/doc.mrv/", "mrv"}, {"/x.y/file", ""},
        {"/x/a.tar.gz", "gz"},  {"/x/.hidden", ""}, {"/x/file.", ""},       {"name.Mp3", "mp3"},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(fs::pathExtension(Path(path)), extension) << path;
}

// What a message may show of a value from outside: short, one line, valid UTF-8, nothing that
// reorders or hides text; a long value keeps its start and its end around an ellipsis.
TEST(Utils, ExcerptShowsABoundedPlainLineOfAnyValue) {
    using vesk::utils::str::excerpt;
    using vesk::utils::str::LineBreaks;
    const std::string replaced = "\xef\xbf\xbd"; // U+FFFD
    const struct {
        const char* name;
        std::string value;
        size_t characters;
        std::string shown;
    } cases[] = {
        {"short", "song.wav", 80, "song.wav"},
        {"exactly full", "abcdef", 6, "abcdef"},
        {"middle given up", "abcdefghij", 7, "abcd\u2026ij"},
        {"line breaks and tabs", "a\nb\r\nc\td", 80, "a b  c d"},
        {"control characters", std::string("a\0b\x1b[31mc\x7f", 10), 80,
         "a" + replaced + "b" + replaced + "[31mc" + replaced},
        {"direction overrides", "evil\u202Egnp.exe", 80, "evil" + replaced + "gnp.exe"},
        {"broken UTF-8", "\xff\xfe ok \xc3", 80, replaced + replaced + " ok " + replaced},
        {"overlong and surrogate", "\xc0\xaf\xed\xa0\x80", 80,
         replaced + replaced + replaced + replaced + replaced},
        {"multi-byte kept whole", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5xyz", 3, "\xc3\xa9\xe2\x82\xac\u2026"},
        {"a cut through a sequence at the end", "abcdefgh\xe2\x82", 5, "abc\u2026" + replaced},
        {"rich text stays text", "<h1>BIG</h1>", 80, "<h1>BIG</h1>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(excerpt(c.value, c.characters), c.shown) << c.name;
    EXPECT_EQ(excerpt("one\ntwo\tthree", 80, LineBreaks::Kept), "one\ntwo three");

    // Two megabytes of a stored setting come out as the few characters asked for.
    const std::string huge = "<b>" + std::string(2 << 20, 'x') + "\xc3\xa9";
    const std::string shown = excerpt(huge, 40);
    EXPECT_EQ(shown, "<b>" + std::string(23, 'x') + "\u2026" + std::string(12, 'x') + "\xc3\xa9");
    EXPECT_TRUE(vesk::utils::str::isValidUtf8(shown));
}

// Each malformed form is refused whole and replaced byte by byte; well-formed text, up to the
// largest code point, passes as it is.
TEST(Utils, Utf8ThatIsNotWellFormedIsRefusedAndReplacedByteByByte) {
    const struct {
        const char* name;
        std::string text;
        bool valid;
        std::string replaced; // with "_" for each byte that starts no character
    } cases[] = {
        {"plain and accented", "Song \xc3\xa9t\xc3\xa9", true, "Song \xc3\xa9t\xc3\xa9"},
        {"four bytes, the largest", "\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbf", true,
         "\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbf"},
        {"stray bytes", "\xff\xfe take", false, "__ take"},
        {"a lone lead byte at the end", "caf\xc3", false, "caf_"},
        {"a lead byte without its continuation",
         "\xc3"
         "A",
         false, "_A"},
        {"overlong slash",
         "a\xc0\xaf"
         "b",
         false, "a__b"},
        {"overlong three bytes", "\xe0\x80\xaf", false, "___"},
        {"a surrogate", "\xed\xa0\x80x", false, "___x"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, "____"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vesk::utils::str::isValidUtf8(c.text), c.valid);
        EXPECT_EQ(foundation::withValidUtf8(c.text, "_"), c.replaced);
    }
    EXPECT_EQ(foundation::withValidUtf8("\xff"), "\uFFFD");
}

TEST(Utils, QuotedNameIsTheExcerptOfThePathsLastComponent) {
    using vesk::utils::str::quotedName;
    EXPECT_EQ(quotedName(Path("/home/u/Song.wav")), "\u201CSong.wav\u201D");
    EXPECT_EQ(quotedName(Path("/home/u/doc.mrv/")), "\u201Cdoc.mrv\u201D");
    EXPECT_EQ(quotedName(Path("plain")), "\u201Cplain\u201D");
    EXPECT_EQ(quotedName(Path("/x/a\nb.wav")), "\u201Ca b.wav\u201D");
}

TEST(Math, DecibelConversions) {
    EXPECT_FLOAT_EQ(math::decibelToLinear(0), 1.0f);
    EXPECT_NEAR(math::decibelToLinear(-6), 0.501f, 0.001f);
    EXPECT_NEAR(math::linearToDecibel(0.5f), -6.02f, 0.01f);
    EXPECT_TRUE(std::isinf(math::linearToDecibel(0)) && math::linearToDecibel(0) < 0);
}

TEST(Math, MeterPositionOfALevel) {
    struct Case {
        float level, expected;
    };
    // A meter of length 100 from -60 dB to 0 dB; above 0 dB is clipping, shown as full scale.
    for (const Case& c :
         {Case{-6, 90}, Case{-80, 0}, Case{-60, 0}, Case{0, 100}, Case{6, 100}, Case{-30, 50}})
        EXPECT_FLOAT_EQ(math::linearProjectDecibelOnPointOnRay(c.level, 100, -60), c.expected) << c.level;
}

TEST(Math, TimeInfoSplitsSecondsTowardsZero) {
    struct Case {
        double seconds;
        vesk::Int64 hours, minutes;
        double rest;
    };
    for (const Case& c : {Case{3600, 1, 0, 0}, Case{125.5, 0, 2, 5.5}, Case{-90, 0, -1, -30},
                          Case{3725.25, 1, 2, 5.25}, Case{0, 0, 0, 0}}) {
        const auto info = math::timeInfoFromSeconds(c.seconds);
        EXPECT_EQ(info.hours, c.hours) << c.seconds;
        EXPECT_EQ(info.minutes, c.minutes) << c.seconds;
        EXPECT_DOUBLE_EQ(info.seconds, c.rest) << c.seconds;
    }
    constexpr vesk::Int64 kMost = std::numeric_limits<vesk::Int64>::max();
    for (const Case& c :
         {Case{1e300, kMost, 0, 0}, Case{-1e300, std::numeric_limits<vesk::Int64>::min(), 0, 0},
          Case{3.4e22, kMost, 0, 0}}) {
        const auto info = math::timeInfoFromSeconds(c.seconds);
        EXPECT_EQ(info.hours, c.hours) << c.seconds << " saturates";
        EXPECT_EQ(info.minutes, 0) << c.seconds;
        EXPECT_EQ(info.seconds, 0) << c.seconds;
    }
}

TEST_F(FileSystemTest, EnumerationListsFilesBelowADirectoryOnly) {
    writeAll(at("one"), "1");
    ASSERT_TRUE(fs::createDir(at("sub")));
    writeAll(at("sub/two"), "2");
    auto items = fs::enumerateDirectoryAtPath(root);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<Path>{at("one"), at("sub/two")}));
    EXPECT_TRUE(fs::enumerateDirectoryAtPath(at("one")).empty());
    EXPECT_TRUE(fs::enumerateDirectoryAtPath(at("missing")).empty());
}

TEST_F(FileSystemTest, CreateDirMakesParentsAndAcceptsAnExistingDirectory) {
    EXPECT_TRUE(fs::createDir(at("a/b/c")));
    EXPECT_TRUE(fs::isDirectory(at("a/b/c")));
    EXPECT_TRUE(fs::createDir(at("a/b/c")));
    writeAll(at("file"), "x");
    EXPECT_FALSE(fs::createDir(at("file")));
    EXPECT_TRUE(fs::deleteItemAtPath(at("a")));
    EXPECT_FALSE(fs::pathExists(at("a")));
    EXPECT_FALSE(fs::deleteItemAtPath(at("a")));
}

TEST_F(FileSystemTest, DeletingALinkWithATrailingSlashKeepsWhatItPointsTo) {
    ASSERT_TRUE(fs::createDir(at("target")));
    writeAll(at("target/keep"), "x");
    ASSERT_EQ(::symlink(at("target").m_value.c_str(), at("link").m_value.c_str()), 0);
    EXPECT_TRUE(fs::deleteItemAtPath(Path(at("link").m_value + "/")));
    EXPECT_FALSE(fs::pathExists(at("link")));
    EXPECT_TRUE(fs::pathExists(at("target/keep")));
}

TEST_F(FileSystemTest, CopyReplacesAnExistingDestination) {
    ASSERT_TRUE(fs::createDir(at("src/inner")));
    writeAll(at("src/inner/f"), "new");
    ASSERT_TRUE(fs::createDir(at("dst")));
    writeAll(at("dst/stale"), "old");
    EXPECT_TRUE(fs::copyItemAtPath(at("src"), at("dst")));
    EXPECT_EQ(readAll(at("dst/inner/f")), "new");
    EXPECT_FALSE(fs::pathExists(at("dst/stale")));
    EXPECT_EQ(readAll(at("src/inner/f")), "new");

    writeAll(at("file"), "one");
    writeAll(at("other"), "two");
    EXPECT_TRUE(fs::copyItemAtPath(at("file"), at("other")));
    EXPECT_EQ(readAll(at("other")), "one");
    // Only the two trees and two files remain: no staging directory is left behind.
    EXPECT_EQ(fs::enumerateDirectoryAtPath(root).size(), 4u);
}

TEST_F(FileSystemTest, CopyRefusesOverlappingPathsAndKeepsTheSource) {
    ASSERT_TRUE(fs::createDir(at("doc.mrv/clip")));
    writeAll(at("doc.mrv/clip/state.plist"), "state");
    for (const char* destination :
         {"doc.mrv", "doc.mrv/", "doc.mrv/clip", "doc.mrv/copy.mrv", "doc.mrv/../doc.mrv"})
        EXPECT_FALSE(fs::copyItemAtPath(at("doc.mrv"), at(destination))) << destination;
    EXPECT_FALSE(fs::copyItemAtPath(at("doc.mrv/clip"), at("doc.mrv")));
    EXPECT_EQ(readAll(at("doc.mrv/clip/state.plist")), "state");
    EXPECT_FALSE(fs::pathExists(at("doc.mrv/copy.mrv")));
}

TEST_F(FileSystemTest, CopyOfAMissingSourceKeepsTheDestination) {
    writeAll(at("dst"), "keep");
    EXPECT_FALSE(fs::copyItemAtPath(at("missing"), at("dst")));
    EXPECT_EQ(readAll(at("dst")), "keep");
}

// The copies' staging folders beside a destination.
std::vector<std::string> stagingFolders(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.m_value))
        if (entry.path().filename().string().starts_with(".morva-copy"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// At the process's end a copy under way either finishes while the end waits, or stops and takes
// its partial copy away; the destination is whole or as it was, never partial.
TEST_F(FileSystemTest, ACopyUnderWayAtTheEndFinishesOrLeavesNothingBehind) {
    ASSERT_TRUE(fs::createDir(at("src.mrv/clip")));
    writeAll(at("src.mrv/clip/samples"), std::string(1000, 's'));
    writeAll(at("src.mrv/metadata.plist"), "metadata");
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "stopped");
        ASSERT_TRUE(fs::createDir(at("dst.mrv")));
        writeAll(at("dst.mrv/old"), "old");
        std::mutex lock;
        std::condition_variable changed;
        bool started = false, letGo = false;
        fs::testing::setCopyPieceHook([&] {
            std::unique_lock held(lock);
            started = true;
            changed.notify_all();
            // Held until the test lets it go, or until the end asks it to stop.
            changed.wait_for(held, std::chrono::seconds(30),
                             [&] { return letGo || fs::longFileWorkShouldStop(); });
        });
        auto copied =
            std::async(std::launch::async, [&] { return fs::copyItemAtPath(at("src.mrv"), at("dst.mrv")); });
        {
            std::unique_lock held(lock);
            ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(30), [&] { return started; }));
        }
        ASSERT_EQ(stagingFolders(root).size(), 1u) << "the copy is not under way";
        auto ended = std::async(std::launch::async, [&] {
            return fs::endLongFileWork(finish ? std::chrono::milliseconds(30000)
                                              : std::chrono::milliseconds(0),
                                       std::chrono::milliseconds(30000));
        });
        if (!finish)
            while (!fs::longFileWorkShouldStop())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard held(lock);
            letGo = finish;
            changed.notify_all();
        }
        EXPECT_TRUE(ended.get());
        EXPECT_EQ(copied.get(), finish);
        fs::testing::setCopyPieceHook({});
        fs::testing::resumeLongFileWork();
        EXPECT_EQ(stagingFolders(root), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty(fs::pendingSavesFolder())) << "the record of the save stayed";
        if (finish) {
            EXPECT_EQ(readAll(at("dst.mrv/clip/samples")), std::string(1000, 's'));
            EXPECT_FALSE(fs::pathExists(at("dst.mrv/old")));
        } else {
            EXPECT_EQ(readAll(at("dst.mrv/old")), "old");
            EXPECT_FALSE(fs::pathExists(at("dst.mrv/clip")));
        }
        fs::deleteItemAtPath(at("dst.mrv"));
    }
}

// A source that reads shorter than its size (cut while it is copied, or a disk that lost part of
// it) is never published as whole: the copy fails in its own word, the destination, new or old,
// stays as it was, and nothing is left beside it.
TEST_F(FileSystemTest, ASourceThatReadsShortIsNeverPublished) {
    ASSERT_TRUE(fs::createDir(at("src.mrv/clip")));
    ASSERT_TRUE(fs::createDir(at("old.mrv")));
    writeAll(at("old.mrv/samples"), "old");
    for (const char* destination : {"new.mrv", "old.mrv"}) {
        SCOPED_TRACE(destination);
        writeAll(at("src.mrv/clip/samples"), std::string(1000, 's'));
        bool cut = false;
        fs::testing::setCopyPieceHook([&] {
            if (!std::exchange(cut, true))
                std::filesystem::resize_file(at("src.mrv/clip/samples").m_value, 10);
        });
        errno = 0;
        EXPECT_FALSE(fs::copyItemAtPath(at("src.mrv"), at(destination)));
        EXPECT_EQ(errno, ENODATA);
        fs::testing::setCopyPieceHook({});
        EXPECT_EQ(stagingFolders(root), std::vector<std::string>{});
    }
    EXPECT_FALSE(fs::pathExists(at("new.mrv")));
    EXPECT_EQ(readAll(at("old.mrv/samples")), "old");
}

// Where the file system cannot exchange two names, a copy over a document sets the old one aside
// under a name Morva opens, recorded for the next start, until the copy has the name; then the old
// one goes with the record. A copy that cannot take the name puts the old one back.
TEST_F(FileSystemTest, ACopyWithoutTheExchangeSetsTheOldDocumentAsideUntilTheCopyHasItsName) {
    ASSERT_TRUE(fs::createDir(at("src.mrv")));
    writeAll(at("src.mrv/samples"), "new");
    const std::string destination = at("dst.mrv").m_value, aside = at("dst (previous version).mrv").m_value;
    // Whether a record of the save names the document set aside.
    const auto recorded = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(fs::pendingSavesFolder()))
            if (readAll(Path(entry.path().string())).find(aside) != std::string::npos) return true;
        return false;
    };
    for (const bool nameTaken : {true, false}) {
        SCOPED_TRACE(nameTaken ? "the copy takes the name" : "the copy cannot take the name");
        ASSERT_TRUE(fs::createDir(at("dst.mrv")));
        writeAll(at("dst.mrv/samples"), "old");
        foundation::testing::failNth(foundation::testing::FileOperation::Exchange, 1);
        // The second rename gives the copy the destination's name.
        if (!nameTaken) foundation::testing::failNth(foundation::testing::FileOperation::Rename, 2);
        bool between = false;
        foundation::testing::setCallHook(
            foundation::testing::FileOperation::Rename, [&](const std::string& to) {
                if (to != destination || std::exchange(between, true)) return;
                EXPECT_FALSE(fs::pathExists(Path(destination)));
                EXPECT_EQ(readAll(Path(aside + "/samples")), "old");
                EXPECT_TRUE(recorded())
                    << "a kill now would leave the old document unknown to the next start";
            });
        EXPECT_EQ(fs::copyItemAtPath(at("src.mrv"), at("dst.mrv")), nameTaken);
        foundation::testing::clearFailures();
        EXPECT_TRUE(between) << "the copy did not set the old document aside";
        EXPECT_EQ(readAll(at("dst.mrv/samples")), nameTaken ? "new" : "old");
        EXPECT_FALSE(fs::pathExists(Path(aside)));
        EXPECT_EQ(stagingFolders(root), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty(fs::pendingSavesFolder())) << "a record of the save stayed";
        fs::deleteItemAtPath(at("dst.mrv"));
    }
}

// A free name that another save takes just before the copy takes it is that save's: the copy fails
// and what the other save published stays.
TEST_F(FileSystemTest, ANameTakenJustBeforeTheCopyTakesItIsNeverSwappedOut) {
    ASSERT_TRUE(fs::createDir(at("src.mrv")));
    writeAll(at("src.mrv/samples"), "ours");
    const std::string destination = at("dst.mrv").m_value;
    foundation::testing::setCallHook(foundation::testing::FileOperation::Rename, [&](const std::string& to) {
        if (to != destination || fs::pathExists(Path(destination))) return;
        ASSERT_TRUE(fs::createDir(at("dst.mrv")));
        writeAll(at("dst.mrv/samples"), "theirs");
    });
    foundation::FolderLock held;
    errno = 0;
    EXPECT_FALSE(fs::copyItemAtPathHolding(at("src.mrv"), at("dst.mrv"), held));
    EXPECT_EQ(errno, EEXIST);
    foundation::testing::clearFailures();
    EXPECT_EQ(readAll(at("dst.mrv/samples")), "theirs");
    EXPECT_EQ(stagingFolders(root), std::vector<std::string>{});
}

// A partial copy that a killed process left beside a destination goes at the next copy into that
// folder; one that a running copy holds, and a folder of the user's named like one, stay.
TEST_F(FileSystemTest, APartialCopyOfAnEndedProcessGoesAtTheNextCopyIntoItsFolder) {
    ASSERT_TRUE(fs::createDir(at("src.mrv")));
    writeAll(at("src.mrv/metadata.plist"), "metadata");
    {
        auto killed = fs::ScratchFolder::create(root.m_value, ".morva-copy");
        ASSERT_TRUE(killed.isValid());
        ASSERT_TRUE(fs::createDir(Path(killed.path() + "/copy")));
        writeAll(Path(killed.path() + "/copy/metadata.plist"), "part");
    }
    auto running = fs::ScratchFolder::create(root.m_value, ".morva-copy");
    ASSERT_TRUE(fs::createDir(at(".morva-copyMine01")));
    writeAll(at(".morva-copyMine01/keep"), "mine");
    const std::string runningName = std::filesystem::path(running.path()).filename().string();

    EXPECT_TRUE(fs::copyItemAtPath(at("src.mrv"), at("dst.mrv")));
    EXPECT_EQ(readAll(at("dst.mrv/metadata.plist")), "metadata");
    std::vector<std::string> kept{".morva-copyMine01", runningName};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(stagingFolders(root), kept);
    EXPECT_EQ(readAll(at(".morva-copyMine01/keep")), "mine");
}

// A clean-up cut short (killed, or an entry it cannot remove) leaves the folder still marked, so a
// later one finishes it: the mark goes last.
TEST_F(FileSystemTest, AnAbandonedFolderWhoseRemovalStopsMidwayStaysOurs) {
    std::string abandoned;
    {
        auto killed = fs::ScratchFolder::create(root.m_value, ".morva-copy");
        ASSERT_TRUE(killed.isValid());
        abandoned = killed.path();
        for (const char* name : {"a", "b", "stuck", "y", "z"})
            writeAll(Path(abandoned + "/" + name), name);
    }
    const std::string stuck = abandoned + "/stuck";
    if (testsupport::runTool("chattr +i '" + stuck + "' 2>&1").exitCode != 0)
        GTEST_SKIP() << "this file system cannot make a file impossible to remove";
    EXPECT_EQ(fs::removeAbandonedScratchFolders(root.m_value, ".morva-copy"), 0u);
    (void)testsupport::runTool("chattr -i '" + stuck + "'");
    EXPECT_TRUE(fs::pathExists(Path(abandoned + "/" + std::string(fs::kScratchMarkerName))));
    EXPECT_EQ(fs::removeAbandonedScratchFolders(root.m_value, ".morva-copy"), 1u);
    EXPECT_FALSE(fs::pathExists(Path(abandoned)));
}

// The helper a quitting program leaves its scratch folder to removes it once the holder has let it
// go, and only a marked folder of ours reached without a link.
TEST_F(FileSystemTest, AScratchFolderLeftToTheRemoverGoesOnceItsHolderLetsGo) {
    const auto stem = fs::kPrivateDirectoryStem;
    auto held = std::make_unique<fs::ScratchFolder>(fs::ScratchFolder::create(root.m_value, stem));
    ASSERT_TRUE(held->isValid());
    const std::string path = held->path();
    writeAll(Path(path + "/samples"), "samples");
    auto removal =
        std::async(std::launch::async, [&] { return fs::removeScratchFolderOnceLetGo(path, stem); });
    EXPECT_TRUE(fs::pathExists(Path(path))) << "removed while its holder runs";
    held.reset(); // as the holder's end lets the lock go
    EXPECT_TRUE(removal.get());
    EXPECT_FALSE(fs::pathExists(Path(path)));

    ASSERT_TRUE(fs::createDir(at("morva-Mine01")));
    writeAll(at("morva-Mine01/notes"), "mine");
    std::string elsewhere;
    {
        ASSERT_TRUE(fs::createDir(at("elsewhere")));
        auto folder = fs::ScratchFolder::create(at("elsewhere").m_value, stem);
        elsewhere = folder.path();
    }
    std::filesystem::create_directory_symlink(elsewhere, at("morva-Link03").m_value);
    for (const char* name : {"morva-Mine01", "morva-Link03"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::removeScratchFolderOnceLetGo(at(name).m_value, stem));
    }
    EXPECT_EQ(readAll(at("morva-Mine01/notes")), "mine");
    EXPECT_TRUE(fs::pathExists(Path(elsewhere + "/" + std::string(fs::kScratchMarkerName))));
}

TEST(TemporaryFiles, LiveInAPrivateDirectory) {
    const Path directory = fs::temporaryDirectory();
    ASSERT_FALSE(directory.empty());
    struct stat info {};
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    const Path first = fs::tempFilePathWithFileExtension("mrv");
    const Path second = fs::tempFilePathWithFileExtension("mrv");
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::pathExtension(first), "mrv");
    EXPECT_FALSE(fs::pathExists(first));
    EXPECT_EQ(std::filesystem::path(first.m_value).parent_path().string(), directory.m_value);
}

TEST(TemporaryFiles, TemporaryMeansInsideThePrivateDirectory) {
    const Path directory = fs::temporaryDirectory();
    EXPECT_TRUE(fs::isTemporaryPath(fs::tempFilePathWithFileExtension("mrv")));
    EXPECT_TRUE(fs::isTemporaryPath(directory.pathByAppendingPathComponent("a/b.mrv")));
    EXPECT_FALSE(fs::isTemporaryPath(directory));
    EXPECT_FALSE(fs::isTemporaryPath(Path(directory.m_value + "-sibling/doc.mrv")));
    EXPECT_FALSE(fs::isTemporaryPath(directory.pathByAppendingPathComponent("../doc.mrv")));
    EXPECT_FALSE(fs::isTemporaryPath(Path("/home/user/veskT_8temp-looking name.mrv")));
    EXPECT_FALSE(fs::isTemporaryPath(Path()));
}

// What a killed process leaves in the temporary folder goes at the next start. What a running one
// holds, every folder that merely has a name like ours (the user's "morva-export", the instance
// socket's "morva-<uid>"), a mark that is not ours, and whatever a link or a hard link reaches stay.
TEST_F(FileSystemTest, OnlyMarkedScratchFoldersOfEndedProcessesAreRemoved) {
    foundation::FolderLock own;
    EXPECT_FALSE(own.tryLock(fs::temporaryDirectory().m_value)) << "this process's own is not held";

    const std::string base = root.m_value;
    ASSERT_TRUE(fs::createDir(at("user")));
    writeAll(at("user/take1.wav"), "take one");
    ASSERT_TRUE(fs::createDir(at("user/album")));
    writeAll(at("user/album/song.wav"), "song");
    Path abandoned;
    {
        // Its process ends without a teardown: the lock goes, the folder and its mark stay.
        auto folder = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
        ASSERT_TRUE(folder.isValid());
        abandoned = Path(folder.path());
        ASSERT_TRUE(fs::createDir(abandoned.pathByAppendingPathComponent("vesk1-a.mrv")));
        writeAll(abandoned.pathByAppendingPathComponent("vesk1-a.mrv/samples"), "samples");
        std::filesystem::create_directory_symlink(at("user").m_value,
                                                  abandoned.pathByAppendingPathComponent("link").m_value);
        std::filesystem::create_hard_link(at("user/take1.wav").m_value,
                                          abandoned.pathByAppendingPathComponent("linked.wav").m_value);
    }
    auto running = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
    ASSERT_TRUE(running.isValid());
    writeAll(Path(running.path() + "/work"), "running");

    const auto userFolder = [&](const char* name, const char* file, const std::string& text) {
        EXPECT_TRUE(fs::createDir(at(name)));
        writeAll(at(name).pathByAppendingPathComponent(file), text);
    };
    userFolder("morva-export", "song.wav", "exported");
    userFolder("morva-backup", "take1.mrv", "backup");
    userFolder("morva-123456", "instance", "socket folder");
    // A file of the user's under the mark's name, and the mark of a live folder reached by a link.
    userFolder("morva-Fake01", std::string(fs::kScratchMarkerName).c_str(), "my notes");
    ASSERT_TRUE(fs::createDir(at("morva-Link02")));
    std::filesystem::create_symlink(running.path() + "/" + std::string(fs::kScratchMarkerName),
                                    at("morva-Link02").m_value + "/" + std::string(fs::kScratchMarkerName));
    // A link named as ours to an abandoned folder elsewhere.
    ASSERT_TRUE(fs::createDir(at("elsewhere")));
    std::string elsewhere;
    {
        auto folder = fs::ScratchFolder::create(at("elsewhere").m_value, fs::kPrivateDirectoryStem);
        elsewhere = folder.path();
    }
    std::filesystem::create_directory_symlink(elsewhere, at("morva-Link01").m_value);

    EXPECT_EQ(fs::removeAbandonedTemporaryDirectories({root}), 1u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(abandoned.m_value)));
    for (const char* kept : {"morva-export/song.wav", "morva-backup/take1.mrv", "morva-123456/instance",
                             "morva-Fake01/.morva-scratch", "morva-Link02", "morva-Link01"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at(kept).m_value))) << kept;
    EXPECT_EQ(readAll(at("morva-export/song.wav")), "exported");
    EXPECT_EQ(readAll(Path(running.path() + "/work")), "running");
    EXPECT_TRUE(fs::isDirectory(Path(elsewhere)));
    EXPECT_EQ(readAll(at("user/take1.wav")), "take one");
    EXPECT_EQ(readAll(at("user/album/song.wav")), "song");

    // At its end a process leaves nothing when nothing is left in its folder, and a marked folder
    // for the next start otherwise: one no clean-up takes while the process lives, as its threads
    // may still be removing in it, and the next start takes once it has ended.
    const std::string runningPath = running.path();
    running.removeIfEmpty();
    EXPECT_EQ(fs::removeAbandonedTemporaryDirectories({root}), 0u);
    EXPECT_TRUE(fs::pathExists(Path(runningPath + "/work")));
    const pid_t ended = ::fork();
    if (ended == 0) {
        auto folder = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
        writeAll(Path(folder.path() + "/work"), "running");
        folder.removeIfEmpty();
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    EXPECT_EQ(fs::removeAbandonedTemporaryDirectories({root}), 1u);
    auto empty = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
    const std::string emptyPath = empty.path();
    empty.removeIfEmpty();
    EXPECT_FALSE(fs::pathExists(Path(emptyPath)));
}

// A killed process's folder copied (a copy keeps the mark) or moved aside by the user to keep a take,
// also into another folder under its own name, and a user's folder holding a copy of a mark, are
// the user's: only the folder itself goes.
TEST_F(FileSystemTest, CopiesAndMovesOfAnAbandonedScratchFolderStay) {
    namespace sfs = std::filesystem;
    const std::string base = root.m_value;
    std::string killed, moved, rescued;
    for (std::string* made : {&killed, &moved, &rescued}) {
        auto folder = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
        ASSERT_TRUE(folder.isValid());
        *made = folder.path();
        writeAll(Path(*made + "/take.mrv"), "unsaved take");
    }
    const std::string mark = "/" + std::string(fs::kScratchMarkerName);
    sfs::copy(killed, base + "/morva-rescue", sfs::copy_options::recursive);
    sfs::rename(moved, base + "/morva-kept01");
    // Moved within its disk under its own name, into another folder the clean-up looks in.
    const std::string rescuedAt = at("rescued").m_value + "/" + sfs::path(rescued).filename().string();
    ASSERT_TRUE(fs::createDir(at("rescued")));
    sfs::rename(rescued, rescuedAt);
    ASSERT_TRUE(fs::createDir(at("morva-Mine01")));
    writeAll(at("morva-Mine01/own.txt"), "mine");
    sfs::copy_file(killed + mark, at("morva-Mine01").m_value + mark);

    EXPECT_EQ(fs::removeAbandonedTemporaryDirectories({root, at("rescued")}), 1u);
    EXPECT_FALSE(fs::pathExists(Path(killed)));
    EXPECT_EQ(readAll(Path(rescuedAt + "/take.mrv")), "unsaved take");
    EXPECT_EQ(readAll(at("morva-rescue/take.mrv")), "unsaved take");
    EXPECT_EQ(readAll(at("morva-kept01/take.mrv")), "unsaved take");
    EXPECT_EQ(readAll(at("morva-Mine01/own.txt")), "mine");
}

// A folder the caller still has to bring something back from is asked about, locked, before it
// goes, and stays when the answer is no: the next clean-up asks again. A live folder is never asked.
TEST_F(FileSystemTest, AnAbandonedScratchFolderStaysWhileTheCallerKeepsIt) {
    const std::string base = root.m_value;
    std::string abandoned;
    {
        auto folder = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
        ASSERT_TRUE(folder.isValid());
        abandoned = folder.path();
        writeAll(Path(abandoned + "/take.mrv"), "unsaved take");
    }
    auto running = fs::ScratchFolder::create(base, fs::kPrivateDirectoryStem);
    ASSERT_TRUE(running.isValid());

    std::vector<std::string> asked;
    const auto keep = [&](const std::string& folder) {
        asked.push_back(folder);
        foundation::FolderLock other;
        EXPECT_FALSE(other.tryLock(folder)) << "asked before the folder was locked";
        return false;
    };
    EXPECT_EQ(fs::removeAbandonedTemporaryDirectories({root}, keep), 0u);
    EXPECT_EQ(asked, std::vector<std::string>{abandoned});
    EXPECT_EQ(readAll(Path(abandoned + "/take.mrv")), "unsaved take");
    EXPECT_FALSE(fs::removeScratchFolderOnceLetGo(abandoned, fs::kPrivateDirectoryStem, keep));
    EXPECT_TRUE(fs::pathExists(Path(abandoned + "/take.mrv")));

    EXPECT_EQ(fs::removeAbandonedTemporaryDirectories({root}, [](const std::string&) { return true; }), 1u);
    EXPECT_FALSE(fs::pathExists(Path(abandoned)));
    EXPECT_TRUE(fs::pathExists(Path(running.path())));
}

TEST(TemporaryFiles, ScratchFileIsAnonymousAndReadWrite) {
    FILE* file = fs::createTempfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fputs("scratch", file), 1);
    std::rewind(file);
    char text[8] = {};
    EXPECT_NE(std::fgets(text, sizeof text, file), nullptr);
    EXPECT_STREQ(text, "scratch");
    fs::destroyTempfile(file);
    fs::destroyTempfile(nullptr);
}

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void TearDown() override { os::setAlertPresenter(nullptr); }
};

} // namespace

TEST_F(MessageBoxTest, WorkerMessageBoxCompletesWhileMainPumps) {
    std::atomic<bool> shownOnMain{false}, workerDone{false};
    std::string shown;
    os::setAlertPresenter([&](const std::string& message, const std::string& text) {
        shownOnMain = os::isMainThread();
        shown = message + "|" + text;
    });
    dispatch::globalQueue()->async([&] {
        os::messageBox("Title", "Text");
        workerDone = true;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return workerDone.load(); }));
    EXPECT_TRUE(shownOnMain);
    EXPECT_EQ(shown, "Title|Text");
}

TEST_F(MessageBoxTest, WorkerMessageBoxesDoNotBlockEachOtherOrAPresenterChange) {
    std::atomic<int> shown{0}, done{0};
    os::setAlertPresenter([&](const std::string&, const std::string&) {
        // A presenter that is itself replaced while alerts are waiting must not deadlock.
        os::setAlertPresenter([&](const std::string&, const std::string&) { ++shown; });
        ++shown;
    });
    for (int i = 0; i < 4; ++i)
        dispatch::globalQueue()->async([&] {
            os::messageBox("m", "t");
            ++done;
        });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return done == 4; }));
    EXPECT_EQ(shown, 4);
}

TEST_F(MessageBoxTest, DefaultPresenterWritesToStderrAndReturns) {
    ::testing::internal::CaptureStderr();
    os::messageBox("Disk full", "The file was not saved.");
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Disk full"), std::string::npos);
    EXPECT_NE(written.find("The file was not saved."), std::string::npos);
}

// For a terminal: a warning met again and again is one plain line, an alert one line too, and a
// developer's trace nothing; logs keep the shape with the signature and line.
TEST(Log, PlainLinesTellEachWarningOnceAndAnAlertInOneLine) {
    const auto warnTwice = [] {
        for (int i = 0; i < 2; ++i)
            VESK_WARN("the list cannot be read:\n%s", "no server");
        VESK_TRACE("fell back to the %s device", "default");
        vesk::utils::log::alert("Disk full", "The file was not saved.\nFree some space.");
    };
    ::testing::internal::CaptureStderr();
    warnTwice();
    const std::string shaped = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shaped.find("[WARN] "), std::string::npos) << shaped;
    EXPECT_NE(shaped.find("[TRACE] "), std::string::npos) << shaped;
    EXPECT_NE(shaped.find("{\n\tfell back to the default device\n}\n"), std::string::npos) << shaped;
    EXPECT_NE(shaped.find("[ALERT] Disk full\nThe file was not saved."), std::string::npos) << shaped;

    vesk::utils::log::usePlainLines(true);
    ::testing::internal::CaptureStderr();
    warnTwice();
    const std::string plain = ::testing::internal::GetCapturedStderr();
    vesk::utils::log::usePlainLines(false);
    EXPECT_EQ(plain, "morva: the list cannot be read: no server\n"
                     "morva: Disk full: The file was not saved. Free some space.\n");
}

TEST_F(MessageBoxTest, DisplayErrorNamesCodeContextAndSupportAddress) {
    std::string title, text;
    os::setAlertPresenter([&](const std::string& message, const std::string& informative) {
        title = message;
        text = informative;
    });
    vesk::cfg::setSupportEmailAddress("help@example.org");
    pxo::Error error;
    error.code = 12;
    error.context = "somewhere";
    error.description = "went wrong";
    os::displayError(error);
    EXPECT_TRUE(title.empty()); // queued, not shown at once
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !title.empty(); }));
    EXPECT_EQ(title, "Error #12");
    EXPECT_EQ(text,
              "Context: somewhere\n\nwent wrong\n\nIf this error persists please contact help@example.org"
              " and attach a screenshot of this error message.");

    // With no address set, no one is named.
    vesk::cfg::setSupportEmailAddress("");
    title.clear();
    os::displayError(error);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !title.empty(); }));
    EXPECT_EQ(text, "Context: somewhere\n\nwent wrong");
    vesk::cfg::setSupportEmailAddress(vesk::cfg::SysConfig::kDefaultSupportEmailAddress);
}
