// How the platform audio-file reader and writer report a failed platform call: a warning, and a
// message box that names the unsupported format or the failing operation with its status.
#pragma once

#include "platform/audiofile/ExtAudioFile.h"

#include <string>

namespace vesk {

struct PlatformStatusTitles {
    const char* unsupportedFormat; // the box's title for audiofile::kUnsupportedFormat
    const char* other;             // the box's title for any other status
};

// True for status 0; otherwise logs "Error: <operation> (<status text>)", shows the box and
// returns false. Blocks until the box is dismissed.
bool checkPlatformStatus(audiofile::Status status, const std::string& operation,
                         const PlatformStatusTitles& titles);

} // namespace vesk
