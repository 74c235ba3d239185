// The process-wide clipboard for audio: one record of where copied audio lies (a document, one of
// its read-only revisions and a range), never on the system clipboard. While the source document
// is open the record holds positions only; when its window closes the record takes the audio into
// a bundle of its own, copied on a worker, and the closed document's bundle is unlocked (or
// deleted) once the copy is taken.
//
// Main thread only: cut and copy write it, the pastes copy it at their call, and the toolbar and
// menus read it to enable paste. Every write posts the change notification synchronously.
#pragma once

#include "vesk/document/WaveDocumentCopyInfo.h"

#include <memory>

// Posted with the manager as object and no user info each time the record is set.
inline constexpr const char* ZBPasteBoardManagerDidChangeCopyInfoNotification =
    "ZBPasteBoardManagerDidChangeCopyInfoNotification";

// Where the record lives. The application and tests use the in-memory store; tests install a
// fresh one so that no clipboard content leaks from one test into the next.
class ZBPasteBoardStore {
public:
    virtual ~ZBPasteBoardStore() = default;
    virtual const vesk::WaveDocumentCopyInfo& copyInfo() const = 0;
    virtual void setCopyInfo(vesk::WaveDocumentCopyInfo copyInfo) = 0;
};

class ZBInMemoryPasteBoardStore : public ZBPasteBoardStore {
public:
    const vesk::WaveDocumentCopyInfo& copyInfo() const override { return m_copyInfo; }
    void setCopyInfo(vesk::WaveDocumentCopyInfo copyInfo) override { m_copyInfo = std::move(copyInfo); }

private:
    vesk::WaveDocumentCopyInfo m_copyInfo;
};

class ZBPasteBoardManager {
public:
    // Made on first use, lives for the whole process.
    static ZBPasteBoardManager& defaultManager();

    // Empty while the record has no source document or no frames: pasting nothing is no edit.
    // Callers copy what they need.
    const vesk::WaveDocumentCopyInfo* copyInfo() const { return &m_store->copyInfo(); }
    bool isEmpty() const {
        return !m_store->copyInfo().m_sourceDocument || m_store->copyInfo().m_sourceRange.length() == 0;
    }
    // Replaces the whole record and posts the change notification, also when nothing changed.
    void setCopyInfo(vesk::WaveDocumentCopyInfo copyInfo);

    // The document is being closed: a record copied from it moves its audio into a bundle of its
    // own in the temporary folder, copied on a worker while the record keeps the document, and
    // taken on the main queue without a notification since what can be pasted stays the same;
    // when that fails the record is emptied (with a log line and the notification). A record set
    // meanwhile stays.
    void documentWillClose(const vesk::WaveDocument& document);

    void setStore(std::unique_ptr<ZBPasteBoardStore> store) { m_store = std::move(store); }

private:
    ZBPasteBoardManager() = default;
    void ownAudioCopied(const vesk::WaveDocumentCopyInfo& copied, Result<vesk::WaveDocumentCopyInfo> own);

    std::unique_ptr<ZBPasteBoardStore> m_store = std::make_unique<ZBInMemoryPasteBoardStore>();
};
