/*
 * Turns a failed platform audio call into one log line and one message box, and a successful one
 * into a plain true.
 */
#include "vesk/audiofile/PlatformStatus.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

namespace vesk {

bool checkPlatformStatus(audiofile::Status status, const std::string& operation,
                         const PlatformStatusTitles& titles) {
    if (status == audiofile::kNoErr) return true;
    const std::string code = audiofile::statusText(status);
    // Logged before the box opens, because the box blocks and the record should not wait for the
    // user.
    VESK_WARN("Error: %s (%s)", operation.c_str(), code.c_str());
    if (status == audiofile::kUnsupportedFormat)
        utils::os::messageBox(titles.unsupportedFormat, "The file is of an unsupported format.");
    else
        utils::os::messageBox(titles.other,
                              "Core Audio returned the error: " + operation + " (" + code + ")");
    return false;
}

} // namespace vesk
