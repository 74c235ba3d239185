// What a document's controller tells the windows and panels that show the document. Every call
// arrives on the main thread, in a later turn of the main queue than the change it reports.
// Listeners register with the project (which holds them weakly) and override what they show;
// positions travel without a value, so a listener asks the project when it needs one.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>
#include <string>

class MorvaProject;

class MorvaProjectEventListener {
public:
    using ProjectRef = std::shared_ptr<MorvaProject>;
    using RevisionID = vesk::WaveDocumentRevisionID;

    virtual ~MorvaProjectEventListener() = default;

    virtual void projectDidBeginRecording(ProjectRef project) = 0;
    virtual void projectDidSwitchActiveRevision(ProjectRef /*project*/, RevisionID /*revision*/,
                                                RevisionID /*previousRevision*/) {}
    virtual void projectDidUpdateSelections(ProjectRef /*project*/) {}
    virtual void projectDidChangeCursorPosition(ProjectRef /*project*/) {}
    virtual void projectDidChangePlaybackPosition(ProjectRef /*project*/) {}
    virtual void projectDidChangeRecordingPosition(ProjectRef /*project*/) {}
    virtual void projectDidFinishRecording(ProjectRef /*project*/) {}
    virtual void projectDidBeginPlayback(ProjectRef /*project*/) {}
    virtual void projectDidFinishPlayback(ProjectRef /*project*/) {}
    virtual void projectDidBeginImport(ProjectRef /*project*/, vesk::Path /*path*/) {}
    virtual void projectDidUpdateImportProgress(ProjectRef /*project*/, vesk::Float32 /*progress*/) {}
    virtual void projectDidFinishImport(ProjectRef /*project*/, vesk::Path /*placeholder*/) {}
    virtual void projectDidBeginExport(ProjectRef /*project*/, vesk::Path /*path*/) {}
    virtual void projectDidUpdateExportProgress(ProjectRef /*project*/, vesk::Float32 /*progress*/) {}
    virtual void projectDidFinishExport(ProjectRef /*project*/, vesk::Path /*placeholder*/) {}
    virtual void projectDidBeginSaveOperation(ProjectRef /*project*/, vesk::Path /*path*/) {}
    virtual void projectDidUpdateSaveProgress(ProjectRef /*project*/, vesk::Float32 /*progress*/) {}
    virtual void projectDidFinishSaveOperation(ProjectRef /*project*/, vesk::Path /*placeholder*/) {}
    virtual void projectDidBeginApplyingEffect(ProjectRef /*project*/, std::string /*name*/) {}
    virtual void projectDidUpdateEffectProgress(ProjectRef /*project*/, vesk::Float32 /*progress*/) {}
    virtual void projectDidFinishApplyingEffect(ProjectRef /*project*/, std::string /*placeholder*/) {}
    virtual void projectDidBeginPaste(ProjectRef /*project*/) {}
    virtual void projectDidUpdatePasteProgress(ProjectRef /*project*/, vesk::Float32 /*progress*/) {}
    virtual void projectDidFinishPaste(ProjectRef /*project*/) {}
    virtual void projectDidChangeLoopStatus(ProjectRef /*project*/) {}
    virtual void projectDidRebase(ProjectRef /*project*/) {}
    virtual void projectDidPostError(ProjectRef /*project*/, pxo::Error /*error*/) {}
    virtual void projectDidChangeVisibleRange(ProjectRef /*project*/) {}
    // The project changed the playback effect chain itself: an effect that cannot take the
    // active revision's format left it.
    virtual void projectDidChangePlaybackEffects(ProjectRef /*project*/) {}
    // A long command was queued while none was, or the last one has concluded: what
    // MorvaProject::acceptsDocumentCommands answers may have changed.
    virtual void projectDidChangeCommandAcceptance(ProjectRef /*project*/) {}
};
