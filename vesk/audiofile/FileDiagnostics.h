// Bytes of a file that could not be opened as sound, made safe to show in an error text.
#pragma once

#include "vesk/foundation/Path.h"

#include <cstdio>
#include <string>

namespace vesk {

// 32 bytes read where file stands, shown as 31 characters with control and non-ASCII bytes (and
// bytes past the end) as dots; "NULL_SIZE" when nothing can be read.
inline std::string printableBytes(std::FILE* file) {
    unsigned char bytes[32] = {};
    if (std::fread(bytes, 1, sizeof bytes, file) == 0) return "NULL_SIZE";
    std::string text(31, '.');
    for (size_t i = 0; i < text.size(); ++i)
        if (bytes[i] >= 32 && bytes[i] < 127) text[i] = static_cast<char>(bytes[i]);
    return text;
}

// The printable start of the file at path; "FOPEN" when it cannot be opened.
inline std::string fileHeaderForDiagnostics(const Path& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return "FOPEN";
    std::string header = printableBytes(file);
    std::fclose(file);
    return header;
}

} // namespace vesk
