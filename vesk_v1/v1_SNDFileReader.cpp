/*
 * Forwards the older reader interface to the engine's libsndfile reader, with m_open remembering
 * whether a file is open, so that the length is 0 and the probe false without one.
 */
#include "vesk_v1/v1_SNDFileReader.h"

#include "vesk_v1/v1_Utils.h"

namespace v1_vesk {

bool SNDFileReader::open(const std::string& path) {
    m_path = path;
    // Handed over only here, so the output format has to be set before open().
    m_reader.setOutputFormat(m_outputFormat);
    const vesk::status opened = m_reader.open(vesk::Path(path), {});
    m_open = static_cast<bool>(opened);
    if (!m_open) {
        utils::os::messageBox("Couldn't open file for reading.", opened.error().description);
        return false;
    }
    m_inputFileFormat = m_reader.inputFormat();
    return true;
}

void SNDFileReader::close() {
    m_reader.close();
    m_open = false;
}

void SNDFileReader::seek(Int64 frame) {
    m_reader.seek(frame);
}

Int64 SNDFileReader::tell() {
    return m_reader.tell();
}

Int64 SNDFileReader::inputFileSizeInOutputFormatFrames() {
    return m_open ? m_reader.inputFileSizeInOutputFormatFrames() : 0;
}

SampleChunk SNDFileReader::readSampleChunkWithSize(Int64 frames) {
    return readFromEngineReader(m_reader, m_open, frames);
}

bool SNDFileReader::testRead() {
    return m_open && m_reader.testRead();
}

} // namespace v1_vesk
