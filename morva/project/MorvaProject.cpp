/*
 * Binds one document and its selection manager to the project, holds the active revision, visible
 * range and context marker, and carries changes to the listeners. Shared members are read and
 * written under m_mutex, while notifications are queued on the main queue with a copy of the
 * listener list, so they run after the caller has returned and without the lock. Switching the
 * revision also brings the document's playback source and the selection manager into line. Errors
 * take one more step through the queue, where a repeat of one just relayed is dropped.
 */
#include "morva/project/MorvaProject.h"

#include "morva/project/MorvaProjectError.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/support/SelectionManager.h"

#include <utility>

using vesk::Int64;

void MorvaProject::init(std::shared_ptr<vesk::WaveDocument> document) {
    // Runs before the document is bound, so the id is not checked and no listener hears of it. The
    // member starts at 0; with -1 in its place, a first switch to revision 0 counts as a change
    // instead of returning early.
    setActiveRevisionID(RevisionID(-1));
    userInterfaceLocked = false;
    auto selectionManager = std::make_shared<vesk::SelectionManager>();
    // Weak: a queued selection notification must not keep a closed window's project alive.
    std::weak_ptr<MorvaProject> weakSelf = weak_from_this();
    selectionManager->setUpdateCallback([weakSelf] {
        if (auto self = weakSelf.lock()) self->notifyListenersAboutChangedSelections();
    });
    {
        std::lock_guard lock(m_mutex);
        m_document = document;
        m_selectionManager = selectionManager;
    }
    // Comes after the members are set, so a handler called from here on finds the document bound.
    // Needs a non-null document and a project owned by a shared_ptr.
    document->setEventHandler(std::weak_ptr<vesk::IWaveDocumentEventHandler>(shared_from_this()));
}

void MorvaProject::deinit() {
    // The clipboard must not keep the document, its bundle or its edit lock once it is closed.
    if (auto closing = writableDocument()) ZBPasteBoardManager::defaultManager().documentWillClose(*closing);
    // Carries the manager out of the locked block, so its callback is cleared without m_mutex
    // held.
    std::shared_ptr<vesk::SelectionManager> selectionManager;
    {
        std::lock_guard lock(m_mutex);
        m_document.reset();
        selectionManager = std::move(m_selectionManager);
    }
    // Others may still hold the manager through selectionManager(); without its callback it no
    // longer reaches this project.
    if (selectionManager) selectionManager->setUpdateCallback({});
}

std::shared_ptr<const vesk::WaveDocument> MorvaProject::document() const {
    return writableDocument();
}

std::shared_ptr<const vesk::SelectionManager> MorvaProject::selectionManager() const {
    return writableSelectionManager();
}

std::shared_ptr<vesk::WaveDocument> MorvaProject::writableDocument() const {
    std::lock_guard lock(m_mutex);
    // The caller gets its own reference, so the document outlives a deinit that happens while it
    // is in use.
    return m_document;
}

std::shared_ptr<vesk::SelectionManager> MorvaProject::writableSelectionManager() const {
    std::lock_guard lock(m_mutex);
    return m_selectionManager;
}

std::shared_ptr<vesk::WaveDocument> MorvaProject::boundDocument() const {
    auto bound = writableDocument();
    if (!bound) vesk::utils::log::fflog("Has no document!\n");
    return bound;
}

// Reads the member directly because setActiveRevisionID calls it with m_mutex held;
// writableSelectionManager would lock the same non-recursive mutex again.
void MorvaProject::followChannelCount(const vesk::WaveDocument& document, RevisionID revision) {
    if (m_selectionManager)
        m_selectionManager->setChannelCount(document.proposedExportFormat(revision).channelCount);
}

void MorvaProject::setActiveRevisionID(RevisionID revision) {
    std::unique_lock lock(m_mutex);
    if (revision == activeRevisionID()) return;
    if (m_document && !m_document->hasDocumentRevision(revision)) {
        lock.unlock();
        postError(morva::unknownRevisionError(__PRETTY_FUNCTION__, revision));
        return;
    }
    const RevisionID previous = m_activeRevisionID.exchange(revision.value);
    if (!m_document) return;

    // m_mutex stays held from here to the end, so nothing called on this path may use an accessor
    // that locks it, such as writableDocument.
    refitEffectChain(*m_document, revision);
    m_document->setPlaybackSourceRevision(revision);
    followChannelCount(*m_document, revision);
    if (m_selectionManager) m_selectionManager->restoreSelectionsForRevisionID(revision);
    // The delivery reads the active revision when it runs, so two quick switches both report the
    // latest one, each with its own previous revision.
    dispatch::mainQueue()->async([listeners = m_listeners, previous, weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (self->m_inputReady) self->keepInputReady(true); // the new revision's format
        for (const auto& entry : listeners)
            if (auto listener = entry.lock())
                listener->projectDidSwitchActiveRevision(self, self->activeRevisionID(), previous);
    });
}

vesk::Range MorvaProject::visibleRange() const {
    std::lock_guard lock(m_mutex);
    return m_visibleRange;
}

void MorvaProject::setVisibleRange(vesk::Range range) {
    {
        std::lock_guard lock(m_mutex);
        m_visibleRange = std::move(range);
    }
    // The visible range's delivery does not keep the project alive.
    dispatch::mainQueue()->async([listeners = m_listeners, weakSelf = weak_from_this()] {
        // The delivery carries no range: listeners ask visibleRange(), so after two quick changes
        // both deliveries show the later one.
        auto self = weakSelf.lock();
        if (!self) return;
        for (const auto& entry : listeners)
            if (auto listener = entry.lock()) listener->projectDidChangeVisibleRange(self);
    });
}

pxo::optional<vesk::Marker> MorvaProject::contextMarker() const {
    std::lock_guard lock(m_mutex);
    if (m_contextMarker) return m_contextMarker.value();
    return {};
}

void MorvaProject::setContextMarker(pxo::optional<vesk::Marker> marker) {
    std::lock_guard lock(m_mutex);
    if (marker)
        m_contextMarker = marker.value();
    else
        m_contextMarker = pxo::optional<vesk::Marker>();
}

void MorvaProject::registerListener(const std::shared_ptr<MorvaProjectEventListener>& listener) {
    // An expired entry locks to null, so a null listener would match it below.
    if (!listener) return;
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_listeners)
        if (entry.lock() == listener) return;
    m_listeners.push_back(listener);
}

// Also drops entries whose listener is gone. A delivery already queued has its own copy of the
// list and can still reach the removed listener.
void MorvaProject::unregisterListener(const std::shared_ptr<MorvaProjectEventListener>& listener) {
    std::lock_guard lock(m_mutex);
    ListenerList kept;
    for (const auto& entry : m_listeners) {
        auto live = entry.lock();
        if (live && live != listener) kept.push_back(entry);
    }
    m_listeners = std::move(kept);
}

void MorvaProject::relay(Delivery delivery) {
    // Handlers, registration and deliveries all run on the main thread, so the copy needs no lock.
    dispatch::mainQueue()->async(
        [listeners = m_listeners, self = shared_from_this(), delivery = std::move(delivery)] {
            for (const auto& entry : listeners)
                if (auto listener = entry.lock()) delivery(*listener, self);
        });
}

void MorvaProject::notifyListenersAboutChangedSelections() {
    relay([](MorvaProjectEventListener& listener, const std::shared_ptr<MorvaProject>& project) {
        listener.projectDidUpdateSelections(project);
    });
}

void MorvaProject::postError(pxo::Error error) {
    // The document posts its errors before it returns them and the main queue is FIFO: by the time
    // this block runs, the relay has seen any error the document posted for this failure.
    dispatch::mainQueue()->async([self = shared_from_this(), error = std::move(error)] {
        // Taking the stored error out lets it silence one report only. If the document posted E,
        // the first postError(E) is swallowed; a second, with no new post from the document, finds
        // nothing stored and is shown. A different error empties the store too.
        const auto last = std::exchange(self->m_lastRelayedError, std::nullopt);
        if (last && last->code == error.code && last->context == error.context &&
            last->description == error.description)
            return;
        self->relay(
            [error](MorvaProjectEventListener& listener, const std::shared_ptr<MorvaProject>& project) {
                listener.projectDidPostError(project, error);
            });
    });
}
