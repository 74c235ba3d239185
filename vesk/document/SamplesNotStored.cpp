/*
 * Turns a failed write of samples into an error that tells the user the likely cause and a remedy.
 * The disk is examined after the failure, in the order full, read-only, no permission, and the
 * first match supplies the text; otherwise a general message is used. The other two functions
 * choose which path to examine, one for scratch files and one according to what a process reports
 * it could not store.
 */
#include "vesk/document/SamplesNotStored.h"

#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vesk {

namespace {

// Uses decimal megabytes, so 1500000 bytes read "1.5 MB"; negative counts show as "0.0 MB".
std::string megabytes(Int64 bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(std::max<Int64>(bytes, 0)) / 1e6);
    return text;
}

// Lets `what` open a sentence as well as stand inside one; only a to z are changed, and empty text
// is returned as it is.
std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

// `what` has to be a plural phrase, since the message continues with "need about". The cause is
// added to the caller's `error`.
pxo::Error samplesNotStored(pxo::Error error, const Path& stored, const std::string& what,
                            Int64 bytesNeeded) {
    const std::filesystem::path place(stored.string());
    // Messages name the folder around `stored`, even when the measurements below are made inside
    // it.
    const std::string folder = utils::str::excerpt(place.parent_path().string(), 160);
    // A document's samples lie inside its folder (`stored`); a scratch file beside `stored`.
    const std::string written =
        utils::fs::isDirectory(stored) ? stored.string() : place.parent_path().string();
    // Scratch files of a document that stands for a sound file live in the temporary folder, which
    // the user chooses by TMPDIR.
    const std::string elsewhere = utils::fs::isTemporaryPath(stored)
                                      ? ", or start Morva with TMPDIR set to a folder on a disk with room"
                                      : "";
    struct statvfs disk {};
    const bool measured = ::statvfs(written.c_str(), &disk) == 0;
    if (measured) {
        // f_bavail counts the blocks open to ordinary users, leaving out those reserved for the
        // system, and f_frsize is the unit it is counted in.
        const Int64 free = static_cast<Int64>(disk.f_bavail) * static_cast<Int64>(disk.f_frsize);
        // With 500 MB needed and 120 MB free, the text asks for 380.0 MB more. This test comes
        // first, so a disk both short of room and read-only is reported as full.
        if (free < bytesNeeded)
            return error.because(pxo::Cause::Storage,
                                 "The disk is full: " + what + " need about " +
                                     megabytes(bytesNeeded - free) + " more than the " + megabytes(free) +
                                     " free in " + folder + ".",
                                 "Free at least " + megabytes(bytesNeeded - free) + " on that disk" +
                                     elsewhere + ", then try again.");
    }
    // A disk that turned read-only (the system does so after write errors) or a folder taken out of
    // reach is told in the words a save uses for it.
    if (measured && (disk.f_flag & ST_RDONLY) != 0)
        return error.because(pxo::Cause::Storage,
                             capitalized(what) + " could not be written: the disk that holds " + folder +
                                 " can only be read.",
                             "Save the document on a disk you can write to" + elsewhere + ".");
    // errno is read only once access has failed, when it is meaningful. Other failures, such as a
    // missing folder, go on to the general message.
    if (::access(written.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return error.because(pxo::Cause::Storage,
                             capitalized(what) + " could not be written: you may not write in " + folder +
                                 ".",
                             "Save the document in a folder you may write to" + elsewhere + ".");
    // Also reached when the disk could not be measured and the permission test found nothing.
    return error.because(pxo::Cause::Storage, "The disk refused " + what + " in " + folder + ".",
                         "Check that the disk is there and can be written to, with about " +
                             megabytes(bytesNeeded) + " free" + elsewhere + ", then try again.");
}

pxo::Error samplesNotStoredInScratch(pxo::Error error, const std::string& what, Int64 bytesNeeded) {
    // The generated name serves to locate the folder that scratch files use, which is then
    // examined like any other.
    return samplesNotStored(std::move(error), utils::fs::tempFilePathWithFileExtension("float32"), what,
                            bytesNeeded);
}

pxo::Error processNotStored(const AudioProcess& process, const Path& document, const std::string& what,
                            Int64 bytesNeeded, pxo::Error otherwise) {
    // The refusal decides where to look: the document's own disk for a clip, the scratch folder
    // for a scratch file.
    switch (process.storeRefusal()) {
    case AudioProcess::StoreRefusal::Clip:
        return samplesNotStored(std::move(otherwise), document, what, bytesNeeded);
    case AudioProcess::StoreRefusal::Scratch:
        return samplesNotStoredInScratch(std::move(otherwise), what, bytesNeeded);
    case AudioProcess::StoreRefusal::None:
        // Storage was not what stopped the process, so the caller's error goes back without a
        // storage cause.
        break;
    }
    return otherwise;
}

} // namespace vesk
