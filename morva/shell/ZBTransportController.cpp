/*
 * Turns transport commands from the bar and the menu into calls on the project, and shows the
 * project's state on the bar through the listener callbacks. A play, play selection or record that
 * comes before the devices or the first audio are ready is kept in m_keptCommand.
 * runKeptCommandOnceReady() tries it again when the devices change or the active revision
 * switches, and a posted error drops it. validateMenuItem() uses the same waiting tests, so an
 * item can be enabled while its command would still have to wait.
 */
#include "morva/shell/ZBTransportController.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/PanelController.h"
#include "morva/panels/ZBCustomLocationPanelController.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/DeviceFollower.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBDeviceSelectorController.h"
#include "morva/shell/ZBTransportView.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "platform/ui/Beep.h"
#include "platform/ui/PressMoments.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"

#include <QAction>
#include <QTimer>

#include <optional>
#include <utility>

using vesk::TransportState;

namespace {

// Only a menu item carries a tag. A button or a null sender gives nullopt, which
// changePlaybackSpeed() answers with a beep.
std::optional<int64_t> senderTag(QObject* sender) {
    if (auto* item = qobject_cast<QAction*>(sender)) return uip::menuItemTag(item);
    return std::nullopt;
}

} // namespace

void ZBTransportController::defaultBeep() {
    uip::beep();
}

std::shared_ptr<ZBTransportController> ZBTransportController::create(std::shared_ptr<MorvaProject> project,
                                                                     std::function<void()> beep) {
    std::shared_ptr<ZBTransportController> controller(
        new ZBTransportController(std::move(project), std::move(beep)));
    // Registering needs a shared pointer that already owns the controller, so it is done here and
    // not in the constructor, where none exists yet.
    controller->m_project->registerListener(controller);
    controller->m_devicesObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBDeviceSelectorController::kDevicesDidChangeNotification, nullptr,
        [weak = std::weak_ptr<ZBTransportController>(controller)](const foundation::Notification&) {
            // The observer is kept by the controller itself, so its callback holds only a weak
            // pointer; a strong one could keep the controller alive through its own member.
            if (auto self = weak.lock()) {
                self->updatePlayableAudio();
                self->runKeptCommandOnceReady();
            }
        });
    return controller;
}

ZBTransportController::ZBTransportController(std::shared_ptr<MorvaProject> project,
                                             std::function<void()> beep)
    : m_project(std::move(project)), m_beep(std::move(beep)),
      m_transportView(uip::View::create<ZBTransportView>(QRectF(
          0, 0, ZBWaveEditorContentView::kTransportWidth, ZBWaveEditorContentView::kTransportHeight))) {
    // The names must match those given to the buttons in wireButtons() and those tested in
    // validateMenuItem(). Only the speed command looks at its sender.
    respondTo("play:", [this](QObject*) { play(); });
    respondTo("playSelection:", [this](QObject*) { playSelection(); });
    respondTo("record:", [this](QObject*) { record(); });
    respondTo("stopX:", [this](QObject*) { stopX(); });
    respondTo("pause:", [this](QObject*) { pause(); });
    respondTo("toggleLoop:", [this](QObject*) { toggleLoop(); });
    respondTo("gotoNextMarker:", [this](QObject*) { gotoNextMarker(); });
    respondTo("gotoPrevMarker:", [this](QObject*) { gotoPrevMarker(); });
    respondTo("gotoBeginning:", [this](QObject*) { gotoBeginning(); });
    respondTo("gotoEnd:", [this](QObject*) { gotoEnd(); });
    respondTo("gotoCustomLocation:", [this](QObject*) { gotoCustomLocation(); });
    respondTo("changePlaybackSpeed:", [this](QObject* sender) { changePlaybackSpeed(sender); });
}

ZBTransportController::~ZBTransportController() {
    m_project->unregisterListener({});
    // Placed, the view belongs to its anchor; never placed, to nobody.
    if (m_transportView && !m_transportView->parent()) delete m_transportView.data();
}

QWidget* ZBTransportController::view() const {
    return m_transportView;
}

// --- Commands -------------------------------------------------------------------------------------

void ZBTransportController::play() {
    // Both tests need an idle document, so during playback or recording the command goes straight
    // to the project. There is one slot: a command kept later replaces the one kept before.
    if (playWaitsForFirstAudio() || waitsForDevices(audio::Direction::Output)) {
        m_keptCommand = KeptCommand::Play;
        return;
    }
    m_project->play();
}

// False without a document, so nothing is kept waiting when no document is there.
bool ZBTransportController::documentIsIdle() const {
    return m_project->document() && m_project->transportState() == TransportState::Idle;
}

// True only while a long command may still bring the first audio. An empty document with an import
// running waits; an empty one with nothing running does not, and neither does one that already has
// frames.
bool ZBTransportController::playWaitsForFirstAudio() const {
    return documentIsIdle() && !activeRevisionHasAudio() && m_project->isRunningLongCommand();
}

// A device choice under way holds up both directions; an awaited device holds up only its own, so
// a missing input does not delay playback.
bool ZBTransportController::waitsForDevices(vesk::devices::AudioObjectPropertyScope direction) const {
    return documentIsIdle() &&
           (vesk::cfg::deviceChoiceUnderWay() || DeviceFollower::awaitingDevice(direction));
}

// May be called at any time: while a wait is still on, the command simply stays kept. For example,
// a Play kept during an import runs when the switch to the imported revision gives the document a
// length above 0, provided the output is ready.
void ZBTransportController::runKeptCommandOnceReady() {
    // Play, play selection and an empty slot all map to output; the empty slot is turned away by
    // the next test.
    const auto direction =
        m_keptCommand == KeptCommand::Record ? audio::Direction::Input : audio::Direction::Output;
    if (m_keptCommand == KeptCommand::None || waitsForDevices(direction) ||
        (m_keptCommand == KeptCommand::Play && playWaitsForFirstAudio()))
        return;
    // The slot is emptied before the command runs, so a callback that leads back here cannot run
    // it twice. When the document is no longer idle the wait tests are all false, so the command
    // gets this far and is dropped below.
    const KeptCommand kept = std::exchange(m_keptCommand, KeptCommand::None);
    // Playing or recording already, by another way in.
    if (!documentIsIdle()) return;
    // Refused as the command asked for now would be: nothing to play. A device the choice left
    // missing is asked for again by the command itself (the server may have answered only since),
    // which tells in words when there is none.
    switch (kept) {
    case KeptCommand::Play:
        if (!activeRevisionHasAudio()) return m_beep();
        return m_project->play();
    case KeptCommand::PlaySelection:
        if (m_project->allSelections().empty()) return m_beep();
        return m_project->playSelection();
    case KeptCommand::Record:
        if (!m_project->acceptsDocumentCommands()) return m_beep();
        // No press moment is passed, unlike in record(): after the wait, the latest press may
        // belong to something else.
        return m_project->record();
    case KeptCommand::None:
        return;
    }
}

void ZBTransportController::playSelection() {
    if (waitsForDevices(audio::Direction::Output)) {
        m_keptCommand = KeptCommand::PlaySelection;
        return;
    }
    m_project->playSelection();
}

void ZBTransportController::record() {
    // While a recording runs the document is not idle, so the command reaches the project at once;
    // the menu then shows it as "Pause Recording".
    if (waitsForDevices(audio::Direction::Input)) {
        m_keptCommand = KeptCommand::Record;
        return;
    }
    m_project->record(uip::latestPressMoment());
}

void ZBTransportController::stopX() {
    m_project->stop(uip::latestPressMoment());
}

void ZBTransportController::pause() {
    m_project->pause(uip::latestPressMoment());
}

void ZBTransportController::toggleLoop() {
    m_project->toggleLoop();
}

void ZBTransportController::gotoNextMarker() {
    m_project->moveCursorToNextMarker();
}

void ZBTransportController::gotoPrevMarker() {
    m_project->moveCursorToPrevMarker();
}

void ZBTransportController::gotoBeginning() {
    m_project->moveCursorToDocumentBeginning();
}

void ZBTransportController::gotoEnd() {
    m_project->moveCursorToDocumentEnd();
}

void ZBTransportController::gotoCustomLocation() {
    auto* window = m_transportView ? dynamic_cast<NRUIWindow*>(m_transportView->window()) : nullptr;
    // A panel that exists means the sheet is still up or just closing, so a second request is
    // ignored.
    if (!window || m_customLocationPanel) return;
    m_customLocationPanel = std::make_unique<ZBCustomLocationPanelController>();
    // Converts the cursor from frames to seconds: frame 66150 at 44100 Hz opens the panel at 1.5.
    // With a rate of 0 no start is set, which avoids the division.
    const auto rate = static_cast<double>(m_project->workingFormat().sampleRate);
    m_customLocationPanel->setSampleRate(rate);
    // Opens where the cursor is: the place a user moves on from.
    if (rate > 0)
        m_customLocationPanel->setStartSeconds(static_cast<double>(m_project->cursorPosition()) / rate);
    m_customLocationPanel->beginSheetForWindow(*window, [weak = weak_from_this()](int code) {
        auto self = weak.lock();
        if (!self || !self->m_customLocationPanel) return;
        // The location is read while the panel still exists. Any other code closes the sheet and
        // leaves the cursor where it is.
        if (code == kPanelResponseOK)
            self->m_project->moveCursorToSecondsPosition(self->m_customLocationPanel->locationInSeconds());
        // The sheet is still finishing its own call: let it go afterwards.
        QTimer::singleShot(0, self.get(), [weak] {
            // The weak pointer is locked again because the controller may have gone between the
            // callback and this later turn of the event loop.
            if (auto later = weak.lock()) later->m_customLocationPanel.reset();
        });
    });
}

// Keys are the menu items' tags. validateMenuItem() compares the project's rate with these floats
// exactly, so setting and checking must both take the value from this table; a rate from elsewhere
// would leave no item checked.
std::map<int64_t, float> ZBTransportController::playbackRates() {
    return {{1, 0.1f}, {2, 0.3f}, {3, 0.5f}, {4, 0.8f}, {5, 1.0f}, {6, 1.3f}, {7, 1.6f}, {8, 2.0f}};
}

void ZBTransportController::changePlaybackSpeed(QObject* sender) {
    const auto rates = playbackRates();
    const std::optional<int64_t> tag = senderTag(sender);
    // A missing tag and an unknown one both end as rates.end(). Tag 4 gives 0.8, while tag 9 or a
    // sender that is no menu item beeps.
    const auto rate = tag ? rates.find(*tag) : rates.end();
    if (rate == rates.end() || !m_project->document()) {
        m_beep();
        return;
    }
    m_project->setPlaybackRate(rate->second);
}

void ZBTransportController::updateLoopButonState() {
    // Without a document the button keeps the state it had.
    if (m_project->document() && m_transportView) m_transportView->loopButton()->setOn(m_project->looping());
}

// --- Validation -----------------------------------------------------------------------------------

bool ZBTransportController::validateMenuItem(uip::MenuItemState& item) {
    auto document = m_project->document();
    if (!document) return false;
    const std::string& action = item.action;
    // The tag is tested as well because this method rewrites the item's action to "pause:" during
    // playback or recording; by its action alone the item would not be recognised the next time.
    const bool playItem = action == "play:" || item.tag == MainMenu::kPlayItemTag;
    // The overlay of the read that brings the first audio does not refuse a Play: it waits for it.
    if (m_project->userInterfaceLocked && !(playItem && playWaitsForFirstAudio())) return false;
    const TransportState state = m_project->transportState();
    const bool playing = state == TransportState::Playing;
    const bool recording = state == TransportState::Recording;

    if (action == "playSelection:") {
        if (playing || recording || m_project->allSelections().empty()) return false;
        // Asked while the devices are still being chosen, the answer would wait for the sound server.
        return waitsForDevices(audio::Direction::Output) || vesk::cfg::hasOutputAudioDevice();
    }
    if (playItem) {
        // Without audio the item is enabled only where play() would keep the command, that is,
        // while the first audio is still being read.
        if (!activeRevisionHasAudio() && !playWaitsForFirstAudio()) return false;
        if (playing) {
            item.title = QStringLiteral("Pause Playback");
            item.action = "pause:";
        } else if (recording) {
            item.title = QStringLiteral("Pause Recording");
            item.action = "pause:";
        } else {
            item.title = QStringLiteral("Play");
            item.action = "play:";
        }
        item.tag = MainMenu::kPlayItemTag;
        return waitsForDevices(audio::Direction::Output) || vesk::cfg::hasOutputAudioDevice();
    }
    if (action == "record:") {
        // Only the title changes during a recording; the action stays "record:", so the same
        // command reaches the project.
        if (playing || !mayPerform(action)) return false;
        item.title = recording ? QStringLiteral("Pause Recording") : QStringLiteral("Record");
        return waitsForDevices(audio::Direction::Input) || vesk::cfg::hasInputAudioDevice();
    }
    if (action == "pause:" || action == "stopX:") return playing || recording;
    // Pause and stop have to be answered before this line, since it turns off everything that
    // follows while a recording runs.
    if (recording) return false;
    if (action == "changePlaybackSpeed:") {
        const auto rates = playbackRates();
        const auto rate = rates.find(item.tag);
        if (rate == rates.end()) return false;
        item.checked = m_project->playbackRate() == rate->second;
        return true;
    }
    if (action == "gotoNextMarker:" || action == "gotoPrevMarker:") return !m_project->allMarkers().empty();
    if (action == "gotoBeginning:" || action == "gotoEnd:") return activeRevisionHasAudio();
    // Of this controller's own commands, toggleLoop: and gotoCustomLocation: end here: they need
    // only a document, an unlocked interface and no recording.
    return true;
}

// Limits recording alone. A running recording itself makes the project refuse document commands,
// so isRecording() is asked too; without it the item could not pause the recording it started.
bool ZBTransportController::mayPerform(const std::string& action) const {
    // A recording is a document command: it becomes a revision of its own.
    return action != "record:" || m_project->isRecording() || m_project->acceptsDocumentCommands();
}

// Looks at the active revision, not the whole document, so the answer can change with a revision
// switch such as an undo back to an empty state.
bool ZBTransportController::activeRevisionHasAudio() const {
    auto document = m_project->document();
    return document && document->lengthInFrames(m_project->activeRevisionID()) > 0;
}

void ZBTransportController::updatePlayableAudio() {
    // The view belongs to its anchor once placed and may be gone before the controller, hence the
    // test here and in the other updates.
    if (m_transportView) m_transportView->setHasPlayableAudio(activeRevisionHasAudio());
}

void ZBTransportController::updateRecordAcceptance() {
    if (m_transportView) m_transportView->setCanStartRecording(m_project->acceptsDocumentCommands());
}

// --- Window messages ------------------------------------------------------------------------------

void ZBTransportController::configureWithNewDocument() {
    // The callbacks report only changes, so the bar is given the present loop, audio and record
    // state once here.
    wireButtons();
    updateLoopButonState();
    updatePlayableAudio();
    updateRecordAcceptance();
}

void ZBTransportController::wireButtons() {
    // The view is used without a test, so this must run while it still exists. Buttons with this
    // as target call the handlers registered in the constructor directly; those with a null target
    // look for a responder through the chain.
    ZBTransportView& bar = *m_transportView;
    const auto wire = [](NRUITransportButton* button, const char* action, QObject* target) {
        button->setAction(action);
        button->setTarget(target);
    };
    wire(bar.playButton(), "play:", this);
    wire(bar.recordButton(), "record:", this);
    wire(bar.stopButton(), "stopX:", this);
    wire(bar.pauseButton(), "pause:", this);
    // The grid moves belong to the waveform; begin and end come back here through the chain.
    wire(bar.nextButton(), "next:", nullptr);
    wire(bar.prevButton(), "previous:", nullptr);
    wire(bar.beginButton(), "gotoBeginning:", nullptr);
    wire(bar.endButton(), "gotoEnd:", nullptr);
    wire(bar.loopButton(), "toggleLoop:", this);
}

void ZBTransportController::lockUserInterface() {
    if (m_transportView) m_transportView->lock();
}

void ZBTransportController::unlockUserInterface() {
    if (!m_transportView) return;
    // The bar's state enables Play again only where there is audio to play.
    m_transportView->setHasPlayableAudio(activeRevisionHasAudio());
    // What was learned under the lock is handed over before unlock(), so the bar re-enables its
    // buttons from current values.
    m_transportView->setCanStartRecording(m_project->acceptsDocumentCommands());
    m_transportView->unlock();
}

// --- Project callbacks ----------------------------------------------------------------------------

void ZBTransportController::projectDidSwitchActiveRevision(ProjectRef, RevisionID, RevisionID) {
    // The bar learns of the new audio before a kept Play may start on it.
    updatePlayableAudio();
    runKeptCommandOnceReady();
}

// The bar's state is set from the project's callbacks and not by play() or record(), so it is also
// right when playback starts by another route or a command is refused.
void ZBTransportController::projectDidBeginPlayback(ProjectRef) {
    if (m_transportView) m_transportView->setTransportState(ZBTransportView::kStatePlaying);
}

void ZBTransportController::projectDidFinishPlayback(ProjectRef) {
    if (m_transportView) m_transportView->setTransportState(ZBTransportView::kStateIdle);
}

void ZBTransportController::projectDidBeginRecording(ProjectRef) {
    if (m_transportView) m_transportView->setTransportState(ZBTransportView::kStateRecording);
}

void ZBTransportController::projectDidFinishRecording(ProjectRef) {
    if (!m_transportView) return;
    // The take may have given an empty document its first audio.
    m_transportView->setHasPlayableAudio(activeRevisionHasAudio());
    // Audio and acceptance are set before the idle state, so the bar goes idle with current
    // values.
    m_transportView->setCanStartRecording(m_project->acceptsDocumentCommands());
    m_transportView->setTransportState(ZBTransportView::kStateIdle);
    // The project has just selected the recorded range: the waveform brings it into view.
    QTimer::singleShot(std::chrono::milliseconds(int(kScrollAfterRecordingDelayMs)), this, [this] {
        // Sent with no target, so the waveform answers it through the chain. The controller is the
        // timer's context object: if it is destroyed during the delay, the call never happens.
        uip::sendAction("scrollToSelectionVisibleIfNotVisibleAlready:", nullptr, this);
    });
}

void ZBTransportController::projectDidChangeCommandAcceptance(ProjectRef) {
    updateRecordAcceptance();
}

void ZBTransportController::projectDidChangeLoopStatus(ProjectRef) {
    // toggleLoop() leaves the button alone; it follows the project's own value from here.
    updateLoopButonState();
}

void ZBTransportController::projectDidPostError(ProjectRef, pxo::Error) {
    // The read that was to bring the audio failed, and the alert says why: a kept command must not
    // run on some later revision.
    m_keptCommand = KeptCommand::None;
}
