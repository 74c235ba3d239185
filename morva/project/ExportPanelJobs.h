// The two background jobs of the Save As panel, run on the calling thread (the panel runs them on
// the high-priority global queue). Neither shows anything: the document posts its own failures.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"

// Stores the tags on the revision (in place, no new revision) and saves the bundle at the
// destination, where the document continues. A temporary bundle the document leaves behind is
// deleted once the save succeeded.
vesk::status saveDocumentBundleAs(vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                                  const vesk::WaveDocumentMetadata& metadata, const vesk::Path& destination);

// What the window stands for when an export starts: it decides what happens to the bundle.
enum class RepresentedKind { None, NativeBundle, SoundFile };

struct ExportRequest {
    vesk::Path destination;
    vesk::AudioFileType type = vesk::AudioFileTypeUnknown;
    vesk::AudioFormat format;
    vesk::AudioFileWriterFlags flags;
    vesk::WaveDocumentMetadata metadata;
};

// Exports the revision and only then brings the bundle into a defined state: a window on a native
// bundle moves the document (with the tags) to a fresh temporary bundle, an untitled window saves
// its temporary bundle in place, a window on a sound file leaves it. A failed export leaves the
// document and its bundle as they were; the bundle step's own result is not consulted.
vesk::status exportDocument(vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                            const ExportRequest& request, RepresentedKind represented);
