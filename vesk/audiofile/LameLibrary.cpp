/*
 * Fills the encoder's function table by expanding the shared name list inside the process-wide
 * opener's callback.
 */
#include "vesk/audiofile/LameLibrary.h"

namespace vesk {

const char* const kLameLibraryMissing = "The MP3 encoder library (LAME) could not be loaded.";

const LameLibrary* lameLibrary() {
    return foundation::openedOnce<LameLibrary>({"libmp3lame.so.0"}, [](auto& library, auto& table) {
        MORVA_LAME_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
    });
}

} // namespace vesk
