/*
 * Builds the shared document from one copy and nine pastes in a single editing session, aborting
 * if a step fails so that no benchmark runs on a partial one.
 */
#include "TenHourDocument.h"

#include "bench/document/SampleFileScan.h"

#include <cstdlib>

namespace bench {

using vesk::Int64;

TenHourDocument::TenHourDocument(const char* extension) : hour(3600, extension) {
    auto& document = *hour.document;
    auto copied = document.copy(hour.revision, vesk::Range(0, hour.frames));
    auto session = document.beginEditingSession(hour.revision, "Paste", true, "bench");
    if (!copied || !session) std::abort();
    // Each paste lands at the current end: the first at one hour, the ninth at nine.
    for (int pasted = 1; pasted < 10; ++pasted)
        if (!document.pasteInsert(session.value(), copied.value(), pasted * hour.frames)) std::abort();
    if (!document.finishEditingSession(session.value(), "") || !document.flushBuffersToDisk()) std::abort();
    // The finished session's ID serves as the ten-hour revision; hour.revision still names the
    // single hour.
    revision = session.value();
    if (document.lengthInFrames(revision) != kTenHourFrames) std::abort();
    sampleFiles = sampleFilesOf(hour.directory, hour.frames);
    if (sampleFiles.size() != 2) std::abort();
}

TenHourDocument& tenHours() {
    static TenHourDocument document;
    return document;
}

} // namespace bench
