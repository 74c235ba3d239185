// One revision of an older document: the clip's block lists and format at one moment, with its
// markers, metadata and place in the history. A plain copyable value.
#pragma once

#include "vesk_v1/v1_AudioClip.h"

#include <string>
#include <vector>

namespace v1_vesk {

struct WaveDocumentState {
    std::array<BlockBufferState, kChannelSlots> channels;
    AudioFormat format;
    std::vector<Marker> markers;
    Int64 lengthInFrames = 0; // the clip's shortest channel when the revision was recorded
    WaveDocumentMetadata metadata;

    AudioClipState clipState() const { return {channels, format}; }
    bool operator==(const WaveDocumentState&) const = default;
};

struct WaveDocumentRevision {
    Int32 UID = -1;
    Int32 previousRevisionUID = -1;
    Int32 nextRevisionUID = -1;
    std::string label = "Unnamed Revision";
    std::string description;
    bool flagged = false;
    WaveDocumentState state;

    bool operator==(const WaveDocumentRevision&) const = default;
};

} // namespace v1_vesk
