#include "morva/project/ZBPasteBoardManager.h"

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
    const vesk::WaveDocumentCopyInfo& info = m_store->copyInfo();
    if (info.m_sourceDocument.get() != &document) return;
    auto own = vesk::copyInfoWithOwnAudio(info, vesk::utils::fs::tempFilePathWithFileExtension("mrv"));
    if (!own) {
        VESK_WARN("the clipboard lets go of its audio: %s", own.error().description.c_str());
        setCopyInfo({});
        return;
    }
    m_store->setCopyInfo(std::move(own.value()));
}
