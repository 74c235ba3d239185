// The background job of the batch export: one sound file per marker region of a revision, written
// one after another on the calling thread (the panel runs it on the high-priority global queue).
// It shows nothing: the document posts each file's begin, progress, finish and failure itself.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"

#include <vector>

// The end of a point marker's region: the nearest marker location strictly after it and not past
// the revision's end, or the revision's end when there is none. Markers sorted by location.
vesk::Int64 locationORightfNeighbourForMarker(const std::vector<vesk::Marker>& markers,
                                              const vesk::Marker& marker, vesk::Int64 revisionLength);

// The frames a marker stands for: a range marker's own extent, a point marker's run to its right
// neighbour; all channels. Markers sorted by location.
vesk::Range regionOfMarker(const std::vector<vesk::Marker>& markers, const vesk::Marker& marker,
                           vesk::Int64 revisionLength);

struct BatchExportRequest {
    vesk::Path folder;
    vesk::AudioFileType type = vesk::AudioFileTypeUnknown;
    vesk::AudioFormat format;
    // Carries the form's tags; each file gets its caption as title and its track numbers.
    vesk::AudioFileWriterFlags flags;
    bool numbered = false;
};

// Writes each marker's region (markers sorted by location) to its own file in the folder, named
// from its caption. A file that fails is left to the document's error report and the next one
// follows. Answers how many files failed.
size_t exportMarkerRegions(vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                           const std::vector<vesk::Marker>& markers, const BatchExportRequest& request);
