// Turns the chunks a writer is given into its file's rate and channel count, and gives the
// converter's held-back tail when the file ends. At equal rate and channel count the writer's own
// chunk passes untouched. Its buffers live as long as it does, so an export's chunks allocate
// nothing once it runs. Owned by one writer; one thread.
#pragma once

#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk/foundation/Types.h"

namespace vesk {

class WriterConversion {
public:
    // Starts a new stream from the writer's input format to its output rate and channel count.
    void configure(const AudioFormat& input, const AudioFormat& output, Int32 ditherMode);
    bool converting() const { return m_converting; }

    // The chunk in the output format: `chunk` itself, or the converted frames (valid until the
    // next call; frames the converter holds back come later). Null when the conversion failed.
    const SampleChunk* convert(const SampleChunk& chunk);
    // The frames the converter still holds (one empty list per output channel when none); the
    // next convert starts a new stream.
    const SampleChunk& flush();

private:
    AudioFormatConverter m_converter;
    SampleChunk m_converted;
    bool m_converting = false;
};

} // namespace vesk
