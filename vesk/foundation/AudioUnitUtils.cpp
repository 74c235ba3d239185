/*
 * Turns the plug-in layer's records of installed effects into the engine's own descriptions, names
 * and scans. Questions about one plug-in go to the list already known, and only audioUnitWithURI
 * falls back to waiting for a scan. The full lists go through scanAudioUnits, whose result the
 * enumerations reduce to descriptions. No state is kept here: each answer is built anew from what
 * the plug-in layer returns.
 */
#include "vesk/foundation/AudioUnitUtils.h"
#include "vesk/foundation/AudioUnitLookup.h"

#include "platform/plugins/PluginCatalogue.h"

#include <algorithm>

namespace vesk::utils::audio {

namespace {

// For "  Echo \n" the first kept character is at 2 and the last at 5, so 5 - 2 + 1 = 4 characters
// are taken.
std::string trimmedOrUnknown(const std::string& text) {
    constexpr const char* kBlank = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kBlank);
    // Empty or all-blank text ends here, so the search for the last character below always finds
    // one.
    if (first == std::string::npos) return kUnknownName;
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Any kind other than MusicEffect is described as a plain Effect.
AudioComponentDescription descriptionOf(const plugins::PluginInfo& info) {
    return {info.uri,
            info.kind == plugins::PluginKind::MusicEffect ? AudioComponentType::MusicEffect
                                                          : AudioComponentType::Effect,
            info.audioInputs, info.audioOutputs};
}

AudioUnitScan scanOf(const plugins::InstalledEffects& installed) {
    AudioUnitScan scan;
    for (const auto& info : installed.effects)
        scan.units.push_back(
            {descriptionOf(info), trimmedOrUnknown(info.name), trimmedOrUnknown(info.maker)});
    scan.unreadableBundles = installed.unreadable;
    scan.generation = installed.generation;
    return scan;
}

} // namespace

// As the latest scan listed it, else as the catalogue remembered from an earlier scan lists it: no
// bundle is read.
std::string audioUnitName(const AudioComponentDescription& description) {
    const auto info = plugins::listedEffect(description.uri);
    return info ? trimmedOrUnknown(info->name) : "Not Found!";
}

std::string audioUnitManufactuerer(const AudioComponentDescription& description) {
    const auto info = plugins::listedEffect(description.uri);
    return info ? trimmedOrUnknown(info->maker) : "Not Found!";
}

std::optional<AudioComponentDescription> audioUnitWithURI(const std::string& uri, std::stop_token stop,
                                                          const std::function<void()>& waiting) {
    auto info = plugins::listedEffect(uri);
    // The caller is told only when the URI is unlisted and there is no latest list yet, which is
    // when the next line may have to wait.
    if (!info && !plugins::latestInstalledEffects() && waiting) waiting();
    // The URI is looked up again because the first lookup came before the list was there. A wait
    // that yields nothing leaves info empty, and the caller gets nullopt.
    if (!info && plugins::awaitInstalledEffects(stop)) info = plugins::listedEffect(uri);
    if (!info) return std::nullopt;
    return descriptionOf(*info);
}

std::vector<AudioComponentDescription> enumerateSandboxSafeAudioUnits() {
    const auto listed = plugins::awaitInstalledEffects();
    std::vector<AudioComponentDescription> descriptions;
    // When no list could be had, an empty one is walked and the result is empty. The chosen list
    // is a temporary that the loop keeps alive until it ends.
    for (const auto& info : listed ? *listed : std::vector<plugins::PluginInfo>{})
        if (info.kind == plugins::PluginKind::Effect && info.requiredFeaturesProvided)
            descriptions.push_back(descriptionOf(info));
    return descriptions;
}

std::vector<AudioComponentDescription> enumerateAllAudioUnits() {
    // A default stop token can never ask for a stop; a scan that still gives nothing becomes an
    // empty list.
    return enumerateAllAudioUnits(std::stop_token{}).value_or(std::vector<AudioComponentDescription>{});
}

std::optional<AudioUnitScan> scanAudioUnits(std::stop_token stop) {
    auto scanned = plugins::scanInstalledEffects(stop);
    if (!scanned) return std::nullopt;
    return scanOf(*scanned);
}

void setLaterAudioUnitScanHandler(std::function<void(AudioUnitScan)> handler) {
    // An empty handler is passed on as empty. Wrapped in the lambda below it would look set, and
    // calling it would throw std::bad_function_call.
    if (!handler) return plugins::setLaterInstalledEffectsHandler({});
    plugins::setLaterInstalledEffectsHandler(
        [handler = std::move(handler)](const plugins::InstalledEffects& installed) {
            handler(scanOf(installed));
        });
}

std::optional<std::vector<AudioComponentDescription>> enumerateAllAudioUnits(std::stop_token stop) {
    const auto scan = scanAudioUnits(stop);
    if (!scan) return std::nullopt;
    std::vector<AudioComponentDescription> descriptions;
    for (const auto& unit : scan->units)
        descriptions.push_back(unit.description);
    return descriptions;
}

} // namespace vesk::utils::audio
