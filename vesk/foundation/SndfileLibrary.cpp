/*
 * Opens libsndfile.so.1 through openedOnce and fills the function table from the same macro list
 * that declares its members.
 */
#include "vesk/foundation/SndfileLibrary.h"

namespace vesk {

const char* const kSndfileLibraryMissing = "The sound-file library (libsndfile) could not be loaded.";

const SndfileLibrary* sndfileLibrary() {
    return foundation::openedOnce<SndfileLibrary>({"libsndfile.so.1"}, [](auto& library, auto& table) {
        MORVA_SNDFILE_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
    });
}

} // namespace vesk
