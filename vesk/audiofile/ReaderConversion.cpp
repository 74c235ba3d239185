#include "vesk/audiofile/ReaderConversion.h"

#include "vesk/audiofile/SampleRateLimits.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

bool isEnd(const SampleChunk& chunk) {
    return chunk.empty() || chunk.front().empty();
}

bool hasShape(const SampleChunk& chunk, Int32 channels) {
    if (chunk.size() != static_cast<size_t>(channels)) return false;
    for (const auto& list : chunk)
        if (list.size() != chunk.front().size()) return false;
    return true;
}

void clearLists(SampleChunk& chunk, Int32 channels) {
    chunk.resize(static_cast<size_t>(channels));
    for (auto& list : chunk)
        list.clear();
}

} // namespace

bool sameRateAndChannels(const AudioFormat& a, const AudioFormat& b) {
    return a.sampleRate == b.sampleRate && a.channelCount == b.channelCount;
}

status ReaderConversion::configure(const AudioFormat& input, const AudioFormat& output) {
    if (input.bytePerSample != 4 || output.bytePerSample != 4)
        return PXO_ERROR(24, "Audio File Reader needs an output format with 32 bit sample resolution!");
    if (!(output.sampleRate > 0) || output.channelCount <= 0)
        return PXO_ERROR(24,
                         "Audio File Reader needs an output format with a sample rate and a channel count!");
    if (const std::string problem = fileSampleRateProblem(input.sampleRate); !problem.empty())
        return PXO_ERROR(kUnreadableSampleRateError, "The file " + problem);
    m_input = input;
    m_output = output;
    m_converting = !sameRateAndChannels(input, output);
    m_finished = false;
    m_flushing = false;
    m_sourceError.reset();
    m_fileOffset = 0;
    for (auto& list : m_fileChunk)
        list.clear();
    if (m_converting) {
        m_converter.setInputFormat(input);
        m_converter.setOutputFormat(output);
        m_converter.reset();
    }
    return true;
}

void ReaderConversion::endOfData(SampleChunk& chunk) const {
    clearLists(chunk, m_converting ? m_output.channelCount : m_input.channelCount);
}

// The file frames whose output is about n frames: never more than n, never none.
Int64 ReaderConversion::fileFramesFor(Int64 n) const {
    const double frames = std::floor(static_cast<double>(n) * m_input.sampleRate / m_output.sampleRate);
    return std::clamp<Int64>(static_cast<Int64>(std::min(frames, static_cast<double>(n))), 1,
                             std::max<Int64>(n, 1));
}

status ReaderConversion::read(Int64 n, SampleChunk& chunk, const Source& source) {
    if (m_sourceError) return *m_sourceError;
    if (m_finished) {
        endOfData(chunk);
        return true;
    }
    if (!m_converting) {
        status read = source(n, chunk);
        if (!read) return read;
        if (isEnd(chunk)) {
            m_finished = true;
            endOfData(chunk);
        }
        return true;
    }
    clearLists(chunk, m_output.channelCount);
    const auto most = static_cast<size_t>(std::max<Int64>(n, 1));
    // Filled up to n frames (the converter's history and the file's end included), so every chunk
    // but the last holds exactly what was asked for.
    for (;;) {
        const size_t have = chunk.front().size();
        if (have >= most) return true;
        if (m_flushing) {
            // What the converter still holds is the end of the file, not something to drop.
            m_converter.flush(chunk, most - have);
            m_finished = !m_converter.outputWaiting();
            if (!hasShape(chunk, m_output.channelCount))
                return PXO_ERROR(30, "Sample format conversion failed at the end of the file.");
            return true;
        }
        const size_t held = m_fileChunk.empty() ? 0 : m_fileChunk.front().size();
        if (m_fileOffset >= held && !m_converter.outputWaiting()) {
            status read = source(fileFramesFor(n), m_fileChunk);
            if (!read) {
                // The frames converted before the failure go out first; the error comes next.
                if (have == 0) return read;
                m_sourceError = read.error();
                return true;
            }
            m_fileOffset = 0;
            if (isEnd(m_fileChunk)) {
                m_flushing = true;
                continue;
            }
        }
        const size_t offered = m_fileChunk.front().size() - m_fileOffset;
        size_t taken = 0;
        // A failed conversion must not pass for the end of the file, nor one that takes nothing.
        if (!m_converter.convertBounded(m_fileChunk, m_fileOffset, most - have, chunk, taken) ||
            !hasShape(chunk, m_output.channelCount) ||
            (offered > 0 && taken == 0 && chunk.front().size() == have && !m_converter.outputWaiting()))
            return PXO_ERROR(30, "Sample format conversion failed while reading the file.");
        m_fileOffset += taken;
    }
}

} // namespace vesk
