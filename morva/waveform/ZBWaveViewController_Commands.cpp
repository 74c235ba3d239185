// The menu commands that reach the controller through the responder chain: cursor stepping along
// the grid, selection, scrolling, zoom presets and the range sheets, and their validation.
#include "morva/waveform/ZBWaveViewController.h"

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/ZBCustomRangeWindowController.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Event.h"

#include <QGuiApplication>

#include <algorithm>
#include <set>

namespace {

// Zooming stays possible while recording.
const std::set<std::string, std::less<>> kDisplayRangeActions{"setDisplayRangeTo100Percent:",
                                                              "setDisplayRangeTo10Percent:",
                                                              "setDisplayRangeTo1to1:",
                                                              "zoomIn:",
                                                              "zoomOut:",
                                                              "setDisplayRangeTo1Second:",
                                                              "setDisplayRangeTo5Seconds:",
                                                              "setDisplayRangeTo10Seconds:",
                                                              "setDisplayRangeToCustom:"};

// Floor for the zoom commands and for the widened selection. A document shorter than this leaves
// the 10 percent, 1:1, seconds and begin-to-end presets without effect, since the range they
// compute could not fit in it.
constexpr vesk::Int64 kShortestDisplayRange = 6;

bool isOptionAlone() {
    // The equality asks for Option and nothing else: Option with Shift held does not count. The
    // keyboard state is read when the command runs.
    return uip::modifierFlagsFromQt(QGuiApplication::keyboardModifiers()) == uip::AlternateKeyMask;
}

// The range of `length` frames from `begin`, moved back inside a document of `documentLength`.
vesk::Range insideDocument(vesk::Int64 begin, vesk::Int64 length, vesk::Int64 documentLength) {
    begin = std::max<vesk::Int64>(begin, 0);
    // The begin moves and the length stays: begin 95 with length 10 in a document of 100 becomes
    // 90. Callers must pass a length no greater than the document's, or the begin would turn
    // negative here.
    if (begin + length > documentLength) begin = documentLength - length;
    return {begin, length};
}

} // namespace

void ZBWaveViewController::registerCommands() {
    // The handlers keep a bare this and drop the sender, so they must not run after the controller
    // is gone.
    const auto command = [this](const char* action, void (ZBWaveViewController::*run)()) {
        respondTo(action, [this, run](QObject*) { (this->*run)(); });
    };
    // For commands the project carries out by itself. m_project is looked up when the command
    // runs, not when it is registered.
    const auto project = [this](const char* action, std::function<void(MorvaProject&)> run) {
        respondTo(action, [this, run](QObject*) { run(*m_project); });
    };
    command("next:", &ZBWaveViewController::next);
    command("previous:", &ZBWaveViewController::previous);
    command("nextAndSelect:", &ZBWaveViewController::nextAndSelect);
    command("previousAndSelect:", &ZBWaveViewController::previousAndSelect);
    project("selectAll:", [](MorvaProject& p) { p.selectAll(); });
    project("selectToBegin:", [](MorvaProject& p) { p.selectToBegin(); });
    project("selectToEnd:", [](MorvaProject& p) { p.selectToEnd(); });
    project("selectVisibleRange:", [](MorvaProject& p) { p.selectVisibleRange(); });
    project("selectVisibleRangeChannel0:", [](MorvaProject& p) { p.selectVisibleRange(0); });
    project("selectVisibleRangeChannel1:", [](MorvaProject& p) { p.selectVisibleRange(1); });
    command("selectVisibleRangeBetweenMarkers:", &ZBWaveViewController::selectVisibleRangeBetweenMarkers);
    // An action name carries no argument, so the channel is fixed here, one registration for each.
    respondTo("selectVisibleRangeChannel0BetweenMarkers:",
              [this](QObject*) { selectVisibleRangeChannelBetweenMarkers(0); });
    respondTo("selectVisibleRangeChannel1BetweenMarkers:",
              [this](QObject*) { selectVisibleRangeChannelBetweenMarkers(1); });
    project("deselectAll:", [](MorvaProject& p) { p.deselectAll(); });
    command("selectCustomRange:", &ZBWaveViewController::selectCustomRange);
    command("scrollToSelectionVisible:", &ZBWaveViewController::scrollToSelectionVisible);
    command("scrollToCursor:", &ZBWaveViewController::scrollToCursor);
    command("scrollToSelectionVisibleIfNotVisibleAlready:",
            &ZBWaveViewController::scrollToSelectionVisibleIfNotVisibleAlready);
    command("setDisplayRangeTo100Percent:", &ZBWaveViewController::setDisplayRangeTo100Percent);
    command("setDisplayRangeTo10Percent:", &ZBWaveViewController::setDisplayRangeTo10Percent);
    command("setDisplayRangeTo1to1:", &ZBWaveViewController::setDisplayRangeTo1to1);
    command("zoomIn:", &ZBWaveViewController::zoomIn);
    command("zoomOut:", &ZBWaveViewController::zoomOut);
    respondTo("setDisplayRangeTo1Second:", [this](QObject*) { setDisplayRangeToNSeconds(1.0); });
    respondTo("setDisplayRangeTo5Seconds:", [this](QObject*) { setDisplayRangeToNSeconds(5.0); });
    respondTo("setDisplayRangeTo10Seconds:", [this](QObject*) { setDisplayRangeToNSeconds(10.0); });
    command("setDisplayRangeToCustom:", &ZBWaveViewController::setDisplayRangeToCustom);
}

// The order of the tests decides the result. A locked interface or an empty document refuses
// everything; the zoom actions and scrolling to the selection are settled before the recording
// test and so stay available while recording. An action tested after it, or not named at all, is
// refused during a recording.
bool ZBWaveViewController::validateMenuItem(uip::MenuItemState& item) {
    if (m_project->userInterfaceLocked) return false;
    if (activeLength() < 1) return false;
    if (kDisplayRangeActions.count(item.action) > 0) return true;
    if (item.action == "scrollToSelectionVisible:") return !m_project->allSelections().empty();
    if (m_project->isRecording()) return false;
    if (item.action == "deselectAll:") return !m_project->allSelections().empty();
    // A selection on the second channel of a mono document would only end in the error window.
    if (item.action == "selectVisibleRangeChannel1:" ||
        item.action == "selectVisibleRangeChannel1BetweenMarkers:")
        return m_project->workingFormat().channelCount >= 2;
    return true;
}

// --- Cursor stepping

void ZBWaveViewController::next() {
    // The grid belongs to the view, so without one the command does nothing.
    if (m_waveView)
        m_project->moveCursorToPosition(
            m_waveView->nextGridPositionForSampleOffset(m_project->cursorPosition()));
}

void ZBWaveViewController::previous() {
    if (m_waveView)
        m_project->moveCursorToPosition(
            m_waveView->prevnousGridPositionForSampleOffset(m_project->cursorPosition()));
}

void ZBWaveViewController::nextAndSelect() {
    if (!m_project->document() || !m_waveView) return;
    const Int64 cursor = m_project->cursorPosition();
    // At the end there is nothing left to step over, and the selection would be empty.
    if (cursor >= activeLength()) {
        uip::beep();
        return;
    }
    m_project->moveCursorToPosition(m_waveView->nextGridPositionForSampleOffset(cursor));
    vesk::Range stepped;
    // The end is read back from the project rather than taken from the grid, so the selection
    // stops where the cursor really landed. This relies on the move having taken effect on return.
    // From 1000 to a grid line at 1500 it selects 1000 to 1500.
    stepped.setBeginEnd(cursor, m_project->cursorPosition());
    m_project->addSelection(vesk::Selection{stepped});
}

void ZBWaveViewController::previousAndSelect() {
    if (!m_project->document() || !m_waveView) return;
    const Int64 cursor = m_project->cursorPosition();
    if (cursor <= 0) {
        uip::beep();
        return;
    }
    m_project->moveCursorToPosition(m_waveView->prevnousGridPositionForSampleOffset(cursor));
    vesk::Range stepped;
    // The cursor has moved backwards, so its new position is the begin and the old one the end: a
    // step from 1500 to 1000 selects 1000 to 1500.
    stepped.setBeginEnd(m_project->cursorPosition(), cursor);
    m_project->addSelection(vesk::Selection{stepped});
}

// --- Selection

void ZBWaveViewController::selectVisibleRangeBetweenMarkers() {
    // Option alone ignores the markers and takes the whole visible range. That branch works
    // without a view; the other needs one for the click location.
    if (isOptionAlone())
        m_project->selectVisibleRange();
    else if (m_waveView)
        m_project->selectVisibleRangeBetweenMarkers(m_waveView->clickLocation());
}

void ZBWaveViewController::selectVisibleRangeChannelBetweenMarkers(Int64 channel) {
    if (isOptionAlone())
        m_project->selectVisibleRange(channel);
    else if (m_waveView)
        m_project->selectVisibleRangeBetweenMarkers(m_waveView->clickLocation(), channel);
}

// --- Scrolling

std::optional<vesk::Range> ZBWaveViewController::firstSelectionWidenedBy(Int64 divisor) {
    // The list is held as a local copy, so the reference to its first entry below stays valid
    // throughout.
    const auto selections = m_waveView ? m_waveView->selections() : std::vector<vesk::Selection>{};
    if (selections.empty()) {
        uip::beep();
        return std::nullopt;
    }
    const vesk::Range& selection = selections.front().range;
    // Integer division: 1000 frames with divisor 10 get 100 on each side, 1200 in all, while a
    // selection shorter than the divisor gets no margin.
    const Int64 margin = selection.m_length / divisor;
    vesk::Range target(selection.m_begin - margin, selection.m_length + 2 * margin);
    // A two-frame selection at 50 becomes 48 to 54, with two frames to spare on either side.
    if (target.m_length < kShortestDisplayRange) {
        target.m_length = kShortestDisplayRange;
        target.m_begin -= 2;
    }
    // At the start the range slides and keeps its length, but at the document's end it is cut.
    // Frames 900 to 1000 of a 1000-frame document widen to 890 to 1010 and end up as 890 to 1000.
    target.m_begin = std::max<Int64>(target.m_begin, 0);
    const Int64 length = activeLength();
    if (target.end() > length) target.setBeginEnd(target.m_begin, length);
    return target;
}

void ZBWaveViewController::scrollToSelectionVisible() {
    if (const auto target = firstSelectionWidenedBy(10)) changeDisplayRange(*target);
}

void ZBWaveViewController::scrollToCursor() {
    const Int64 length = activeLength();
    const Int64 visibleLength = m_project->visibleRange().m_length;
    // The zoom is kept and the cursor centred: cursor 5000 with 2000 frames visible gives 4000 to
    // 6000. Near the start the begin stops at 0.
    vesk::Range target(std::max<Int64>(m_project->cursorPosition() - visibleLength / 2, 0), visibleLength);
    if (target.end() > length) {
        // A visible length greater than the document shows all of it; otherwise the last full
        // stretch is shown. With 10000 frames, 2000 visible and the cursor at 9800, that is 8000
        // to 10000.
        if (length - visibleLength < 0)
            target = vesk::Range(0, length);
        else
            target.setBeginEnd(length - visibleLength, length);
    }
    changeDisplayRange(target);
}

// --- Zoom

void ZBWaveViewController::setDisplayRangeTo100Percent() {
    changeDisplayRange(vesk::Range(0, activeLength()));
}

void ZBWaveViewController::setDisplayRangeTo10Percent() {
    const Int64 length = activeLength();
    if (length < kShortestDisplayRange) return;
    // A 50-frame document would show 5 frames and is raised to 6. The test above makes sure that
    // six fit.
    const Int64 shown = std::max(length / 10, kShortestDisplayRange);
    changeDisplayRange(insideDocument(m_project->cursorPosition() - shown / 2, shown, length));
}

void ZBWaveViewController::setDisplayRangeTo1to1() {
    const Int64 length = activeLength();
    if (length < kShortestDisplayRange || !m_waveView) return;
    // A waveform less than a point wide would show no frame at all.
    const auto width = static_cast<Int64>(m_waveView->waveFormRect().width());
    if (width < 1) return;
    // One frame per point, or the whole document if it is shorter: 800 frames in a width of 1200
    // show as 0 to 800.
    const Int64 shown = std::min(width, length);
    changeDisplayRange(insideDocument(m_project->cursorPosition() - shown / 2, shown, length));
}

void ZBWaveViewController::zoomIn() {
    const vesk::Range shown = displayRange();
    // A twentieth goes from each side, so the zoom is about the middle of the range, not the
    // cursor: 0 to 1000 becomes 50 to 950. Below 20 frames the quotient is 0, and the minimum of 1
    // keeps the command working.
    const Int64 step = std::max<Int64>(shown.m_length / 20, 1);
    vesk::Range target(shown.m_begin + step, shown.m_length - 2 * step);
    // At the floor the range is built around the middle: 100 to 107 becomes 100 to 106. A range
    // already six frames long comes out unchanged.
    if (target.m_length < kShortestDisplayRange)
        target = vesk::Range(shown.m_begin + shown.m_length / 2 - 3, kShortestDisplayRange);
    changeDisplayRange(target);
}

void ZBWaveViewController::zoomOut() {
    const vesk::Range shown = m_project->visibleRange();
    // Not the exact inverse of zoomIn, as the step comes from the current length: 1000 frames zoom
    // in to 900 and back out to 990. The result may reach past either end of the document;
    // changeDisplayRange limits it.
    const Int64 step = std::max<Int64>(shown.m_length / 20, 1);
    changeDisplayRange(vesk::Range(shown.m_begin - step, shown.m_length + 2 * step));
}

void ZBWaveViewController::setDisplayRangeToNSeconds(double seconds) {
    const Int64 length = activeLength();
    if (length < kShortestDisplayRange) return;
    // The document's length is applied last and wins, so the range never exceeds what
    // insideDocument can place.
    const double frames = std::min(
        std::max(m_project->workingFormat().sampleRate * seconds, static_cast<double>(kShortestDisplayRange)),
        static_cast<double>(length));
    // This can be negative: cursor 1000 with one second at 44100 frames gives -21050, which
    // insideDocument raises to 0, showing 0 to 44100.
    const double begin = static_cast<double>(m_project->cursorPosition()) - 0.5 * frames;
    const auto shown = static_cast<Int64>(frames);
    changeDisplayRange(insideDocument(static_cast<Int64>(begin), shown, length));
}

void ZBWaveViewController::setDisplayRangeToEnd(double beginSeconds, double endSeconds) {
    auto document = m_project->document();
    const Int64 length = activeLength();
    if (!document || length < kShortestDisplayRange) return;
    const auto revision = m_project->activeRevisionID();
    const Int64 a = document->convertFromSecondsToFrames(revision, beginSeconds);
    const Int64 b = document->convertFromSecondsToFrames(revision, endSeconds);
    // The two times may come in either order; the smaller frame is the begin.
    const Int64 begin = std::min(a, b);
    // std::clamp needs its lower bound no greater than its upper one, which the length test above
    // guarantees.
    const Int64 shown = std::clamp(std::max(a, b) - begin, kShortestDisplayRange, length);
    // Only a begin past the end is refused. An end past it moves the range back instead: 90000 to
    // 150000 in 100000 frames keeps its 60000 and shows 40000 to 100000.
    if (begin >= length) {
        uip::beep();
        return;
    }
    changeDisplayRange(insideDocument(begin, shown, length));
}

// --- Range sheets

void ZBWaveViewController::selectCustomRange() {
    // The bare this is sound because the sheet's callback holds a shared reference to the
    // controller while it calls this.
    beginCustomRangeSheet([this](double begin, double end) { m_project->selectSecondsRange(begin, end); });
}

void ZBWaveViewController::setDisplayRangeToCustom() {
    beginCustomRangeSheet([this](double begin, double end) { setDisplayRangeToEnd(begin, end); });
}

void ZBWaveViewController::beginCustomRangeSheet(std::function<void(double, double)> apply) {
    auto* window = m_waveView ? dynamic_cast<NRUIWindow*>(m_waveView->window()) : nullptr;
    // The window takes one sheet at a time.
    if (!window || m_customRangeSheet) return;
    // The pointer doubles as the mark that a sheet is open, so it must be set before the sheet
    // begins and emptied when it ends.
    m_customRangeSheet = std::make_unique<ZBCustomRangeWindowController>(*m_userDefaults);
    m_customRangeSheet->setSampleRate(m_project->workingFormat().sampleRate);
    m_customRangeSheet->beginSheetForWindow(*window,
                                            [weak = weak_from_this(), apply = std::move(apply)](int code) {
                                                // An open sheet does not keep the controller alive.
                                                // If the controller is gone the typed range is
                                                // dropped; if not, the lock holds it until apply
                                                // returns.
                                                auto self = weak.lock();
                                                if (!self || !self->m_customRangeSheet) return;
                                                // The sheet is still on the stack that reports its end.
                                                auto* sheet = self->m_customRangeSheet.release();
                                                // Deletion waits for the event loop, so the sheet
                                                // can still be read below. The member is already
                                                // empty by then, which lets a new sheet begin.
                                                sheet->deleteLater();
                                                if (code == kPanelResponseOK)
                                                    apply(sheet->beginInSeconds(), sheet->endInSeconds());
                                            });
}
