#include "vesk/audiofile/ChannelOrder.h"

#include <array>
#include <utility>

namespace vesk {

namespace {

// Indexed by channel count. Vorbis order: 3 L C R; 5 FL C FR RL RR; 6 FL C FR RL RR LFE;
// 7 FL C FR SL SR RC LFE; 8 FL C FR SL SR RL RR LFE. WAVE order: 3 FL FR FC; 5 FL FR FC BL BR;
// 6 FL FR FC LFE BL BR; 7 FL FR FC LFE BC SL SR; 8 FL FR FC LFE BL BR SL SR.
constexpr size_t kWave3[] = {0, 2, 1};
constexpr size_t kWave5[] = {0, 2, 1, 3, 4};
constexpr size_t kWave6[] = {0, 2, 1, 5, 3, 4};
constexpr size_t kWave7[] = {0, 2, 1, 6, 5, 3, 4};
constexpr size_t kWave8[] = {0, 2, 1, 7, 5, 6, 3, 4};

constexpr size_t kVorbis3[] = {0, 2, 1};
constexpr size_t kVorbis5[] = {0, 2, 1, 3, 4};
constexpr size_t kVorbis6[] = {0, 2, 1, 4, 5, 3};
constexpr size_t kVorbis7[] = {0, 2, 1, 5, 6, 4, 3};
constexpr size_t kVorbis8[] = {0, 2, 1, 6, 7, 4, 5, 3};

} // namespace

std::span<const size_t> vorbisChannelOfWaveChannel(Int32 channels) {
    switch (channels) {
    case 3:
        return kWave3;
    case 5:
        return kWave5;
    case 6:
        return kWave6;
    case 7:
        return kWave7;
    case 8:
        return kWave8;
    default:
        return {};
    }
}

std::span<const size_t> waveChannelOfVorbisChannel(Int32 channels) {
    switch (channels) {
    case 3:
        return kVorbis3;
    case 5:
        return kVorbis5;
    case 6:
        return kVorbis6;
    case 7:
        return kVorbis7;
    case 8:
        return kVorbis8;
    default:
        return {};
    }
}

void reorderChannels(SampleChunk& chunk, std::span<const size_t> from) {
    constexpr size_t kMost = 8;
    if (from.empty() || from.size() != chunk.size() || from.size() > kMost) return;
    std::array<std::vector<float>, kMost> moved;
    for (size_t i = 0; i < from.size(); ++i)
        moved[i] = std::move(chunk[from[i]]);
    for (size_t i = 0; i < from.size(); ++i)
        chunk[i] = std::move(moved[i]);
}

} // namespace vesk
