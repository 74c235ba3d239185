// The engine's closed list of sound-file kinds: names, stable key strings, extensions, and the
// classification of a file by its extension. Stateless free functions, callable on any thread; the
// document kinds (1 and 2) read the process-wide configuration at each call.
#pragma once

#include "vesk/foundation/Path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// The numbers cross into stored settings (through the key strings), so they never change.
enum AudioFileType : int32_t {
    AudioFileTypeUnknown = 0,
    AudioFileTypeWaveDocument = 1,
    AudioFileTypeMultiTrackProject = 2,
    AudioFileTypeAAC = 3,
    AudioFileTypeCAF = 4,
    AudioFileTypeM4A = 5,
    AudioFileTypeWAV = 6,
    AudioFileTypeAIFF = 7,
    AudioFileTypeMP3 = 8,
    AudioFileTypeOGG = 9,
    AudioFileTypeFLAC = 10,
    AudioFileTypeAppleLossless = 11,
    AudioFileTypeMP4 = 12,
    AudioFileTypeMOV = 13,
    AudioFileTypeRaw = 14,
    AudioFileTypeNorvan2File = 15,
    AudioFileTypeMorvaFile = 16,
};

// Display name; "Unknown Audio File Type" for values outside the list.
std::string AudioFileTypeName(AudioFileType type);
// "00 00 00 " and the number as two lower-case hex digits; "00 00 00 00" outside the list.
std::string AudioFileTypeHash(AudioFileType type);
// Extensions without the dot, lower case, in display order; {"dat"} outside the list.
std::vector<Path> AudioFileTypeExtensions(AudioFileType type);
// Kind of an extension given without its dot, in any letter case; unknown gives 0.
AudioFileType AudioFileTypeByExtension(const Path& extension);
// Kind of a path by the extension of its last component; the file itself is never looked at.
AudioFileType AudioFileTypeByFilename(const Path& path);

} // namespace vesk
