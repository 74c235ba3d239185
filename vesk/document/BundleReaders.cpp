/*
 * Delivers a bundle's audio in chunks in the requested output format. VeskWaveDocumentReader lets
 * m_conversion pull frames through readDocumentFrames, while Norvan2DocumentReader leaves the
 * conversion to m_reader and checks what comes back. Both use m_outputFormat in open, so it has to
 * be set before that. Both also keep a running frame count, which tells a normal end from a failed
 * read or names the frame where reading failed.
 */
#include "vesk/document/BundleReaders.h"

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/document/DocumentFormatLimits.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>

namespace vesk {

VeskWaveDocumentReader::VeskWaveDocumentReader() = default;
VeskWaveDocumentReader::~VeskWaveDocumentReader() = default;

status VeskWaveDocumentReader::open(Path path, AudioFileReaderFlags) {
    m_position = 0;
    m_document = std::make_shared<WaveDocument>();
    auto opened = m_document->initWithDataAtPath(path, true, WaveDocument::BundleAccess::ReadOnly);
    if (!opened) {
        VESK_WARN("Couldn't open '%s' for import!", path.c_str());
        // A format refusal keeps its own error, so the caller can tell it from the general failure
        // below.
        if (isBundleFormatRefusal(opened.error())) return opened.error();
        return PXO_ERROR(44, "Could not open file for reading: " + path.string());
    }
    m_revision = m_document->initialDocumentRevisionID();
    m_inputFormat =
        m_document->audioClip()->audioFormat(m_document->audioClipRevisionIDByDocumentRevisionID(m_revision));
    // Comes last because it needs the input format just read from the clip.
    return m_conversion.configure(m_inputFormat, m_outputFormat);
}

Int64 VeskWaveDocumentReader::inputFileSizeInOutputFormatFrames() {
    if (!m_document) return 0;
    return audiofile::scaleFrames(m_document->lengthInFrames(m_revision), m_inputFormat.sampleRate,
                                  m_outputFormat.sampleRate);
}

void VeskWaveDocumentReader::close() {
    // Dropping the document is what marks the reader closed: the length becomes 0, markers() is
    // empty and readChunk fails with error 14.
    m_document.reset();
}

std::vector<Marker> VeskWaveDocumentReader::markers() const {
    if (!m_document) return {};
    return m_document->markers(m_revision);
}

status VeskWaveDocumentReader::readChunk(Int64 n, SampleChunk& chunk) {
    if (!m_document) return PXO_ERROR(14, "The document is not open for reading.");
    // The callback's frames are at the document's rate, before conversion, and so is m_position.
    return m_conversion.read(
        n, chunk, [this](Int64 frames, SampleChunk& into) { return readDocumentFrames(frames, into); });
}

status VeskWaveDocumentReader::readDocumentFrames(Int64 n, SampleChunk& chunk) {
    // With 1000 frames in the revision and m_position at 900, a request for 256 is cut to 100, and
    // the next one finds 0 left.
    const Int64 wanted = std::min(n, m_document->lengthInFrames(m_revision) - m_position);
    if (wanted <= 0) {
        // The end is a success with one empty list per channel. The max keeps a negative channel
        // count from turning into a huge size.
        chunk.assign(static_cast<size_t>(std::max(m_inputFormat.channelCount, 0)), {});
        return true;
    }
    (void)m_document->readSamples(m_revision, Range(m_position, wanted), chunk);
    // A sample file that ends inside the revision would otherwise read as the end of the audio.
    const bool complete = std::all_of(chunk.begin(), chunk.end(), [&](const std::vector<float>& list) {
        return static_cast<Int64>(list.size()) == wanted;
    });
    if (!complete)
        return PXO_ERROR(45, "Could not read the document's samples from frame " +
                                 std::to_string(m_position) + " on: " + m_document->path().string());
    // Moves on only after a complete read, so the error above names the first frame of the chunk
    // that failed.
    m_position += wanted;
    return true;
}

status Norvan2DocumentReader::open(Path path, AudioFileReaderFlags) {
    m_path = path;
    m_deliveredFrames = 0;
    // Set before opening, since the expected length read below is counted in output frames.
    m_reader.setOutputFormat(m_outputFormat);
    if (!m_reader.open(path.string()))
        return PXO_ERROR(1, "Can not open file for reading: " + path.string() + ": " + m_reader.problem());
    m_expectedFrames = m_reader.inputFileSizeInOutputFormatFrames();
    return true;
}

Int64 Norvan2DocumentReader::inputFileSizeInOutputFormatFrames() {
    return m_reader.inputFileSizeInOutputFormatFrames();
}

void Norvan2DocumentReader::close() {
    m_reader.close();
}

std::vector<Marker> Norvan2DocumentReader::markers() const {
    return m_reader.markers();
}

status Norvan2DocumentReader::readChunk(Int64 n, SampleChunk& chunk) {
    m_reader.readSampleChunkWithSize(n, chunk);
    // A chunk without channels counts as 0 frames. Only an empty chunk is tested against the
    // expected length, so a short one is accepted. With 1000 expected, an empty chunk after 999 is
    // the end, but after 998 it is an error.
    const Int64 frames = chunk.empty() ? 0 : static_cast<Int64>(chunk.front().size());
    const bool equal = std::all_of(chunk.begin(), chunk.end(), [&](const std::vector<float>& list) {
        return static_cast<Int64>(list.size()) == frames;
    });
    // The older reader hands out the whole rate-scaled length; ending more than a rounding short of
    // it means a read failed.
    if (!equal || (frames == 0 && m_deliveredFrames + 1 < m_expectedFrames))
        return PXO_ERROR(45, "Could not read the older document's samples from frame " +
                                 std::to_string(m_deliveredFrames) + " on: " + m_path.string());
    m_deliveredFrames += frames;
    return true;
}

} // namespace vesk
