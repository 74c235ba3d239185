// The active revision's metadata, formats and the document's bundle path.
#include "morva/project/MorvaProject.h"

#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

namespace {
// Both queries and edits below work on the active revision of whatever document is bound.
const MorvaProject::EditingSession kUpdateMetadata{"Update Metadata", false, "MorvaProject::updateMetadata()",
                                                   false, false};
} // namespace

vesk::WaveDocumentMetadata MorvaProject::metadata() const {
    auto bound = document();
    // Without a document the caller gets default metadata, which looks the same as a document
    // whose metadata is blank.
    return bound ? bound->metadata(activeRevisionID()) : vesk::WaveDocumentMetadata{};
}

void MorvaProject::updateMetadata(const vesk::WaveDocumentMetadata& metadata) {
    auto bound = documentUnlessRecording();
    // The busy check is reached only when a document is bound, so nothing is refused on behalf of
    // a missing one.
    if (!bound || refuseWhileBusy("update metadata")) return;
    // The metadata goes to the revision the command hands in, not to the active one passed as its
    // base.
    runEditingCommand(activeRevisionID(), kUpdateMetadata,
                      [&](RevisionID revision) { return bound->updateMetadata(revision, metadata); });
}

vesk::Path MorvaProject::documentPath() const {
    auto bound = document();
    return bound ? bound->path() : vesk::Path();
}

vesk::AudioFormat MorvaProject::playbackFormat() const {
    auto bound = document();
    return bound ? bound->playbackFormat(activeRevisionID()) : vesk::AudioFormat{};
}

vesk::AudioFormat MorvaProject::workingFormat() const {
    auto bound = document();
    if (!bound) return {};
    // The clip has revision IDs of its own, so the document's ID is translated before the format
    // is looked up.
    return bound->audioClip()->audioFormat(
        bound->audioClipRevisionIDByDocumentRevisionID(activeRevisionID()));
}
