#include "platform/audiofile/FFmpegLibrary.h"

#include <dlfcn.h>

#include <array>
#include <string>

namespace audiofile::detail {

namespace {

// The library the headers were built against: its name with the major version.
void* open(const char* name, int majorVersion) {
    const std::string soname = std::string("lib") + name + ".so." + std::to_string(majorVersion);
    return dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Never unloaded: files may stay open until the process ends.
const FFmpegLibrary* load() {
    const std::array libraries{
        open("avformat", LIBAVFORMAT_VERSION_MAJOR), open("avcodec", LIBAVCODEC_VERSION_MAJOR),
        open("avutil", LIBAVUTIL_VERSION_MAJOR), open("swresample", LIBSWRESAMPLE_VERSION_MAJOR)};
    const auto find = [&](const char* name) -> void* {
        for (void* library : libraries)
            if (void* function = library ? dlsym(library, name) : nullptr) return function;
        return nullptr;
    };
    static FFmpegLibrary table;
    bool complete = true;
#define MORVA_FFMPEG_FIND(name)                                                                              \
    table.name = reinterpret_cast<decltype(table.name)>(find(#name));                                        \
    complete = complete && table.name;
    MORVA_FFMPEG_FUNCTIONS(MORVA_FFMPEG_FIND)
#undef MORVA_FFMPEG_FIND
    if (!complete) return nullptr;
    table.av_log_set_level(AV_LOG_QUIET);
    return &table;
}

const FFmpegLibrary* loaded() {
    static const FFmpegLibrary* const table = load();
    return table;
}

} // namespace

bool loadFFmpeg() {
    return loaded() != nullptr;
}

const FFmpegLibrary& ffmpeg() {
    return *loaded();
}

} // namespace audiofile::detail
