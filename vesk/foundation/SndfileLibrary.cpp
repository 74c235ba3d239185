#include "vesk/foundation/SndfileLibrary.h"

namespace vesk {

const char* const kSndfileLibraryMissing = "The sound-file library (libsndfile) could not be loaded.";

const SndfileLibrary* sndfileLibrary() {
    static const SndfileLibrary* const loaded = []() -> const SndfileLibrary* {
        foundation::SharedLibrary library({"libsndfile.so.1"});
        static SndfileLibrary table;
        MORVA_SNDFILE_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
        return library.complete() ? &table : nullptr;
    }();
    return loaded;
}

} // namespace vesk
