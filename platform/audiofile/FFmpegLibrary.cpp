/*
 * Fills one process-wide table of FFmpeg functions at run time and hands it out by reference. The
 * first call into either public function reaches a static whose initialiser opens the four
 * libraries, looks up each listed function and quietens the logging; later calls reuse that
 * result. A failed attempt is kept as a null pointer, so success and failure both last for the
 * life of the process. Callers therefore ask loadFFmpeg() first and use ffmpeg() only after it has
 * answered true.
 */
#include "platform/audiofile/FFmpegLibrary.h"

#include "platform/foundation/SharedLibrary.h"

#include <string>

namespace audiofile::detail {

namespace {

// The library the headers were built against: its name with the major version.
std::string soname(const char* name, int majorVersion) {
    // The major version belongs in the name because callers read and write FFmpeg's structs
    // directly, and their field layout may change between major versions. With "avformat" and 61
    // the result is "libavformat.so.61"; a machine that has only another major version does not
    // match.
    return std::string("lib") + name + ".so." + std::to_string(majorVersion);
}

// Returns the filled table, or null when anything is missing, so a partly filled table never gets
// out. It is meant to run once, from the static in loaded(), since it writes to shared storage
// without a lock of its own.
const FFmpegLibrary* load() {
    // Each c_str() points into a temporary string that lives only until this declaration's
    // initialiser ends, so the names can be used during construction but not afterwards. The
    // table's functions are called long after this local object is gone, so the code relies on its
    // destruction leaving the libraries loaded.
    foundation::SharedLibrary library({soname("avformat", LIBAVFORMAT_VERSION_MAJOR).c_str(),
                                       soname("avcodec", LIBAVCODEC_VERSION_MAJOR).c_str(),
                                       soname("avutil", LIBAVUTIL_VERSION_MAJOR).c_str(),
                                       soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR).c_str()});
    // Static because its address is returned and used until the process ends.
    static FFmpegLibrary table;
    // Expands once per listed function and uses the locals above by name, so renaming either one
    // affects the macro. Completeness is tested only after this step, so that a function that was
    // not found counts as well as a library that was not.
    MORVA_FFMPEG_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
    if (!library.complete()) return nullptr;
    // This call already goes through the table, so it has to follow the check: before it, the
    // entry might not have been filled. The level is global to the loaded libavutil, not specific
    // to one file or codec.
    table.av_log_set_level(AV_LOG_QUIET);
    return &table;
}

// The single gate to the table: both public functions pass through it, so whichever is called
// first does the loading.
const FFmpegLibrary* loaded() {
    // The language runs a local static's initialiser once, and threads that arrive meanwhile wait
    // for it to finish, so none sees a half-filled table. A null result is stored too: after a
    // failure there is no second attempt, even if the libraries are installed while the program
    // runs.
    static const FFmpegLibrary* const table = load();
    return table;
}

} // namespace

// The first call pays for the loading; later ones only compare the stored pointer. createWithURL
// asks here before it builds a Writer, whose destructor itself calls through the table.
bool loadFFmpeg() {
    return loaded() != nullptr;
}

const FFmpegLibrary& ffmpeg() {
    // There is no null check here: after a failed load this would dereference a null pointer,
    // which is why a true answer from loadFFmpeg() is a precondition.
    return *loaded();
}

} // namespace audiofile::detail
