/*
 * Keeps the editor's toolbar in step with the project: which buttons are on, what their tool tips
 * say, and the label with the document's length or the selection. Project events and clipboard
 * changes recompute the state from scratch rather than adjusting it. The label is also refreshed
 * by a timer that rests when nothing changes and is woken by a drag or a recording. Two cached
 * values, the last length and the last selection shown, keep it from being rewritten with the same
 * text, and each has to be invalidated when the other kind of text takes its place.
 */
#include "morva/shell/ZBToolbarController.h"

#include "morva/project/MorvaProject.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "morva/shell/ZBLCDController.h"
#include "morva/shell/ZBToolbarView.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorWindowLayout.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/support/SelectionManager.h"

#include <algorithm>
#include <chrono>

namespace {

// At most ten label updates a second.
constexpr auto kLabelUpdateInterval = std::chrono::milliseconds(100);
constexpr double kScrollButtonEnabledAlpha = 0.7;
constexpr double kScrollButtonDisabledAlpha = 0.6;
// Force the next selection text after a length text, and the next length text.
constexpr vesk::Int64 kNoCachedSelection = -666;
constexpr vesk::Int64 kNoCachedLength = -1;

// Uses the time display's own format, so that both read alike: 3661.5 seconds give "01:01:01.500".
QString timeText(double seconds) {
    return ZBLCDController::formatTimeInfo(vesk::utils::math::timeInfoFromSeconds(seconds));
}

} // namespace

std::shared_ptr<ZBToolbarController> ZBToolbarController::create(std::shared_ptr<MorvaProject> project) {
    std::shared_ptr<ZBToolbarController> controller(new ZBToolbarController(std::move(project)));
    // The argument has been moved from by now, so the project is reached through the member.
    controller->m_project->registerListener(controller);
    return controller;
}

ZBToolbarController::ZBToolbarController(std::shared_ptr<MorvaProject> project)
    : m_project(std::move(project)),
      m_view(uip::View::create<ZBToolbarView>(
          QRectF(0, 0, ZBWaveEditorWindowLayout::kContentWidth, ZBWaveEditorContentView::kToolbarHeight))) {}

ZBToolbarController::~ZBToolbarController() {
    m_project->unregisterListener({});
    // Once placed, the view belongs to its parent, which deletes it; only a view without a parent
    // is deleted here.
    if (m_view && !m_view->parent()) delete m_view.data();
}

QWidget* ZBToolbarController::view() const {
    return m_view;
}

// --- Set-up -------------------------------------------------------------------------------------------

void ZBToolbarController::configureWithNewDocument() {
    // Forces the first length text, even if the new document is as long as the one before.
    m_cachedDocLength = kNoCachedLength;
    m_view->cutButton()->setToolTip(QStringLiteral("Cut"));
    m_view->cpyButton()->setToolTip(QStringLiteral("Copy"));
    m_view->pasteButton()->setToolTip(QStringLiteral("Paste"));
    m_view->undoButton()->setToolTip(QStringLiteral("Undo"));
    m_view->redoButton()->setToolTip(QStringLiteral("Redo"));
    // A starting value: updateToolbarEnabledState() below sets the wording from the real
    // selections unless it returns early.
    setProcessToolTips(true);
    m_view->infoLabel()->setAlignment(NRUILabel::Right);

    updateInfoLabel();
    updateToolbarEnabledState();
    updateScrollVisibleButton();
    // A tick that rewrote the label may be followed by more changes; one that found the label as
    // it was rests until a drag or a recording wakes it.
    m_labelUpdateTimer = std::make_unique<uip::RefreshTimer>(kLabelUpdateInterval, [this] {
        // The title itself is compared, so any change counts, whichever kind of text it brought.
        const QString before = m_view->infoLabel()->title();
        tick();
        return isRecording() || m_view->infoLabel()->title() != before;
    });
    m_labelUpdateTimer->wake();
    // Listens for drags in this project's waveform only. The callback holds the controller weakly
    // and checks the timer too, since destroyEverything() releases it while the controller may
    // live on.
    m_proposedSelectionObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBWaveViewController::kDidChangeProposedSelectionNotification, m_project.get(),
        [weak = weak_from_this()](const foundation::Notification&) {
            if (auto self = weak.lock(); self && self->m_labelUpdateTimer) self->m_labelUpdateTimer->wake();
        });

    // Every window's paste follows the one clipboard.
    m_pasteBoardObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBPasteBoardManagerDidChangeCopyInfoNotification, nullptr,
        [weak = weak_from_this()](const foundation::Notification&) {
            if (auto self = weak.lock()) self->updateToolbarEnabledState();
        });
}

void ZBToolbarController::setProcessToolTips(bool forSelection) {
    // Names what the processes act on: the selection if there is one, else the whole document.
    const QString target = forSelection ? QStringLiteral("Selection") : QStringLiteral("Document");
    m_view->amplifyButton()->setToolTip(QStringLiteral("Amplify %1").arg(target));
    m_view->normalizeButton()->setToolTip(QStringLiteral("Normalize %1").arg(target));
    m_view->silenceButton()->setToolTip(QStringLiteral("Seilence %1").arg(target));
    m_view->fadeInButton()->setToolTip(QStringLiteral("Fade In %1").arg(target));
    m_view->fadeOutButton()->setToolTip(QStringLiteral("Fade Out %1").arg(target));
    m_view->reverseButton()->setToolTip(QStringLiteral("Reverse %1").arg(target));
    m_view->swapChannelsButton()->setToolTip(QStringLiteral("Swap Channels In %1").arg(target));
}

void ZBToolbarController::destroyEverything() {
    // The observers go before the timer, because one of them wakes it.
    m_pasteBoardObserver.reset();
    m_proposedSelectionObserver.reset();
    // Its callback captures a bare this, so the timer must not outlive the controller.
    m_labelUpdateTimer.reset();
}

// --- Buttons ------------------------------------------------------------------------------------------

void ZBToolbarController::disableButton(NRUIButton* button) {
    button->setEnabled(false);
    // Dimmed by hand, and enableButton() does not undo it: updateScrollVisibleButton() sets both
    // the state and the alpha.
    if (button == m_view->scrollToVisibleButton()) button->setAlphaValue(kScrollButtonDisabledAlpha);
}

void ZBToolbarController::enableButton(NRUIButton* button) {
    button->setEnabled(true);
}

void ZBToolbarController::setButtonEnabled(NRUIButton* button, bool enabled) {
    if (enabled)
        enableButton(button);
    else
        disableButton(button);
}

void ZBToolbarController::lockUserInterface() {
    for (NRUIButton* button : m_view->commandButtons())
        disableButton(button);
    disableButton(m_view->scrollToVisibleButton());
}

void ZBToolbarController::unlockUserInterface() {
    // The end of some other operation must not bring the buttons back in the middle of a
    // recording.
    if (isRecording()) return;
    // Everything goes on first, then the two updates switch off what the document does not allow.
    // The other way round, this loop would undo their work.
    for (NRUIButton* button : m_view->commandButtons())
        enableButton(button);
    updateScrollVisibleButton();
    updateToolbarEnabledState();
}

bool ZBToolbarController::isAnythingSelected() const {
    return !m_project->allSelections().empty();
}

void ZBToolbarController::updateScrollVisibleButton() {
    const bool enabled = isAnythingSelected();
    NRUIIconButtonEx* button = m_view->scrollToVisibleButton();
    button->setEnabled(enabled);
    button->setAlphaValue(enabled ? kScrollButtonEnabledAlpha : kScrollButtonDisabledAlpha);
}

void ZBToolbarController::updateToolbarEnabledState() {
    auto document = m_project->document();
    if (!document) return;
    // The menus' rule first: the events that lock and unlock the bar may arrive after it changed.
    if (!m_project->acceptsDocumentCommands()) {
        for (NRUIButton* button : m_view->commandButtons())
            disableButton(button);
        return;
    }
    // Length, undo and redo are all asked of the active revision, so the buttons change when
    // another one becomes active.
    const auto revision = m_project->activeRevisionID();
    const vesk::Int64 length = document->lengthInFrames(revision);
    const std::vector<vesk::Selection> selections = m_project->allSelections();
    const auto processes = m_view->processButtons();

    // The general rule comes before the special cases, which may then switch single buttons off
    // again.
    if (length > 0)
        for (NRUIButton* button : processes)
            enableButton(button);
    // One selection across all channels is enough, even next to others that cover a single
    // channel. An empty list gives false.
    const auto onAllChannels = [](const std::vector<vesk::Selection>& among) {
        return std::any_of(among.begin(), among.end(),
                           [](const vesk::Selection& s) { return s.range.m_validForAllChanels; });
    };
    // Asks about selections that hold audio, not all of them: one that lies where there is none
    // leaves cut, copy and crop off, as does having no selection.
    for (NRUIButton* button : {m_view->cutButton(), m_view->cpyButton(), m_view->cropButton()})
        setButtonEnabled(button, onAllChannels(m_project->selectionsHoldingAudio()));
    if (onAllChannels(selections)) {
        if (m_project->workingFormat().channelCount == 2) enableButton(m_view->swapChannelsButton());
    } else {
        // Reached when no selection covers all channels: an empty list turns the button on, for
        // the whole document, and selections of single channels turn it off.
        setButtonEnabled(m_view->swapChannelsButton(), selections.empty());
    }
    setButtonEnabled(m_view->pasteButton(), !ZBPasteBoardManager::defaultManager().isEmpty());
    setProcessToolTips(!selections.empty());
    setButtonEnabled(m_view->undoButton(), document->canUndo(revision));
    setButtonEnabled(m_view->redoButton(), document->canRedo(revision));
    // Comes last so that it wins over whatever was enabled above: an empty document has nothing to
    // process.
    if (length == 0)
        for (NRUIButton* button : processes)
            disableButton(button);
}

// --- Label --------------------------------------------------------------------------------------------

bool ZBToolbarController::isRecording() const {
    return m_project->isRecording();
}

void ZBToolbarController::updateInfoLabel() {
    if (!m_project->document()) return;
    // The sources are tried in a fixed order: a running recording, the selection being dragged,
    // the first finished selection, and the document's length when there is none of these.
    if (isRecording()) {
        updateInfoLabelWithDocumentLength();
        return;
    }
    auto selectionManager = m_project->selectionManager();
    if (selectionManager && selectionManager->hasProposedSelection()) {
        updateInfoLabelWithSelection(selectionManager->proposedSelection());
        return;
    }
    const std::vector<vesk::Selection> selections = m_project->allSelections();
    if (selections.empty())
        updateInfoLabelWithDocumentLength();
    else
        updateInfoLabelWithSelection(selections.front());
}

void ZBToolbarController::updateInfoLabelWithDocumentLength() {
    auto document = m_project->document();
    if (!document) return;
    const auto revision = m_project->activeRevisionID();
    const vesk::Int64 length = document->lengthInFrames(revision);
    // Outside a recording, an unchanged length means that the text is already there.
    if (!isRecording() && length == m_cachedDocLength) return;
    m_cachedDocLength = length;
    // Spoils the selection cache, as the label no longer shows a selection. Otherwise selecting a
    // range, clearing it and selecting the same range again would match the cache and leave the
    // length text standing.
    m_cachedSelection.range.m_begin = kNoCachedSelection;
    m_view->infoLabel()->setTitle(
        QStringLiteral("Length: %1").arg(timeText(document->lengthInSeconds(revision))));
}

void ZBToolbarController::updateInfoLabelWithSelection(const vesk::Selection& selection) {
    auto document = m_project->document();
    if (!document) return;
    // A drag that stands still shows the same text: the tick then lays nothing out again.
    if (selection.range.m_length == m_cachedSelection.range.m_length &&
        selection.range.m_begin == m_cachedSelection.range.m_begin)
        return;
    // Only begin and length are compared above, so a change of channels alone does not rewrite the
    // text.
    m_cachedSelection = selection;
    const auto revision = m_project->activeRevisionID();
    const auto seconds = [&](vesk::Int64 frames) {
        return timeText(document->convertFromFramesToSeconds(revision, frames));
    };
    // Length first, then begin and end: a selection from 1 to 1.5 seconds reads "Selection:
    // 00:00:00.500 [00:00:01.000 - 00:00:01.500]".
    m_view->infoLabel()->setTitle(QStringLiteral("Selection: %1 [%2 - %3]")
                                      .arg(seconds(selection.range.m_length),
                                           seconds(selection.range.m_begin), seconds(selection.range.end())));
}

// --- Listener -----------------------------------------------------------------------------------------

void ZBToolbarController::projectDidSwitchActiveRevision(ProjectRef, RevisionID, RevisionID) {
    updateInfoLabel();
    updateScrollVisibleButton();
    updateToolbarEnabledState();
}

void ZBToolbarController::projectDidUpdateSelections(ProjectRef) {
    // No real length: an empty document's length text must replace the selection text too.
    m_cachedDocLength = kNoCachedLength;
    updateToolbarEnabledState();
    updateInfoLabel();
    updateScrollVisibleButton();
}

void ZBToolbarController::projectDidBeginRecording(ProjectRef) {
    lockUserInterface();
    updateInfoLabelWithDocumentLength();
    // The timer may be resting, and nothing else would make the label follow the growing length.
    // It is null before a document is configured and after destroyEverything().
    if (m_labelUpdateTimer) m_labelUpdateTimer->wake();
}

void ZBToolbarController::projectDidFinishRecording(ProjectRef) {
    // Has an effect only if the project has stopped reporting a recording by the time it sends
    // this event, since the unlocking returns early otherwise.
    unlockUserInterface();
    updateInfoLabel();
}

void ZBToolbarController::projectDidFinishPlayback(ProjectRef) {
    updateInfoLabel();
}

void ZBToolbarController::projectDidFinishImport(ProjectRef, vesk::Path) {
    updateInfoLabel();
}

void ZBToolbarController::projectDidChangeCommandAcceptance(ProjectRef) {
    // Works in both directions: a refusal switches the command buttons off, and an acceptance
    // applies the rules for the current document again.
    updateToolbarEnabledState();
}
