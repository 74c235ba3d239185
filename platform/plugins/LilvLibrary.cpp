#include "platform/plugins/LilvLibrary.h"

namespace plugins {

const LilvLibrary* lilvLibrary() {
    static const LilvLibrary* const loaded = []() -> const LilvLibrary* {
        foundation::SharedLibrary library({"liblilv-0.so.0"});
        static LilvLibrary table;
        MORVA_LILV_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
        return library.complete() ? &table : nullptr;
    }();
    return loaded;
}

} // namespace plugins
