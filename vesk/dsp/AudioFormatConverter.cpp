/*
 * Turns Float32 chunks of one rate and channel count into another as a stream: convert() takes
 * chunk after chunk, and flush() then delivers what the resampling filter still holds. Samples are
 * reduced to the channels both formats share, resampled if the rates differ, then spread over the
 * output's channels and appended. The resampler is made on first need and lives until reset(),
 * together with the frame counts from which flush() settles the exact length. Setting a different
 * format starts a new stream, so a tail still wanted must be flushed first.
 */
#include "vesk/dsp/AudioFormatConverter.h"

#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

namespace vesk {

// Owns the soxr handle, so m_resampler.reset() frees it; channels is the width it was created
// with, from which flush() sizes the tail.
struct AudioFormatConverter::Resampler {
    soxr_t handle = nullptr;
    unsigned channels = 0;
    ~Resampler() {
        if (handle) soxr_delete(handle);
    }
};

namespace {

// Runs the resampler over `frames` frames of `input` (nullptr ends the stream) and appends what it
// gives to `out`, growing the output buffers until all input is taken and nothing more comes.
const char* runResampler(soxr_t handle, const SampleChunk* input, size_t frames, double ratio,
                         SampleChunk& out) {
    const size_t channels = out.size();
    std::vector<const float*> in(channels, nullptr);
    std::vector<float*> dst(channels, nullptr);
    // Room for the expected output plus slack: 4096 frames from 44100 to 48000 give 4459 + 256 =
    // 4715. When draining, frames is 0 and each pass offers 256.
    const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 256;
    size_t taken = 0;
    for (;;) {
        std::vector<size_t> base(channels);
        // Resizing may move a list, so the write pointers are taken anew on each pass; the input
        // pointers skip the frames already taken.
        for (size_t c = 0; c < channels; ++c) {
            base[c] = out[c].size();
            out[c].resize(base[c] + room);
            dst[c] = out[c].data() + base[c];
            if (input) in[c] = (*input)[c].data() + taken;
        }
        size_t used = 0, produced = 0;
        const char* error = soxr_process(handle, input ? static_cast<soxr_in_t>(in.data()) : nullptr,
                                         frames - taken, &used, dst.data(), room, &produced);
        for (size_t c = 0; c < channels; ++c)
            out[c].resize(base[c] + (error ? 0 : produced));
        if (error) return error;
        taken += used;
        // A full output buffer may mean more is waiting; an unfilled one with all input taken means done.
        if (taken >= frames && produced < room) return nullptr;
        if (!input && produced == 0) return nullptr;
    }
}

// Appends the same number of frames to every output list. Channels beyond the mapped ones repeat a
// mono input (1 to 2 gives the same signal twice) and are silent otherwise (2 to 4 leaves the last
// two at zero).
void appendMapped(SampleChunk& output, SampleChunk& mapped, Int32 inputChannels) {
    const size_t frames = mapped.empty() ? 0 : mapped[0].size();
    for (size_t c = 0; c < output.size(); ++c) {
        auto& list = output[c];
        if (c < mapped.size())
            list.insert(list.end(), mapped[c].begin(), mapped[c].end());
        else if (inputChannels == 1 && !mapped.empty())
            list.insert(list.end(), mapped[0].begin(), mapped[0].end());
        else
            list.resize(list.size() + frames, 0.0f);
    }
}

} // namespace

AudioFormatConverter::AudioFormatConverter(FailureOutput failureOutput) : m_failureOutput(failureOutput) {}
AudioFormatConverter::~AudioFormatConverter() = default;

void AudioFormatConverter::reset() {
    m_resampler.reset();
    m_streamInputFrames = 0;
    m_streamOutputFrames = 0;
}

namespace {

// Only 32-bit float is handled; a caller that passes another width has made a programming error,
// but bad input must never end the process, so the side is refused until a valid format arrives.
// True when the stream must start over. `setter` and `line` name the caller in the log.
bool acceptFormat(const AudioFormat& format, AudioFormat& stored, bool& refused, const char* setter,
                  int line) {
    if (format.bytePerSample != 4) {
        utils::log::fflog("[FATAL] %s [%d] {\n\tonly Float32 sample types supported!\n}\n", setter, line);
        refused = true;
        return true;
    }
    refused = false;
    const bool changed = format.sampleRate != stored.sampleRate || format.channelCount != stored.channelCount;
    stored = format;
    return changed;
}

} // namespace

void AudioFormatConverter::setInputFormat(const AudioFormat& format) {
    if (acceptFormat(format, m_inputFormat, m_inputRefused, __PRETTY_FUNCTION__, __LINE__)) reset();
}

void AudioFormatConverter::setOutputFormat(const AudioFormat& format) {
    if (acceptFormat(format, m_outputFormat, m_outputRefused, __PRETTY_FUNCTION__, __LINE__)) reset();
}

bool AudioFormatConverter::formatsUsable() const {
    return !m_inputRefused && !m_outputRefused && m_inputFormat.sampleRate > 0 &&
           m_outputFormat.sampleRate > 0 && std::isfinite(m_inputFormat.sampleRate) &&
           std::isfinite(m_outputFormat.sampleRate) && m_inputFormat.channelCount > 0 &&
           m_outputFormat.channelCount > 0;
}

void AudioFormatConverter::prepareOutput(SampleChunk& output) const {
    output.resize(static_cast<size_t>(std::max(m_outputFormat.channelCount, 0)));
}

Int64 AudioFormatConverter::noConverter(SampleChunk& output) const {
    if (m_failureOutput == FailureOutput::EmptyListPerChannel) prepareOutput(output);
    return 0;
}

// Reused from chunk to chunk because the filter's state carries over their joins. An existing one
// needs no check against the formats, as a change of rate or channel count has already reset it.
bool AudioFormatConverter::ensureResampler() {
    if (m_resampler) return true;
    // Only the channels both formats share are resampled, so mono to stereo filters a single
    // channel.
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
    return true;
}

// Returns the input frames taken, not the output frames made, and 0 for an empty or failed call.
// The input is passed by value because it is mixed down in place and may be moved from.
Int64 AudioFormatConverter::convert(SampleChunk input, SampleChunk& output) {
    if (m_inputRefused || m_outputRefused) {
        VESK_WARN("conversion refused: a format is not 32-bit float");
        return 0;
    }
    if (!formatsUsable()) {
        VESK_WARN("conversion needs positive sample rates and channel counts");
        return noConverter(output);
    }
    if (m_inputFormat.sampleRate != m_outputFormat.sampleRate && !ensureResampler())
        return noConverter(output);
    prepareOutput(output);
    const auto inputChannels = static_cast<size_t>(m_inputFormat.channelCount);
    if (input.size() != inputChannels) {
        VESK_WARN("input holds %zu channel lists, the input format %zu", input.size(), inputChannels);
        return 0;
    }
    const size_t frames = input[0].size();
    for (const auto& list : input) {
        if (list.size() != frames) {
            VESK_WARN("input channel lists differ in length");
            return 0;
        }
    }
    if (frames == 0) return 0;

    // Stereo to mono is a plain sum, so 0.5 and 0.25 give 0.75, with no scaling or clamping. Other
    // reductions just keep the first channels: 6 to 2 drops the last four.
    if (m_inputFormat.channelCount == 2 && m_outputFormat.channelCount == 1) {
        for (size_t i = 0; i < frames; ++i)
            input[0][i] += input[1][i];
    }
    const size_t working = std::min(inputChannels, static_cast<size_t>(m_outputFormat.channelCount));
    input.resize(working);

    SampleChunk converted;
    if (m_inputFormat.sampleRate == m_outputFormat.sampleRate) {
        converted = std::move(input);
    } else {
        converted.resize(working);
        const double ratio = static_cast<double>(m_outputFormat.sampleRate) / m_inputFormat.sampleRate;
        if (const char* error = runResampler(m_resampler->handle, &input, frames, ratio, converted)) {
            VESK_WARN("resampling failed: %s", error);
            reset();
            return 0;
        }
    }
    m_streamInputFrames += static_cast<Int64>(frames);
    m_streamOutputFrames += converted.empty() ? 0 : static_cast<Int64>(converted[0].size());
    appendMapped(output, converted, m_inputFormat.channelCount);
    return static_cast<Int64>(frames);
}

// Ends the stream and returns the output frames appended, unlike convert(), which counts input.
// With no resampler nothing was held back, so only the counts are cleared.
Int64 AudioFormatConverter::flush(SampleChunk& output) {
    if (m_inputRefused || m_outputRefused) return 0;
    prepareOutput(output);
    if (!m_resampler || !formatsUsable()) {
        reset();
        return 0;
    }
    const double ratio = static_cast<double>(m_outputFormat.sampleRate) / m_inputFormat.sampleRate;
    SampleChunk tail(m_resampler->channels);
    if (const char* error = runResampler(m_resampler->handle, nullptr, 0, ratio, tail)) {
        VESK_WARN("draining the resampler failed: %s", error);
        reset();
        return 0;
    }
    // The stream's whole output is its input scaled by the rate ratio; the filter's tail may run a
    // frame over or under that, so it is cut or padded to the exact length.
    const auto expected = static_cast<Int64>(std::llround(static_cast<double>(m_streamInputFrames) * ratio));
    // From 44100 to 48000, 4410 frames in make 4800 out; if convert() has already given 4700, the
    // tail becomes exactly 100 frames. Output already at or past the expected length gets nothing
    // more.
    const Int64 missing = std::max<Int64>(expected - m_streamOutputFrames, 0);
    for (auto& list : tail)
        list.resize(static_cast<size_t>(missing), 0.0f);
    appendMapped(output, tail, m_inputFormat.channelCount);
    // A drained resampler takes no more input, so the next convert() must make a new one.
    reset();
    return missing;
}

} // namespace vesk
