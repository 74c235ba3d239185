#include "vesk/audiofile/RawFileReader.h"

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/Interleaving.h"
#include "vesk/foundation/Log.h"

#include <algorithm>
#include <vector>

namespace vesk {

Int64 fileSizeInBytes(std::FILE* f) {
    if (!f) {
        VESK_WARN("f is nullptr!");
        return -1;
    }
    const off_t position = ::ftello(f);
    if (position < 0 || ::fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t length = ::ftello(f);
    ::fseeko(f, position, SEEK_SET);
    return length;
}

RawFileReader::~RawFileReader() {
    close();
}

status RawFileReader::open(Path path, AudioFileReaderFlags flags) {
    close();
    const AudioFormat& raw = flags.rawFormat;
    if (!(raw.sampleRate > 0 && raw.sampleRate <= 384000) || raw.channelCount < 1 || raw.channelCount > 6 ||
        raw.bytePerSample < 1 || raw.bytePerSample > 4)
        return PXO_ERROR(18, "raw input file format is not valid!");
    // Samples are always taken as 32-bit floats; narrower widths cannot be read as such.
    if (raw.bytePerSample != 4)
        return PXO_ERROR(20, "raw input file format is not supported: only 32 bit float samples (4 bytes per "
                             "sample) can be read, not " +
                                 std::to_string(raw.bytePerSample) + " bytes per sample!");

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return PXO_ERROR(19, "fopen() failed on file: " + path.string());
    status configured = m_conversion.configure(raw, m_outputFormat);
    if (!configured) {
        std::fclose(file);
        return configured;
    }
    m_inFile = file;
    m_inputFormat = raw;
    return true;
}

void RawFileReader::close() {
    if (m_inFile) {
        std::fclose(m_inFile);
        m_inFile = nullptr;
    }
}

Int64 RawFileReader::inputFileSizeInOutputFormatFrames() {
    if (!m_inFile) {
        VESK_WARN("m_inFile is nullptr!!!!");
        return 0;
    }
    const Int64 bytes = fileSizeInBytes(m_inFile);
    if (bytes <= 0) return 0;
    const Int64 frames = bytes / (m_inputFormat.channelCount * m_inputFormat.bytePerSample);
    return audiofile::scaleFrames(frames, m_inputFormat.sampleRate, m_outputFormat.sampleRate);
}

status RawFileReader::readFileFrames(Int64 n, SampleChunk& chunk) {
    const size_t channels = static_cast<size_t>(m_inputFormat.channelCount);
    const size_t wanted = static_cast<size_t>(std::max<Int64>(n, 0)) * channels;
    if (m_interleaved.size() < wanted) m_interleaved.resize(wanted);
    // Whole frames only: a trailing partial frame is left unread.
    const size_t frames =
        n > 0 ? std::fread(m_interleaved.data(), sizeof(float) * channels, static_cast<size_t>(n), m_inFile)
              : 0;
    if (frames == 0 && n > 0 && std::ferror(m_inFile)) return PXO_ERROR(21, "Reading the raw file failed.");
    deinterleaveInto(m_interleaved.data(), frames, channels, chunk);
    return true;
}

status RawFileReader::readChunk(Int64 n, SampleChunk& chunk) {
    if (!m_inFile) return PXO_ERROR(19, "The raw file is not open for reading.");
    return m_conversion.read(
        n, chunk, [this](Int64 frames, SampleChunk& into) { return readFileFrames(frames, into); });
}

} // namespace vesk
