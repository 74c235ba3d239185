// The older factories: which reader and inspector class serves a file, by its older file type.
#include "vesk/audiofile/SNDFileReader.h"
#include "vesk_v1/v1_AudioFileType.h"
#include "vesk_v1/v1_CoreAudioFileReader.h"
#include "vesk_v1/v1_EngineFileInspector.h"
#include "vesk_v1/v1_RIXAudioFileReader.h"
#include "vesk_v1/v1_RIXFileInspector.h"
#include "vesk_v1/v1_SNDFileReader.h"
#include "vesk_v1/v1_Utils.h"

namespace v1_vesk {

// The choice rests on the number alone, with no look at the file. Types such as MP3 (8) or OZM (2)
// land in default, and so does a number outside the enum, for instance -1; only type 0 counts as
// unsupported.
AudioFileReaderKind fileReaderTypeForFileType(int type) {
    switch (type) {
    case AudioFileTypeWAV:
    case AudioFileTypeAIFF:
    case AudioFileTypeOGG:
    case AudioFileTypeFLAC:
        return ReaderKindSoundFileLibrary;
    case AudioFileTypeRIX:
        return ReaderKindRIXDocument;
    case AudioFileTypeUnknown:
        return ReaderKindUnsupported;
    default:
        return ReaderKindPlatform;
    }
}

namespace {

// A file libsndfile opens but reads nothing from goes to the platform reader; one it cannot open
// stays with libsndfile, whose reader then explains why. The probe shows no box of its own.
AudioFileReaderKind probeWithSoundFileLibrary(const std::string& path) {
    // This is the engine's reader, a local object that ends with the function. Its output format
    // serves the probe alone, so the reader handed out later must still be given its own format
    // and opened by the caller.
    vesk::SNDFileReader probe;
    probe.setOutputFormat({44100, 2, 4});
    if (!probe.open(vesk::Path(path), {})) return ReaderKindSoundFileLibrary;
    return probe.testRead() ? ReaderKindSoundFileLibrary : ReaderKindPlatform;
}

} // namespace

// The name decides first and the file is opened only for the libsndfile kind: "take.wav" is type 6
// and gets probed, while "take.mp3" (8) and "take.rix" (1) are settled unopened.
std::shared_ptr<AudioFileReader> AudioFileReader::AudioFileReaderForFile(const std::string& path) {
    AudioFileReaderKind kind = fileReaderTypeForFileType(AudioFileTypeByFilename(path));
    if (kind == ReaderKindSoundFileLibrary) kind = probeWithSoundFileLibrary(path);
    switch (kind) {
    case ReaderKindPlatform:
        return std::make_shared<CoreAudioFileReader>();
    case ReaderKindSoundFileLibrary:
        return std::make_shared<SNDFileReader>();
    case ReaderKindRIXDocument:
        return std::make_shared<RIXAudioFileReader>();
    case ReaderKindUnsupported:
        break;
    }
    // Reached only from the unsupported case, since the other three return. A name without an
    // extension or with one not in the type table gives type 0 and ends here with a null pointer.
    utils::os::messageBox("File Import Error",
                          "The file you're trying to open is of an unsupported format. If "
                          "you think this is a bug contact support.");
    return nullptr;
}

// This split differs from the reader's: WAVE and AIFF fall into default here, so a "take.wav" read
// through libsndfile is still inspected by the platform layer. Type 0 goes there as well, which is
// why the factory below needs no error path.
AudioFileInspectorKind fileInspectorTypeForFileType(int type) {
    switch (type) {
    case AudioFileTypeOGG:
    case AudioFileTypeFLAC:
        return InspectorKindSoundFileLibrary;
    case AudioFileTypeRIX:
        return InspectorKindRIXDocument;
    default:
        return InspectorKindPlatform;
    }
}

std::shared_ptr<AudioFileInspector> AudioFileInspector::AudioFileInspectorForFile(const std::string& path) {
    switch (fileInspectorTypeForFileType(AudioFileTypeByFilename(path))) {
    case InspectorKindSoundFileLibrary:
        return std::make_shared<SNDFileInspector>();
    case InspectorKindRIXDocument:
        return std::make_shared<RIXFileInspector>();
    case InspectorKindPlatform:
        break;
    }
    return std::make_shared<CoreAudioFileInspector>();
}

} // namespace v1_vesk
