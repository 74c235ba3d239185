// Bytes of a file that could not be opened as sound, made safe to show in an error text. Opened
// without waiting: what is not a regular file (a FIFO, a device) counts as unreadable.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/foundation/Path.h"

#include <cstdint>
#include <string>

namespace vesk {

// 32 bytes read from offset, shown as 31 characters with control and non-ASCII bytes (and bytes
// past the end) as dots; "NULL_SIZE" when nothing can be read.
inline std::string printableBytes(const foundation::File& file, int64_t offset) {
    unsigned char bytes[32] = {};
    if (file.readAt(offset, bytes, sizeof bytes) <= 0) return "NULL_SIZE";
    std::string text(31, '.');
    for (size_t i = 0; i < text.size(); ++i)
        if (bytes[i] >= 32 && bytes[i] < 127) text[i] = static_cast<char>(bytes[i]);
    return text;
}

// The printable start of the file at path; "FOPEN" when it cannot be opened.
inline std::string fileHeaderForDiagnostics(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return "FOPEN";
    return printableBytes(file, 0);
}

} // namespace vesk
