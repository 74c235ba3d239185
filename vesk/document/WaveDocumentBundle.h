// The layout of a document bundle on disk, and the metadata a sound file brings into a document.
// Stateless; callable from any thread.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"
#include "vesk/storage/AudioClip.h"

namespace vesk {

// Joined to the bundle path: the revision history, and the peaks cache directory. The clip
// directory is kClipSubpath.
inline const Path kMetaDataFilename{"/metadata.plist"};
inline const Path kPeakCacheSubpath{"/peaks/"};

// Whether a document, in this process or another, has the bundle at path open read-write.
bool isOpenForEditingElsewhere(const Path& path);

// The file's text tags (empty for a missing tag; never a compilation), or no value and no error
// when the file cannot be inspected.
pxo::optional<WaveDocumentMetadata> metadataForAudioFile(const Path& path);

} // namespace vesk
