/*
 * Adapts the engine's reader to the older interface and turns its open failures into message boxes
 * or log lines. A successful open comes first, since it also learns the file's own format. Reads
 * then go to the engine, while a seek frame and a count of delivered frames are kept here, from
 * which the position is worked out.
 */
#include "vesk_v1/v1_CoreAudioFileReader.h"

#include "vesk/audiofile/FileDiagnostics.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <cmath>

namespace v1_vesk {

namespace {
// The engine reader's code for a file the layer cannot open as sound.
constexpr int32_t kIncompatibleFile = 26;
} // namespace

bool CoreAudioFileReader::open(const std::string& path) {
    m_path = path;
    utils::log::log("opening file: %s", path.c_str());
    utils::log::log("file header: '%s'", vesk::fileHeaderForDiagnostics(vesk::Path(path)).c_str());
    m_reader.setOutputFormat(m_outputFormat);
    m_reader.setReaderName("Tavisk");
    const vesk::status opened = m_reader.open(vesk::Path(path), {});
    m_open = static_cast<bool>(opened);
    m_seekFrame = m_framesDelivered = 0;
    if (!m_open) {
        if (opened.error().code == kIncompatibleFile) {
            std::string extension = utils::fs::pathExtension(path);
            // The unsigned char parameter matters: toupper is undefined for the negative values
            // that bytes above 127 become where char is signed.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            utils::os::messageBox("Invalid " + extension + " file", opened.error().description);
        } else if (opened.error().causedOutsideProgram()) {
            // The engine's reader leaves the telling to its caller: a file that is gone.
            utils::os::messageBox(opened.error().happened, opened.error().advice);
        } else {
            VESK_WARN("%s", opened.error().description.c_str());
        }
        return false;
    }
    m_inputFileFormat = m_reader.inputFormat();
    return true;
}

void CoreAudioFileReader::close() {
    m_reader.close();
    m_open = false;
}

void CoreAudioFileReader::seek(Int64 frame) {
    // A refused seek leaves both counters alone, so tell still reports the position before it.
    if (!m_reader.seek(frame)) return;
    m_seekFrame = frame;
    m_framesDelivered = 0;
}

Int64 CoreAudioFileReader::tell() {
    // Delivered frames are scaled back to the file's rate: after a seek to 1000, 48000 frames at
    // 48000 Hz from a 44100 Hz file give 1000 + 44100 = 45100. Without a positive output rate
    // there is nothing to divide by, and the seek frame is the answer.
    if (!(m_outputFormat.sampleRate > 0)) return m_seekFrame;
    return m_seekFrame + std::llround(static_cast<double>(m_framesDelivered) * m_inputFileFormat.sampleRate /
                                      m_outputFormat.sampleRate);
}

Int64 CoreAudioFileReader::inputFileSizeInOutputFormatFrames() {
    return m_open ? m_reader.inputFileSizeInOutputFormatFrames() : 0;
}

SampleChunk CoreAudioFileReader::readSampleChunkWithSize(Int64 frames) {
    SampleChunk chunk = readFromEngineReader(m_reader, m_open, frames);
    if (!chunk.empty()) m_framesDelivered += static_cast<Int64>(chunk.front().size());
    return chunk;
}

} // namespace v1_vesk
