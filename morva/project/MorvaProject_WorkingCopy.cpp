// The working copy of an unsaved document: its bundle written at the shown revision after each
// change, off the main thread, so that any end of the program keeps the edits.
#include "morva/project/MorvaProject.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"

#include <condition_variable>
#include <utility>

struct MorvaProject::WorkingCopies {
    struct Request {
        std::weak_ptr<vesk::WaveDocument> document;
        RevisionID revision;
        WorkingCopyDone done;
    };

    // Runs on a worker until no request waits: one writer per project, so two writes of one
    // document never overlap and a request made meanwhile waits for the next turn.
    static void drain(const std::shared_ptr<WorkingCopies>& self) {
        for (;;) {
            Request request;
            std::function<void(RevisionID)> hook;
            {
                std::lock_guard lock(self->mutex);
                if (!self->waiting) {
                    self->writing = false;
                    self->settled.notify_all();
                    return;
                }
                request = std::move(*self->waiting);
                self->waiting.reset();
                hook = self->hook;
            }
            if (hook) hook(request.revision);
            bool written = false;
            // Held only while it writes: a window closed meanwhile waits for this write
            // (cancelWorkingCopy) before it lets the document go.
            if (auto document = request.document.lock()) {
                const auto saved = document->saveWorkingCopy(request.revision);
                if (!saved)
                    VESK_WARN("the working copy was not written: %s", saved.error().description.c_str());
                written = bool(saved);
            }
            if (written) {
                std::lock_guard lock(self->mutex);
                self->written = request.revision;
            }
            if (request.done)
                dispatch::mainQueue()->async([done = std::move(request.done), revision = request.revision,
                                              written] { done(revision, written); });
        }
    }

    mutable std::mutex mutex;
    std::condition_variable settled;
    std::optional<Request> waiting;
    bool writing = false;
    std::optional<RevisionID> written;
    std::function<void(RevisionID)> hook;
};

MorvaProject::MorvaProject() : m_workingCopies(std::make_shared<WorkingCopies>()) {}

void MorvaProject::saveWorkingCopy(RevisionID revision, WorkingCopyDone done) {
    auto bound = boundDocument();
    if (!bound) return;
    const auto copies = m_workingCopies;
    {
        std::lock_guard lock(copies->mutex);
        copies->waiting = WorkingCopies::Request{bound, revision, std::move(done)};
        if (copies->writing) return;
        copies->writing = true;
    }
    // Below the long commands' priority: a copy never delays an edit the user waits for.
    dispatch::globalQueue(dispatch::Priority::Default)->async([copies] { WorkingCopies::drain(copies); });
}

bool MorvaProject::finishWorkingCopy(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_workingCopies->mutex);
    return m_workingCopies->settled.wait_for(lock, limit, [this] { return !m_workingCopies->writing; });
}

void MorvaProject::cancelWorkingCopy() {
    dropWaitingWorkingCopy();
    std::unique_lock lock(m_workingCopies->mutex);
    m_workingCopies->settled.wait(lock, [this] { return !m_workingCopies->writing; });
}

void MorvaProject::dropWaitingWorkingCopy() {
    std::lock_guard lock(m_workingCopies->mutex);
    m_workingCopies->waiting.reset();
}

std::optional<MorvaProject::RevisionID> MorvaProject::writtenWorkingCopy() const {
    std::lock_guard lock(m_workingCopies->mutex);
    return m_workingCopies->written;
}

void MorvaProject::setWorkingCopyHookForTesting(std::function<void(RevisionID)> hook) {
    std::lock_guard lock(m_workingCopies->mutex);
    m_workingCopies->hook = std::move(hook);
}
