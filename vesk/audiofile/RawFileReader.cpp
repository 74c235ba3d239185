#include "vesk/audiofile/RawFileReader.h"

#include "vesk/audiofile/Interleaving.h"
#include "vesk/foundation/Log.h"

#include <vector>

namespace vesk {

Int64 fileSizeInBytes(std::FILE* f) {
    if (!f) {
        VESK_WARN("f is nullptr!");
        return -1;
    }
    const off_t position = ::ftello(f);
    if (position < 0 || ::fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const off_t length = ::ftello(f);
    ::fseeko(f, position, SEEK_SET);
    return length;
}

RawFileReader::~RawFileReader() { close(); }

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
    if (!file)
        return PXO_ERROR(19, "fopen() failed on file: " + path.string());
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
    if (bytes <= 0)
        return 0;
    const Int64 frames = bytes / (m_inputFormat.channelCount * m_inputFormat.bytePerSample);
    const float ratio = m_outputFormat.sampleRate / m_inputFormat.sampleRate;
    return static_cast<Int64>(static_cast<float>(frames) * ratio);
}

Result<SampleChunk> RawFileReader::readFileFrames(Int64 n) {
    const size_t channels = static_cast<size_t>(m_inputFormat.channelCount);
    SampleChunk chunk(channels);
    if (n <= 0)
        return chunk;
    std::vector<float> interleaved(static_cast<size_t>(n) * channels);
    // Whole frames only: a trailing partial frame is left unread.
    const size_t frames = std::fread(interleaved.data(), sizeof(float) * channels, static_cast<size_t>(n), m_inFile);
    if (frames == 0) {
        if (std::ferror(m_inFile))
            return PXO_ERROR(21, "Reading the raw file failed.");
        return chunk;
    }
    return deinterleave(interleaved.data(), frames, channels);
}

Result<SampleChunk> RawFileReader::readSampleChunkWithSize(Int64 n) {
    if (!m_inFile)
        return PXO_ERROR(19, "The raw file is not open for reading.");
    return m_conversion.read(n, [this](Int64 frames) { return readFileFrames(frames); });
}

} // namespace vesk
