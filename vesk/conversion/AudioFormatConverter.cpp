/*
 * Converts streamed 32-bit float audio, held as one sample list per channel, between sample rates
 * and channel counts. A conversion checks the formats and the input, mixes stereo to mono where
 * needed, resamples through soxr if the rates differ, and appends the result to the caller's
 * output. The resampler holds samples back between calls, so a stream is a series of conversions
 * closed by flush, which delivers the tail. The running input and output frame counts tie these
 * calls together: flush derives the missing length from them. Both formats must be set first, and
 * changing either one starts a new stream.
 */
#include "vesk/conversion/AudioFormatConverter.h"

#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <source_location>
#include <soxr.h>

namespace vesk {

struct AudioFormatConverter::Resampler {
    soxr_t handle = nullptr;
    unsigned channels = 0;
    // Per-call pointer tables, kept so a stream's calls allocate nothing.
    std::vector<const float*> in;
    std::vector<float*> out;
    // Length of each output list before the current pass, so the list can be trimmed to what that
    // pass really produced.
    std::vector<size_t> base;
    ~Resampler() {
        if (handle) soxr_delete(handle);
    }
};

namespace {

// Runs the resampler over `frames` frames of the channel lists at `input` (nullptr ends the
// stream) and appends what it gives to `out`, at most `most` frames, growing the output lists in
// bounded steps. `taken` counts the input frames it consumed; `full` says it stopped at `most`
// with more perhaps waiting.
const char* runResampler(AudioFormatConverter::Resampler& resampler, const float* const* input, size_t frames,
                         double ratio, size_t most, SampleChunk& out, size_t& taken, bool& full) {
    // Caps one pass at 262144 frames, 1 MiB of floats per channel, even when the caller sets no
    // limit.
    constexpr size_t kMostAtOnce = size_t{1} << 18;
    const size_t channels = out.size();
    size_t delivered = 0;
    taken = 0;
    full = false;
    for (;;) {
        // At least a few thousand frames of room, so that draining held output takes few calls.
        const size_t wanted = std::max<size_t>(
            static_cast<size_t>(std::ceil(static_cast<double>(frames - taken) * ratio)) + 256, 4096);
        // With ratio 2, 10000 remaining frames ask for 20256 frames of room, while 1000 ask for
        // 2256 and are raised to 4096. The last term keeps the total within `most`.
        const size_t room = std::min({wanted, kMostAtOnce, most - delivered});
        if (room == 0) {
            full = true;
            return nullptr;
        }
        // Growing a list may move its storage, so the output pointers are taken afresh on every
        // pass. The input pointers advance past the frames already consumed.
        for (size_t c = 0; c < channels; ++c) {
            resampler.base[c] = out[c].size();
            out[c].resize(resampler.base[c] + room);
            resampler.out[c] = out[c].data() + resampler.base[c];
            if (input) resampler.in[c] = input[c] + taken;
        }
        size_t used = 0, produced = 0;
        const char* error =
            soxr_process(resampler.handle, input ? static_cast<soxr_in_t>(resampler.in.data()) : nullptr,
                         frames - taken, &used, resampler.out.data(), room, &produced);
        for (size_t c = 0; c < channels; ++c)
            out[c].resize(resampler.base[c] + (error ? 0 : produced));
        if (error) return error;
        taken += used;
        delivered += produced;
        // A full output buffer may mean more is waiting; an unfilled one with all input taken means done.
        if (taken >= frames && produced < room) return nullptr;
        if (!input && produced == 0) return nullptr;
    }
}

// Appends `frames` frames of the `lists` channel lists to `output` by the channel rule.
void appendMapped(SampleChunk& output, const std::vector<const float*>& lists, size_t frames,
                  Int32 inputChannels) {
    for (size_t c = 0; c < output.size(); ++c) {
        auto& list = output[c];
        if (c < lists.size())
            list.insert(list.end(), lists[c], lists[c] + frames);
        else if (inputChannels == 1 && !lists.empty())
            list.insert(list.end(), lists[0], lists[0] + frames);
        else
            list.resize(list.size() + frames, 0.0f);
    }
}

} // namespace

AudioFormatConverter::AudioFormatConverter(FailureOutput failureOutput) : m_failureOutput(failureOutput) {}
// Defined here because destroying the owned Resampler needs its complete type, which exists only
// in this source file.
AudioFormatConverter::~AudioFormatConverter() = default;

// Ends the stream but keeps the formats and their refusal flags. The next conversion between
// different rates builds a fresh resampler.
void AudioFormatConverter::reset() {
    m_resampler.reset();
    m_streamInputFrames = 0;
    m_streamOutputFrames = 0;
    m_outputWaiting = false;
    m_tailDrained = false;
}

namespace {

// Only 32-bit float is handled; a caller that passes another width has made a programming error,
// but bad input must never end the process, so the side is refused until a valid format arrives.
// True when the stream must start over. `setter` and `line` name the caller in the log.
bool acceptFormat(const AudioFormat& format, AudioFormat& stored, bool& refused,
                  const std::source_location& setter = std::source_location::current()) {
    if (format.bytePerSample != 4) {
        utils::log::fflog("[FATAL] %s [%d] {\n\tonly Float32 sample types supported!\n}\n",
                          setter.function_name(), static_cast<int>(setter.line()));
        refused = true;
        return true;
    }
    // The stored format survives a refusal, so setting that same format again reports no change.
    // This loses nothing, because the refusal itself already made the caller reset.
    refused = false;
    const bool changed = format.sampleRate != stored.sampleRate || format.channelCount != stored.channelCount;
    stored = format;
    return changed;
}

} // namespace

void AudioFormatConverter::setInputFormat(const AudioFormat& format) {
    if (acceptFormat(format, m_inputFormat, m_inputRefused)) reset();
}

void AudioFormatConverter::setOutputFormat(const AudioFormat& format) {
    if (acceptFormat(format, m_outputFormat, m_outputRefused)) reset();
}

bool AudioFormatConverter::formatsUsable() const {
    // The comparison with zero already rejects NaN, but infinity passes it and needs the isfinite
    // test.
    return !m_inputRefused && !m_outputRefused && m_inputFormat.sampleRate > 0 &&
           m_outputFormat.sampleRate > 0 && std::isfinite(m_inputFormat.sampleRate) &&
           std::isfinite(m_outputFormat.sampleRate) && m_inputFormat.channelCount > 0 &&
           m_outputFormat.channelCount > 0;
}

void AudioFormatConverter::noConverter(SampleChunk& output) const {
    if (m_failureOutput == FailureOutput::EmptyListPerChannel) prepareOutput(output);
}

void AudioFormatConverter::prepareOutput(SampleChunk& output) const {
    // Lists that remain keep their samples, because conversions append. The clamp matters when the
    // formats are unusable: a negative count cast to size_t would ask for an enormous resize.
    output.resize(static_cast<size_t>(std::max(m_outputFormat.channelCount, 0)));
}

bool AudioFormatConverter::ensureResampler() {
    // Reuse is valid because both setters reset the stream whenever a rate or channel count
    // changes.
    if (m_resampler) return true;
    // Only the smaller channel count is resampled: mono to stereo runs one channel and copies it
    // afterwards, and stereo to mono is mixed before resampling.
    const unsigned channels =
        static_cast<unsigned>(std::min(m_inputFormat.channelCount, m_outputFormat.channelCount));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_t handle = soxr_create(m_inputFormat.sampleRate, m_outputFormat.sampleRate, channels, &error, &io,
                                &quality, nullptr);
    if (error || !handle) {
        VESK_WARN("resampler could not be created: %s", soxr_strerror(error));
        if (handle) soxr_delete(handle);
        return false;
    }
    m_resampler = std::make_unique<Resampler>();
    m_resampler->handle = handle;
    m_resampler->channels = channels;
    m_resampler->in.resize(channels);
    m_resampler->out.resize(channels);
    m_resampler->base.resize(channels);
    return true;
}

// Returns the number of input frames consumed, not the frames produced. Zero can mean failure or
// that there was nothing to consume.
Int64 AudioFormatConverter::convert(const SampleChunk& input, SampleChunk& output) {
    size_t taken = 0;
    if (!convertBounded(input, 0, SIZE_MAX, output, taken)) return 0;
    return static_cast<Int64>(taken);
}

// Starts at input frame `from` and appends at most `mostFrames` frames per channel. `taken`
// reports the input consumed, so a caller can advance `from` by it and call again for the rest.
bool AudioFormatConverter::convertBounded(const SampleChunk& input, size_t from, size_t mostFrames,
                                          SampleChunk& output, size_t& taken) {
    taken = 0;
    // This exit comes before any sizing, so a refused format leaves the output untouched whatever
    // the failure mode.
    if (m_inputRefused || m_outputRefused) {
        VESK_WARN("conversion refused: a format is not 32-bit float");
        return false;
    }
    if (!formatsUsable()) {
        VESK_WARN("conversion needs positive sample rates and channel counts");
        noConverter(output);
        return false;
    }
    if (m_inputFormat.sampleRate != m_outputFormat.sampleRate && !ensureResampler()) {
        noConverter(output);
        return false;
    }
    prepareOutput(output);
    const auto inputChannels = static_cast<size_t>(m_inputFormat.channelCount);
    if (input.size() != inputChannels) {
        VESK_WARN("input holds %zu channel lists, the input format %zu", input.size(), inputChannels);
        return false;
    }
    const size_t frames = input[0].size();
    for (const auto& list : input) {
        if (list.size() != frames) {
            VESK_WARN("input channel lists differ in length");
            return false;
        }
    }
    // Guards the unsigned subtraction below, which would otherwise wrap to a huge frame count.
    if (from > frames) return false;
    const size_t offered = frames - from;
    // With no new input the call goes on only if an earlier one stopped at its limit, so that held
    // output can be fetched. Otherwise a fully consumed chunk counts as success and an empty one
    // as failure.
    if (offered == 0 && !m_outputWaiting) return frames > 0;

    const size_t working = std::min(inputChannels, static_cast<size_t>(m_outputFormat.channelCount));
    // At equal rates these pointers lead straight into the input, so `output` must be a different
    // object: a vector cannot insert a range of its own elements.
    m_sources.resize(working);
    for (size_t c = 0; c < working; ++c)
        m_sources[c] = input[c].data() + from;
    if (m_inputFormat.channelCount == 2 && m_outputFormat.channelCount == 1) {
        m_mixed.resize(offered);
        for (size_t i = 0; i < offered; ++i)
            m_mixed[i] = input[0][from + i] + input[1][from + i];
        m_sources[0] = m_mixed.data();
    }

    size_t converted = 0;
    if (m_inputFormat.sampleRate != m_outputFormat.sampleRate) {
        // Resampling goes into scratch lists first, so a failure partway adds no samples to the
        // caller's output.
        m_resampled.resize(working);
        for (auto& list : m_resampled)
            list.clear();
        const double ratio = static_cast<double>(m_outputFormat.sampleRate) / m_inputFormat.sampleRate;
        if (const char* error = runResampler(*m_resampler, m_sources.data(), offered, ratio, mostFrames,
                                             m_resampled, taken, m_outputWaiting)) {
            VESK_WARN("resampling failed: %s", error);
            reset();
            taken = 0;
            return false;
        }
        converted = m_resampled.empty() ? 0 : m_resampled[0].size();
        for (size_t c = 0; c < working; ++c)
            m_sources[c] = m_resampled[c].data();
    } else {
        // Nothing is held back at equal rates; input beyond the limit simply stays untaken.
        taken = converted = std::min(offered, mostFrames);
    }
    m_streamInputFrames += static_cast<Int64>(taken);
    m_streamOutputFrames += static_cast<Int64>(converted);
    appendMapped(output, m_sources, converted, m_inputFormat.channelCount);
    return true;
}

// Returns the frames appended per channel. With a nonzero limit it can be called repeatedly until
// it returns 0, which also covers failure and a stream that never needed a resampler.
Int64 AudioFormatConverter::flush(SampleChunk& output, size_t mostFrames) {
    if (m_inputRefused || m_outputRefused) return 0;
    prepareOutput(output);
    if (!m_resampler || !formatsUsable()) {
        reset();
        return 0;
    }
    // The stream's whole output is its input scaled by the rate ratio; the filter's tail may run a
    // frame over or under that, so it is cut or padded to the exact length.
    const double ratio = static_cast<double>(m_outputFormat.sampleRate) / m_inputFormat.sampleRate;
    // For 1000 frames from 44100 to 48000 this is 1088. If 1000 are already out, 88 remain; a
    // limit of 50 gives 50 now and 38 on the next call.
    const auto expected = static_cast<Int64>(std::llround(static_cast<double>(m_streamInputFrames) * ratio));
    // The limit is capped before the signed cast, since SIZE_MAX would become -1 and win the
    // minimum. A stream already at or past its expected length gives a step of 0.
    const auto step =
        static_cast<size_t>(std::min<Int64>(std::max<Int64>(expected - m_streamOutputFrames, 0),
                                            static_cast<Int64>(std::min<size_t>(mostFrames, INT64_MAX))));
    m_resampled.resize(m_resampler->channels);
    for (auto& list : m_resampled)
        list.clear();
    // Once the resampler has run dry, later calls skip it and only pad.
    if (!m_tailDrained) {
        size_t taken = 0;
        bool full = false;
        if (const char* error =
                runResampler(*m_resampler, nullptr, 0, ratio, step, m_resampled, taken, full)) {
            VESK_WARN("draining the resampler failed: %s", error);
            reset();
            return 0;
        }
        m_tailDrained = !full;
    }
    m_sources.resize(m_resampled.size());
    for (size_t c = 0; c < m_resampled.size(); ++c) {
        // If the resampler gave 85 of 88 frames, the last three become silence.
        m_resampled[c].resize(step, 0.0f);
        m_sources[c] = m_resampled[c].data();
    }
    appendMapped(output, m_sources, step, m_inputFormat.channelCount);
    m_streamOutputFrames += static_cast<Int64>(step);
    // Stream state is dropped only when the full length is out, because a later bounded call still
    // needs the counts and the resampler.
    if (m_streamOutputFrames >= expected)
        reset();
    else
        m_outputWaiting = true;
    return static_cast<Int64>(step);
}

} // namespace vesk
