// The sound-file library (libsndfile), opened when a sound file is first read, written or asked
// about rather than linked: with the codecs it needs (FLAC, Ogg, Vorbis, Opus, MPEG) it would be
// a good part of the program's start. Every libsndfile function is called through this table.
#pragma once

#include "platform/foundation/SharedLibrary.h"

#include <sndfile.h>

#define MORVA_SNDFILE_FUNCTIONS(X)                                                                           \
    X(sf_close)                                                                                              \
    X(sf_command)                                                                                            \
    X(sf_error)                                                                                              \
    X(sf_format_check)                                                                                       \
    X(sf_get_string)                                                                                         \
    X(sf_open_fd)                                                                                            \
    X(sf_open_virtual)                                                                                       \
    X(sf_readf_float)                                                                                        \
    X(sf_seek)                                                                                               \
    X(sf_set_string)                                                                                         \
    X(sf_strerror)                                                                                           \
    X(sf_write_float)

namespace vesk {

struct SndfileLibrary {
    MORVA_SNDFILE_FUNCTIONS(MORVA_LIBRARY_FUNCTION)
};

// Opened once for the process, from any thread; null when the library or one of its functions is
// missing.
const SndfileLibrary* sndfileLibrary();

// What a caller reports when sndfileLibrary() is null.
extern const char* const kSndfileLibraryMissing;

} // namespace vesk
