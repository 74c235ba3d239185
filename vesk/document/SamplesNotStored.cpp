#include "vesk/document/SamplesNotStored.h"

#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/statvfs.h>

namespace vesk {

namespace {

std::string megabytes(Int64 bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(std::max<Int64>(bytes, 0)) / 1e6);
    return text;
}

} // namespace

pxo::Error samplesNotStored(pxo::Error error, const Path& stored, const std::string& what,
                            Int64 bytesNeeded) {
    const std::filesystem::path place(stored.string());
    const std::string folder = utils::str::excerpt(place.parent_path().string(), 160);
    // Scratch files of a document that stands for a sound file live in the temporary folder, which
    // the user chooses by TMPDIR.
    const std::string elsewhere = utils::fs::isTemporaryPath(stored)
                                      ? ", or start Morva with TMPDIR set to a folder on a disk with room"
                                      : "";
    struct statvfs disk {};
    if (::statvfs(stored.c_str(), &disk) == 0) {
        const Int64 free = static_cast<Int64>(disk.f_bavail) * static_cast<Int64>(disk.f_frsize);
        if (free < bytesNeeded)
            return error.because(pxo::Cause::Storage,
                                 "The disk is full: " + what + " need about " +
                                     megabytes(bytesNeeded - free) + " more than the " + megabytes(free) +
                                     " free in " + folder + ".",
                                 "Free at least " + megabytes(bytesNeeded - free) + " on that disk" +
                                     elsewhere + ", then try again.");
    }
    return error.because(pxo::Cause::Storage, "The disk refused " + what + " in " + folder + ".",
                         "Check that the disk is there and can be written to, with about " +
                             megabytes(bytesNeeded) + " free" + elsewhere + ", then try again.");
}

} // namespace vesk
