/*
 * Checks two stores of float samples: ChunkedFile, which appends to a named file and reads at any
 * element offset, and ScratchFile, a temporary file read and written at a moving head position.
 * Offsets and sizes are in elements of 4 bytes, while lengths taken from disk are in bytes. The
 * failure tests make the next write, truncate or flush fail, then check that the file object still
 * reports whole elements and appends where the good data ends.
 */
#include "vesk/storage/ChunkedFile.h"
#include "vesk/storage/ScratchFile.h"

#include "StorageTestSupport.h"

using foundation::testing::FileOperation;
using storage_test::staircase;
using vesk::ChunkedFile;
using vesk::ScratchFile;

class ChunkedFileTest : public storage_test::TempDirTest {
protected:
    vesk::Path samplesPath() const { return dir("samples.float32"); }
};

TEST_F(ChunkedFileTest, AppendsAfterExistingContentsAndReportsWhereTheyLanded) {
    {
        ChunkedFile file;
        ASSERT_TRUE(file.initWithPath(samplesPath()));
        const auto first = file.append(staircase(0, 10));
        EXPECT_EQ(first.elementsWritten, 10);
        EXPECT_EQ(first.offset, 0);
        EXPECT_TRUE(first.complete);
    }
    ChunkedFile reopened;
    ASSERT_TRUE(reopened.initWithPath(samplesPath()));
    EXPECT_EQ(reopened.size(), 10);
    const auto second = reopened.append(staircase(10, 5));
    EXPECT_EQ(second.offset, 10);
    EXPECT_EQ(reopened.size(), 15);

    // An empty append writes 0 elements and is still complete, so callers must judge failure by
    // the complete flag and not by the count.
    const auto empty = reopened.append(std::vector<float>{});
    EXPECT_EQ(empty.elementsWritten, 0);
    EXPECT_TRUE(empty.complete);

    std::vector<float> buffer(15);
    EXPECT_EQ(reopened.read(0, 15, buffer.data()), 15);
    EXPECT_EQ(buffer, staircase(0, 15));
}

TEST_F(ChunkedFileTest, ReadsPastTheEndReturnWhatExistsAndZeroTheRest) {
    ChunkedFile file;
    ASSERT_TRUE(file.initWithPath(samplesPath()));
    (void)file.append(staircase(1, 10));

    // The samples start at 1 and the buffer is filled with 99, so a zero in the result can only
    // have been put there by the read. Elements 7 to 9 exist and the other three places are
    // cleared.
    std::vector<float> buffer(6, 99.0f);
    EXPECT_EQ(file.read(7, 6, buffer.data()), 3);
    EXPECT_EQ(buffer, (std::vector<float>{8, 9, 10, 0, 0, 0}));

    std::vector<float> beyond(4, 99.0f);
    EXPECT_EQ(file.read(12, 4, beyond.data()), 0);
    EXPECT_EQ(beyond, std::vector<float>(4, 0.0f));
}

TEST_F(ChunkedFileTest, WithoutAnOpenFileEveryOperationDoesNothing) {
    ChunkedFile file;
    auto failed = file.initWithPath(dir("missing/dir/samples.float32"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 1);
    EXPECT_EQ(failed.error().description,
              "Can not fopen() file at: " + dir("missing/dir/samples.float32").string());

    const auto appended = file.append(staircase(0, 4));
    EXPECT_EQ(appended.elementsWritten, 0);
    EXPECT_FALSE(appended.complete);
    EXPECT_EQ(file.size(), 0);
    std::vector<float> buffer(3, 5.0f);
    EXPECT_EQ(file.read(0, 3, buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<float>(3, 0.0f));
    // With no file open, a flush has nothing to lose and reports success, while a truncation
    // reports failure because it cannot be carried out.
    EXPECT_TRUE(file.flush());
    EXPECT_FALSE(file.truncate(0));
}

TEST_F(ChunkedFileTest, TruncationMovesTheNextAppend) {
    ChunkedFile file;
    ASSERT_TRUE(file.initWithPath(samplesPath()));
    (void)file.append(staircase(0, 20));
    ASSERT_TRUE(file.truncate(8));
    const auto appended = file.append(staircase(100, 5));
    EXPECT_EQ(appended.offset, 8);
    EXPECT_EQ(file.size(), 13);
    EXPECT_EQ(storage_test::fileLength(samplesPath()), 13 * 4);
}

TEST_F(ChunkedFileTest, TornLastElementIsIgnoredAndAppendsStayOnTheGrid) {
    // The file is 14 bytes: three whole elements and half of a fourth. The append must start at
    // byte 12, over the stray bytes; starting at 14 would put each later sample out of step with
    // the 4-byte grid.
    storage_test::writeFileBytes(samplesPath(), std::string(4 * 3 + 2, '\0'));
    ChunkedFile file;
    ASSERT_TRUE(file.initWithPath(samplesPath()));
    EXPECT_EQ(file.size(), 3);
    EXPECT_EQ(file.append(staircase(7, 2)).offset, 3);
    std::vector<float> buffer(2);
    EXPECT_EQ(file.read(3, 2, buffer.data()), 2);
    EXPECT_EQ(buffer, staircase(7, 2));
}

TEST_F(ChunkedFileTest, ShortWriteIsCutBackAndReported) {
    for (bool truncationFails : {false, true}) {
        SCOPED_TRACE(truncationFails ? "cut-back refused too" : "cut-back works");
        ChunkedFile file;
        ASSERT_TRUE(file.initWithPath(samplesPath()));
        // Both passes use the same path, so this clears the 7 elements the first one leaves
        // behind.
        ASSERT_TRUE(file.truncate(0));
        (void)file.append(staircase(0, 4));

        foundation::testing::failNth(FileOperation::Write, 1);
        // When the cut-back fails as well, the 14 stray bytes stay on disk, so the length on disk
        // is checked only in the other pass. size() must report 4 in both, and the next append
        // must write over the leftovers at element 4.
        if (truncationFails) foundation::testing::failNth(FileOperation::Truncate, 1);
        const auto failed = file.append(staircase(50, 7)); // half of 28 bytes lands: a torn element
        EXPECT_FALSE(failed.complete);
        EXPECT_EQ(failed.elementsWritten, 0);
        EXPECT_EQ(file.size(), 4);
        if (!truncationFails) {
            EXPECT_EQ(storage_test::fileLength(samplesPath()), 16);
        }

        const auto next = file.append(staircase(200, 3));
        EXPECT_TRUE(next.complete);
        EXPECT_EQ(next.offset, 4);
        std::vector<float> buffer(7);
        EXPECT_EQ(file.read(0, 7, buffer.data()), 7);
        EXPECT_EQ(buffer, (std::vector<float>{0, 1, 2, 3, 200, 201, 202}));
        foundation::testing::clearFailures();
    }
}

TEST_F(ChunkedFileTest, RefusedFlushIsReported) {
    ChunkedFile file;
    ASSERT_TRUE(file.initWithPath(samplesPath()));
    (void)file.append(staircase(0, 4));
    foundation::testing::failNth(FileOperation::Flush, 1);
    EXPECT_FALSE(file.flush());
    // The planned failure applies to one call, so a second flush on the same file succeeds.
    EXPECT_TRUE(file.flush());
}

TEST(ScratchFile, ReadsBackInSlicesUntilTheEnd) {
    ScratchFile scratch;
    ASSERT_TRUE(scratch.isOpen());
    EXPECT_EQ(scratch.writeToHeadPosition(staircase(0, 10)), 10);
    EXPECT_EQ(scratch.tell(), 10);
    // Writing leaves the head at 10, so it has to go back to 0 before the loop can read anything.
    EXPECT_EQ(scratch.seek(0), 0);

    std::vector<float> slice;
    std::vector<size_t> sizes;
    std::vector<float> all;
    // The slice is resized to what was read: 4, 4, then 2. The final call returns 0 and empties
    // it, which ends the loop without leaving old samples behind.
    while (scratch.readFromHeadPosition(slice, 4) > 0) {
        sizes.push_back(slice.size());
        all.insert(all.end(), slice.begin(), slice.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 2}));
    EXPECT_TRUE(slice.empty());
    EXPECT_EQ(all, staircase(0, 10));

    EXPECT_EQ(scratch.readFromOffset(slice, 8, 5), 2);
    EXPECT_EQ(slice, (std::vector<float>{8, 9}));
    EXPECT_EQ(scratch.readFromOffset(slice, 12, 5), 0);
    EXPECT_TRUE(slice.empty());
    EXPECT_EQ(scratch.seek(-1), -1);
}

TEST(ScratchFile, LeavesNoNameInTheTemporaryDirectory) {
    const auto before = vesk::utils::fs::enumerateDirectoryAtPath(vesk::utils::fs::temporaryDirectory());
    ScratchFile scratch;
    ASSERT_TRUE(scratch.isOpen());
    (void)scratch.writeToHeadPosition(staircase(0, 3));
    // The directory is listed again while the scratch file is still open and holds data, so a name
    // removed only on closing would be noticed.
    EXPECT_EQ(vesk::utils::fs::enumerateDirectoryAtPath(vesk::utils::fs::temporaryDirectory()).size(),
              before.size());
}
