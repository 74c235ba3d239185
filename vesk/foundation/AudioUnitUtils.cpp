#include "vesk/foundation/AudioUnitUtils.h"
#include "vesk/foundation/AudioUnitLookup.h"

#include "platform/plugins/PluginCatalogue.h"

#include <algorithm>

namespace vesk::utils::audio {

namespace {

std::string trimmedOrUnknown(const std::string& text) {
    constexpr const char* kBlank = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return kUnknownName;
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

AudioComponentDescription descriptionOf(const plugins::PluginInfo& info) {
    return {info.uri,
            info.kind == plugins::PluginKind::MusicEffect ? AudioComponentType::MusicEffect
                                                          : AudioComponentType::Effect,
            info.audioInputs, info.audioOutputs};
}

// As the latest scan listed it, else as the plug-in layer describes it now (a plug-in installed
// since, or no scan yet): only that plug-in's bundle is read.
std::optional<plugins::PluginInfo> effectInfo(const std::string& uri) {
    if (const auto listed = plugins::latestInstalledEffects()) {
        const auto found = std::lower_bound(
            listed->begin(), listed->end(), uri,
            [](const plugins::PluginInfo& info, const std::string& wanted) { return info.uri < wanted; });
        if (found != listed->end() && found->uri == uri) return *found;
    }
    return plugins::currentWorld()->effect(uri);
}

std::vector<AudioComponentDescription> descriptionsOf(const std::vector<plugins::PluginInfo>& effects) {
    std::vector<AudioComponentDescription> descriptions;
    for (const auto& info : effects)
        descriptions.push_back(descriptionOf(info));
    return descriptions;
}

} // namespace

std::string audioUnitName(const AudioComponentDescription& description) {
    const auto info = effectInfo(description.uri);
    return info ? trimmedOrUnknown(info->name) : "Not Found!";
}

std::string audioUnitManufactuerer(const AudioComponentDescription& description) {
    const auto info = effectInfo(description.uri);
    return info ? trimmedOrUnknown(info->maker) : "Not Found!";
}

std::optional<AudioComponentDescription> audioUnitWithURI(const std::string& uri) {
    const auto info = plugins::currentWorld()->effect(uri);
    if (!info) return std::nullopt;
    return descriptionOf(*info);
}

std::vector<AudioComponentDescription> enumerateSandboxSafeAudioUnits() {
    auto listed = plugins::latestInstalledEffects();
    if (!listed) {
        (void)plugins::scanInstalledEffects();
        listed = plugins::latestInstalledEffects();
    }
    std::vector<AudioComponentDescription> descriptions;
    for (const auto& info : listed ? *listed : std::vector<plugins::PluginInfo>{})
        if (info.kind == plugins::PluginKind::Effect && info.requiredFeaturesProvided)
            descriptions.push_back(descriptionOf(info));
    return descriptions;
}

std::vector<AudioComponentDescription> enumerateAllAudioUnits() {
    return enumerateAllAudioUnits(std::stop_token{}).value_or(std::vector<AudioComponentDescription>{});
}

std::optional<std::vector<AudioComponentDescription>> enumerateAllAudioUnits(std::stop_token stop) {
    const auto effects = plugins::scanInstalledEffects(stop);
    if (!effects) return std::nullopt;
    return descriptionsOf(*effects);
}

std::vector<std::string> unreadablePlugInBundles() {
    return plugins::latestUnreadableBundles();
}

} // namespace vesk::utils::audio
