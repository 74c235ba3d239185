#include "TenHourDocument.h"

#include <cstdlib>
#include <filesystem>

namespace bench {

TenHourDocument::TenHourDocument() {
    auto& document = *hour.document;
    auto copied = document.copy(hour.revision, vesk::Range(0, hour.frames));
    auto session = document.beginEditingSession(hour.revision, "Ten hours", true, "bench");
    if (!copied || !session) std::abort();
    for (vesk::Int64 at = hour.frames; at < kTenHourFrames; at += hour.frames)
        if (!document.pasteInsert(session.value(), copied.value(), at)) std::abort();
    if (!document.finishEditingSession(session.value(), "")) std::abort();
    revision = session.value();
    if (document.lengthInFrames(revision) != kTenHourFrames) std::abort();
    // The channels in use, not the clip's empty slots.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(hour.directory))
        if (entry.path().filename() == "samples.float32" &&
            entry.file_size() >= static_cast<std::uintmax_t>(4 * hour.frames))
            sampleFiles.push_back(entry.path().string());
    if (sampleFiles.size() != 2) std::abort();
}

TenHourDocument& tenHours() {
    static TenHourDocument document;
    return document;
}

} // namespace bench
