/*
 * Turns errno values into words for the user through separate switches: one tells whether a reason
 * is the disk's, one words a refused file, one a refused folder. A new reason has to be weighed in
 * each. The folder wording also feeds the scratch folder's error, whose path and reason come from
 * the record kept with the private directory.
 */
#include "vesk/foundation/StorageRefusal.h"

#include "vesk/foundation/Utils.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vesk {

// A plain membership test: 0 and unlisted values such as EISDIR give false, though
// refusedByStorage has words for both.
bool isStorageReason(int reason) {
    switch (reason) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EIO:
    case ENXIO:
    case ENODEV:
    case ESTALE:
        return true;
    default:
        return false;
    }
}

pxo::Error refusedByStorage(pxo::Error error, const Path& file, int reason) {
    // A scratch file is no file the user chose: it is told as the document's working copy, in the
    // folder the user picks by TMPDIR.
    const bool scratch = utils::fs::isTemporaryPath(file);
    const std::string name =
        scratch ? "Morva\u2019s working copy of the document" : utils::str::quotedName(file);
    std::string folder = std::filesystem::path(file.string()).parent_path().string();
    // A bare name such as take.wav has no parent part, so the current folder is named instead of
    // nothing.
    if (folder.empty()) folder = ".";
    // A path over 160 characters keeps its first 106 and last 53 around an ellipsis, so its root
    // and its end both show.
    folder = utils::str::excerpt(folder, 160);
    // Starts with a comma because it continues an unfinished sentence; each use adds the full stop
    // after it.
    const std::string elsewhere =
        scratch ? ", or start Morva with TMPDIR set to a folder on a disk with room" : "";
    switch (reason) {
    case ENOSPC:
    case EDQUOT:
        return error.because(pxo::Cause::Storage,
                             "The disk is full: " + name + " could not be written in " + folder + ".",
                             scratch ? "Free some space" + elsewhere + "."
                                     : std::string("Free some space or choose another place."));
    case EROFS:
        return error.because(pxo::Cause::Storage,
                             name + " could not be written: the disk that holds " + folder +
                                 " can only be read.",
                             "Choose another place, on a disk you can write to" + elsewhere + ".");
    case EACCES:
    case EPERM:
        return error.because(pxo::Cause::Storage,
                             name + " could not be written: you may not write in " + folder + ".",
                             "Choose another place, in a folder you may write to" + elsewhere + ".");
    case ENOENT:
    case ENOTDIR:
        return error.because(pxo::Cause::Storage,
                             name + " could not be written: the folder " + folder + " does not exist.",
                             "Choose a folder that exists.");
    case EISDIR:
        return error.because(pxo::Cause::Storage,
                             name + " could not be written: a folder of that name is in " + folder + ".",
                             "Choose another name.");
    default:
        // A reason of 0 ends the sentence after the folder, since strerror(0) would speak of
        // success.
        return error.because(
            pxo::Cause::Storage,
            "The disk refused " + name + " in " + folder +
                (reason ? std::string(": ") + std::strerror(reason) + "." : std::string(".")),
            "Check that the disk is there and can be written to, or choose another place" + elsewhere + ".");
    }
}

std::string whyAFolderRefused(int reason) {
    switch (reason) {
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EROFS:
        return "the disk that holds it can only be read";
    case EACCES:
    case EPERM:
        return "you may not write in it";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case ELOOP:
        return "it is a link that leads round in a loop";
    // Opening an unnamed file (O_TMPFILE) can fail with either value, so EISDIR does not mean a
    // name clash here, as it does in refusedByStorage.
    case EOPNOTSUPP:
    case EISDIR:
        return "its disk cannot make the unnamed files Morva writes there";
    default:
        return reason ? std::strerror(reason) : "the disk refused it";
    }
}

pxo::Error scratchFolderRefused(pxo::Error error) {
    // The first call makes the private directory if nothing has yet. Once that succeeds the folder
    // is empty and the reason 0, so this text fits only after a failure.
    const utils::fs::TemporaryDirectoryRefusal refusal = utils::fs::temporaryDirectoryRefusal();
    const std::string why = whyAFolderRefused(refusal.reason);
    // Must list the same reasons that whyAFolderRefused calls full, or the advice would not match
    // the cause.
    const bool full = refusal.reason == ENOSPC || refusal.reason == EDQUOT;
    return error.because(pxo::Cause::Storage,
                         "Morva cannot make the folder for its working copies of documents in " +
                             utils::str::excerpt(refusal.folder, 160) + ": " + why + ".",
                         std::string(full ? "Free some space on that disk, or start" : "Start") +
                             " Morva with TMPDIR set to a folder you may write to.");
}

} // namespace vesk
