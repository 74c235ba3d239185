/*
 * Exports chunks of samples by putting the older bool interface over the engine's writers. The
 * factory picks a subclass, whose open checks the request and passes a fresh engine writer to
 * openEngineWriter; later writes and the close go through that one object. Both formats must be
 * set before open, which hands them to the engine. Engine errors become a warning and false.
 */
#include "vesk_v1/v1_AudioFileWriter.h"

#include "vesk/audiofile/CoreAudioFileWriter.h"
#include "vesk/audiofile/LameAudioFileWriter.h"
#include "vesk/audiofile/SNDAudioFileWriter.h"
#include "vesk_v1/v1_Utils.h"

namespace v1_vesk {

AudioFileWriterKind fileWriterTypeForFileType(int type) {
    switch (type) {
    case AudioFileTypeOGG:
    case AudioFileTypeFLAC:
        return WriterKindSoundFileLibrary;
    case AudioFileTypeMP3:
        return WriterKindLame;
    default:
        return WriterKindPlatform;
    }
}

// The subclass follows from the type, but its open looks at the path again, so the two must match:
// a platform writer opened on an ".mp3" path refuses it.
std::shared_ptr<AudioFileWriter> AudioFileWriter::AudioFileWriterForFileType(int type) {
    switch (fileWriterTypeForFileType(type)) {
    case WriterKindSoundFileLibrary:
        return std::make_shared<SNDAudioFileWriter>();
    case WriterKindLame:
        return std::make_shared<LameAudioFileWriter>();
    default:
        return std::make_shared<CoreAudioFileWriter>();
    }
}

// Without close the engine's writer drops its temporary file, keeping what was at the path.
AudioFileWriter::~AudioFileWriter() = default;

// The subclass fills engineFlags with what is special to it, and the caller's options from m_flags
// are laid over that. A subclass therefore has to store m_flags before it calls this.
bool AudioFileWriter::openEngineWriter(std::shared_ptr<vesk::AudioFileWriter> writer, const std::string& path,
                                       const AudioFormat& fileFormat,
                                       vesk::AudioFileWriterFlags engineFlags) {
    engineFlags.useAppleLossless = m_flags.useAppleLossless;
    engineFlags.writeMetadata = m_flags.writeMetadata;
    engineFlags.metadata = m_flags.metadata;
    engineFlags.bitrate = m_flags.bitrate;
    engineFlags.ditherMode = m_flags.ditherMode;
    writer->setInputFormat(m_inputFormat);
    writer->setOutputFormat(fileFormat);
    if (const vesk::status opened = writer->open(vesk::Path(path), engineFlags); !opened) {
        VESK_WARN("%s", opened.error().description.c_str());
        // m_engineWriter is set only while a file is open; writeSampleChunk and close take a null
        // pointer to mean not open.
        m_engineWriter.reset();
        return false;
    }
    m_engineWriter = std::move(writer);
    return true;
}

bool AudioFileWriter::writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) {
    // Cleared first so that the early returns below report 0 frames.
    framesWritten = 0;
    if (chunk.empty() || chunk.front().empty()) {
        VESK_WARN("won't write 0 samples!");
        return false;
    }
    if (!m_engineWriter) {
        VESK_WARN("[!] AudioFileWriter::writeSampleChunk: the file is not open for writing!");
        return false;
    }
    // Only a warning: a chunk of 1028 frames leaves a remainder of 4 and is still written.
    if (m_warnsOfUnalignedChunks && chunk.front().size() % 8 != 0)
        VESK_WARN(
            "frameCount %lu is not 8byte aligned ... if these are the last frames of an file this is ok. "
            "otherwise make sure your data chunk sizes are 8 byte aligned!",
            static_cast<unsigned long>(chunk.front().size()));
    if (const vesk::status written = m_engineWriter->writeSampleChunk(chunk, framesWritten); !written) {
        VESK_WARN("[!] AudioFileWriter::writeSampleChunk failed: %s", written.error().description.c_str());
        // The engine may have counted some frames before it failed; the caller is told none.
        framesWritten = 0;
        return false;
    }
    return true;
}

// The result is fetched before the engine writer is released. A second close returns at once and
// keeps the recorded result.
void AudioFileWriter::close() {
    if (!m_engineWriter) return;
    m_engineWriter->close();
    m_closedWithFinishedFile = m_engineWriter->closedWithFinishedFile();
    m_engineWriter.reset();
}

// Unlike the type table, which answers 5 for "m4a", the MPEG-4 audio extensions here share type 3.
// Whether such a file holds AAC or Apple Lossless is decided by the useAppleLossless flag.
int outputFileTypeForFile(const std::string& path) {
    const std::string extension = utils::fs::pathExtension(path);
    if (extension == "wav") return AudioFileTypeWAV;
    if (extension == "aiff") return AudioFileTypeAIFF;
    if (extension == "m4a" || extension == "aac" || extension == "m4r") return AudioFileTypeAAC;
    if (extension == "caf") return AudioFileTypeCAF;
    if (extension == "mp3") return AudioFileTypeMP3;
    return AudioFileTypeUnknown;
}

bool CoreAudioFileWriter::open(const std::string& path, AudioFileWriterFlags flags) {
    m_path = path;
    m_flags = std::move(flags);
    if (m_inputFormat.bytePerSample != 4) {
        VESK_WARN("Audio File Writer needs an input format with 32 bit sample resolution!");
        return false;
    }
    const int kind = outputFileTypeForFile(path);
    // MP3 is recognised yet refused, because its files belong to LameAudioFileWriter.
    if (kind == AudioFileTypeUnknown || kind == AudioFileTypeMP3) {
        VESK_WARN("file type unknown/unsupported: %s\n", path.c_str());
        return false;
    }
    vesk::AudioFileWriterFlags engineFlags;
    engineFlags.floatSamples = false; // the older writer stores integer PCM at every width
    return openEngineWriter(std::make_shared<vesk::CoreAudioFileWriter>(), path, m_outputFormat, engineFlags);
}

bool SNDAudioFileWriter::open(const std::string& path, AudioFileWriterFlags flags) {
    m_path = path;
    m_flags = std::move(flags);
    const int type = AudioFileTypeByFilename(path);
    if (type != AudioFileTypeFLAC && type != AudioFileTypeOGG) {
        VESK_WARN("SNDAudioFileWriter can not export file: %s", path.c_str());
        return false;
    }
    // A copy is narrowed, so outputFormat() goes on answering what the caller set.
    AudioFormat fileFormat = m_outputFormat;
    fileFormat.bytePerSample = 2; // the older engine writes FLAC as 16-bit PCM only
    return openEngineWriter(std::make_shared<vesk::SNDAudioFileWriter>(), path, fileFormat, {});
}

// Makes no check of its own on path or format; a refusal can come only from the engine's open.
bool LameAudioFileWriter::open(const std::string& path, AudioFileWriterFlags flags) {
    m_path = path;
    m_flags = std::move(flags);
    return openEngineWriter(std::make_shared<vesk::LameAudioFileWriter>(), path, m_outputFormat, {});
}

} // namespace v1_vesk
