// Undo and redo: switches to the active revision's previous or next revision, which brings back
// the selections stored for it. No editing session, and allowed while recording.
#include "morva/project/MorvaProject.h"

#include "vesk/document/WaveDocument.h"

void MorvaProject::undo() {
    auto bound = boundDocument();
    const RevisionID active = activeRevisionID();
    if (!bound || !bound->canUndo(active) || refuseWhileBusy("undo")) return;
    setActiveRevisionID(bound->undo(active));
}

void MorvaProject::redo() {
    auto bound = boundDocument();
    const RevisionID active = activeRevisionID();
    if (!bound || !bound->canRedo(active) || refuseWhileBusy("redo")) return;
    setActiveRevisionID(bound->redo(active));
}
