// Applies one installed effect plug-in to two seconds of mono or stereo audio, 512 frames at a
// time as a document's apply does, and prints the outcome on one line; with --list, prints the
// URI of every effect the catalogue lists. apply-every-plugin.sh runs it once per plug-in, each in its own
// process, so a plug-in that crashes takes only its own run down.
#include "vesk/dsp/AUEffect.h"
#include "vesk/foundation/AUCache.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kRate = 44100.0f;
constexpr size_t kChunk = 512;
constexpr size_t kFrames = 2 * 44100;

int listEffects() {
    vesk::AUCache catalogue;
    catalogue.scanSystemForAUs();
    for (const auto& entry : catalogue.entries())
        std::printf("%s\n", entry.description.uri.c_str());
    return 0;
}

int apply(const char* uri, int channels) {
    vesk::effects::AUEffect effect;
    if (!effect.init(vesk::AudioComponentDescription{uri}, vesk::AudioFormat{kRate, channels, 4})) {
        std::printf("refused: %s\n", effect.m_lastErrorMessage.c_str());
        return 0;
    }
    vesk::SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(kChunk));
    bool finite = true;
    for (size_t at = 0; at < kFrames; at += kChunk) {
        for (size_t channel = 0; channel < chunk.size(); ++channel)
            for (size_t i = 0; i < kChunk; ++i)
                chunk[channel][i] =
                    0.5f *
                    static_cast<float>(std::sin(2 * M_PI * (440.0 + 500.0 * static_cast<double>(channel)) *
                                                static_cast<double>(at + i) / kRate));
        if (!effect.process(chunk)) {
            std::printf("failed to render\n");
            return 0;
        }
        for (const auto& channel : chunk)
            for (float sample : channel)
                finite = finite && std::isfinite(sample);
    }
    std::printf(finite ? "applied\n" : "applied, output not finite\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return listEffects();
    if (argc == 3 && (std::strcmp(argv[2], "mono") == 0 || std::strcmp(argv[2], "stereo") == 0))
        return apply(argv[1], std::strcmp(argv[2], "mono") == 0 ? 1 : 2);
    std::fprintf(stderr, "usage: %s --list | PLUGIN-URI mono|stereo\n", argv[0]);
    return 2;
}
