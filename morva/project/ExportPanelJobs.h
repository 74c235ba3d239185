// The jobs that write the document to a file, run on the calling thread (MorvaProject::exportRevision
// runs them as a long command), and what Save writes the represented file with. None shows
// anything: the document posts its own failures.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/ChunksNotKept.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"

#include <string>
#include <vector>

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

// What Save keeps of the represented file beyond its type, read from the file itself.
struct RepresentedFileKind {
    bool appleLossless = false;    // an MPEG-4 file of Apple Lossless, not AAC
    bool aiffc = false;            // AIFF-C, whatever its extension says
    bool opus = false;             // an Ogg file of Opus, not Vorbis
    bool floatSamples = true;      // a WAVE or AIFF-C file of float samples
    vesk::Int32 bytePerSample = 0; // the sample width the file states; 0 for compressed data
    // What the file holds that Save cannot write back (cue points, loops...).
    vesk::ChunksNotKept chunksNotKept;
};
// Inspects a sound file of the kinds that have more than one (WAVE, AIFF, MPEG-4 audio, Ogg); the
// defaults for any other, or when it cannot be read.
RepresentedFileKind representedFileKind(const vesk::Path& path);

// Save's export of the represented file: its own type and kind, the revision's format (its rate and
// channels, the playback sample width) and tags.
ExportRequest saveInPlaceRequest(const vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                                 const vesk::Path& path, const RepresentedFileKind& kind);

// What of the revision's format (`document`: channels, rate, sample width) the file the request
// writes cannot keep, in words ("2 of its 6 channels and 48000 Hz instead of 192000 Hz"); empty
// when it keeps all of it. A width the file itself never stated (compressed data) is no width Save
// could drop.
std::string whatTheFileCannotKeep(const ExportRequest& request, const vesk::AudioFormat& document,
                                  const RepresentedFileKind& kind);

// What the file holds that Save drops, as a sentence ("It holds cue points and loops that Morva
// does not keep: saving drops them."); empty when nothing.
std::string whatSaveDrops(const RepresentedFileKind& kind);

// The document's markers and regions as a question names what a file of another kind leaves out
// ("2 markers (“Verse” and “Chorus”) and a region (“Solo”)"): at most three captions of each kind,
// the rest counted; empty when there are none.
std::string markersSaveDrops(const std::vector<vesk::Marker>& markers);
