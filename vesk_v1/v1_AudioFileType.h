// The older generation's own numbering of file kinds (distinct from vesk::AudioFileType): the
// older document knows its bundles by it (1) and the older factories choose their classes by it.
#pragma once

#include <string>

namespace v1_vesk {

enum AudioFileType : int {
    AudioFileTypeUnknown = 0,
    AudioFileTypeRIX = 1,
    AudioFileTypeOZM = 2,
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
};

// Values outside 0 ... 13 answer as type 0.
std::string AudioFileTypeName(int type);
std::string AudioFileTypeHash(int type);
std::string AudioFileTypeExtension(int type);
// By the lower-cased extension (without a dot); 0 for an extension of no type.
int AudioFileTypeByExtension(std::string extension);
// By the extension of the path's last component; 0 when it has none.
int AudioFileTypeByFilename(const std::string& path);

} // namespace v1_vesk
