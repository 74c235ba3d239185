/*
 * Turns a sorted marker list into one exported sound file per marker. The loop builds a file name
 * from each caption, finds a free path in the request's folder and hands the document that path
 * with the marker's range. The rounds share one copy of the writer flags, whose title and track
 * fields are overwritten before each export. A failure is counted and the loop goes on.
 */
#include "morva/project/BatchExportJob.h"

#include "morva/project/BatchExportNaming.h"
#include "platform/foundation/Utf8.h"
#include "vesk/foundation/Log.h"

#include <cerrno>
#include <cstring>

vesk::Int64 locationORightfNeighbourForMarker(const std::vector<vesk::Marker>& markers,
                                              const vesk::Marker& marker, vesk::Int64 revisionLength) {
    const auto next = vesk::WaveDocument::findNextMarkerForMarkerInMarkerList(markers, marker);
    // With the end at 400, a point at 100 whose next marker lies at 500 runs to 400.
    return next && next.value().location <= revisionLength ? next.value().location : revisionLength;
}

vesk::Range regionOfMarker(const std::vector<vesk::Marker>& markers, const vesk::Marker& marker,
                           vesk::Int64 revisionLength) {
    if (marker.length != 0) return vesk::Range(marker.location, marker.length);
    return vesk::Range(marker.location,
                       locationORightfNeighbourForMarker(markers, marker, revisionLength) - marker.location);
}

size_t exportMarkerRegions(vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                           const std::vector<vesk::Marker>& markers, const BatchExportRequest& request) {
    const auto extensions = vesk::AudioFileTypeExtensions(request.type);
    const std::string extension = extensions.empty() ? std::string() : extensions.front().string();
    const vesk::Int64 length = document.lengthInFrames(revision);
    const size_t count = markers.size();
    vesk::AudioFileWriterFlags flags = request.flags;
    // Each finished file takes a name that was free, only while it still is; a link put there
    // meanwhile is refused.
    flags.targetLinks = foundation::Links::Refuse;
    flags.existingTarget = foundation::Existing::Keep;
    size_t failed = 0;
    for (size_t i = 0; i < count; ++i) {
        const vesk::Marker& marker = markers[i];
        // Tags hold UTF-8 text only.
        flags.metadata.title = foundation::withValidUtf8(marker.caption);
        // Numbers follow the place in the list, so a marker that fails leaves a gap instead of
        // shifting the later tracks.
        flags.metadata.trackNumber = std::to_string(i + 1);
        flags.metadata.trackNumberMax = std::to_string(count);
        std::string name = fileNameForCaption(marker.caption, i);
        if (request.numbered) name = numberedFileName(name, i, count);
        // Looked up in each round, after the earlier exports, so that a second marker captioned
        // "Verse" finds the first one's file and takes "Verse_1".
        const auto path = freeFileInFolder(request.folder, name, extension);
        if (!path) {
            VESK_WARN("Can not create a file for '%s' in '%s': %s", name.c_str(), request.folder.c_str(),
                      std::strerror(errno));
            ++failed;
            continue;
        }
        if (!document.exportRangeToPath(revision, *path, request.type,
                                        regionOfMarker(markers, marker, length), request.format, flags))
            ++failed;
    }
    return failed;
}
