/*
 * Samples are pulled, not pushed: the device asks render() for frames, and each step asks the one
 * before it, down to the source callback. Where two rates differ a soxr resampler sits between the
 * steps and calls back into the graph for its input while it makes output. The volume is applied
 * at the output rate, ahead of the playback rate and the device rate. build() has to succeed
 * before render() is called, because it sizes the buffers and makes the resamplers that the steps
 * use unchecked. Gain and rate are atomics that other threads may set; the ramp and fade state
 * belongs to the render thread.
 */
#include "vesk/devices/PlaybackGraph.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

namespace vesk {

// The pair is summed without halving: 0.75 on both sides at gain 1 gives 1.5, and nothing here
// clips. From 2 to 4 channels, outputs 2 and 3 are silent; from 1 to 4, all four carry in[0].
void mapChannels(const float* const* in, Int32 inChannels, float* const* out, Int32 outChannels,
                 uint32_t frames, float gain) {
    if (inChannels == 2 && outChannels == 1) {
        for (uint32_t i = 0; i < frames; ++i)
            out[0][i] = (in[0][i] + in[1][i]) * gain;
        return;
    }
    for (Int32 c = 0; c < outChannels; ++c) {
        const float* from = c < inChannels ? in[c] : inChannels == 1 ? in[0] : nullptr;
        if (!from)
            std::fill_n(out[c], frames, 0.0f);
        else
            for (uint32_t i = 0; i < frames; ++i)
                out[c][i] = from[i] * gain;
    }
}

// One block holds the channels end to end: with 2 channels of 512 frames, channel 1 starts at
// float 512. The pointers lead into storage, so they are set again after assign(), which may move
// it.
void PlaybackGraph::Bus::make(Int32 channelCount, uint32_t frames) {
    storage.assign(static_cast<size_t>(channelCount) * frames, 0.0f);
    channels.fill(nullptr);
    for (Int32 c = 0; c < channelCount; ++c)
        channels[static_cast<size_t>(c)] = storage.data() + static_cast<size_t>(c) * frames;
}

PlaybackGraph::Stage::~Stage() {
    release();
}

void PlaybackGraph::Stage::release() {
    if (handle) soxr_delete(handle);
    handle = nullptr;
}

// soxr keeps `this` as the argument for pull(), so the stage must not move while its handle lives.
// A variable stage ignores both rates.
bool PlaybackGraph::Stage::make(PlaybackGraph* owner, Render from, double inputRate, double outputRate,
                                Int32 channelCount, bool variable, std::string& failure) {
    release();
    graph = owner;
    upstream = from;
    channels = channelCount;
    pulled.make(channelCount, kSliceFrames);
    interleavedIn.assign(static_cast<size_t>(channelCount) * kSliceFrames, 0.0f);
    interleavedOut.assign(static_cast<size_t>(channelCount) * kSliceFrames, 0.0f);
    // Interleaved: this libsoxr misreads split channels handed over by an input function.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // SOXR_VR is what allows the ratio to be changed later, while the resampler runs.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, variable ? SOXR_VR : 0);
    soxr_error_t error = nullptr;
    // A variable-rate resampler is made for its largest input-to-output ratio, 2.
    handle = variable
                 ? soxr_create(2.0, 1.0, static_cast<unsigned>(channelCount), &error, &io, &quality, nullptr)
                 : soxr_create(inputRate, outputRate, static_cast<unsigned>(channelCount), &error, &io,
                               &quality, nullptr);
    // kSliceFrames is the most soxr will ask for in one pull, which matches the size of the pulled
    // and interleaved buffers.
    if (!error && handle) error = soxr_set_input_fn(handle, &Stage::pull, this, kSliceFrames);
    if (!error && handle && variable) error = soxr_set_io_ratio(handle, 1.0, 0);
    if (error || !handle) {
        // soxr errors are strings, null for success. Releasing a half-configured handle makes the
        // stage test false again.
        failure = std::string("resampler could not be made: ") + (error ? error : "no resampler");
        release();
        return false;
    }
    return true;
}

// Runs inside soxr_output(), so on the render thread. It returns as many frames as were asked for,
// since soxr takes a count of 0 as the end of the input. Interleaving puts channel 1 of frame 3 at
// index 7 when there are two channels.
size_t PlaybackGraph::Stage::pull(void* self, const void** data, size_t requested) {
    auto& stage = *static_cast<Stage*>(self);
    const auto frames = static_cast<uint32_t>(std::min<size_t>(requested, kSliceFrames));
    (stage.graph->*stage.upstream)(stage.pulled.channels.data(), frames);
    const auto channels = static_cast<size_t>(stage.channels);
    for (size_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            stage.interleavedIn[i * channels + c] = stage.pulled.channels[c][i];
    *data = stage.interleavedIn.data();
    return frames;
}

// `frames` must not exceed kSliceFrames, the size of interleavedOut. If soxr makes 500 of 512
// frames, the last 12 are zeroed so that no old samples are heard.
void PlaybackGraph::Stage::render(float* const* out, uint32_t frames) {
    const size_t made = soxr_output(handle, interleavedOut.data(), frames);
    const auto channelCount = static_cast<size_t>(channels);
    for (size_t c = 0; c < channelCount; ++c) {
        for (size_t i = 0; i < made; ++i)
            out[c][i] = interleavedOut[i * channelCount + c];
        std::fill(out[c] + made, out[c] + frames, 0.0f);
    }
}

bool PlaybackGraph::build(const Formats& formats, Source source, void* context, std::string& failure) {
    // Stages of an earlier build go first: one that the new formats do not need must test false,
    // or the steps would still route through it.
    m_inputStage.release();
    m_varispeed.release();
    m_deviceStage.release();
    for (Int32 channels : {formats.inputChannels, formats.outputChannels, formats.deviceChannels})
        if (channels < 1 || channels > kMaxChannels) {
            failure = "channel count outside 1..32";
            return false;
        }
    // Written as !(rate > 0) so that NaN is refused too.
    for (double rate : {formats.inputRate, formats.outputRate, formats.deviceRate})
        if (!(rate > 0) || !std::isfinite(rate)) {
            failure = "sample rate is not positive";
            return false;
        }
    m_formats = formats;
    m_source = source;
    m_context = context;
    m_appliedRate = 1.0f;
    // The ramp starts out finished at the current gain, so playback begins at the set volume. The
    // rate starts at 1, so another rate set beforehand goes through the fade on the first render.
    m_appliedGain = m_rampFrom = m_rampTo = gain();
    m_rampAt = kRampFrames;
    m_onVarispeed = false;
    m_fade = Fade::None;
    m_input.make(formats.inputChannels, kSliceFrames);
    m_resampled.make(formats.outputChannels, kSliceFrames);

    if (formats.inputRate != formats.outputRate &&
        !m_inputStage.make(this, &PlaybackGraph::renderSourceSlice, formats.inputRate, formats.outputRate,
                           formats.inputChannels, false, failure))
        return false;
    // Made even when the rate is 1, because the rate may change during playback and the render
    // thread cannot allocate a resampler then.
    if (!m_varispeed.make(this, &PlaybackGraph::renderOutput, 0, 0, formats.outputChannels, true, failure))
        return false;
    if (formats.outputRate != formats.deviceRate &&
        !m_deviceStage.make(this, &PlaybackGraph::renderTimed, formats.outputRate, formats.deviceRate,
                            formats.outputChannels, false, failure))
        return false;
    return true;
}

void PlaybackGraph::renderSourceSlice(float* const* out, uint32_t frames) {
    m_source(m_context, out, frames);
}

void PlaybackGraph::renderInput(float* const* out, uint32_t frames) {
    if (m_inputStage)
        m_inputStage.render(out, frames);
    else
        renderSourceSlice(out, frames);
}

void PlaybackGraph::renderOutput(float* const* out, uint32_t frames) {
    renderInput(m_input.channels.data(), frames);
    // Read once, so the whole slice works towards one target even if another thread sets the gain
    // meanwhile.
    const float target = gain();
    // Compared with the ramp's target, not the gain reached, so a ramp under way is not restarted
    // by each slice. A new target in mid-ramp starts from the gain reached, without a jump.
    if (target != m_rampTo) {
        m_rampFrom = m_appliedGain;
        m_rampTo = target;
        m_rampAt = 0;
    }
    if (m_rampAt >= kRampFrames) {
        mapChannels(m_input.channels.data(), m_formats.inputChannels, out, m_formats.outputChannels, frames,
                    target);
        return;
    }
    mapChannels(m_input.channels.data(), m_formats.inputChannels, out, m_formats.outputChannels, frames,
                1.0f);
    // From 1 to 0, the gain is 0.5 after 128 frames and 0 after 256. m_rampAt carries over between
    // calls, so a ramp may span several slices.
    for (uint32_t i = 0; i < frames; ++i) {
        if (m_rampAt < kRampFrames) ++m_rampAt;
        m_appliedGain = m_rampFrom + (m_rampTo - m_rampFrom) * static_cast<float>(m_rampAt) / kRampFrames;
        for (Int32 c = 0; c < m_formats.outputChannels; ++c)
            out[c][i] *= m_appliedGain;
    }
}

void PlaybackGraph::renderTimed(float* const* out, uint32_t frames) {
    const float rate = this->rate();
    // The plain path and the varispeed hold different moments of the sound: the first rate away
    // from 1 fades out on one and in on the other instead of jumping between them, and the run
    // stays on the varispeed, whose ratio then only glides.
    if (rate != 1.0f && !m_onVarispeed && m_fade == Fade::None) {
        m_fade = Fade::Out;
        m_fadeAt = 0;
    }
    if (m_onVarispeed && m_fade == Fade::None && rate != m_appliedRate) {
        // Glides over one slice, so a change does not click.
        soxr_set_io_ratio(m_varispeed.handle, rate, kSliceFrames);
        m_appliedRate = rate;
    }
    std::array<float*, kMaxChannels> part{};
    // A slice is split where the fade-out ends, because fade() changes the path there: of 512
    // frames with a fade just begun, 256 come from the plain path and 256 from the varispeed.
    for (uint32_t done = 0; done < frames;) {
        const uint32_t length =
            m_fade == Fade::Out ? std::min(frames - done, kRampFrames - m_fadeAt) : frames - done;
        for (Int32 c = 0; c < m_formats.outputChannels; ++c)
            part[static_cast<size_t>(c)] = out[c] + done;
        if (m_onVarispeed)
            m_varispeed.render(part.data(), length);
        else
            renderOutput(part.data(), length);
        if (m_fade != Fade::None) fade(part.data(), length);
        done += length;
    }
}

// Fades the frames just rendered; once faded out, the varispeed goes on from the next frame of
// the sound, fading in.
void PlaybackGraph::fade(float* const* out, uint32_t frames) {
    // Fading out, the level falls from 1 to 1/256; fading in, it climbs from 0 to 255/256. A fade
    // not finished here goes on with the next call.
    for (uint32_t i = 0; i < frames && m_fadeAt < kRampFrames; ++i, ++m_fadeAt) {
        const float step = static_cast<float>(m_fadeAt) / kRampFrames;
        const float level = m_fade == Fade::Out ? 1.0f - step : step;
        for (Int32 c = 0; c < m_formats.outputChannels; ++c)
            out[c][i] *= level;
    }
    if (m_fadeAt < kRampFrames) return;
    if (m_fade == Fade::In) {
        m_fade = Fade::None;
        return;
    }
    // The rate is read again, since it may have changed during the fade-out. The ratio is set
    // without a glide, as the sound is silent at this point.
    m_onVarispeed = true;
    m_appliedRate = rate();
    soxr_set_io_ratio(m_varispeed.handle, m_appliedRate, 0);
    m_fade = Fade::In;
    m_fadeAt = 0;
}

void PlaybackGraph::render(float* const* device, uint32_t frames) {
    // The buses hold one slice, so a single call writes at most 512 frames per channel.
    frames = std::min(frames, kSliceFrames);
    float* const* resampled = m_resampled.channels.data();
    if (m_deviceStage)
        m_deviceStage.render(resampled, frames);
    else
        renderTimed(resampled, frames);
    mapChannels(resampled, m_formats.outputChannels, device, m_formats.deviceChannels, frames, 1.0f);
}

} // namespace vesk
