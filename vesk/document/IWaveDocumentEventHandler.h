// What a document reports to its one event handler. Every call arrives on the main thread
// (see WaveDocument::setEventHandler); the document holds the handler only weakly, so an event
// whose handler or document is gone is dropped. A handler overrides only what it cares about.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>
#include <string>

namespace vesk {

class WaveDocument;

class IWaveDocumentEventHandler {
public:
    virtual ~IWaveDocumentEventHandler() = default;

    virtual void documentDidBeginEditingSession(std::weak_ptr<WaveDocument> /*document*/,
                                                WaveDocumentRevisionID /*newRevisionID*/,
                                                WaveDocumentRevisionID /*stemRevisionID*/,
                                                bool /*newAudioClipRevision*/) {}
    virtual void documentDidDiscardEditingSession(std::weak_ptr<WaveDocument> /*document*/,
                                                  WaveDocumentRevisionID /*discardedRevisionID*/,
                                                  WaveDocumentRevisionID /*previousRevisionID*/) {}
    virtual void documentDidFinishEditingSession(std::weak_ptr<WaveDocument> /*document*/,
                                                 pxo::optional<WaveDocumentRevisionID> /*revisionID*/) {}
    virtual void documentDidChangeCursorPosition(std::weak_ptr<WaveDocument> /*document*/,
                                                 Int64 /*position*/) {}
    virtual void documentDidBeginPlayback(std::weak_ptr<WaveDocument> /*document*/) {}
    virtual void documentDidChangePlaybackPosition(std::weak_ptr<WaveDocument> /*document*/,
                                                   Int64 /*position*/) {}
    virtual void documentDidEndPlayback(std::weak_ptr<WaveDocument> /*document*/) {}
    virtual void documentDidBeginRecording(std::weak_ptr<WaveDocument> /*document*/,
                                           pxo::optional<WaveDocumentRevisionID> /*revisionID*/) {}
    virtual void documentDidChangeRecordingPosition(std::weak_ptr<WaveDocument> /*document*/,
                                                    Int64 /*position*/) {}
    virtual void documentDidEndRecording(std::weak_ptr<WaveDocument> /*document*/,
                                         pxo::optional<WaveDocumentRevisionID> /*revisionID*/) {}
    virtual void documentDidBeginApplyingEffect(std::weak_ptr<WaveDocument> /*document*/,
                                                std::string /*name*/) {}
    virtual void documentDidUpdateEffectProgress(std::weak_ptr<WaveDocument> /*document*/,
                                                 Float32 /*progress*/) {}
    virtual void documentDidFinishApplyingEffect(std::weak_ptr<WaveDocument> /*document*/,
                                                 pxo::optional<WaveDocumentRevisionID> /*revisionID*/) {}
    virtual void documentDidBeginPaste(std::weak_ptr<WaveDocument> /*document*/) {}
    virtual void documentDidUpdatePasteProgress(std::weak_ptr<WaveDocument> /*document*/,
                                                Float32 /*progress*/) {}
    virtual void documentDidFinishPaste(std::weak_ptr<WaveDocument> /*document*/,
                                        pxo::optional<WaveDocumentRevisionID> /*revisionID*/) {}
    virtual void documentDidBeginImport(std::weak_ptr<WaveDocument> /*document*/, Path /*path*/) {}
    virtual void documentDidUpdateImportProgress(std::weak_ptr<WaveDocument> /*document*/,
                                                 Float32 /*progress*/) {}
    virtual void documentDidFinishImport(std::weak_ptr<WaveDocument> /*document*/,
                                         pxo::optional<WaveDocumentRevisionID> /*revisionID*/) {}
    virtual void documentDidBeginExport(std::weak_ptr<WaveDocument> /*document*/, Path /*path*/) {}
    virtual void documentDidUpdateExportProgress(std::weak_ptr<WaveDocument> /*document*/,
                                                 Float32 /*progress*/) {}
    virtual void documentDidFinishExport(std::weak_ptr<WaveDocument> /*document*/, status /*result*/) {}
    virtual void documentDidBeginSaveOperation(std::weak_ptr<WaveDocument> /*document*/, Path /*path*/) {}
    virtual void documentDidUpdateSaveProgress(std::weak_ptr<WaveDocument> /*document*/,
                                               Float32 /*progress*/) {}
    virtual void documentDidFinishSaveOperation(std::weak_ptr<WaveDocument> /*document*/, status /*result*/) {
    }
    virtual void documentDidChangeLoopStatus(std::weak_ptr<WaveDocument> /*document*/) {}
    virtual void documentDidRebase(std::weak_ptr<WaveDocument> /*document*/) {}
    virtual void documentDidPostError(std::weak_ptr<WaveDocument> /*document*/, pxo::Error /*error*/) {}
};

} // namespace vesk
