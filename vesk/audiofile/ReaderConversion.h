// Turns the chunks a reader takes from its file into chunks of the reader's output format. It keeps
// reading while the converter is still filling and flushes the converter at the end of the file, so
// a short file never reads as nothing and no tail is lost. At the file's own rate and channel count
// the file's frames go straight into the caller's chunk; otherwise the file is read in slices small
// enough that one chunk stays near the size asked for, however far the rates lie apart. Its
// buffers live as long as it does. Owned by one reader; one thread.
#pragma once

#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <functional>
#include <optional>

namespace vesk {

// Same rate and channel count; a rate that is not a number never matches.
bool sameRateAndChannels(const AudioFormat& a, const AudioFormat& b);

class ReaderConversion {
public:
    // Fills the chunk with up to n frames of the file in its own format, one list per file
    // channel; an empty first list is the end of the file.
    using Source = std::function<status(Int64 n, SampleChunk& chunk)>;

    // Starts a new stream from the file's format to the output format. Only 32-bit float samples
    // are converted: any other width is refused here rather than reaching the converter, and so is
    // a file rate outside the readable ones.
    status configure(const AudioFormat& input, const AudioFormat& output);
    // Fills `chunk` with the next chunk in the output format: n output frames, fewer only at the
    // end of the file, or the end (one empty list per output channel). A source error met after
    // part of the chunk was converted ends the chunk there and is returned by the next read.
    status read(Int64 n, SampleChunk& chunk, const Source& source);

private:
    void endOfData(SampleChunk& chunk) const;
    Int64 fileFramesFor(Int64 n) const;

    AudioFormatConverter m_converter;
    AudioFormat m_input;
    AudioFormat m_output;
    SampleChunk m_fileChunk; // the file's frames before conversion
    size_t m_fileOffset = 0; // of those, the ones the converter has taken
    bool m_converting = false;
    bool m_flushing = false; // the file has ended; the converter's tail is being handed out
    bool m_finished = false;
    std::optional<pxo::Error> m_sourceError; // met after part of a chunk was converted
};

} // namespace vesk
