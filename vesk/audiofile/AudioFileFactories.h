// The reader, writer and inspector factories: each picks the backend for a file by its kind.
// The document-bundle backends live in the document library, above this one; it hands them in
// through setDocumentFileBackends, and until it has, those kinds get a stand-in that fails with a
// clear "not supported yet" error. Factories may be called on any thread.
#pragma once

#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/audiofile/AudioFileWriter.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vesk {

enum ReaderBackend : int32_t {
    ReaderBackendPlatform = 0,
    ReaderBackendSoundFileLibrary = 1, // after a probe of the file
    ReaderBackendWaveDocument = 2,
    ReaderBackendRaw = 3,
    ReaderBackendNorvan2Document = 4,
    ReaderBackendMorvaDocument = 5, // the same reader as ReaderBackendWaveDocument
    ReaderBackendUnsupported = 6,
};

enum WriterBackend : int32_t {
    WriterBackendPlatform = 0,
    WriterBackendSoundFileLibrary = 1,
    WriterBackendMP3 = 2,
    WriterBackendRaw = 3,
};

enum InspectorBackend : int32_t {
    InspectorBackendPlatform = 0,
    InspectorBackendSoundFileLibrary = 1,
    InspectorBackendWaveDocument = 2,
    InspectorBackendNorvan2Document = 3,
    InspectorBackendMorvaDocument = 4, // the same inspector as InspectorBackendWaveDocument
};

// The backend of a kind by the fixed table; values outside the kinds give the platform's.
ReaderBackend fileReaderTypeForFileType(AudioFileType type);
WriterBackend fileWriterTypeForFileType(AudioFileType type, const AudioFileWriterFlags& flags,
                                        const AudioFormat& format);
InspectorBackend fileInspectorTypeForFileType(AudioFileType type);

// A new, unopened reader for path, or null when the file is of no readable kind (the user has then
// been told in a "File Import Error" box). WAVE, AIFF, Ogg and FLAC files are probed with the
// sound-file library first; a file it opens but gets no samples from goes to the platform reader.
std::shared_ptr<AudioFileReader> AudioFileReaderForFile(const Path& path, const AudioFileReaderFlags& flags);
// A new, unopened writer for the kind; never null. Flags and format do not take part.
std::shared_ptr<AudioFileWriter>
AudioFileWriterForFileType(AudioFileType type, const AudioFileWriterFlags& flags, const AudioFormat& format);
// A new, uninspected inspector chosen by the path's name alone; never null.
std::shared_ptr<AudioFileInspector> AudioFileInspectorForFile(const Path& path);

using AudioFileReaderMaker = std::function<std::shared_ptr<AudioFileReader>()>;
using AudioFileInspectorMaker = std::function<std::shared_ptr<AudioFileInspector>()>;

// Makers of the document-bundle backends; an empty maker keeps that kind's stand-in.
struct DocumentFileBackends {
    AudioFileReaderMaker waveDocumentReader;          // the editor's own bundles
    AudioFileReaderMaker norvan2DocumentReader;       // "Norvan 2 File" bundles
    AudioFileInspectorMaker waveDocumentInspector;    // the editor's own bundles
    AudioFileInspectorMaker norvan2DocumentInspector; // "Norvan 2 File" bundles
};

// Replaces the document-bundle makers; called once at start-up by the library that has them.
void setDocumentFileBackends(DocumentFileBackends backends);

} // namespace vesk
