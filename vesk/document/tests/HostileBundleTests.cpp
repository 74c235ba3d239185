// Bundles crafted or damaged the way a received one may be: links leading out, special files,
// shared sample files, two writers. Each open ends at once with a clear error or a correct result,
// and nothing outside the bundle changes.
#include "BundleFixture.h"
#include "platform/dispatch/Dispatch.h"

#include "platform/foundation/File.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using Access = WaveDocument::BundleAccess;

class HostileBundle : public BundleTest {
protected:
    // A saved bundle whose revision 1 holds 30 frames of a staircase; its document is closed.
    void makeSavedBundle(const std::string& name) {
        auto document = createdDocument(name);
        ASSERT_EQ(editedRevision(*document, 0, 30), WaveDocumentRevisionID(1));
        ASSERT_TRUE(document->save(1));
        pump();
    }
    // A folder beside the bundles with one file, which no open may change.
    void makeOutsideFolder() {
        fs::create_directories(bundlePath("Outside").m_value);
        TempDir::writeAll(bundlePath("Outside/victim").m_value, std::string(38, 'v'));
    }
    // Opens the bundle on a worker, so that an open blocked in the kernel fails the test instead
    // of hanging it.
    Result<WaveDocumentRevisionID> openWithin(const std::string& name, Access access,
                                              std::shared_ptr<WaveDocument>& document) {
        document = newDocument();
        auto finished = std::make_shared<std::promise<Result<WaveDocumentRevisionID>>>();
        auto result = finished->get_future();
        std::thread([document, path = bundlePath(name), access, finished] {
            finished->set_value(document->initWithDataAtPath(path, false, access));
        }).detach();
        if (result.wait_for(dispatch::kStateWaitLimit) != std::future_status::ready) {
            ADD_FAILURE() << "opening " << name << " did not finish";
            std::quick_exit(1); // the worker is stuck in the kernel and cannot be joined
        }
        return result.get();
    }
};

TEST_F(HostileBundle, ALinkWhereAFileOrFolderBelongsIsRefusedAndWhatItNamesStaysAsItWas) {
    makeOutsideFolder();
    makeSavedBundle("Other.mrv");
    struct Case {
        std::string what;
        std::string entry;  // inside the bundle
        std::string target; // what the link names
    };
    const std::vector<Case> cases = {
        {"sample file to a file outside", "clip/channels/0/samples.float32",
         bundlePath("Outside/victim").m_value},
        {"dangling sample file", "clip/channels/1/samples.float32", bundlePath("Outside/created").m_value},
        {"index file outside", "clip/channels/0/index.plist", bundlePath("Outside/victim").m_value},
        {"clip folder of another bundle", "clip", bundlePath("Other.mrv/clip").m_value},
        {"channel folder of another bundle", "clip/channels/0",
         bundlePath("Other.mrv/clip/channels/0").m_value},
        {"history outside", "metadata.plist", bundlePath("Outside/victim").m_value},
        {"peaks folder outside", "peaks", bundlePath("Outside").m_value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeSavedBundle("Linked.mrv");
        const std::string entry = bundlePath("Linked.mrv/" + c.entry).m_value;
        fs::remove_all(entry);
        fs::create_symlink(c.target, entry);
        const auto outside = contentsOf(bundlePath("Outside"));
        const auto other = contentsOf(bundlePath("Other.mrv"));

        for (const auto access : {Access::ReadWrite, Access::ReadOnly}) {
            std::shared_ptr<WaveDocument> document;
            auto opened = openWithin("Linked.mrv", access, document);
            ASSERT_FALSE(opened);
            EXPECT_NE(opened.error().description.find("symbolic link"), std::string::npos)
                << opened.error().description;
            EXPECT_NE(opened.error().description.find(entry), std::string::npos)
                << opened.error().description;
            document.reset();
            EXPECT_EQ(changesSince(outside, bundlePath("Outside")), std::vector<std::string>());
            EXPECT_EQ(changesSince(other, bundlePath("Other.mrv")), std::vector<std::string>());
        }
    }
    std::shared_ptr<WaveDocument> other;
    EXPECT_TRUE(openWithin("Other.mrv", Access::ReadWrite, other)) << "the other bundle still opens";
}

TEST_F(HostileBundle, AFifoWhereAFileBelongsIsRefusedWithoutWaiting) {
    for (const std::string entry : {"metadata.plist", "clip/state.plist", "clip/channels/3/index.plist",
                                    "clip/channels/0/samples.float32"}) {
        SCOPED_TRACE(entry);
        makeSavedBundle("Fifo.mrv");
        const std::string path = bundlePath("Fifo.mrv/" + entry).m_value;
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        for (const auto access : {Access::ReadWrite, Access::ReadOnly}) {
            std::shared_ptr<WaveDocument> document;
            auto opened = openWithin("Fifo.mrv", access, document);
            ASSERT_FALSE(opened);
            EXPECT_NE(opened.error().description.find("special file"), std::string::npos)
                << opened.error().description;
        }
    }
}

TEST_F(HostileBundle, TwoChannelsOnOneSampleFileAreRefusedInsteadOfLosingSamples) {
    makeSavedBundle("Shared.mrv");
    const std::string first = bundlePath("Shared.mrv/clip/channels/0/samples.float32").m_value;
    const std::string second = bundlePath("Shared.mrv/clip/channels/1/samples.float32").m_value;
    fs::remove(second);
    fs::create_hard_link(first, second);
    const auto before = contentsOf(bundlePath("Shared.mrv"));

    std::shared_ptr<WaveDocument> document;
    auto opened = openWithin("Shared.mrv", Access::ReadWrite, document);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, 31);
    EXPECT_NE(opened.error().description.find("channels 0 and 1 are one file"), std::string::npos)
        << opened.error().description;
    // The bundle's own fault, told in words with what was found.
    EXPECT_EQ(opened.error().cause, pxo::Cause::File);
    EXPECT_NE(opened.error().happened.find("\u201CShared.mrv\u201D is damaged"), std::string::npos);
    EXPECT_NE(opened.error().advice.find("channels 0 and 1 are one file"), std::string::npos);
    document.reset();
    EXPECT_EQ(changesSince(before, bundlePath("Shared.mrv")), std::vector<std::string>());
}

// A block that lost its size reads as no samples: opened for editing, the samples past the
// blocks still named would be cut, and a save would make the loss for good. The open is refused in
// words and leaves every file as it was; a reader still gets what the index names.
TEST_F(HostileBundle, AnIndexThatLostAKeyIsRefusedForEditingAndNothingIsCut) {
    makeSavedBundle("Sizeless.mrv");
    const std::string index = bundlePath("Sizeless.mrv/clip/channels/0/index.plist").m_value;
    std::string text = TempDir::readAll(index);
    const size_t key = text.find("<key>sizeInSamples</key>");
    ASSERT_NE(key, std::string::npos);
    const size_t end = text.find("</integer>", key) + std::string("</integer>").size();
    text.erase(key, end - key);
    TempDir::writeAll(index, text);
    const auto before = contentsOf(bundlePath("Sizeless.mrv"));

    std::shared_ptr<WaveDocument> document;
    auto opened = openWithin("Sizeless.mrv", Access::ReadWrite, document);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, 31);
    EXPECT_EQ(opened.error().cause, pxo::Cause::File);
    EXPECT_NE(opened.error().happened.find("\u201CSizeless.mrv\u201D is damaged"), std::string::npos);
    EXPECT_NE(opened.error().advice.find("channel 0: revision 1 has a block without sizeInSamples"),
              std::string::npos)
        << opened.error().advice;
    document.reset();
    EXPECT_EQ(changesSince(before, bundlePath("Sizeless.mrv")), std::vector<std::string>());

    auto read = openWithin("Sizeless.mrv", Access::ReadOnly, document);
    ASSERT_TRUE(read) << read.error().description;
    const auto clipRevision = document->audioClipRevisionIDByDocumentRevisionID(read.value());
    EXPECT_EQ(document->audioClip()->lengthOfChannelInSamples(clipRevision, 0), 0);
    EXPECT_EQ(document->audioClip()->lengthOfChannelInSamples(clipRevision, 1), 30);
    document.reset();
    EXPECT_EQ(changesSince(before, bundlePath("Sizeless.mrv")), std::vector<std::string>());
}

TEST_F(HostileBundle, ASecondWriterIsRefusedWhileReadersAreWelcome) {
    makeSavedBundle("Busy.mrv");
    std::shared_ptr<WaveDocument> writer, second, reader;
    ASSERT_TRUE(openWithin("Busy.mrv", Access::ReadWrite, writer));
    auto refused = openWithin("Busy.mrv", Access::ReadWrite, second);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 32);
    EXPECT_NE(refused.error().description.find("only be opened read-only"), std::string::npos);
    EXPECT_EQ(refused.error().cause, pxo::Cause::OtherProcess);
    EXPECT_EQ(refused.error().happened, "The document \u201CBusy.mrv\u201D is open in another Morva.");
    EXPECT_TRUE(openWithin("Busy.mrv", Access::ReadOnly, reader));
    EXPECT_TRUE(isOpenForEditingElsewhere(bundlePath("Busy.mrv")));

    // Neither a new bundle nor a save-as may replace the bundle under its writer.
    auto creator = newDocument();
    auto created = creator->initNewAtPathWithFormat(bundlePath("Busy.mrv"), formats::k44Khz32BitStereo,
                                                    formats::k44Khz32BitStereo);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, 20);
    auto other = createdDocument("Other.mrv");
    auto replaced = other->saveToPath(bundlePath("Busy.mrv"), 0);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().cause, pxo::Cause::OtherProcess);
    EXPECT_EQ(replaced.error().happened,
              "The document \u201CBusy.mrv\u201D is open in another Morva or window, or being saved there.");

    const auto edit = editedRevision(*writer, 1, 10);
    ASSERT_TRUE(writer->save(edit));
    writer.reset();
    EXPECT_FALSE(isOpenForEditingElsewhere(bundlePath("Busy.mrv")));
    ASSERT_TRUE(openWithin("Busy.mrv", Access::ReadWrite, second));
    EXPECT_EQ(second->lengthInFrames(edit), 40);
}

} // namespace
} // namespace vesk::test
