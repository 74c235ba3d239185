/*
 * Delivers the audio of a loaded bundle in chunks of the output format. open() loads the document,
 * checks its format and configures the converter; a read then lets the converter pull frames
 * through readFromDocument(), which advances the position. That position counts frames at the
 * document's own rate, not the output's. Without a document, as before open() or after close() or
 * a refusal, reads come back empty and the length is 0.
 */
#include "vesk_v1/v1_RIXAudioFileReader.h"

#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk_v1/v1_AudioFileInspector.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <algorithm>

namespace v1_vesk {

RIXAudioFileReader::RIXAudioFileReader() = default;
RIXAudioFileReader::~RIXAudioFileReader() = default;

// The rate is tested first, so a bundle that fails on both counts reports only its rate.
std::string bundleFormatProblem(const AudioFormat& format) {
    if (auto problem = vesk::fileSampleRateProblem(format.sampleRate); !problem.empty())
        return "the bundle " + problem;
    if (format.bytePerSample != 4)
        return "the bundle stores " + std::to_string(format.bytePerSample) +
               " bytes per sample; a document stores 4.";
    return {};
}

// Takes the text by value because it may come from the document released below; with the document
// gone, later reads deliver nothing.
bool RIXAudioFileReader::refuse(std::string problem) {
    VESK_WARN("Couldn't open '%s' for import: %s", m_path.c_str(), problem.c_str());
    m_problem = std::move(problem);
    m_document.reset();
    return false;
}

bool RIXAudioFileReader::open(const std::string& path) {
    m_path = path;
    m_position = 0;
    m_problem.clear();
    m_document = WaveDocument::create();
    if (!m_document->loadFromPath(path, BundleAccess::ReadOnly)) return refuse(m_document->loadProblem());
    m_inputFileFormat = m_document->audioClip()->audioFormat();
    if (auto problem = bundleFormatProblem(m_inputFileFormat); !problem.empty()) return refuse(problem);
    if (auto configured = m_conversion.configure(m_inputFileFormat, m_outputFormat); !configured)
        return refuse(configured.error().description);
    return true;
}

void RIXAudioFileReader::close() {
    m_document.reset();
}

std::vector<Marker> RIXAudioFileReader::markers() const {
    if (!m_document) return {};
    return m_document->markers();
}

void RIXAudioFileReader::seek(Int64 frame) {
    // Not checked against the length: a position past the end is accepted, and readFromDocument()
    // then finds nothing there.
    m_position = frame;
    // What the converter holds belongs to the old place in the stream.
    if (m_document) (void)m_conversion.configure(m_inputFileFormat, m_outputFormat);
}

Int64 RIXAudioFileReader::tell() {
    return m_position;
}

Int64 RIXAudioFileReader::inputFileSizeInOutputFormatFrames() {
    if (!m_document) return 0;
    // For example, 441000 frames at 44100 Hz become 480000 at 48000 Hz.
    return lengthAtRate(m_document->lengthInFrames(), m_inputFileFormat.sampleRate,
                        m_outputFormat.sampleRate);
}

void RIXAudioFileReader::readFromDocument(Int64 frames, SampleChunk& chunk) {
    const Int64 length = m_document->lengthInFrames();
    // With a length of 1000, a request for 512 at position 900 shrinks to 100; at position 1200
    // the inner min makes the remainder 0 instead of negative.
    frames = std::min(frames, length - std::min(m_position, length));
    if (frames <= 0) return chunk.clear();
    m_document->readSamples(m_position, frames, chunk);
    if (chunk.empty()) return;
    // A sample file cut short reads fewer frames on one channel; the converter takes equal lists only.
    size_t shortest = chunk[0].size();
    for (const auto& list : chunk)
        shortest = std::min(shortest, list.size());
    for (auto& list : chunk)
        list.resize(shortest);
    // Advances by what was kept, not by what was asked for: if one channel yields 300 of 512
    // frames, the position moves by 300.
    m_position += static_cast<Int64>(shortest);
}

SampleChunk RIXAudioFileReader::readSampleChunkWithSize(Int64 frames) {
    SampleChunk chunk;
    readSampleChunkWithSize(frames, chunk);
    return chunk;
}

void RIXAudioFileReader::readSampleChunkWithSize(Int64 frames, SampleChunk& chunk) {
    if (!m_document || frames <= 0) return chunk.clear();
    const vesk::status read =
        m_conversion.read(frames, chunk, [this](Int64 n, SampleChunk& into) -> vesk::status {
            // Reports success even at the end of the document, where the chunk handed over is
            // empty.
            readFromDocument(n, into);
            return true;
        });
    if (!read) {
        VESK_WARN("%s", read.error().description.c_str());
        chunk.clear();
    }
}

} // namespace v1_vesk
