/*
 * Checks that BlockBuffer edits change which file samples a revision plays, and that its sample
 * and index files stay consistent through saves, failures and reopening. A block {linearAddress,
 * size, fileOffset} maps a stretch of a revision's timeline to elements in the sample file; writes
 * and inserts append new samples at the end of that file and then rework the block list. Tests
 * plant a block list directly, run an edit, then compare the list, the audio read back or the file
 * length on disk. Destroying a buffer can shorten the sample file, so the point at which a test
 * releases its buffer is part of what it checks.
 */
#include "vesk/storage/BlockBuffer.h"

#include "StorageTestSupport.h"
#include "platform/foundation/FileCallCount.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

using foundation::testing::FileOperation;
using storage_test::staircase;
using vesk::Block;
using vesk::BlockBuffer;
using vesk::BlockList;
using vesk::Int64;
using Op = vesk::BlockBuffer::DuplicateOperation;

namespace {

// Sample i of the file holds the value i, so a read shows which file elements it came from.
std::string staircaseBytes(size_t count) {
    const auto samples = staircase(0, count);
    // Each sample is a 4-byte float copied in native byte order. Whole numbers this small are
    // exact as floats, so the tests can compare samples with plain equality.
    std::string bytes(count * 4, '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

// The base fixture supplies the channel folder and the sample and index paths. Tests that loop
// over cases delete the folder themselves, so makeBuffer creates it afresh each time.
class BlockBufferTest : public storage_test::ChannelDirTest {
protected:
    // A buffer over a staircase sample file of fileLength elements whose revision 0 holds blocks.
    std::unique_ptr<BlockBuffer> makeBuffer(Int64 fileLength, const BlockList& blocks = {}) {
        vesk::utils::fs::createDir(channelDir());
        // The sample file has to exist before createAtPath, which keeps its contents: the first
        // append then lands at element fileLength, the file offset the expected lists use for new
        // blocks.
        storage_test::writeFileBytes(samplesPath(), staircaseBytes(static_cast<size_t>(fileLength)));
        auto buffer = std::make_unique<BlockBuffer>();
        EXPECT_TRUE(buffer->createAtPath(channelDir()));
        // The list is planted as given, so tests can set up unsorted, gappy or extreme mappings
        // that ordinary edits would not produce. A block that is going to be read must stay within
        // fileLength.
        buffer->mutableBlocksForRevision(0) = blocks;
        return buffer;
    }

    // Reading stops at a gap, so for a revision with gaps this returns just the samples before the
    // first one, fewer than size(id).
    static std::vector<float> readAll(const BlockBuffer& buffer, vesk::BlockBufferRevisionID id) {
        std::vector<float> out;
        buffer.readData(id, 0, buffer.size(id), out);
        return out;
    }
};

TEST_F(BlockBufferTest, NewBufferHasEmptyRevisionZeroAndIssuesIdsFromOne) {
    BlockBuffer buffer;
    ASSERT_TRUE(buffer.createAtPath(channelDir()));
    EXPECT_EQ(buffer.revisionIDs(), (std::vector<vesk::BlockBufferRevisionID>{0}));
    EXPECT_EQ(buffer.size(0), 0);
    EXPECT_EQ(buffer.allocateNewRevision(0), 1);
    EXPECT_TRUE(vesk::utils::fs::pathExists(samplesPath()));
    // Creating a buffer makes the sample file at once, but the index does not exist until a save.
    EXPECT_FALSE(vesk::utils::fs::pathExists(indexPath()));
}

// The worked examples: {linearAddress, size, fileOffset} before, the edit, the list after.
TEST_F(BlockBufferTest, EditsRemapBlocksAsInTheWorkedExamples) {
    // The edit returns the number of elements it wrote, inserted or deleted. The after list is
    // compared in stored order, not timeline order: a write or insert puts its new block last,
    // wherever it sits on the timeline.
    struct Case {
        const char* name;
        Int64 fileLength;
        BlockList before;
        std::function<Int64(BlockBuffer&)> edit;
        Int64 result;
        BlockList after;
    };
    // In the first case the write covers 50 to 150. The first block keeps its 50 leading elements,
    // the second keeps its last 50 and so starts at address 150 and file offset 500 + 50 = 550,
    // and the new samples land at the file's end, 600. In the delete case the tail from 500 on
    // keeps file offset 500 but moves up to address 300.
    const std::vector<Case> cases{
        {"write overlapping two blocks",
         600,
         {{0, 100, 0}, {100, 100, 500}},
         [](BlockBuffer& b) { return b.writeData(0, 50, staircase(0, 100)); },
         100,
         {{0, 50, 0}, {150, 50, 550}, {50, 100, 600}}},
        {"write inside one block",
         1000,
         {{0, 1000, 0}},
         [](BlockBuffer& b) { return b.writeData(0, 100, staircase(0, 50)); },
         50,
         {{0, 100, 0}, {150, 850, 150}, {100, 50, 1000}}},
        {"write at the end",
         100,
         {{0, 100, 0}},
         [](BlockBuffer& b) { return b.writeData(0, 100, staircase(0, 10)); },
         10,
         {{0, 100, 0}, {100, 10, 100}}},
        {"insert at the start",
         100,
         {{0, 100, 0}},
         [](BlockBuffer& b) { return b.insertData(0, 0, staircase(0, 10)); },
         10,
         {{10, 100, 0}, {0, 10, 100}}},
        {"delete inside one block",
         1000,
         {{0, 1000, 0}},
         [](BlockBuffer& b) { return b.deleteData(0, 300, 200); },
         200,
         {{0, 300, 0}, {300, 500, 500}}},
        {"write of nothing",
         100,
         {{0, 100, 0}},
         [](BlockBuffer& b) { return b.writeData(0, 30, {}); },
         0,
         {{0, 100, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = makeBuffer(c.fileLength, c.before);
        EXPECT_EQ(c.edit(*buffer), c.result);
        EXPECT_EQ(buffer->blocksForRevision(0), c.after);
        EXPECT_EQ(buffer->size(0), vesk::sizeForBlockList(c.after));
        // The buffer goes before its folder, because its destructor still works on the sample
        // file.
        buffer.reset();
        vesk::utils::fs::deleteItemAtPath(channelDir());
    }
}

TEST_F(BlockBufferTest, DuplicateInsertsOrOverwritesByReference) {
    struct Case {
        const char* name;
        Op op;
        Int64 dstOffset;
        BlockList after;
    };
    // The source range is elements 100 to 400 of revision 0, at file offset 100. Inserting it at
    // 200 splits the destination block {0, 500, 2000}: the first 200 stay, and the other 300 move
    // to address 500 with file offset 2200. Overwriting at 400 replaces the last 100 and extends
    // the revision to 700.
    const std::vector<Case> cases{
        {"overwrite past the end", Op::Overwrite, 400, {{0, 400, 2000}, {400, 300, 100}}},
        {"insert", Op::Insert, 200, {{0, 200, 2000}, {200, 300, 100}, {500, 300, 2200}}},
        {"overwrite inside", Op::Overwrite, 100, {{0, 100, 2000}, {100, 300, 100}, {400, 100, 2400}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = makeBuffer(2500, {{0, 1000, 0}});
        // A new revision starts with its parent's blocks, so its list is replaced here to make
        // source and destination point at different parts of the file.
        const auto destination = buffer->allocateNewRevision(0);
        buffer->mutableBlocksForRevision(destination) = {{0, 500, 2000}};
        EXPECT_TRUE(buffer->duplicateData(0, 100, 300, destination, c.dstOffset, c.op));
        EXPECT_EQ(buffer->blocksForRevision(destination), c.after);
        EXPECT_EQ(buffer->blocksForRevision(0), (BlockList{{0, 1000, 0}}));
        // Duplication adds no samples: both revisions refer to the same file elements, which is
        // why existing samples must not be overwritten in place.
        EXPECT_EQ(storage_test::fileLength(samplesPath()), 2500 * 4);
        buffer.reset();
        vesk::utils::fs::deleteItemAtPath(channelDir());
    }
}

TEST_F(BlockBufferTest, RefusedEditsChangeNothing) {
    auto buffer = makeBuffer(800, {{0, 800, 0}});
    // Against 800 elements, these run past the end (700 + 200 = 900), start at the end, have no
    // length, and start below zero. A delete that runs over is refused whole, not shortened to
    // fit.
    const std::vector<std::pair<Int64, Int64>> deletes{{700, 200}, {800, 1}, {10, 0}, {-1, 5}};
    for (const auto& [offset, length] : deletes)
        EXPECT_EQ(buffer->deleteData(0, offset, length), 0) << offset << "," << length;
    const auto empty = buffer->allocateNewRevision(0);
    buffer->mutableBlocksForRevision(empty).clear();
    EXPECT_EQ(buffer->deleteData(empty, 0, 1), 0);

    // A write or insert that would leave a gap, and duplicates outside their revisions.
    EXPECT_EQ(buffer->writeData(0, 801, staircase(0, 3)), 0);
    EXPECT_EQ(buffer->insertData(0, -1, staircase(0, 3)), 0);
    // The source range would end at 900, past the 800 elements. The next call fails on its
    // destination instead: 801 would leave a gap, as it would for a write.
    EXPECT_FALSE(buffer->duplicateData(0, 700, 200, 0, 0, Op::Insert));
    EXPECT_FALSE(buffer->duplicateData(0, 0, 10, 0, 801, Op::Overwrite));
    EXPECT_FALSE(buffer->duplicateData(0, 0, 10, 0, 0, static_cast<Op>(7)));

    EXPECT_EQ(buffer->blocksForRevision(0), (BlockList{{0, 800, 0}}));
    // A refusal has to come before any samples are appended; otherwise the block list would look
    // untouched while the file had grown beyond 3200 bytes.
    EXPECT_EQ(storage_test::fileLength(samplesPath()), 800 * 4);

    // A revision that ends at the largest position (only a crafted index holds one): growing it
    // would overflow, so inserts, appends and inserted duplicates are refused.
    constexpr Int64 kMax = std::numeric_limits<Int64>::max();
    const auto far = buffer->allocateNewRevision(0);
    // The second block ends exactly at kMax, which still fits in Int64. Inserting 3 elements would
    // push that end to kMax + 3, and so would writing 3 at kMax, although that offset is the
    // revision's end and leaves no gap.
    buffer->mutableBlocksForRevision(far) = {{0, 10, 0}, {kMax - 10, 10, 20}};
    EXPECT_EQ(buffer->insertData(far, 0, staircase(0, 3)), 0);
    EXPECT_EQ(buffer->writeData(far, kMax, staircase(0, 3)), 0);
    EXPECT_FALSE(buffer->duplicateData(0, 0, 5, far, 0, Op::Insert));
    EXPECT_EQ(buffer->blocksForRevision(far), (BlockList{{0, 10, 0}, {kMax - 10, 10, 20}}));

    // An unknown revision id throws, unlike a bad range, which is refused with a return value of 0
    // or false.
    EXPECT_THROW(buffer->size(99), std::out_of_range);
    EXPECT_THROW(buffer->writeData(99, 0, staircase(0, 3)), std::out_of_range);
}

TEST_F(BlockBufferTest, BlockListHelpersFollowTheirDefinitions) {
    // Blocks are sorted by address and joined when they are contiguous both on the timeline and in
    // the file: 0 + 100 = 100 and 500 + 100 = 600. With file offset 700 in the next case they are
    // sorted but stay apart, and the last case drops an empty block.
    EXPECT_EQ(vesk::optimizeBlockList({{100, 50, 600}, {0, 100, 500}}), (BlockList{{0, 150, 500}}));
    EXPECT_EQ(vesk::optimizeBlockList({{100, 50, 700}, {0, 100, 500}}),
              (BlockList{{0, 100, 500}, {100, 50, 700}}));
    EXPECT_EQ(vesk::optimizeBlockList({{0, 0, 9}, {0, 10, 0}}), (BlockList{{0, 10, 0}}));

    const BlockList merged{{0, 150, 500}};
    const BlockList cut{{0, 100, 500}, {100, 50, 600}};
    auto sum = [](const BlockList& blocks) {
        Int64 total = 0;
        for (const auto& b : blocks)
            total += vesk::checksumForBlock(b);
        return total;
    };
    // The checksum sum depends on where the blocks are cut: the same audio gives 1150 as one block
    // and 2350 as two. Unequal sums therefore do not prove different audio, while sameBlockMapping
    // looks past the cuts.
    EXPECT_EQ(sum(merged), 1150);
    EXPECT_EQ(sum(cut), 2350);
    EXPECT_TRUE(vesk::sameBlockMapping(merged, cut));
    // Same block-checksum sum, different audio: the mapping comparison tells them apart.
    EXPECT_EQ(sum({{0, 100, 10}, {100, 100, 20}}), sum({{0, 100, 20}, {100, 100, 10}}));
    EXPECT_FALSE(vesk::sameBlockMapping({{0, 100, 10}, {100, 100, 20}}, {{0, 100, 20}, {100, 100, 10}}));

    // The blocks cover 0 to 50 and 100 to 150. Position 120 is 20 into the second block, hence
    // file offset 300 + 20 = 320 with 30 elements left. The error code separates a gap inside the
    // revision (0) from a position past its end (44).
    const BlockList gappy{{0, 50, 0}, {100, 50, 300}};
    auto found = vesk::fileInfoForOffsetLength(gappy, 120, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found.value().fileOffset, 320);
    EXPECT_EQ(found.value().available, 30);
    auto inGap = vesk::fileInfoForOffsetLength(gappy, 60, 1);
    EXPECT_FALSE(inGap);
    EXPECT_EQ(inGap.error().code, 0);
    auto beyond = vesk::fileInfoForOffsetLength(gappy, 151, 1);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(beyond.error().code, 44);

    EXPECT_EQ(vesk::sliceBlocksAtOffset({{0, 10, 100}, {10, 10, 0}}, 5),
              (BlockList{{0, 5, 100}, {5, 5, 105}, {10, 10, 0}}));
    // The split point is a timeline position, not a distance into the block: 5 lies before a block
    // that starts at 10, so there is nothing to split.
    EXPECT_THROW(vesk::splitBlock({10, 10, 0}, 5), std::invalid_argument);
}

TEST_F(BlockBufferTest, ReadsConcatenateBlocksInTimelineOrder) {
    // The list is stored out of timeline order on purpose. A read has to follow addresses, taking
    // file elements 0, then 600, then 550.
    auto buffer = makeBuffer(700, {{0, 50, 0}, {150, 50, 550}, {50, 100, 600}});
    std::vector<float> out;
    EXPECT_EQ(buffer->readData(0, 0, 200, out), 200);
    EXPECT_EQ(out, concat({staircase(0, 50), staircase(600, 100), staircase(550, 50)}));
    // Position 195 is 45 into the block at 150, so the read starts at file element 550 + 45 = 595
    // and is shortened to the 5 that remain. A read at the very end returns 0 and also empties the
    // output vector.
    EXPECT_EQ(buffer->readData(0, 195, 10, out), 5);
    EXPECT_EQ(out, staircase(595, 5));
    EXPECT_EQ(buffer->readData(0, 200, 10, out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(buffer->readData(0, 10, 0, out), 0);

    // Reading stops at a gap.
    buffer->mutableBlocksForRevision(0) = {{0, 50, 0}, {100, 50, 300}};
    // The 10 elements from 40 to 50 are returned without zeros standing in for the gap, even
    // though more audio follows at 100.
    EXPECT_EQ(buffer->readData(0, 40, 100, out), 10);
    EXPECT_EQ(out, staircase(40, 10));
}

TEST_F(BlockBufferTest, TwentyFirstWriteOptimizesAndCountersFollowTheirParents) {
    auto buffer = makeBuffer(1000, {{0, 100, 0}, {100, 100, 150}});
    buffer->mutableStateForRevision(0).timeSinceOptimization = 20;
    // These two blocks are out of order but contiguous in both address and file, so an optimizing
    // pass shows up as a single {0, 200, 0}. With the counter already at 20, the write below
    // triggers that pass and resets it.
    buffer->mutableStateForRevision(0).blocks = {{100, 100, 100}, {0, 100, 0}};
    EXPECT_EQ(buffer->writeData(0, 200, staircase(0, 10)), 10); // lands at 1000, not contiguous
    EXPECT_EQ(buffer->stateForRevision(0).timeSinceOptimization, 0);
    EXPECT_EQ(buffer->blocksForRevision(0), (BlockList{{0, 200, 0}, {200, 10, 1000}}));

    buffer->mutableStateForRevision(0).timeSinceOptimization = 7;
    // A child revision copies its parent's counter and then counts for itself. The insert moves it
    // from 7 to 8; the delete and the duplicate leave it there.
    const auto child = buffer->allocateNewRevision(0);
    EXPECT_EQ(buffer->stateForRevision(child).timeSinceOptimization, 7);
    EXPECT_EQ(buffer->insertData(child, 5, staircase(0, 5)), 5);
    EXPECT_EQ(buffer->stateForRevision(child).timeSinceOptimization, 8);
    EXPECT_EQ(buffer->deleteData(child, 0, 5), 5);
    EXPECT_TRUE(buffer->duplicateData(child, 0, 5, child, 0, Op::Insert));
    EXPECT_EQ(buffer->stateForRevision(child).timeSinceOptimization, 8);

    // A counter at the top of its range (a crafted index) optimizes instead of overflowing.
    buffer->mutableStateForRevision(child).timeSinceOptimization = std::numeric_limits<Int64>::max();
    EXPECT_EQ(buffer->writeData(child, 0, staircase(0, 1)), 1);
    EXPECT_EQ(buffer->stateForRevision(child).timeSinceOptimization, 0);
}

TEST_F(BlockBufferTest, FailedAppendLeavesTheRevisionReadable) {
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "write");
        auto buffer = makeBuffer(300, {{0, 200, 0}, {200, 100, 200}});
        const auto before = readAll(*buffer, 0);
        // Makes the next file write fail once, so the retry further down succeeds. Position 100
        // lies inside the first block, which must come through unsplit: the list may change only
        // after the append has succeeded.
        foundation::testing::failNth(FileOperation::Write, 1);
        const auto samples = staircase(1000, 50);
        EXPECT_EQ(insert ? buffer->insertData(0, 100, samples) : buffer->writeData(0, 100, samples), 0);
        EXPECT_EQ(buffer->blocksForRevision(0), (BlockList{{0, 200, 0}, {200, 100, 200}}));
        EXPECT_EQ(readAll(*buffer, 0), before);
        EXPECT_EQ(storage_test::fileLength(samplesPath()), 300 * 4);

        // The next write lands where the failed one would have.
        EXPECT_EQ(buffer->insertData(0, 100, samples), 50);
        EXPECT_EQ(readAll(*buffer, 0), concat({staircase(0, 100), samples, staircase(100, 200)}));
        foundation::testing::clearFailures();
        buffer.reset();
        vesk::utils::fs::deleteItemAtPath(channelDir());
    }
}

TEST_F(BlockBufferTest, DestructionCutsTheSampleFileBackToItsSavedLength) {
    {
        auto buffer = makeBuffer(1000, {{0, 1000, 0}});
        ASSERT_TRUE(buffer->save());
    }
    // The unsaved pass has to run first. Both passes share one folder, and the saved pass raises
    // the saved length to 1500, after which an unsaved close would no longer cut back to 1000.
    for (bool saveInBetween : {false, true}) {
        SCOPED_TRACE(saveInBetween ? "saved" : "unsaved");
        {
            BlockBuffer buffer;
            ASSERT_TRUE(buffer.loadFromPath(channelDir()));
            EXPECT_EQ(buffer.writeData(0, buffer.size(0), staircase(0, 500)), 500);
            if (saveInBetween) {
                ASSERT_TRUE(buffer.save());
            }
        }
        EXPECT_EQ(storage_test::fileLength(samplesPath()), (saveInBetween ? 1500 : 1000) * 4);
    }
}

// A buffer whose folder is about to be removed hands its file over still open, at its full length
// and unflushed, to be closed where closing a long file may take its time.
TEST_F(BlockBufferTest, ABufferLeftForRemovalHandsItsFileOverUncutAndUnflushed) {
    {
        auto buffer = makeBuffer(1000, {{0, 1000, 0}});
        ASSERT_TRUE(buffer->save());
    }
    foundation::File handed;
    int flushes = 0;
    // The hook is set after the first save, so that save's own flush is not counted. It captures a
    // local counter and is removed before the checks.
    foundation::testing::setCallHook(FileOperation::Flush, [&](const std::string&) { ++flushes; });
    {
        BlockBuffer buffer;
        ASSERT_TRUE(buffer.loadFromPath(channelDir()));
        EXPECT_EQ(buffer.writeData(0, buffer.size(0), staircase(0, 500)), 500);
        // The callback runs when the buffer is destroyed, so the file it fills is declared outside
        // the buffer's scope.
        buffer.leaveFileOnClose([&](foundation::File file) { handed = std::move(file); });
    }
    foundation::testing::setCallHook(FileOperation::Flush, {});
    EXPECT_TRUE(handed.isOpen());
    EXPECT_EQ(handed.size(), 1500 * 4) << "cut before its removal";
    EXPECT_EQ(flushes, 0) << "flushed before its removal";
}

// A copy made with hard links (`cp -al`, or a de-duplicating tool) shares the sample file: each
// copy's index reaches its own saved samples in it, so neither open may cut or overwrite the file.
TEST_F(BlockBufferTest, HardLinkedCopiesKeepEachOthersSavedSamples) {
    {
        auto buffer = makeBuffer(1000, {{0, 1000, 0}});
        ASSERT_TRUE(buffer->save());
    }
    const vesk::Path copy = dir("copy");
    ASSERT_TRUE(vesk::utils::fs::createDir(copy));
    // The index is linked as well, yet the copy must still read its old contents after the
    // original saves. A save therefore has to put a new index file in place instead of rewriting
    // the shared one.
    for (const vesk::Path& name : {vesk::kSamplesFilename, vesk::kIndexFilename})
        std::filesystem::create_hard_link(channelDir().pathByAppendingPathComponent(name).string(),
                                          copy.pathByAppendingPathComponent(name).string());
    const auto edited = concat({staircase(0, 1000), staircase(5000, 500)});

    // The original saves an edit, then leaves unsaved samples behind.
    {
        BlockBuffer original;
        ASSERT_TRUE(original.loadFromPath(channelDir()));
        ASSERT_EQ(original.writeData(0, 1000, staircase(5000, 500)), 500);
        ASSERT_TRUE(original.save());
        ASSERT_EQ(original.writeData(0, 0, staircase(7000, 100)), 100);
    }
    // Opening the copy for editing would cut the file back to what its own index reaches.
    {
        BlockBuffer snapshot;
        ASSERT_TRUE(snapshot.loadFromPath(copy));
        // The call succeeds but removes nothing while the file has a second link: the original's
        // 500 saved samples lie beyond what this index reaches.
        EXPECT_TRUE(snapshot.cutSamplesNoIndexReaches());
        EXPECT_EQ(readAll(snapshot, 0), staircase(0, 1000));
        ASSERT_EQ(snapshot.writeData(0, 0, staircase(9000, 10)), 10);
    }
    auto original = std::make_unique<BlockBuffer>();
    ASSERT_TRUE(original->loadFromPath(channelDir()));
    EXPECT_TRUE(original->cutSamplesNoIndexReaches());
    EXPECT_EQ(readAll(*original, 0), edited);

    // Both open at once: what one saves lies past where the other opened the file, and the other's
    // next samples land after it.
    {
        BlockBuffer snapshot;
        ASSERT_TRUE(snapshot.loadFromPath(copy));
        ASSERT_EQ(original->insertData(0, 0, staircase(11000, 300)), 300);
        ASSERT_TRUE(original->save());
        // This buffer opened the file at 1610 elements, and the original has since added 300. Its
        // append must go to the current end, 1910; using the length seen at opening would
        // overwrite samples the original has saved.
        ASSERT_EQ(snapshot.insertData(0, 0, staircase(13000, 200)), 200);
        ASSERT_TRUE(snapshot.save());
        EXPECT_EQ(readAll(*original, 0), concat({staircase(11000, 300), edited}));
        EXPECT_EQ(readAll(snapshot, 0), concat({staircase(13000, 200), staircase(0, 1000)}));
    }
    const auto saved = readAll(*original, 0);
    // Closing while the copy still exists leaves the shared file uncut, so the shorter length
    // checked below comes from reopening.
    original.reset();

    // Once the copy is gone the file is the bundle's own again: an open gives back what no saved
    // revision of it reaches.
    vesk::utils::fs::deleteItemAtPath(copy);
    original = std::make_unique<BlockBuffer>();
    ASSERT_TRUE(original->loadFromPath(channelDir()));
    EXPECT_TRUE(original->cutSamplesNoIndexReaches());
    EXPECT_EQ(readAll(*original, 0), saved);
    // The original's last 300 samples end at 1910, so the copy's 200 after them are cut. The
    // unsaved 100 and 10 remain because they lie before samples still in use; a cut works from the
    // end only.
    EXPECT_EQ(storage_test::fileLength(samplesPath()), (1000 + 500 + 100 + 10 + 300) * 4);
}

TEST_F(BlockBufferTest, RefusedFlushFailsTheSaveAndKeepsTheOldIndex) {
    auto buffer = makeBuffer(100, {{0, 100, 0}});
    ASSERT_TRUE(buffer->save());
    const auto savedIndex = storage_test::fileBytes(indexPath());
    EXPECT_EQ(buffer->writeData(0, 100, staircase(0, 10)), 10);

    // Samples are flushed before the index is replaced, so a failed flush leaves the old index
    // byte for byte. A new index could otherwise name samples that never reached the disk. Closing
    // then drops the 10 unsaved elements.
    foundation::testing::failNth(FileOperation::Flush, 1);
    auto failed = buffer->save();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 2);
    EXPECT_EQ(storage_test::fileBytes(indexPath()), savedIndex);
    buffer.reset();
    EXPECT_EQ(storage_test::fileLength(samplesPath()), 100 * 4);
}

TEST_F(BlockBufferTest, SameAudioComparesMappingsNotSums) {
    auto buffer = makeBuffer(300, {{0, 100, 10}, {100, 100, 20}});
    const auto copy = buffer->allocateNewRevision(0);
    EXPECT_TRUE(buffer->sameAudio(0, copy));
    // Optimizing joins nothing here: the first block ends at file offset 110 and the second starts
    // at 20.
    buffer->optimize(copy);
    EXPECT_TRUE(buffer->sameAudio(0, copy));
    buffer->mutableBlocksForRevision(copy) = {{0, 100, 20}, {100, 100, 10}};
    // Swapping the file offsets leaves the checksum equal although the two halves now play in the
    // other order, so a matching checksum alone must not count as the same audio.
    EXPECT_EQ(buffer->checksum(0), buffer->checksum(copy));
    EXPECT_FALSE(buffer->sameAudio(0, copy));
}
