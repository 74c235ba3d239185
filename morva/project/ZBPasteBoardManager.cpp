#include "morva/project/ZBPasteBoardManager.h"

#include "morva/project/TemporaryBundle.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

ZBPasteBoardManager& ZBPasteBoardManager::defaultManager() {
    // Never destroyed: a document on the clipboard would otherwise outlive its engine at exit.
    static ZBPasteBoardManager* manager = new ZBPasteBoardManager;
    return *manager;
}

void ZBPasteBoardManager::setCopyInfo(vesk::WaveDocumentCopyInfo copyInfo) {
    m_store->setCopyInfo(std::move(copyInfo));
    foundation::NotificationCenter::defaultCenter().post(ZBPasteBoardManagerDidChangeCopyInfoNotification,
                                                         this);
}

void ZBPasteBoardManager::documentWillClose(const vesk::WaveDocument& document) {
    const vesk::WaveDocumentCopyInfo info = m_store->copyInfo();
    if (info.m_sourceDocument.get() != &document) return;
    // A long copy would hold up the close: the record keeps the document meanwhile, so what can be
    // pasted stays the same, and a temporary bundle closing now is removed only after the copy.
    beforeLaterBundleRemovals([this, info, bundle = vesk::utils::fs::tempFilePathWithFileExtension("mrv")] {
        auto own =
            std::make_shared<Result<vesk::WaveDocumentCopyInfo>>(vesk::copyInfoWithOwnAudio(info, bundle));
        dispatch::mainQueue()->async([this, info, own] { ownAudioCopied(info, std::move(*own)); });
    });
}

void ZBPasteBoardManager::ownAudioCopied(const vesk::WaveDocumentCopyInfo& copied,
                                         Result<vesk::WaveDocumentCopyInfo> own) {
    const vesk::WaveDocumentCopyInfo& now = m_store->copyInfo();
    if (now.m_sourceDocument != copied.m_sourceDocument ||
        now.m_sourceRevisionID != copied.m_sourceRevisionID || now.m_sourceRange != copied.m_sourceRange) {
        // Copied over since: the copy's bundle goes off this thread.
        if (own)
            beforeLaterBundleRemovals(
                [copy = std::make_shared<vesk::WaveDocumentCopyInfo>(std::move(own.value()))] {});
        return;
    }
    if (!own) {
        VESK_WARN("the clipboard lets go of its audio: %s", own.error().description.c_str());
        setCopyInfo({});
        return;
    }
    m_store->setCopyInfo(std::move(own.value()));
}
