// Cut, copy, the three pastes, delete and crop of the current selections.
#include "morva/project/MorvaProject.h"

#include "morva/project/MorvaProjectError.h"
#include "morva/project/RangeChannels.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/support/SelectionManager.h"

using vesk::Range;
using vesk::WaveDocument;

namespace {

// The last two flags say whether the current selections are saved for the base revision before the
// edit and for the new revision at its conclusion.
const MorvaProject::EditingSession kCut{"Cut", true, "MorvaProject::cut()", true, true};
const MorvaProject::EditingSession kPaste{"Paste", true, "MorvaProject::paste()", true, true};
// Undo after an overwrite or a mix brings back the selections the base revision was made with.
const MorvaProject::EditingSession kPasteOverwrite{"Paste Overwrite", true, "MorvaProject::pasteOverwrite()",
                                                   false, true};
const MorvaProject::EditingSession kPasteMix{"Paste Mix 50/50", true, "MorvaProject::pasteMix()", false,
                                             true};
const MorvaProject::EditingSession kDelete{"Delete Range", true, "MorvaProject::deleteSelected()", true,
                                           true};
const MorvaProject::EditingSession kCrop{"Crop Selection", true, "MorvaProject::crop()", true, true};

} // namespace

// Runs at once on the calling thread instead of joining the queue, so it is refused while a long
// command runs: both would otherwise start from the same base revision.
void MorvaProject::cut() {
    auto bound = documentUnlessRecording();
    // Taken before the session starts, because the operation clears the selection manager and
    // still needs the range afterwards.
    const auto selections = selectionsHoldingAudio();
    // The busy check comes last because it posts an error; with no document or nothing selected
    // the command just does nothing.
    if (!bound || selections.empty() || refuseWhileBusy("cut")) return;
    const RevisionID base = activeRevisionID();
    vesk::WaveDocumentCopyInfo copied;
    runEditingCommand(
        base, kCut,
        [&](RevisionID revision) -> vesk::status {
            (void)writableSelectionManager()->removeAllSelections();
            // Just the first selection is cut, even when there are several.
            auto cut = bound->cut(base, revision, selections.front().range);
            if (!cut) return cut.error();
            // Held back until the conclusion step, which runs after the session has finished
            // without error. A failed cut therefore leaves the clipboard as it was.
            copied = std::move(cut.value());
            return true;
        },
        [&](RevisionID) { ZBPasteBoardManager::defaultManager().setCopyInfo(std::move(copied)); });
}

// Makes no revision, so it needs no session and is not refused while a long command runs. As in
// cut, the first selection alone is taken.
void MorvaProject::copy() {
    auto bound = boundDocument();
    const auto selections = selectionsHoldingAudio();
    if (!bound || selections.empty()) return;
    // A writable revision (a recording) is refused by the document, which says why.
    auto copied = bound->copy(activeRevisionID(), selections.front().range);
    if (copied) ZBPasteBoardManager::defaultManager().setCopyInfo(std::move(copied.value()));
}

void MorvaProject::paste() {
    enqueuePaste(kPaste,
                 [](WaveDocument& document, RevisionID revision, vesk::WaveDocumentCopyInfo info,
                    Int64 offset) { return document.pasteInsert(revision, std::move(info), offset); });
}

void MorvaProject::pasteOverwrite() {
    enqueuePaste(kPasteOverwrite,
                 [](WaveDocument& document, RevisionID revision, vesk::WaveDocumentCopyInfo info,
                    Int64 offset) { return document.pasteOverwrite(revision, std::move(info), offset); });
}

void MorvaProject::pasteMix() {
    enqueuePaste(kPasteMix, [](WaveDocument& document, RevisionID revision, vesk::WaveDocumentCopyInfo info,
                               Int64 offset) {
        return document.pasteMix(revision, std::move(info), offset, 1.0f, 1.0f);
    });
}

// Shared by the three pastes, which differ in their session and in the document call passed as the
// operation. The work runs on a background queue and the selection is set later on the main queue.
void MorvaProject::enqueuePaste(const EditingSession& session, PasteOperation paste) {
    auto bound = documentUnlessRecording();
    const auto& clipboard = ZBPasteBoardManager::defaultManager();
    // Nothing to paste is no failure: the menu item and the toolbar button are disabled then.
    if (!bound || clipboard.isEmpty()) return;
    // The clipboard's content is copied now, so a cut or copy made while this paste waits does not
    // change what it inserts. The base, in contrast, is settled when the command starts.
    enqueueLongCommand([this, bound, session, paste = std::move(paste),
                        info = *clipboard.copyInfo()](RevisionID base) -> std::function<void()> {
        Range pasted;
        auto done = runEditingSession(base, session, [&](RevisionID revision) -> vesk::status {
            // The cursor is read from the session's own revision when the command runs, so moving
            // the cursor on the active revision after that no longer shifts the paste.
            auto result = paste(*bound, revision, info, bound->cursorPositionInFrames(revision));
            if (!result) return result.error();
            pasted = result.value();
            return true;
        });
        // The pasted range is selected before concludeEditingSession saves the selections, so redo
        // finds it with the new revision. After a failed session no conclusion is made, and the
        // selections stay.
        return laterConclusion(done, session, [this, pasted] {
            if (auto selections = writableSelectionManager())
                (void)selections->setSelection(vesk::Selection{pasted});
        });
    });
}

// Unlike cut, this takes every selection that holds audio.
void MorvaProject::deleteSelected() {
    auto bound = documentUnlessRecording();
    const auto selections = selectionsHoldingAudio();
    if (!bound || selections.empty() || refuseWhileBusy("delete")) return;
    runEditingCommand(activeRevisionID(), kDelete, [&](RevisionID revision) -> vesk::status {
        std::vector<Range> ranges;
        for (const auto& selection : selections)
            ranges.push_back(selection.range);
        (void)writableSelectionManager()->removeAllSelections();
        // All ranges go over in one call, counted in the frames from before the delete. Deleting
        // [10, 20) and then [30, 40) one by one would need the second moved to [20, 30).
        return bound->deleteSamples(revision, std::move(ranges));
    });
}

void MorvaProject::crop() {
    auto bound = documentUnlessRecording();
    const auto selections = selectionsHoldingAudio();
    if (!bound || selections.empty() || refuseWhileBusy("crop")) return;
    // The document refuses a crop on some channels only after the selections are gone.
    const Range& first = selections.front().range;
    if (!morva::coversAllChannels(first, selectionManager()->channelCount())) {
        postError(morva::cropOnSomeChannelsError(__PRETTY_FUNCTION__, first));
        return;
    }
    // Once the crop is done the whole new revision is selected, from frame 0 over its full length,
    // and that selection is saved with it.
    runEditingCommand(
        activeRevisionID(), kCrop,
        [&](RevisionID revision) -> vesk::status {
            (void)writableSelectionManager()->removeAllSelections();
            auto cropped = bound->cropRange(revision, morva::onAllChannels(first));
            if (!cropped) return cropped.error();
            return true;
        },
        [&](RevisionID revision) {
            (void)writableSelectionManager()->setSelection(
                vesk::Selection{Range(0, bound->lengthInFrames(revision))});
        });
}
