/*
 * Gives the engine's version as text and as a number, two separate literals, so a change to one
 * does not reach the other. The format listing asks the sound-file library for its counts, then
 * tries each major format against each subtype and prints the accepted pairs. Without the library,
 * one log line replaces the table.
 */
#include "vesk/foundation/Version.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/SndfileLibrary.h"

#include <cstdio>

namespace vesk {

const std::string version = "3.0.0";

std::string get_version() {
    return version;
}

uint32_t get_version_hash() {
    return 0x3000;
}

void logFileFormats() {
    utils::log::log("Supported Formats:");
    logSndFileFormats();
}

void logSndFileFormats() {
    const SndfileLibrary* library = sndfileLibrary();
    if (!library) {
        utils::log::log("%s", kSndfileLibraryMissing);
        return;
    }
    int majorCount = 0, subtypeCount = 0;
    library->sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majorCount, sizeof majorCount);
    library->sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypeCount, sizeof subtypeCount);
    for (int m = 0; m < majorCount; ++m) {
        SF_FORMAT_INFO major{};
        // The library reads the index from this field and writes the format's code over it, so the
        // mask below works on the code, not on m.
        major.format = m;
        if (library->sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major) != 0) continue;
        std::printf("   %s  (extension \"%s\")\n", major.name, major.extension ? major.extension : "");
        for (int s = 0; s < subtypeCount; ++s) {
            SF_FORMAT_INFO subtype{};
            subtype.format = s;
            if (library->sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype) != 0) continue;
            SF_INFO info{};
            info.channels = 1;
            info.format = (major.format & SF_FORMAT_TYPEMASK) | subtype.format;
            if (library->sf_format_check(&info)) std::printf("      %s\n", subtype.name);
        }
        std::printf("\n");
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace vesk
