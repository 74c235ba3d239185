/*
 * Checks the file type table, the file and logging helpers, and how WaveDocument raises its
 * events. In the event tests performEventCallback either runs a slot on the calling thread or
 * leaves it to the main queue, depending on the document's flag and on the thread that raises it.
 * Work for the main queue runs here while the test pumps that queue, so the order of pumping and
 * checking matters.
 */
#include "platform/dispatch/Dispatch.h"
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_AudioFileType.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace v1_test {
namespace {

using namespace v1_vesk;

TEST(FileTypes, TableAndLookups) {
    EXPECT_EQ(AudioFileTypeName(1), "Vesk Audio File (.rix)");
    // The hash is the type number as four hex bytes, high byte first, so 10 ends in 0a. A negative
    // type gives all zeros.
    EXPECT_EQ(AudioFileTypeHash(10), "00 00 00 0a");
    EXPECT_EQ(AudioFileTypeHash(-1), "00 00 00 00");
    EXPECT_EQ(AudioFileTypeName(14), "Unknown Audio File Type");
    EXPECT_EQ(AudioFileTypeExtension(11), "m4a");
    EXPECT_EQ(AudioFileTypeExtension(7), "aiff");
    EXPECT_EQ(AudioFileTypeExtension(99), "dat");
    // The lookup ignores case and a slash after the extension, and maps both spellings of a type
    // to one number (aif and AIFF give 7). No extension or an unlisted one gives 0; that includes
    // dat, although type 99 above is given that extension.
    const std::pair<const char*, int> byName[] = {
        {"song.M4A", 5},    {"take.aif", 7},    {"take.AIFF", 7}, {"/a/old.RIX/", 1}, {"old.rix", 1},
        {"noextension", 0}, {"archive.zip", 0}, {"x.dat", 0},     {"clip.mov", 13},   {"a.flac", 10},
    };
    for (const auto& [name, type] : byName)
        EXPECT_EQ(AudioFileTypeByFilename(name), type) << name;
    EXPECT_EQ(AudioFileTypeByExtension("OGG"), 9);
}

TEST(Utilities, FilesAndLogging) {
    TempDir dir;
    EXPECT_EQ(utils::fs::pathExtension("/x/Y.WAV"), "wav");
    EXPECT_EQ(utils::fs::pathExtension("/x/y"), "");
    // createDir makes one level at a time: with the parent absent it fails and leaves nothing
    // behind.
    EXPECT_FALSE(utils::fs::createDir(dir / "missing/child"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    ASSERT_TRUE(utils::fs::createDir(dir / "sub"));
    TempDir::writeAll(dir / "one", "1");
    TempDir::writeAll(dir / "sub/two", "2");
    TempDir::writeAll(dir / "sub/three", "3");
    auto listed = utils::fs::enumerateDirectoryAtPath(dir.path());
    std::vector<std::string> paths;
    for (const auto& path : listed)
        paths.push_back(path.m_value);
    // Sorted because the test does not rely on the order of the listing. The listing descends into
    // sub and returns its files, but not sub itself.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{dir / "one", dir / "sub/three", dir / "sub/two"}));

    EXPECT_FALSE(utils::log::loggingEnabled());
    std::string log = capturedLog([] { utils::log::log("quiet %d", 1); });
    EXPECT_EQ(log.find("quiet"), std::string::npos);
    utils::log::enableLogging();
    log = capturedLog([] { utils::log::log("loud %d", 2); });
    // Logging goes off again so that a later test in this process still finds the quiet state this
    // one expects at its start.
    utils::log::disableLogging();
    EXPECT_NE(log.find("loud 2"), std::string::npos);
    FILE* scratch = utils::fs::createTempfile();
    ASSERT_NE(scratch, nullptr);
    utils::fs::destroyTempfile(scratch);
}

TEST(Events, DeliveryFollowsTheFlagAndTheCallingThread) {
    dispatch::setMainThread();
    auto document = WaveDocument::create();
    EXPECT_TRUE(document->performsEventCallbacksAlwaysOnMainThread());
    document->performEventCallback(std::function<void()>()); // an empty slot raises nothing

    std::vector<std::string> seen;
    std::function<void(bool, std::string)> record = [&](bool flag, std::string text) {
        seen.push_back((dispatch::isMainThread() ? "main " : "worker ") + text + (flag ? "!" : ""));
    };
    document->performEventCallback(record, true, "inline");
    EXPECT_EQ(seen, (std::vector<std::string>{"main inline!"}));

    std::atomic<bool> raised{false};
    document->fileOperationQueue()->async([&] {
        std::string text = "queued";
        // The slot may run after this block has ended, so the event must carry its own copy of
        // text; "main queued" below shows the value from the moment of raising.
        document->performEventCallback(record, false, text);
        text = "changed after raising";
        raised = true;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), "main queued");

    document->setPerformEventCallbacksAlwaysOnMainThread(false);
    std::atomic<bool> done{false};
    document->audioEffectQueue()->async([&] {
        document->performEventCallback(record, false, "direct");
        done = true;
    });
    // done is set after the slot has returned, so once it reads true the worker's write to seen is
    // complete and can be read here without a lock.
    while (!done)
        std::this_thread::yield();
    EXPECT_EQ(seen.back(), "worker direct");
    EXPECT_EQ(document->fileOperationQueue()->label(), "vesk.wavedocument.file_operation");
}

TEST(Events, ReplacedSlotIsNeverCalledAgain) {
    TempDir dir;
    auto document = WaveDocument::create();
    ASSERT_TRUE(document->v1_createAtPath(dir / "New.rix", {100, 1, 4}, {100, 1, 4}));
    int first = 0, second = 0;
    // Registering again replaces the slot instead of adding a listener, so one saved revision
    // counts 0 for the first and 1 for the second.
    document->OnRevisionChanged([&](bool) { ++first; });
    document->OnRevisionChanged([&](bool) { ++second; });
    document->saveRevision("x");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace v1_test
