/*
 * Turns an errno value and a file path into the words a user sees, and compares them with the
 * expected text. refusedByStorage takes an existing error and returns one with a storage cause, a
 * sentence on what happened and a piece of advice, while code and description carry over. Ordinary
 * paths are told by name and folder, scratch paths without either.
 */
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vesk {
namespace {

TEST(StorageRefusal, EachReasonIsToldWithTheFilesNameItsFolderAndWhatToDo) {
    struct Case {
        int reason;
        std::string happened;
        std::string advice;
    };
    // ENOSPC and EDQUOT share one wording. The EIO row ends in glibc's English text for that
    // errno.
    const Case cases[] = {
        {ENOSPC, "The disk is full: \u201Ctake.wav\u201D could not be written in /media/disk.",
         "Free some space or choose another place."},
        {EDQUOT, "The disk is full: \u201Ctake.wav\u201D could not be written in /media/disk.",
         "Free some space or choose another place."},
        {EROFS,
         "\u201Ctake.wav\u201D could not be written: the disk that holds /media/disk can only be read.",
         "Choose another place, on a disk you can write to."},
        {EACCES, "\u201Ctake.wav\u201D could not be written: you may not write in /media/disk.",
         "Choose another place, in a folder you may write to."},
        {ENOENT, "\u201Ctake.wav\u201D could not be written: the folder /media/disk does not exist.",
         "Choose a folder that exists."},
        {EIO, "The disk refused \u201Ctake.wav\u201D in /media/disk: Input/output error.",
         "Check that the disk is there and can be written to, or choose another place."},
    };
    for (const Case& c : cases) {
        // Names the errno in a failure, which the texts alone could not do for the two rows that
        // are worded alike.
        SCOPED_TRACE(c.reason);
        // 24 equals none of the reasons in the table, so the code check below would notice an
        // errno written over it.
        const pxo::Error told = refusedByStorage(pxo::Error(24, "here", "could not write"),
                                                 Path("/media/disk/take.wav"), c.reason);
        EXPECT_EQ(told.cause, pxo::Cause::Storage);
        EXPECT_EQ(told.happened, c.happened);
        EXPECT_EQ(told.advice, c.advice);
        // The developer's side stays as it was made.
        EXPECT_EQ(told.code, 24);
        EXPECT_EQ(told.description, "could not write");
    }
}

// A scratch file is none the user chose: it is named as the document's working copy, and the user
// is told how to give Morva another scratch folder.
TEST(StorageRefusal, AScratchFileIsToldAsTheWorkingCopy) {
    const Path scratch = utils::fs::tempFilePathWithFileExtension("mrv");
    // Stops here on an empty path: find("") matches at position 0, so the check that the scratch
    // name is hidden would fail for the wrong reason.
    ASSERT_FALSE(scratch.empty());
    const pxo::Error told = refusedByStorage(pxo::Error(24, "here", "could not write"), scratch, ENOSPC);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the end
    // of the sentence is left open.
    EXPECT_EQ(told.happened.rfind(
                  "The disk is full: Morva\u2019s working copy of the document could not be written", 0),
              0u)
        << told.happened;
    EXPECT_EQ(told.happened.find(scratch.string()), std::string::npos) << "the scratch name is shown";
    EXPECT_EQ(told.advice,
              "Free some space, or start Morva with TMPDIR set to a folder on a disk with room.");
}

} // namespace
} // namespace vesk
