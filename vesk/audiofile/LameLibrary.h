// The MP3 encoder library (LAME), opened at the first MP3 export rather than linked, so that
// starting the program never loads it. Every LAME function is called through this table.
#pragma once

#include "platform/foundation/SharedLibrary.h"

#include <lame/lame.h>

// The single list of encoder functions, written as a macro that takes another macro: X is applied
// to each name in turn. X(lame_init) becomes MORVA_LIBRARY_FUNCTION(lame_init) inside LameLibrary
// and MORVA_RESOLVE_LIBRARY_FUNCTION(lame_init) inside lameLibrary(), so the members and the code
// that fills them cannot drift apart. Nothing separates the entries, so a macro passed as X has to
// bring its own punctuation. A new entry needs the exact name the library exports, and a backslash
// has to end every line but the last. The names stand in alphabetical order, which says nothing
// about the order of calls.
#define MORVA_LAME_FUNCTIONS(X)                                                                              \
    X(id3tag_add_v2)                                                                                         \
    X(id3tag_genre_list)                                                                                     \
    X(id3tag_init)                                                                                           \
    X(id3tag_pad_v2)                                                                                         \
    X(id3tag_set_album)                                                                                      \
    X(id3tag_set_artist)                                                                                     \
    X(id3tag_set_comment)                                                                                    \
    X(id3tag_set_comment_utf16)                                                                              \
    X(id3tag_set_genre)                                                                                      \
    X(id3tag_set_textinfo_utf16)                                                                             \
    X(id3tag_set_title)                                                                                      \
    X(id3tag_set_track)                                                                                      \
    X(id3tag_set_year)                                                                                       \
    X(lame_close)                                                                                            \
    X(lame_encode_buffer_interleaved_ieee_float)                                                             \
    X(lame_encode_flush)                                                                                     \
    X(lame_get_brate)                                                                                        \
    X(lame_get_id3v1_tag)                                                                                    \
    X(lame_get_id3v2_tag)                                                                                    \
    X(lame_get_lametag_frame)                                                                                \
    X(lame_get_mode)                                                                                         \
    X(lame_get_out_samplerate)                                                                               \
    X(lame_get_version)                                                                                      \
    X(lame_init)                                                                                             \
    X(lame_init_params)                                                                                      \
    X(lame_set_brate)                                                                                        \
    X(lame_set_debugf)                                                                                       \
    X(lame_set_errorf)                                                                                       \
    X(lame_set_in_samplerate)                                                                                \
    X(lame_set_mode)                                                                                         \
    X(lame_set_msgf)                                                                                         \
    X(lame_set_num_channels)                                                                                 \
    X(lame_set_out_samplerate)                                                                               \
    X(lame_set_write_id3tag_automatic)

namespace vesk {

// The table through which the encoder is reached. lame.h supplies declarations only: a direct call
// to one of its functions would compile but leave a symbol for the linker to find, which opening
// the library at run time is meant to avoid. Since lameLibrary() yields null when even one
// function is missing, a caller has one pointer to test and need not test the members one by one.
// The price is that adding a function which an installed library lacks turns off MP3 export there
// altogether, not just the feature that wanted it.
struct LameLibrary {
    // Expands to one member for each listed name, so a function that is not in the list has no
    // member here and a call to it through the table does not compile.
    MORVA_LAME_FUNCTIONS(MORVA_LIBRARY_FUNCTION)
};

// Opened once for the process, from any thread; null when the library or one of its functions is
// missing.
const LameLibrary* lameLibrary();

// What a caller reports when lameLibrary() is null.
extern const char* const kLameLibraryMissing;

} // namespace vesk
