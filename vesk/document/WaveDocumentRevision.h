// One node of a document's history: its links, label, flags and the state it shows.
// Plain copyable values; the document keeps them in its revision map and hands out copies or
// references that stay valid while the revision is in the map.
#pragma once

#include "vesk/foundation/Types.h"

#include <string>
#include <vector>

namespace vesk {

// What a revision shows: which clip revision holds its samples, its markers, metadata and the
// format it is played back and exported in.
struct WaveDocumentState {
    AudioClipRevisionID audioClipRevisionID{0};
    std::vector<Marker> markers;
    WaveDocumentMetadata metadata;
    AudioFormat playbackFormat;

    bool operator==(const WaveDocumentState&) const = default;
};

class WaveDocumentRevision {
public:
    WaveDocumentRevisionID UID;
    WaveDocumentRevisionID previousRevisionUID;
    WaveDocumentRevisionID nextRevisionUID;
    std::string label = "Unnamed Revision";
    std::string description;
    bool flagged = false;
    bool readonly = false;
    // Who holds the revision open for writing; never stored on disk.
    std::string writer = "WaveDocumentRevision()";
    WaveDocumentState state;

    bool operator==(const WaveDocumentRevision&) const = default;
};

} // namespace vesk
