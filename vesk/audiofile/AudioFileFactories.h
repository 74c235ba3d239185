// The backend tables behind the reader, writer and inspector factories (the static
// AudioFileReader::AudioFileReaderForFile, AudioFileWriter::AudioFileWriterForFileType and
// AudioFileInspector::AudioFileInspectorForFile), which pick a backend for a file by its kind.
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
