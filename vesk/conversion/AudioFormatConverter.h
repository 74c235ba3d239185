// Converts deinterleaved 32-bit float sample chunks between sample rates and channel counts.
// Owned by one reader, writer, process or document; one thread at a time, no lock. It keeps its
// working buffers between calls, so a stream of equal-sized chunks allocates only at its start.
#pragma once

#include "vesk/foundation/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

// Consecutive convert() calls form one stream: the resampler keeps its history between them, so
// chunk borders leave no gap. A resampler holds some frames back (its start-up delay, so a small
// first input may give no output at all); flush() delivers them at the end of the stream.
// Equal rates pass samples through unchanged. Channels: two to one sums the pair; otherwise one to
// many duplicates, many to fewer keeps the first channels, and fewer to many zero-fills the rest.
// Only 4-byte (32-bit float) formats are accepted; another width is refused with a fatal log and
// the converter then produces nothing until a valid format is set.
class AudioFormatConverter {
public:
    // What convert() leaves in its output when no converter can be made for the formats: one empty
    // list per output channel, or (the older engine's variant) the output as it was given.
    enum class FailureOutput { EmptyListPerChannel, Untouched };

    explicit AudioFormatConverter(FailureOutput failureOutput = FailureOutput::EmptyListPerChannel);
    ~AudioFormatConverter();
    AudioFormatConverter(const AudioFormatConverter&) = delete;
    AudioFormatConverter& operator=(const AudioFormatConverter&) = delete;

    // Drops the resampler's history; the next convert() starts a new stream.
    void reset();

    // A rate or channel count different from the stored one also starts a new stream.
    void setInputFormat(const AudioFormat& format);
    void setOutputFormat(const AudioFormat& format);
    const AudioFormat& inputFormat() const { return m_inputFormat; }
    const AudioFormat& outputFormat() const { return m_outputFormat; }

    // Kept for the writers that pass their dither setting on; both sides are float, so unused.
    void setDitherMode(Int32 mode) { m_ditherMode = mode; }
    Int32 ditherMode() const { return m_ditherMode; }

    // Converts one slice of the stream. `input` holds one list per input channel, all of equal
    // length. `output` holds no lists or one per output channel; the converted frames are appended
    // to its lists (it ends with one list per output channel), so a caller that clears its lists
    // between calls reuses their memory. Returns the input frames consumed (all of them on
    // success), 0 on failure or for an empty input.
    Int64 convert(const SampleChunk& input, SampleChunk& output);

    // The bounded form, for readers that must hand out chunks of about the size asked for however
    // far the rates lie apart: converts the input from its frame `from` on and appends at most
    // `mostFrames` output frames. `taken` counts the input frames consumed (fewer than offered when
    // the output filled up first: offer the rest again). While outputWaiting(), the converter
    // holds output of input it has taken; a call that offers no frames delivers it. False on
    // failure. A stream's output is the same however it is cut into calls.
    bool convertBounded(const SampleChunk& input, size_t from, size_t mostFrames, SampleChunk& output,
                        size_t& taken);
    bool outputWaiting() const { return m_outputWaiting; }

    // Ends the stream: appends to `output` the frames the resampler still holds, so the stream's
    // whole output is its input length scaled by the rate ratio (rounded to the nearest frame).
    // Appends at most `mostFrames`; while more of the end is left, outputWaiting() holds and a
    // further flush continues. Returns the frames appended. Once the end is out, the next
    // convert() starts a new stream.
    Int64 flush(SampleChunk& output, size_t mostFrames = SIZE_MAX);

    struct Resampler; // the rate converter's state, private to the implementation

private:
    bool formatsUsable() const;
    bool ensureResampler();
    void prepareOutput(SampleChunk& output) const;
    void noConverter(SampleChunk& output) const;

    FailureOutput m_failureOutput;
    AudioFormat m_inputFormat;
    AudioFormat m_outputFormat;
    Int32 m_ditherMode = 0;
    bool m_inputRefused = false;
    bool m_outputRefused = false;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<const float*> m_sources; // the lists the next step reads
    std::vector<float> m_mixed;          // the two-to-one sum
    SampleChunk m_resampled;             // the resampler's output before the channel mapping
    Int64 m_streamInputFrames = 0;       // input frames of the current stream
    Int64 m_streamOutputFrames = 0;      // output frames delivered for the current stream
    bool m_outputWaiting = false;        // output held back by a bound on the last call
    bool m_tailDrained = false;          // the flush has taken all the resampler held
};

} // namespace vesk
