/*
 * Opens lilv at run time and fills the function table from the row list in the header.
 */
#include "platform/plugins/LilvLibrary.h"

namespace plugins {

const LilvLibrary* lilvLibrary() {
    // The file name carries the library's ABI number, so only a lilv with that binary interface is
    // asked for.
    return foundation::openedOnce<LilvLibrary>({"liblilv-0.so.0"}, [](auto& library, auto& table) {
        // Uses the same rows that declare the table's members, so a function cannot be declared
        // there and left out here.
        MORVA_LILV_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
    });
}

} // namespace plugins
