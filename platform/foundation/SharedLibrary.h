// A shared library opened when it is first needed rather than linked, so that starting the program
// never waits for it (or for the libraries it needs in turn). Its user keeps a table of the
// functions it calls, each named and typed after the library's own header, and fills it once:
//
//   #define MORVA_SNDFILE_FUNCTIONS(X) X(sf_open) X(sf_close)
//   struct SndfileLibrary { MORVA_SNDFILE_FUNCTIONS(MORVA_LIBRARY_FUNCTION) };
//   return foundation::openedOnce<SndfileLibrary>({"libsndfile.so.1"}, [](auto& library, auto& table) {
//       MORVA_SNDFILE_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)   // fills `table` from `library`
//   });
#pragma once

#include <initializer_list>
#include <vector>

namespace foundation {

class SharedLibrary {
public:
    // Opens each named file (a library's name with its major version, as linking would pick it).
    // Never closed: what the library made may be in use until the process ends.
    explicit SharedLibrary(std::initializer_list<const char*> sonames);

    // Points function at the first opened library's function called name; leaves it null when
    // none has one, and the library is then incomplete.
    template <class Function> void resolve(const char* name, Function& function) {
        function = reinterpret_cast<Function>(find(name));
    }

    // Every file opened and every function asked for found.
    bool complete() const;

private:
    void* find(const char* name);

    std::vector<void*> m_handles;
    bool m_missing = false;
};

// The table of a library's functions, opened and filled by fill(library, table) once for the
// process, from whichever thread asks first; null when a file or a function is missing.
template <class Table, class Fill>
const Table* openedOnce(std::initializer_list<const char*> sonames, Fill fill) {
    static const Table* const loaded = [&]() -> const Table* {
        SharedLibrary library(sonames);
        static Table table;
        fill(library, table);
        return library.complete() ? &table : nullptr;
    }();
    return loaded;
}

} // namespace foundation

// A table member for the library function called name.
#define MORVA_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// Fills the member of `table` called name from `library`.
#define MORVA_RESOLVE_LIBRARY_FUNCTION(name) library.resolve(#name, table.name);
