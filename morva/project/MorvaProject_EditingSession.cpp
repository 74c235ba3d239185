// The editing session every document-changing command runs, and the queue of long commands.
#include "morva/project/MorvaProject.h"

#include "morva/project/MorvaProjectError.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/support/SelectionManager.h"

#include <optional>

Result<MorvaProject::RevisionID>
MorvaProject::runEditingSession(RevisionID base, const EditingSession& session, const Operation& operate) {
    auto bound = boundDocument();
    auto selections = writableSelectionManager();
    if (!bound) return {};

    if (session.storesSelectionsForBase && selections) selections->saveCurrentSelectionsForRevisionID(base);
    auto begun =
        bound->beginEditingSession(base, session.label, session.newAudioClipRevision, session.writer);
    if (!begun) {
        postError(begun.error());
        return begun.error();
    }
    const RevisionID revision = begun.value();
    // A session that fails gives the sample files back what its operation wrote, as soon as it
    // fails: the discarded revision would otherwise keep that room taken until the window closes.
    std::optional<vesk::AudioClip::WholeEdit> writes;
    writes.emplace(*bound->audioClip(), bound->audioClipRevisionIDByDocumentRevisionID(revision));
    auto operated = operate(revision);
    if (!operated) {
        writes.reset();
        (void)bound->discardEditingSession(revision);
        postError(operated.error());
        return operated.error();
    }
    writes->keep();
    writes.reset();
    auto finished = bound->finishEditingSession(revision, session.label);
    if (!finished) {
        (void)bound->discardEditingSession(revision);
        postError(finished.error());
        return finished.error();
    }
    return revision;
}

void MorvaProject::concludeEditingSession(RevisionID newRevision, const EditingSession& session) {
    if (auto selections = writableSelectionManager(); selections && session.storesSelectionsForNewRevision)
        selections->saveCurrentSelectionsForRevisionID(newRevision);
    setActiveRevisionID(newRevision);
}

void MorvaProject::runEditingCommand(RevisionID base, const EditingSession& session, const Operation& operate,
                                     const std::function<void(RevisionID)>& conclusionStep) {
    auto done = runEditingSession(base, session, operate);
    if (!done) return;
    if (conclusionStep) conclusionStep(done.value());
    concludeEditingSession(done.value(), session);
}

std::function<void()> MorvaProject::laterConclusion(const Result<RevisionID>& done,
                                                    const EditingSession& session,
                                                    std::function<void()> selectionStep) {
    if (!done) return {};
    return [this, session, selectionStep = std::move(selectionStep), revision = done.value()] {
        if (selectionStep) selectionStep();
        concludeEditingSession(revision, session);
    };
}

std::shared_ptr<vesk::WaveDocument> MorvaProject::documentUnlessRecording() const {
    auto bound = boundDocument();
    if (bound && bound->transportState() == vesk::TransportState::Recording) return nullptr;
    return bound;
}

void MorvaProject::enqueueLongCommand(LongCommand command) {
    bool wasIdle = false;
    {
        std::lock_guard lock(m_longCommandMutex);
        m_longCommands.push_back(std::move(command));
        wasIdle = !m_longCommandRunning;
        if (wasIdle) {
            m_longCommandRunning = true;
            startNextLongCommand();
        }
    }
    if (wasIdle) relayCommandAcceptance();
}

bool MorvaProject::isRunningLongCommand() const {
    std::lock_guard lock(m_longCommandMutex);
    return m_longCommandRunning;
}

bool MorvaProject::refuseWhileBusy(const std::string& command) {
    if (!isRunningLongCommand()) return false;
    postError(morva::busyError(__PRETTY_FUNCTION__, command));
    return true;
}

void MorvaProject::relayCommandAcceptance() {
    relay([](MorvaProjectEventListener& listener, const std::shared_ptr<MorvaProject>& project) {
        listener.projectDidChangeCommandAcceptance(project);
    });
}

// Called with m_longCommandMutex held and a command waiting. The conclusion runs on the main
// queue without the project's mutex (the transport's playback switch waits for the main thread),
// and the next command starts only after it, so it bases itself on the revision just concluded.
void MorvaProject::startNextLongCommand() {
    LongCommand command = std::move(m_longCommands.front());
    m_longCommands.pop_front();
    dispatch::globalQueue(dispatch::Priority::High)
        ->async([self = shared_from_this(), command = std::move(command)]() mutable {
            auto conclusion = command(self->activeRevisionID());
            // The command and the project go with the conclusion: a window closed meanwhile leaves
            // them, and the document the command holds, to be let go on the main thread.
            dispatch::mainQueue()->async([self = std::move(self), command = std::move(command),
                                          conclusion = std::move(conclusion)]() mutable {
                if (conclusion) conclusion();
                conclusion = nullptr;
                command = nullptr;
                bool idle = false;
                {
                    std::lock_guard lock(self->m_longCommandMutex);
                    idle = self->m_longCommands.empty();
                    if (idle)
                        self->m_longCommandRunning = false;
                    else
                        self->startNextLongCommand();
                }
                if (idle) self->relayCommandAcceptance();
            });
        });
}
