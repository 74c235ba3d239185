// The clipboard record: where copied audio lies (a document, one of its revisions and a range).
// It holds positions, never samples, so it stays true only while that revision cannot change;
// copy therefore accepts read-only revisions only. A plain value; while it exists it keeps its
// source document alive (and with it the document's bundle and its edit lock). Any thread may
// copy it; a default-made record is an empty clipboard.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>

namespace vesk {

class WaveDocument;

struct WaveDocumentCopyInfo {
    std::shared_ptr<WaveDocument> m_sourceDocument;
    WaveDocumentRevisionID m_sourceRevisionID;
    Range m_sourceRange;

    void init(std::shared_ptr<WaveDocument> document, WaveDocumentRevisionID revision, Range range) {
        m_sourceDocument = std::move(document);
        m_sourceRevisionID = revision;
        m_sourceRange = std::move(range);
    }
};

// The record's audio copied into a new bundle at `bundle`, owned by no window: a record that
// holds its samples there, so that its source document can be closed (and its bundle unlocked or
// deleted) while a paste of it still works. The bundle is deleted when the last copy of the
// returned record lets it go. Runs on the caller's thread and reads the whole range.
[[nodiscard]] Result<WaveDocumentCopyInfo> copyInfoWithOwnAudio(const WaveDocumentCopyInfo& info,
                                                                const Path& bundle);

} // namespace vesk
