/*
 * Folds a chunk into fewer channels by giving every input and output channel a speaker position
 * and working out how much of each input speaker reaches each output speaker. mixdownMatrix looks
 * up both layouts and runs one Fold per input channel, which fills one column of the matrix.
 * mixDownChannels then uses the rows as weights for plain sums over the samples. No state is kept
 * between calls.
 */
#include "vesk/conversion/ChannelMixdown.h"

#include <algorithm>
#include <span>

namespace vesk {

namespace {

// The values index the arrays in Fold, and kSpeakers, kept last, gives their size. They are not
// channel numbers: layout() maps a channel's position to its speaker.
enum Speaker : int { FL, FR, FC, LFE, BL, BR, BC, SL, SR, kSpeakers };

constexpr float kMinus3dB = 0.70710678f;

std::span<const Speaker> layout(size_t channels) {
    static constexpr Speaker k1[] = {FC};
    static constexpr Speaker k2[] = {FL, FR};
    static constexpr Speaker k3[] = {FL, FR, FC};
    static constexpr Speaker k4[] = {FL, FR, BL, BR};
    static constexpr Speaker k5[] = {FL, FR, FC, BL, BR};
    static constexpr Speaker k6[] = {FL, FR, FC, LFE, BL, BR};
    static constexpr Speaker k7[] = {FL, FR, FC, LFE, BC, SL, SR};
    static constexpr Speaker k8[] = {FL, FR, FC, LFE, BL, BR, SL, SR};
    // The index is the channel count, so entry 0 is the empty layout, and a count of 9 or more is
    // clamped to entry 8.
    static constexpr std::span<const Speaker> kLayouts[] = {{}, k1, k2, k3, k4, k5, k6, k7, k8};
    return kLayouts[std::min(channels, kMostMixdownChannels)];
}

// Spreads one input speaker over the output's speakers. `present` must be filled in before add()
// is called, since it decides where the recursion stops.
struct Fold {
    std::array<float, kSpeakers> gain{}; // into each speaker of the output
    std::array<bool, kSpeakers> present{};

    // Adds `gain` of a speaker into the output: straight where the output has it, else by the
    // speaker's fold, which always ends at a front the output has.
    void add(Speaker speaker, float level) {
        if (present[speaker]) {
            gain[speaker] += level;
            return;
        }
        switch (speaker) {
        case FL:
        case FR:
            // Every layout with channels has either FC or both fronts, so this case and the next
            // cannot call each other endlessly.
            add(FC, level * kMinus3dB);
            break;
        case FC:
            add(FL, level * kMinus3dB);
            add(FR, level * kMinus3dB);
            break;
        case LFE:
            break;
        case BL:
        case SL:
        case BR:
        case SR: {
            const bool left = speaker == BL || speaker == SL;
            const Speaker other = speaker == BL ? SL : speaker == SL ? BL : speaker == BR ? SR : BR;
            // Testing the partner first stops two absent surrounds from passing the level back and
            // forth. Seven into six sends SL to BL at full level this way.
            if (present[other])
                add(other, level);
            else
                add(left ? FL : FR, level * kMinus3dB);
            break;
        }
        case BC:
            if (present[SL] && !present[BL]) {
                add(SL, level * kMinus3dB);
                add(SR, level * kMinus3dB);
            } else {
                // With no surrounds in the output, each half is folded again on its way to a
                // front: 0.7071 * 0.7071 = 0.5.
                add(BL, level * kMinus3dB);
                add(BR, level * kMinus3dB);
            }
            break;
        case kSpeakers:
            break;
        }
    }
};

} // namespace

MixdownMatrix mixdownMatrix(Int32 inputChannels, Int32 outputChannels) {
    MixdownMatrix matrix{};
    const auto inputs = layout(static_cast<size_t>(std::max(inputChannels, 0)));
    const auto outputs = layout(static_cast<size_t>(std::max(outputChannels, 0)));
    if (outputs.empty()) return matrix; // a fold needs a front or a centre to end at
    for (size_t in = 0; in < inputs.size(); ++in) {
        Fold fold;
        for (const Speaker speaker : outputs)
            fold.present[speaker] = true;
        // Starting at 1 makes the gains left in the fold this input's column of the matrix.
        fold.add(inputs[in], 1.0f);
        for (size_t out = 0; out < outputs.size(); ++out)
            matrix[out][in] = fold.gain[outputs[out]];
    }
    return matrix;
}

void mixDownChannels(const SampleChunk& input, Int32 channels, SampleChunk& output) {
    // Never more lists than the input has: one channel with two asked for gives one.
    const size_t outputs = std::min(input.size(), size_t(std::max(channels, 0)));
    const size_t frames = input.empty() ? 0 : input.front().size();
    output.resize(outputs);
    if (outputs == input.size()) {
        for (size_t k = 0; k < outputs; ++k)
            output[k].assign(input[k].begin(), input[k].end());
        return;
    }
    const MixdownMatrix matrix = mixdownMatrix(static_cast<Int32>(input.size()), static_cast<Int32>(outputs));
    for (size_t k = 0; k < outputs; ++k) {
        std::vector<float>& mixed = output[k];
        // The sums below add onto this, so old contents must be cleared first. A list shorter than
        // the first leaves the remaining frames without its share.
        mixed.assign(frames, 0.0f);
        for (size_t c = 0; c < input.size() && c < kMostMixdownChannels; ++c) {
            const float gain = matrix[k][c];
            if (gain == 0.0f) continue;
            const size_t count = std::min(frames, input[c].size());
            const float* from = input[c].data();
            float* to = mixed.data();
            for (size_t i = 0; i < count; ++i)
                to[i] += gain * from[i];
        }
    }
}

} // namespace vesk
