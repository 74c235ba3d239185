// Applies one installed effect plug-in to a short document (two seconds of mono or stereo tones
// in a clip of its own, in a temporary folder) as the editor's apply does, and prints the
// outcome on one line, with the control values given as SYMBOL=VALUE set first; with --list,
// prints the URI of every effect the catalogue lists.
// apply-every-plugin.sh runs it once per plug-in, each in its own process, so a plug-in that
// crashes takes only its own run down. Plug-ins that take files are given a click as their file
// (a file the plug-in does not take is named in the outcome); one that has its file only from a
// preset is given its first preset that names one.
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentTransport.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/storage/AudioClip.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr float kRate = 44100.0f;
constexpr vesk::Int64 kFrames = 2 * 44100;

int listEffects() {
    vesk::AUCache catalogue;
    catalogue.scanSystemForAUs();
    for (const auto& entry : catalogue.entries())
        std::printf("%s\n", entry.description.uri.c_str());
    return 0;
}

vesk::SampleChunk tones(int channels) {
    vesk::SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(kFrames));
    for (size_t channel = 0; channel < chunk.size(); ++channel)
        for (size_t i = 0; i < chunk[channel].size(); ++i)
            chunk[channel][i] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * (440.0 + 500.0 * static_cast<double>(channel)) *
                                                   static_cast<double>(i) / kRate));
    return chunk;
}

// The document's outcome line for the effect, in a session over fresh tones.
std::string applyToDocument(const std::shared_ptr<vesk::AudioEffect>& effect, const vesk::AudioFormat& format,
                            const std::filesystem::path& folder) {
    auto clip = std::make_shared<vesk::AudioClip>();
    if (!clip->createAtPath(vesk::Path((folder / "clip").string()), format)) return "no document: clip";
    vesk::WaveDocumentRevision first;
    first.UID = 0;
    first.label = "Initial";
    first.readonly = true;
    first.state.audioClipRevisionID = 0;
    first.state.playbackFormat = format;
    vesk::WaveDocument document;
    document.adoptClipAndHistory(clip, {first}, 0);
    document.setTransport(std::make_unique<vesk::NoDeviceTransport>());

    const auto session = document.beginEditingSession(0, "Apply", true, "apply-every-plugin");
    if (!session) return "no document: session";
    if (!document.writeSamples(session.value(), 0, tones(format.channelCount))) return "no document: write";
    if (!document.applyEffectsOnRange(session.value(), {effect}, vesk::Range(0, kFrames), {}))
        return "failed to apply";
    vesk::SampleChunk result;
    if (document.readSamples(session.value(), vesk::Range(0, kFrames), result) != kFrames)
        return "applied, document shorter";
    bool silent = true;
    for (const auto& channel : result)
        for (float sample : channel) {
            if (!std::isfinite(sample)) return "applied, output not finite";
            silent = silent && sample == 0.0f;
        }
    return silent ? "applied, output silent" : "applied";
}

int apply(const char* uri, int channels, const std::vector<std::pair<std::string, float>>& controls) {
    const vesk::AudioFormat format{kRate, channels, 4};
    auto effect = std::make_shared<vesk::effects::AUEffect>();
    if (!effect->init(vesk::AudioComponentDescription{uri}, format)) {
        std::printf("refused: %s\n", effect->lastErrorMessage().c_str());
        return 0;
    }
    for (const auto& [symbol, value] : controls)
        for (const auto& port : effect->controls())
            if (port.symbol == symbol)
                (void)effect->setControlValue(static_cast<vesk::Int32>(port.index), value);
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-apply-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::printf("no document: folder\n");
        return 0;
    }
    // A plug-in that takes files (an impulse response, a sample) is given a one-sample click.
    const std::string click = (std::filesystem::path(pattern) / "click.wav").string();
    std::vector<float> samples(64, 0.0f);
    samples[0] = 1.0f;
    plugins::testing::writeMonoWave(click, samples, static_cast<uint32_t>(kRate));
    std::string refused;
    for (const auto& parameter : effect->parameters())
        if (parameter.isPath && parameter.writable && !effect->setParameter(parameter.uri, click) &&
            refused.empty())
            refused = "refused: the effect did not take the file for \"" + parameter.label + "\"";
    const auto presets = effect->factoryPresets();
    for (size_t i = 0; i < presets.size() && effect->needsPreset(); ++i) {
        (void)effect->setPreset(presets[i]);
        effect->waitForParameters();
    }
    // The editor refuses to apply a plug-in that cannot do its work here, and one still without
    // its file.
    if (const auto limit = effect->cannotWorkHere(); refused.empty() && limit)
        refused = *limit == vesk::effects::AUEffectLimit::Measures
                      ? "refused: it measures sound"
                      : "refused: set up in a window not shown here";
    if (const auto missing = effect->missingFile(); refused.empty() && missing)
        refused = "refused: no file for \"" + *missing + "\"";
    if (refused.empty() && effect->needsPreset()) refused = "refused: no preset that names its file";
    const std::string outcome = refused.empty() ? applyToDocument(effect, format, pattern) : refused;
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    std::printf("%s\n", outcome.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return listEffects();
    if (argc >= 3 && (std::strcmp(argv[2], "mono") == 0 || std::strcmp(argv[2], "stereo") == 0)) {
        std::vector<std::pair<std::string, float>> controls;
        for (int i = 3; i < argc; ++i)
            if (const char* equals = std::strchr(argv[i], '='))
                controls.emplace_back(std::string(argv[i], static_cast<size_t>(equals - argv[i])),
                                      std::strtof(equals + 1, nullptr));
        return apply(argv[1], std::strcmp(argv[2], "mono") == 0 ? 1 : 2, controls);
    }
    std::fprintf(stderr, "usage: %s --list | PLUGIN-URI mono|stereo [CONTROL-SYMBOL=VALUE...]\n", argv[0]);
    return 2;
}
