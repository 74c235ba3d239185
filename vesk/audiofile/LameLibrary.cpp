#include "vesk/audiofile/LameLibrary.h"

namespace vesk {

const char* const kLameLibraryMissing = "The MP3 encoder library (LAME) could not be loaded.";

const LameLibrary* lameLibrary() {
    static const LameLibrary* const loaded = []() -> const LameLibrary* {
        foundation::SharedLibrary library({"libmp3lame.so.0"});
        static LameLibrary table;
        MORVA_LAME_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
        return library.complete() ? &table : nullptr;
    }();
    return loaded;
}

} // namespace vesk
