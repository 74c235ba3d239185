// The formats a document's audio may have, checked before a bundle is made, an import writes or an
// export opens its writer: a crafted or inspected format outside them would make clips the store
// cannot hold or files no writer can finish, and capping it would lose channels or rate silently.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <optional>
#include <source_location>

namespace vesk {

// 1 to 8 channels at a finite rate of 1 Hz to 768 kHz; otherwise an error with `code` whose text
// names the format.
std::optional<pxo::Error> documentFormatProblem(const AudioFormat& format, Int32 code,
                                                std::source_location where = std::source_location::current());

// The rule every opening of a bundle applies to the audio of each revision, so that the document,
// its reader and its inspector refuse the same bundles with the same error: a rate a sound file
// may state (else kUnreadableSampleRateError) and 4-byte samples (else kBundleSampleWidthError).
status checkBundleAudioFormat(const AudioFormat& format, const Path& path);
inline constexpr Int32 kBundleSampleWidthError = 24;
// Whether an error is one of checkBundleAudioFormat's.
bool isBundleFormatRefusal(const pxo::Error& error);

// The document's limits and also a sample width of 1, 2, 3, 4 or 8 bytes.
std::optional<pxo::Error> exportFormatProblem(const AudioFormat& format, Int32 code,
                                              std::source_location where = std::source_location::current());

} // namespace vesk
