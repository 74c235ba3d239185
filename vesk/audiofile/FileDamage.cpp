#include "vesk/audiofile/FileDamage.h"

#include "vesk/foundation/Utils.h"

#include <cstdio>

namespace vesk {

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace

pxo::Error damagedFileError(const Path& path, Int64 framesRead, double rate, double statedSeconds,
                            const std::string& reason) {
    const std::string stated =
        statedSeconds > 0 ? " of the " + secondsText(statedSeconds) + " seconds it states" : std::string();
    return PXO_ERROR(15, "Reading the file failed after frame " + std::to_string(framesRead) + ": " + reason)
        .because(pxo::Cause::File,
                 "The file " + utils::str::quotedName(path) + " is damaged: only its first " +
                     secondsText(rate > 0 ? static_cast<double>(framesRead) / rate : 0) + " seconds" +
                     stated + " could be read.",
                 "The file was left as it is. Open another copy of it if you have one, or repair it with "
                 "the program that made it.");
}

} // namespace vesk
