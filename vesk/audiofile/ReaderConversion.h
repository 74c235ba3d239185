// Turns the chunks a reader takes from its file into chunks of the reader's output format. It keeps
// reading while the converter is still filling and flushes the converter at the end of the file, so
// a short file never reads as nothing and no tail is lost. Owned by one reader; one thread.
#pragma once

#include "vesk/dsp/AudioFormatConverter.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <functional>

namespace vesk {

// Same rate and channel count; a rate that is not a number never matches.
bool sameRateAndChannels(const AudioFormat& a, const AudioFormat& b);

class ReaderConversion {
public:
    // Reads up to n frames of the file in its own format; a chunk with no lists or an empty first
    // list is the end of the file.
    using Source = std::function<Result<SampleChunk>(Int64 n)>;

    // Starts a new stream from the file's format to the output format. Only 32-bit float samples
    // are converted: any other width is refused here rather than reaching the converter.
    status configure(const AudioFormat& input, const AudioFormat& output);
    // The next chunk in the output format, or the end (one empty list per output channel).
    Result<SampleChunk> read(Int64 n, const Source& source);

private:
    SampleChunk endOfData() const;

    AudioFormatConverter m_converter;
    AudioFormat m_input;
    AudioFormat m_output;
    bool m_converting = false;
    bool m_finished = false;
};

} // namespace vesk
