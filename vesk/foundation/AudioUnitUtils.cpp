#include "vesk/foundation/AudioUnitUtils.h"

#include "platform/plugins/PluginWorld.h"

namespace vesk::utils::audio {

namespace {

std::string trimmedOrUnknown(const std::string& text) {
    constexpr const char* kBlank = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return "Unknown";
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

AudioComponentDescription descriptionOf(const plugins::PluginInfo& info) {
    return {info.uri,
            info.kind == plugins::PluginKind::MusicEffect ? AudioComponentType::MusicEffect
                                                          : AudioComponentType::Effect,
            info.audioInputs, info.audioOutputs};
}

} // namespace

std::string audioUnitName(const AudioComponentDescription& description) {
    const auto info = plugins::currentWorld()->effect(description.uri);
    return info ? trimmedOrUnknown(info->name) : "Not Found!";
}

std::string audioUnitManufactuerer(const AudioComponentDescription& description) {
    const auto info = plugins::currentWorld()->effect(description.uri);
    return info ? trimmedOrUnknown(info->maker) : "Not Found!";
}

std::vector<AudioComponentDescription> enumerateSandboxSafeAudioUnits() {
    std::vector<AudioComponentDescription> descriptions;
    for (const auto& info : plugins::currentWorld()->effects())
        if (info.kind == plugins::PluginKind::Effect && info.requiredFeaturesProvided)
            descriptions.push_back(descriptionOf(info));
    return descriptions;
}

std::vector<AudioComponentDescription> enumerateAllAudioUnits() {
    std::vector<AudioComponentDescription> descriptions;
    for (const auto& info : plugins::rescanInstalledPlugins()->effects())
        descriptions.push_back(descriptionOf(info));
    return descriptions;
}

} // namespace vesk::utils::audio
