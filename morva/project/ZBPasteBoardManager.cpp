#include "morva/project/ZBPasteBoardManager.h"

#include "platform/foundation/NotificationCenter.h"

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
