/*
 * Turns a status of the audio layer into an engine error: it words the status, traces it under the
 * caller's label and, for three statuses of the sound server, adds a cause and advice.
 */
#include "vesk/devices/StatusError.h"

#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vesk::devices {

pxo::Error statusError(audio::Status status, const char* label) {
    const auto bits = static_cast<uint32_t>(status);
    // Highest byte first, so 0x77686174 reads 'what'. The shifts work on the unsigned copy, as a
    // negative status would bring its sign bits down.
    const char code[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                          static_cast<char>(bits >> 8), static_cast<char>(bits)};
    // One unprintable byte is enough for the decimal form: status 1 has three zero bytes and reads
    // 1.
    const bool printable =
        std::all_of(code, code + 4, [](char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; });
    const std::string text = printable ? "'" + std::string(code, 4) + "'" : std::to_string(status);
    VESK_TRACE("Error: %s (%s)", label, text.c_str());
    pxo::Error error = PXO_ERROR(status, "Core Audio Error Code: " + text);
    // A sound server that is gone, silent or refusing is another process's doing, not the program's.
    if (status == audio::kNoServer || status == audio::kTimedOut || status == audio::kStreamFailed)
        error.because(
            pxo::Cause::OtherProcess,
            "The sound server " +
                std::string(status == audio::kTimedOut ? "did not answer in time."
                            : status == audio::kNoServer
                                ? "cannot be reached: it went away, is not running or refused the connection."
                                : "refused or lost the sound stream."),
            "Check that the sound server runs and the device is there, then try again. The document is "
            "as it was.");
    return error;
}

} // namespace vesk::devices
