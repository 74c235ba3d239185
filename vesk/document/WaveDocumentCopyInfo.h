// The clipboard record: where copied audio lies (a document, one of its revisions and a range).
// It holds positions, never samples, so it stays true only while that revision cannot change;
// copy therefore accepts read-only revisions only. A plain value; while it exists it keeps its
// source document alive. Any thread may copy it; a default-made record is an empty clipboard.
#pragma once

#include "vesk/foundation/Types.h"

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

} // namespace vesk
