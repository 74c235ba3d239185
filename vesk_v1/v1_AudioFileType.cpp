/*
 * Translates type numbers into names, digit strings and extensions through one table, and
 * extensions back into numbers through a second one that is searched from the front. Both tables
 * must agree with the enum's values, so a new type needs a row in each.
 */
#include "vesk_v1/v1_AudioFileType.h"

#include "vesk_v1/v1_Utils.h"

#include <array>
#include <utility>

namespace v1_vesk {

namespace {

struct TypeEntry {
    const char* name;
    const char* extension;
};

// The row's index is the type number, so a row inserted in the middle would shift the types after
// it.
constexpr std::array<TypeEntry, 14> kTypes{{
    {"Unknown Audio File Type", "dat"},
    {"Vesk Audio File (.rix)", "rix"},
    {"Vesk Compressed File (.ozm)", "ozm"},
    {"Advanced Audio Coding (.aac)", "aac"},
    {"Core Audio Format (.caf)", "caf"},
    {"MPEG-4 Part 14 (.m4a)", "m4a"},
    {"PCM Wave (.wav)", "wav"},
    {"Aiff (.aiff)", "aiff"},
    {"MPEG-2 Audio Layer III (.mp3)", "mp3"},
    {"OGG Vorbis (.ogg)", "ogg"},
    {"Flac Lossless (.flac)", "flac"},
    {"Apple Lossless (.m4a)", "m4a"},
    {"MPEG 4 Video (.mp4)", "mp4"},
    {"Apple Quicktime Video (.mov)", "mov"},
}};

// In lookup order: the first entry of a repeated extension wins, so "m4a" stays 5.
constexpr std::array<std::pair<const char*, int>, 15> kExtensions{{
    {"dat", 0},
    {"rix", 1},
    {"ozm", 2},
    {"aac", 3},
    {"caf", 4},
    {"m4a", 5},
    {"wav", 6},
    {"aiff", 7},
    {"aif", 7},
    {"mp3", 8},
    {"ogg", 9},
    {"flac", 10},
    {"m4a", 11},
    {"mp4", 12},
    {"mov", 13},
}};

const TypeEntry& entryFor(int type) {
    return type >= 0 && type < static_cast<int>(kTypes.size()) ? kTypes[static_cast<size_t>(type)]
                                                               : kTypes[0];
}

} // namespace

std::string AudioFileTypeName(int type) {
    return entryFor(type).name;
}

// The number becomes one hexadecimal digit: FLAC, 10, gives "00 00 00 0a". One digit is enough up
// to 15.
std::string AudioFileTypeHash(int type) {
    const int known = type >= 0 && type < static_cast<int>(kTypes.size()) ? type : 0;
    return std::string("00 00 00 0") + "0123456789abcdef"[known];
}

std::string AudioFileTypeExtension(int type) {
    return entryFor(type).extension;
}

// Works on its own lowered copy, so "AIF" finds "aif" and gives 7. Type 11 never comes back,
// because its "m4a" is found as 5 first.
int AudioFileTypeByExtension(std::string extension) {
    extension = utils::str::lowercase(std::move(extension));
    for (const auto& [known, type] : kExtensions)
        if (extension == known) return type;
    return AudioFileTypeUnknown;
}

int AudioFileTypeByFilename(const std::string& path) {
    const std::string extension = utils::fs::pathExtension(path);
    return extension.empty() ? AudioFileTypeUnknown : AudioFileTypeByExtension(extension);
}

} // namespace v1_vesk
