#include "vesk/audiofile/ReaderConversion.h"

namespace vesk {

namespace {

bool isEnd(const SampleChunk& chunk) { return chunk.empty() || chunk.front().empty(); }

bool hasShape(const SampleChunk& chunk, Int32 channels) {
    if (chunk.size() != static_cast<size_t>(channels))
        return false;
    for (const auto& list : chunk)
        if (list.size() != chunk.front().size())
            return false;
    return true;
}

} // namespace

bool sameRateAndChannels(const AudioFormat& a, const AudioFormat& b) {
    return a.sampleRate == b.sampleRate && a.channelCount == b.channelCount;
}

status ReaderConversion::configure(const AudioFormat& input, const AudioFormat& output) {
    if (input.bytePerSample != 4 || output.bytePerSample != 4)
        return PXO_ERROR(24, "Audio File Reader needs an output format with 32 bit sample resolution!");
    if (!(output.sampleRate > 0) || output.channelCount <= 0)
        return PXO_ERROR(24, "Audio File Reader needs an output format with a sample rate and a channel count!");
    m_input = input;
    m_output = output;
    m_converting = !sameRateAndChannels(input, output);
    m_finished = false;
    if (m_converting) {
        m_converter.setInputFormat(input);
        m_converter.setOutputFormat(output);
        m_converter.reset();
    }
    return true;
}

SampleChunk ReaderConversion::endOfData() const {
    return SampleChunk(static_cast<size_t>(m_converting ? m_output.channelCount : m_input.channelCount));
}

Result<SampleChunk> ReaderConversion::read(Int64 n, const Source& source) {
    if (m_finished)
        return endOfData();
    for (;;) {
        Result<SampleChunk> read = source(n);
        if (!read)
            return read;
        SampleChunk& chunk = read.value();
        if (isEnd(chunk)) {
            m_finished = true;
            if (!m_converting)
                return endOfData();
            // What the converter still holds is the end of the file, not something to drop.
            SampleChunk tail;
            m_converter.flush(tail);
            if (isEnd(tail))
                return endOfData();
            if (!hasShape(tail, m_output.channelCount))
                return PXO_ERROR(30, "Sample format conversion failed at the end of the file.");
            return tail;
        }
        if (!m_converting)
            return std::move(chunk);

        SampleChunk converted;
        const Int64 consumed = m_converter.convert(std::move(chunk), converted);
        // A failed conversion must not pass for the end of the file.
        if (consumed <= 0 || !hasShape(converted, m_output.channelCount))
            return PXO_ERROR(30, "Sample format conversion failed while reading the file.");
        if (!converted.front().empty())
            return converted;
        // The converter is still filling its history: take more of the file.
    }
}

} // namespace vesk
