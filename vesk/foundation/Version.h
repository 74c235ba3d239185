// The engine's version and a listing of the sound-file library's formats.
// Callable from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

extern const std::string version;

std::string get_version();
uint32_t get_version_hash();
void logFileFormats();
// Every major format of the sound-file library with the subtypes it accepts, on stdout.
void logSndFileFormats();

} // namespace vesk
