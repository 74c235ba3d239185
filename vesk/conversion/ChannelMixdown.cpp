#include "vesk/conversion/ChannelMixdown.h"

#include <algorithm>

namespace vesk {

void mixDownChannels(const SampleChunk& input, Int32 channels, SampleChunk& output) {
    const size_t outputs = std::min(input.size(), size_t(std::max(channels, 0)));
    const size_t frames = input.empty() ? 0 : input.front().size();
    output.resize(outputs);
    for (size_t k = 0; k < outputs; ++k) {
        std::vector<float>& mixed = output[k];
        mixed.assign(frames, 0.0f);
        size_t count = 0;
        for (size_t c = k; c < input.size(); c += outputs, ++count)
            for (size_t i = 0; i < frames && i < input[c].size(); ++i)
                mixed[i] += input[c][i];
        const float scale = 1.0f / float(count);
        for (float& sample : mixed)
            sample *= scale;
    }
}

} // namespace vesk
