/*
 * Passes a writer's chunks through one converter into one reused buffer, so configure comes first,
 * then convert per chunk, then flush once at the end.
 */
#include "vesk/audiofile/WriterConversion.h"

#include "vesk/audiofile/ReaderConversion.h"

namespace vesk {

void WriterConversion::configure(const AudioFormat& input, const AudioFormat& output, Int32 ditherMode) {
    m_converting = !sameRateAndChannels(input, output);
    m_converter.setDitherMode(ditherMode);
    // Both sides get a width of 4, so a 2-byte output format still receives 4-byte samples here.
    m_converter.setInputFormat(AudioFormat{input.sampleRate, input.channelCount, 4});
    m_converter.setOutputFormat(AudioFormat{output.sampleRate, output.channelCount, 4});
    m_converter.reset();
}

const SampleChunk* WriterConversion::convert(const SampleChunk& chunk) {
    if (!m_converting) return &chunk;
    // Emptying the inner lists, not the outer one, keeps their capacity for the next chunk.
    for (auto& list : m_converted)
        list.clear();
    // A conversion that fails has converted nothing: the write fails rather than counting frames.
    if (m_converter.convert(chunk, m_converted) <= 0 ||
        m_converted.size() != static_cast<size_t>(m_converter.outputFormat().channelCount))
        return nullptr;
    return &m_converted;
}

const SampleChunk& WriterConversion::flush() {
    for (auto& list : m_converted)
        list.clear();
    // Without conversion the converter was never fed, so it holds nothing back.
    if (m_converting) m_converter.flush(m_converted);
    return m_converted;
}

} // namespace vesk
