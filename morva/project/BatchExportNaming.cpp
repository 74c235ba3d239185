/*
 * Builds batch export file names in steps: the caption is cleaned and cut, a track prefix may go
 * in front, and the folder is then searched for a name not yet taken. The first two steps work on
 * strings alone; the last one reads the file system and reports failure through errno.
 */
#include "morva/project/BatchExportNaming.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Utf8.h"

#include <cerrno>
#include <cstdio>

namespace {

// Limits the caption's part alone; the prefix, a "_1" suffix and the extension come on top.
constexpr size_t kMaximumNameBytes = 200;

bool isControlCharacter(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xc0) == 0x80;
}

} // namespace

std::string fileNameForCaption(const std::string& caption, size_t position) {
    // A name must be UTF-8 for the folder's path to hold it: a byte that starts no character
    // becomes "_", as a slash does.
    const std::string text = foundation::withValidUtf8(caption, "_");
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The test on the name built so far limits this to the front: "..a.b" becomes "a.b".
        if (name.empty() && (c == '.' || c == ' ')) continue;
        name.push_back(c == '/' || isControlCharacter(byte) ? '_' : c);
    }
    if (name.size() > kMaximumNameBytes) {
        size_t cut = kMaximumNameBytes;
        // A three-byte character at bytes 199 to 201 moves the cut back to 199, so it goes whole.
        while (cut > 0 && isContinuationByte(static_cast<unsigned char>(name[cut])))
            --cut;
        name.resize(cut);
    }
    if (name.empty()) return "Marker " + std::to_string(position + 1);
    return name;
}

std::string numberedFileName(const std::string& name, size_t position, size_t count) {
    const int digits = count <= 99 ? 2 : count <= 999 ? 3 : 4;
    char prefix[32];
    // The precision pads with zeros: position 4 of 120 gives "005 ".
    std::snprintf(prefix, sizeof prefix, "%.*zu ", digits, position + 1);
    return prefix + name;
}

std::optional<vesk::Path> freeFileInFolder(const vesk::Path& folder, const std::string& name,
                                           const std::string& extension) {
    vesk::Path path = folder.pathByAppendingPathComponent(name + "." + extension);
    for (int n = 1;; ++n) {
        if (foundation::entryKind(path.string()) == foundation::EntryKind::Missing) {
            // Missing also covers a failed lookup; ENOENT alone means the name is free.
            if (errno != ENOENT) return std::nullopt;
            return path;
        }
        path = folder.pathByAppendingPathComponent(name + "_" + std::to_string(n) + "." + extension);
    }
}
