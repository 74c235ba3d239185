#include "vesk/storage/BlockBuffer.h"

#include "StorageTestSupport.h"
#include "platform/foundation/PropertyList.h"
#include "testsupport/AllocationCounter.h"

#include <plist/plist.h>

using foundation::PlistValue;
using foundation::testing::FileOperation;
using storage_test::staircase;
using vesk::BlockBuffer;
using vesk::BlockList;
using vesk::Int64;

namespace {

PlistValue block(Int64 linear, Int64 size, Int64 file) {
    return PlistValue::Dictionary{
        {"linearOffsetInSamples", linear}, {"sizeInSamples", size}, {"fileOffsetInItems", file}};
}

PlistValue revision(Int64 id, PlistValue::Array blocks, Int64 counter = 0) {
    return PlistValue::Dictionary{
        {"ID", id},
        {"state", PlistValue::Dictionary{{"timeSinceOptimization", counter}, {"blocks", std::move(blocks)}}}};
}

PlistValue index(PlistValue::Array revisions) {
    return PlistValue::Dictionary{{"revisions", std::move(revisions)}};
}

// An index as another writer may give it: its entries' text inside the revisions array.
std::string xmlIndex(const std::string& entries) {
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>revisions</key><array>" + entries +
           "</array></dict></plist>";
}

std::string binaryList(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return binary;
}

} // namespace

class IndexFileTest : public storage_test::ChannelDirTest {
protected:
    // A channel directory with a sample file of fileLength elements and the given index.
    void writeChannel(Int64 fileLength, const PlistValue& indexFile) {
        ASSERT_TRUE(vesk::utils::fs::createDir(channelDir()));
        storage_test::writeFileBytes(samplesPath(), std::string(static_cast<size_t>(fileLength) * 4, '\x01'));
        ASSERT_TRUE(foundation::writePropertyListAtomically(indexFile, indexPath().string()));
    }
};

TEST_F(IndexFileTest, EmptyBufferWritesOneEmptyRevision) {
    {
        BlockBuffer buffer;
        ASSERT_TRUE(buffer.createAtPath(channelDir()));
        ASSERT_TRUE(buffer.save());
    }
    const auto stored = foundation::readPropertyList(indexPath().string());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, index({revision(0, {})}));

    BlockBuffer loaded;
    ASSERT_TRUE(loaded.loadFromPath(channelDir()));
    EXPECT_EQ(loaded.revisionIDs(), (std::vector<vesk::BlockBufferRevisionID>{0}));
    EXPECT_EQ(loaded.allocateNewRevision(0), 1);
}

TEST_F(IndexFileTest, RoundTripKeepsIdsBlocksAndCounters) {
    {
        BlockBuffer buffer;
        ASSERT_TRUE(buffer.createAtPath(channelDir()));
        EXPECT_EQ(buffer.writeData(0, 0, staircase(0, 700)), 700);
        for (int i = 0; i < 5; ++i)
            (void)buffer.allocateNewRevision(0);
        for (int discarded : {1, 3, 4})
            buffer.discardRevision(discarded);
        buffer.mutableStateForRevision(2) = {{{0, 100, 0}, {100, 50, 600}}, 3};
        buffer.mutableStateForRevision(5) = {{{0, 10, 5}}, 9};
        ASSERT_TRUE(buffer.save());
    }
    const auto stored = foundation::readPropertyList(indexPath().string());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, index({revision(0, {block(0, 700, 0)}, 1),
                              revision(2, {block(0, 100, 0), block(100, 50, 600)}, 3),
                              revision(5, {block(0, 10, 5)}, 9)}));

    BlockBuffer loaded;
    ASSERT_TRUE(loaded.loadFromPath(channelDir()));
    EXPECT_EQ(loaded.revisionIDs(), (std::vector<vesk::BlockBufferRevisionID>{0, 2, 5}));
    EXPECT_EQ(loaded.stateForRevision(2), (vesk::BlockBufferRevisionState{{{0, 100, 0}, {100, 50, 600}}, 3}));
    EXPECT_EQ(loaded.allocateNewRevision(0), 6);
}

TEST_F(IndexFileTest, LaterDuplicateIdWinsAndMissingKeysReadAsZero) {
    const PlistValue sizeless =
        PlistValue::Dictionary{{"linearOffsetInSamples", Int64{0}}, {"fileOffsetInItems", Int64{4}}};
    writeChannel(100, index({revision(3, {block(0, 10, 0)}), revision(3, {block(0, 20, 50)}),
                             revision(4, {sizeless}), PlistValue::Dictionary{{"ID", Int64{6}}}}));
    BlockBuffer buffer;
    ASSERT_TRUE(buffer.loadFromPath(channelDir()));
    EXPECT_EQ(buffer.blocksForRevision(3), (BlockList{{0, 20, 50}}));
    EXPECT_EQ(buffer.blocksForRevision(4), (BlockList{{0, 0, 4}}));
    EXPECT_TRUE(buffer.blocksForRevision(6).empty());
    EXPECT_EQ(buffer.allocateNewRevision(3), 7);
    EXPECT_FALSE(buffer.indexGap().empty());
}

// Samples past the furthest block of an index go at an open only when every revision of it was
// read whole: a key read as 0, or a revision listed twice, may hide blocks that reach them.
TEST_F(IndexFileTest, AnIndexNotReadWholeCutsNoSamples) {
    const auto without = [](const char* key) {
        PlistValue::Dictionary fields = *block(0, 100, 0).dictionary();
        fields.erase(key);
        return PlistValue(fields);
    };
    const struct {
        const char* name;
        PlistValue file;
        std::string gap; // empty for an index read whole
    } cases[] = {
        {"a whole index", index({revision(0, {block(0, 100, 0)}), revision(1, {block(0, 60, 100)})}), ""},
        {"a block without its size",
         index({revision(0, {block(0, 40, 0)}), revision(2, {without("sizeInSamples")})}),
         "revision 2 has a block without sizeInSamples"},
        {"a block without its file offset", index({revision(0, {without("fileOffsetInItems")})}),
         "revision 0 has a block without fileOffsetInItems"},
        {"a state without blocks",
         index(
             {revision(0, {block(0, 40, 0)}),
              PlistValue::Dictionary{
                  {"ID", Int64{1}}, {"state", PlistValue::Dictionary{{"timeSinceOptimization", Int64{0}}}}}}),
         "revision 1 has no blocks"},
        {"a revision without a state",
         index({revision(0, {block(0, 40, 0)}), PlistValue::Dictionary{{"ID", Int64{1}}}}),
         "revision 1 has no state"},
        {"a revision without an ID",
         index({revision(0, {block(0, 40, 0)}, 0),
                PlistValue::Dictionary{{"state", PlistValue::Dictionary{{"timeSinceOptimization", Int64{0}},
                                                                        {"blocks", PlistValue::Array{}}}}}}),
         "a revision has no ID"},
        {"a revision listed twice", index({revision(0, {block(0, 100, 0)}), revision(0, {block(0, 40, 0)})}),
         "revision 0 is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vesk::utils::fs::deleteItemAtPath(channelDir());
        writeChannel(200, c.file);
        {
            BlockBuffer buffer;
            ASSERT_TRUE(buffer.loadFromPath(channelDir()));
            EXPECT_EQ(buffer.indexGap(), c.gap);
            EXPECT_TRUE(buffer.cutSamplesNoIndexReaches());
        }
        EXPECT_EQ(storage_test::fileLength(samplesPath()), (c.gap.empty() ? 160 : 200) * 4);
    }
}

// The index as saved is read in one pass over its text; any other layout of the same list, as
// another writer may give it, goes through the general reader to the same revisions.
TEST_F(IndexFileTest, IndexInAnotherLayoutReadsTheSameRevisions) {
    const PlistValue file = index({revision(0, {block(0, 10, 0), block(10, 5, 40)}, 2), revision(7, {}, 1),
                                   revision(9, {block(0, 30, 60)})});
    writeChannel(100, file);
    std::vector<vesk::BlockBufferRevisionState> asWritten;
    {
        BlockBuffer buffer;
        ASSERT_TRUE(buffer.loadFromPath(channelDir()));
        for (const auto id : buffer.revisionIDs())
            asWritten.push_back(buffer.stateForRevision(id));
    }
    std::string text = storage_test::fileBytes(indexPath());
    for (size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t', at))
        text.replace(at, 1, "  ");
    storage_test::writeFileBytes(indexPath(), text);
    BlockBuffer buffer;
    ASSERT_TRUE(buffer.loadFromPath(channelDir()));
    ASSERT_EQ(buffer.revisionIDs(), (std::vector<vesk::BlockBufferRevisionID>{0, 7, 9}));
    for (size_t i = 0; i < asWritten.size(); ++i)
        EXPECT_EQ(buffer.stateForRevision(buffer.revisionIDs()[i]), asWritten[i]);
    EXPECT_EQ(asWritten[0], (vesk::BlockBufferRevisionState{{{0, 10, 0}, {10, 5, 40}}, 2}));
}

// Every damaged index is refused with the loader's error, and the sample file stays untouched.
TEST_F(IndexFileTest, DamagedIndexIsRefusedAndLeavesTheSampleFileAlone) {
    constexpr Int64 kMax = std::numeric_limits<Int64>::max();
    const std::vector<std::pair<const char*, PlistValue>> cases{
        {"negative size", index({revision(0, {block(0, -5, 0)})})},
        {"negative file offset", index({revision(0, {block(0, 5, -1)})})},
        {"negative position", index({revision(0, {block(-10, 5, 0)})})},
        {"negative id", index({revision(-2, {})})},
        {"id that leaves no room for the next", index({revision(kMax, {})})},
        {"negative counter", index({revision(0, {}, -1)})},
        {"block past the sample file", index({revision(0, {block(0, 60, 50)})})},
        {"overflowing position", index({revision(0, {block(kMax - 2, 10, 0)})})},
        {"overflowing file run", index({revision(0, {block(0, 10, kMax - 2)})})},
        {"overlapping blocks", index({revision(0, {block(0, 50, 0), block(40, 20, 60)})})},
        {"size of the wrong kind",
         index({revision(0, {PlistValue::Dictionary{{"linearOffsetInSamples", Int64{0}},
                                                    {"sizeInSamples", "ten"},
                                                    {"fileOffsetInItems", Int64{0}}}})})},
        {"revisions of the wrong kind", PlistValue::Dictionary{{"revisions", Int64{3}}}},
        {"revision of the wrong kind", index({PlistValue("revision")})},
        {"blocks of the wrong kind",
         index({PlistValue::Dictionary{{"ID", Int64{0}},
                                       {"state", PlistValue::Dictionary{{"blocks", true}}}}})},
        {"root of the wrong kind", PlistValue(PlistValue::Array{})},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        writeChannel(100, file);
        const auto samplesBefore = storage_test::fileBytes(samplesPath());
        {
            BlockBuffer buffer;
            auto loaded = buffer.loadFromPath(channelDir());
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().code, 1);
            EXPECT_TRUE(loaded.error().description.starts_with("A channel's block list is damaged: "))
                << loaded.error().description;
            EXPECT_TRUE(loaded.error().description.ends_with(" (" + indexPath().string() + ")"))
                << loaded.error().description;
        }
        EXPECT_EQ(storage_test::fileBytes(samplesPath()), samplesBefore);
        vesk::utils::fs::deleteItemAtPath(channelDir());
    }
}

TEST_F(IndexFileTest, MissingOrUnreadableIndexFailsAndKeepsRevisions) {
    ASSERT_TRUE(vesk::utils::fs::createDir(channelDir()));
    storage_test::writeFileBytes(samplesPath(), std::string(400, '\x02'));
    {
        BlockBuffer buffer;
        auto missing = buffer.loadFromPath(channelDir());
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().description, "File does not exist: " + indexPath().string());
    }
    EXPECT_EQ(storage_test::fileLength(samplesPath()), 400);

    BlockBuffer buffer;
    ASSERT_TRUE(buffer.createAtPath(channelDir()));
    buffer.mutableBlocksForRevision(0) = {{0, 100, 0}};
    storage_test::writeFileBytes(indexPath(), "not a property list");
    auto unreadable = buffer.loadRevisionStateFromFile(indexPath());
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, 1);
    EXPECT_EQ(buffer.blocksForRevision(0), (BlockList{{0, 100, 0}}));
}

TEST_F(IndexFileTest, FailedWriteLeavesThePreviousIndex) {
    BlockBuffer buffer;
    ASSERT_TRUE(buffer.createAtPath(channelDir()));
    ASSERT_TRUE(buffer.save());
    const auto saved = storage_test::fileBytes(indexPath());
    EXPECT_EQ(buffer.writeData(0, 0, staircase(0, 10)), 10);
    for (auto operation : {FileOperation::Write, FileOperation::Rename}) {
        foundation::testing::failNth(operation, 1, false);
        auto failed = buffer.save();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().description, "Can not write to block state file: " + indexPath().string());
        EXPECT_EQ(storage_test::fileBytes(indexPath()), saved);
        foundation::testing::clearFailures();
    }
}

// Keys in any order, members the index does not know, comments, a later duplicate key replacing
// an earlier one, and the same index as a binary list: all read as the index we write.
TEST_F(IndexFileTest, IndexInAnyKeyOrderOrAsABinaryListReadsTheSameRevisions) {
    writeChannel(100, index({revision(0, {block(0, 10, 0), block(10, 5, 40)}, 2), revision(7, {}, 1),
                             revision(9, {block(0, 30, 60)})}));
    const auto revisionsIn = [this] {
        BlockBuffer buffer;
        EXPECT_TRUE(buffer.loadFromPath(channelDir()));
        std::vector<std::pair<vesk::BlockBufferRevisionID, vesk::BlockBufferRevisionState>> states;
        for (const auto id : buffer.revisionIDs())
            states.emplace_back(id, buffer.stateForRevision(id));
        return states;
    };
    const auto ours = revisionsIn();
    ASSERT_EQ(ours.size(), 3u);
    const std::string ourText = storage_test::fileBytes(indexPath());

    const std::string reordered =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- another writer -->\n<plist "
        "version=\"1.0\">\n<dict>\n"
        "  <key>revisions</key> <string>replaced by the later key</string>\n"
        "  <key>other</key> <array><dict><key>ID</key><string>not a revision</string></dict></array>\n"
        "  <key>revisions</key>\n  <array>\n"
        "    <dict>\n"
        "      <key>state</key>\n      <dict>\n"
        "        <key>blocks</key> <array>\n"
        "          <dict><key>sizeInSamples</key><integer>10</integer><key>fileOffsetInItems</key>"
        "<integer>0</integer><key>linearOffsetInSamples</key><integer>0</integer></dict>\n"
        "          <!-- between blocks -->\n"
        "          <dict><key>note</key><dict><key>sizeInSamples</key><string>not a field</string></dict>"
        "<key>sizeInSamples</key><string>ten</string><key>linearOffsetInSamples</key><integer>10</integer>"
        "<key>sizeInSamples</key><integer>5</integer><key>fileOffsetInItems</key><integer>40</integer></"
        "dict>\n"
        "        </array>\n"
        "        <key>timeSinceOptimization</key><integer>2</integer>\n"
        "      </dict>\n"
        "      <key>ID</key> <integer>0</integer>\n"
        "    </dict>\n"
        "    <dict><key>state</key><dict><key>blocks</key><integer>1</integer><key>blocks</key><array/>"
        "<key>timeSinceOptimization</key><integer>1</integer></dict><key>ID</key><integer>7</integer></"
        "dict>\n"
        "    <dict><key>ID</key><integer>9</integer><key>state</key><dict><key>blocks</key><array><dict>"
        "<key>fileOffsetInItems</key><integer>60</integer><key>sizeInSamples</key><integer>30</integer>"
        "<key>linearOffsetInSamples</key><integer>0</integer></dict></array>"
        "<key>timeSinceOptimization</key><integer>0</integer></dict></dict>\n"
        "  </array>\n</dict>\n</plist>\n";
    for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
             {"reordered", reordered}, {"binary", binaryList(ourText)}}) {
        SCOPED_TRACE(name);
        storage_test::writeFileBytes(indexPath(), text);
        EXPECT_EQ(revisionsIn(), ours);
    }
}

// A damaged index is refused with the reason its first damaged entry gives, in the order its
// fields are judged (ID, state, counter, blocks), wherever they stand in the file.
TEST_F(IndexFileTest, DamagedIndexIsRefusedWithTheReasonOfItsFirstDamage) {
    const std::string ours = [this] {
        writeChannel(100, index({revision(0, {block(0, 10, 0), block(10, 5, 40)}, 2)}));
        return storage_test::fileBytes(indexPath());
    }();
    const std::string badBlock = "<dict><key>sizeInSamples</key><string>ten</"
                                 "string><key>linearOffsetInSamples</key><integer>0</integer>"
                                 "<key>fileOffsetInItems</key><integer>0</integer></dict>";
    const std::string stateWithBadBlock =
        "<key>state</key><dict><key>blocks</key><array>" + badBlock + "</array></dict>";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {xmlIndex("<dict>" + stateWithBadBlock + "<key>ID</key><integer>5</integer></dict>"),
         "revision 5 has a malformed block: key 'sizeInSamples' is not an integer"},
        {xmlIndex("<dict>" + stateWithBadBlock + "<key>ID</key><integer>-1</integer></dict>"),
         "a revision has no valid ID"},
        {xmlIndex("<dict><key>ID</key><string>1</string></dict>"),
         "a revision entry: key 'ID' is not an integer"},
        {xmlIndex("<dict><key>state</key><array/><key>ID</key><integer>2</integer></dict>"),
         "revision 2: key 'state' is not a dictionary"},
        {xmlIndex("<dict><key>ID</key><integer>3</integer><key>state</key><dict><key>blocks</key><array>" +
                  badBlock + "</array><key>timeSinceOptimization</key><real>1</real></dict></dict>"),
         "revision 3: key 'timeSinceOptimization' is not an integer"},
        {xmlIndex("<dict><key>ID</key><integer>4</integer><key>state</key><dict><key>blocks</key><array>"
                  "<integer>1</integer></array></dict></dict>"),
         "revision 4 has a block that is not a dictionary"},
        {xmlIndex("<dict><key>ID</key><integer>1</integer></dict><true/><dict>" + stateWithBadBlock +
                  "<key>ID</key><integer>6</integer></dict>"),
         "a revision entry is not a dictionary"},
        {xmlIndex(
             "<dict><key>ID</key><integer>1</integer><key>state</key><dict><key>blocks</key><array>"
             "<dict><key>sizeInSamples</key><integer>60</integer><key>linearOffsetInSamples</key><integer>0"
             "</integer><key>fileOffsetInItems</key><integer>50</integer></dict></array></dict></dict>"),
         "revision 1 has a block outside the sample file"},
        {"<plist><dict><key>revisions</key><dict/></dict></plist>", "key 'revisions' is not an array"},
        {"<plist><array/></plist>", "the root is not a dictionary"},
        {ours.substr(0, ours.find("<key>sizeInSamples</key>") + 8), "<key> is not closed"},
        {binaryList(xmlIndex("<dict><key>ID</key><integer>2</integer><key>state</key><dict><key>blocks</key>"
                             "<array><string>a block</string></array></dict></dict>")),
         "revision 2 has a block that is not a dictionary"},
        {binaryList(ours).substr(0, 60), "the binary property list has a damaged trailer"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(reason);
        storage_test::writeFileBytes(indexPath(), text);
        BlockBuffer buffer;
        ::testing::internal::CaptureStderr();
        const auto loaded = buffer.loadFromPath(channelDir());
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(loaded);
        // Said first, so that a message quoting the start of it says what is wrong.
        EXPECT_EQ(loaded.error().description,
                  "A channel's block list is damaged: " + reason + " (" + indexPath().string() + ")");
        EXPECT_NE(log.find(indexPath().string() + ": " + reason), std::string::npos) << log;
    }
}

// A long history's index costs allocations for the growth of each revision's block list, never
// one per block.
TEST_F(IndexFileTest, ReadingAnIndexAllocatesNothingPerBlock) {
    if (!testsupport::kCountsAllocations) GTEST_SKIP() << "the sanitizer's malloc counts nothing";
    const auto allocationsToLoad = [this](Int64 blocksPerRevision) {
        PlistValue::Array blocks;
        for (Int64 i = 0; i < blocksPerRevision; ++i)
            blocks.push_back(block(i, 1, i));
        writeChannel(blocksPerRevision, index({revision(0, blocks), revision(1, blocks)}));
        BlockBuffer buffer;
        EXPECT_TRUE(buffer.loadFromPath(channelDir()));
        testsupport::AllocationCounter allocations;
        EXPECT_TRUE(buffer.loadRevisionStateFromFile(indexPath()));
        const int counted = allocations.allocations();
        vesk::utils::fs::deleteItemAtPath(channelDir());
        return counted;
    };
    // Each list grows by doubling: three more steps each for eight times the blocks.
    EXPECT_LE(allocationsToLoad(8000) - allocationsToLoad(1000), 2 * 2 * 3);
}
