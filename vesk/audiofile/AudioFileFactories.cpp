#include "vesk/audiofile/AudioFileFactories.h"

#include "vesk/audiofile/CoreAudioFileInspector.h"
#include "vesk/audiofile/CoreAudioFileReader.h"
#include "vesk/audiofile/CoreAudioFileWriter.h"
#include "vesk/audiofile/LameAudioFileWriter.h"
#include "vesk/audiofile/RawFileReader.h"
#include "vesk/audiofile/RawFileWriter.h"
#include "vesk/audiofile/SNDAudioFileWriter.h"
#include "vesk/audiofile/SNDFileInspector.h"
#include "vesk/audiofile/SNDFileReader.h"
#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <mutex>

namespace vesk {

namespace {

// Takes the place of a document-bundle backend until the document library hands it in: every use
// fails with a clear error.
class UnsupportedFileReader : public AudioFileReader {
public:
    explicit UnsupportedFileReader(std::string what) : m_what(std::move(what)) {}
    Int64 inputFileSizeInOutputFormatFrames() override { return 0; }
    status open(Path path, AudioFileReaderFlags) override {
        // Kept so that a later readChunk can name the file in its error too.
        m_path = path;
        return failure();
    }
    void close() override {}

protected:
    status readChunk(Int64, SampleChunk&) override { return failure(); }

private:
    pxo::Error failure() const {
        return PXO_ERROR(1, "Reading " + m_what + " is not supported yet: " + m_path.string());
    }
    std::string m_what;
    Path m_path;
};

class UnsupportedFileInspector : public AudioFileInspector {
public:
    explicit UnsupportedFileInspector(std::string what) : m_what(std::move(what)) {}
    status inspectFile(Path path) override {
        return PXO_ERROR(1, "Inspecting " + m_what + " is not supported yet: " + path.string());
    }
    Optional<double> durationInSeconds() override { return {}; }
    Optional<Int64> lengthInFrames() override { return {}; }
    Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat) override { return {}; }
    Optional<AudioFormat> audioFormat() override { return {}; }

protected:
    Optional<std::string> textForKey(TextKey) override { return {}; }

private:
    std::string m_what;
};

std::mutex g_documentBackendsMutex;
DocumentFileBackends g_documentBackends;

// Returns a copy, so a maker runs after the lock is released and may itself ask for a file object
// without deadlocking on this mutex.
DocumentFileBackends documentBackends() {
    std::lock_guard lock(g_documentBackendsMutex);
    return g_documentBackends;
}

// These two enumerators bound the reader table below; a type added past the last one needs this
// check and the table changed together.
bool isKnownType(AudioFileType type) {
    return type >= AudioFileTypeUnknown && type <= AudioFileTypeMorvaFile;
}

// Whether the sound-file library can read the file: 1 yes, 0 it opens but yields nothing (the
// platform reader may do better), 6 it cannot open it. A file whose stated rate is refused, or
// that the library's reader refuses in words (a chained Ogg file), goes to that reader, whose open
// then says so.
ReaderBackend probeWithSoundFileLibrary(const Path& path, const AudioFileReaderFlags& flags) {
    // The probe serves for the trial only; the factory makes a fresh reader for the caller, who
    // has to open it.
    SNDFileReader probe;
    probe.setOutputFormat(formats::k44Khz32BitStereo);
    const status opened = probe.open(path, flags);
    // This must come before the next check, which would turn these errors into Unsupported and
    // leave the caller a null reader instead of a message.
    if (opened.has_error() &&
        (opened.error().code == kUnreadableSampleRateError || opened.error().causedOutsideProgram()))
        return ReaderBackendSoundFileLibrary;
    if (opened.has_error() && !opened.has_value()) return ReaderBackendUnsupported;
    if (!opened.value_or(false)) return ReaderBackendSoundFileLibrary;
    const bool delivered = probe.testRead();
    probe.close();
    return delivered ? ReaderBackendSoundFileLibrary : ReaderBackendPlatform;
}

// A name without an extension says nothing of the file's kind: the sound-file library then tells
// the kinds it reads by their content.
bool knownByContentOnly(const Path& path) {
    // Both conditions count: a name with an unknown extension still goes by the type table, and so
    // does a name without one that is recognized all the same.
    return utils::fs::pathExtension(path).empty() && AudioFileTypeByFilename(path) == AudioFileTypeUnknown;
}

} // namespace

ReaderBackend fileReaderTypeForFileType(AudioFileType type) {
    // Indexed by the enumerator's number, so the entries must stay in the order of AudioFileType.
    static constexpr ReaderBackend kTable[] = {
        ReaderBackendUnsupported,      ReaderBackendWaveDocument,     ReaderBackendPlatform,
        ReaderBackendPlatform,         ReaderBackendPlatform,         ReaderBackendPlatform,
        ReaderBackendSoundFileLibrary, ReaderBackendSoundFileLibrary, ReaderBackendPlatform,
        ReaderBackendSoundFileLibrary, ReaderBackendSoundFileLibrary, ReaderBackendPlatform,
        ReaderBackendPlatform,         ReaderBackendPlatform,         ReaderBackendRaw,
        ReaderBackendNorvan2Document,  ReaderBackendMorvaDocument,
    };
    // The range check keeps the index inside the table. A number outside it gets the platform
    // reader, not Unsupported.
    return isKnownType(type) ? kTable[type] : ReaderBackendPlatform;
}

WriterBackend fileWriterTypeForFileType(AudioFileType type, const AudioFileWriterFlags&, const AudioFormat&) {
    switch (type) {
    case AudioFileTypeOGG:
    case AudioFileTypeFLAC:
        return WriterBackendSoundFileLibrary;
    case AudioFileTypeMP3:
        return WriterBackendMP3;
    case AudioFileTypeRaw:
        return WriterBackendRaw;
    // Unknown and the document types end here too, so a request for a writer always yields one.
    default:
        return WriterBackendPlatform;
    }
}

InspectorBackend fileInspectorTypeForFileType(AudioFileType type) {
    switch (type) {
    case AudioFileTypeOGG:
    case AudioFileTypeFLAC:
        return InspectorBackendSoundFileLibrary;
    case AudioFileTypeWaveDocument:
        return InspectorBackendWaveDocument;
    case AudioFileTypeNorvan2File:
        return InspectorBackendNorvan2Document;
    case AudioFileTypeMorvaFile:
        return InspectorBackendMorvaDocument;
    // MP3 and raw files have no case of their own here, though the writer choice gives each its
    // own backend.
    default:
        return InspectorBackendPlatform;
    }
}

std::shared_ptr<AudioFileReader> AudioFileReader::AudioFileReaderForFile(const Path& path,
                                                                         const AudioFileReaderFlags& flags) {
    // The raw flag outranks name and content: even a file with a known extension is then read as
    // raw, without a trial open.
    if (flags.raw) return std::make_shared<RawFileReader>();

    ReaderBackend backend = knownByContentOnly(path)
                                ? ReaderBackendSoundFileLibrary
                                : fileReaderTypeForFileType(AudioFileTypeByFilename(path));
    // The table's answer is only provisional for these types. The probe opens the file, so it must
    // already be in place when the reader is requested.
    if (backend == ReaderBackendSoundFileLibrary) backend = probeWithSoundFileLibrary(path, flags);

    switch (backend) {
    case ReaderBackendPlatform:
        return std::make_shared<CoreAudioFileReader>();
    case ReaderBackendSoundFileLibrary:
        return std::make_shared<SNDFileReader>();
    case ReaderBackendRaw:
        return std::make_shared<RawFileReader>();
    case ReaderBackendWaveDocument:
    case ReaderBackendMorvaDocument:
        // One maker serves both wave and Morva documents. The local copy stays valid if the
        // backends are replaced meanwhile.
        if (auto maker = documentBackends().waveDocumentReader) return maker();
        return std::make_shared<UnsupportedFileReader>("Morva documents");
    case ReaderBackendNorvan2Document:
        if (auto maker = documentBackends().norvan2DocumentReader) return maker();
        return std::make_shared<UnsupportedFileReader>("Norvan 2 documents");
    case ReaderBackendUnsupported:
        break;
    }
    VESK_WARN("no reader takes %s", path.c_str());
    // Reached when the type table or the probe answers Unsupported, so callers must check for null
    // before they open the reader.
    return nullptr;
}

std::shared_ptr<AudioFileWriter>
AudioFileWriter::AudioFileWriterForFileType(AudioFileType type, const AudioFileWriterFlags& flags,
                                            const AudioFormat& format) {
    switch (fileWriterTypeForFileType(type, flags, format)) {
    case WriterBackendSoundFileLibrary:
        return std::make_shared<SNDAudioFileWriter>();
    case WriterBackendMP3:
        return std::make_shared<LameAudioFileWriter>();
    case WriterBackendRaw:
        return std::make_shared<RawFileWriter>();
    case WriterBackendPlatform:
        break;
    }
    return std::make_shared<CoreAudioFileWriter>();
}

namespace {

// An MPEG-4 file holds AAC unless the flags ask for Apple Lossless.
bool isAAC(AudioFileType type, const AudioFileWriterFlags& flags) {
    // The flag matters for M4A alone; AudioFileTypeAAC counts as AAC even when useAppleLossless is
    // set.
    return type == AudioFileTypeAAC || (type == AudioFileTypeM4A && !flags.useAppleLossless);
}

} // namespace

Int32 AudioFileWriter::maximumChannelCount(AudioFileType type, const AudioFileWriterFlags& flags) {
    // The MP3 encoder takes two, and the AAC files are always stereo; Apple Lossless holds eight.
    if (type == AudioFileTypeMP3 || isAAC(type, flags)) return 2;
    return 8; // FLAC and Vorbis have channel orders for eight at most
}

// Works on its own copy of the format and narrows it to what the file can hold. Six channels of
// 4-byte samples for M4A become six of 3 bytes with useAppleLossless, and two channels with
// bytePerSample 0 without it.
AudioFormat AudioFileWriter::storedFormat(AudioFileType type, const AudioFileWriterFlags& flags,
                                          AudioFormat format) {
    format.channelCount = std::min(format.channelCount, maximumChannelCount(type, flags));
    // Only MP3 and Opus have their rate adjusted; an Ogg file without the opus flag keeps the one
    // asked for.
    if (type == AudioFileTypeMP3) format.sampleRate = mp3::storableSampleRate(format.sampleRate);
    if (type == AudioFileTypeOGG && flags.opus)
        format.sampleRate = opus::storableSampleRate(format.sampleRate);
    // Lossy codecs keep no samples of a fixed width, so the byte count is cleared.
    if (type == AudioFileTypeMP3 || type == AudioFileTypeOGG || isAAC(type, flags)) format.bytePerSample = 0;
    // The Apple Lossless encoder's widest samples are 24-bit.
    const bool appleLossless =
        type == AudioFileTypeAppleLossless || (type == AudioFileTypeM4A && flags.useAppleLossless);
    // Narrower samples keep their width: 2 stays 2, and 4 becomes 3.
    if (appleLossless) format.bytePerSample = std::min(format.bytePerSample, 3);
    return format;
}

// Unlike the reader factory this makes no trial open, and a type without a case gets the platform
// inspector instead of null.
std::shared_ptr<AudioFileInspector> AudioFileInspector::AudioFileInspectorForFile(const Path& path) {
    switch (knownByContentOnly(path) ? InspectorBackendSoundFileLibrary
                                     : fileInspectorTypeForFileType(AudioFileTypeByFilename(path))) {
    case InspectorBackendSoundFileLibrary:
        return std::make_shared<SNDFileInspector>();
    case InspectorBackendWaveDocument:
    case InspectorBackendMorvaDocument:
        if (auto maker = documentBackends().waveDocumentInspector) return maker();
        return std::make_shared<UnsupportedFileInspector>("Morva documents");
    case InspectorBackendNorvan2Document:
        if (auto maker = documentBackends().norvan2DocumentInspector) return maker();
        return std::make_shared<UnsupportedFileInspector>("Norvan 2 documents");
    case InspectorBackendPlatform:
        break;
    }
    return std::make_shared<CoreAudioFileInspector>();
}

void setDocumentFileBackends(DocumentFileBackends backends) {
    std::lock_guard lock(g_documentBackendsMutex);
    g_documentBackends = std::move(backends);
}

} // namespace vesk
