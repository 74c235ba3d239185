/*
 * Resolves a numbered effect to a plug-in. A fixed table turns the tag into URIs;
 * installedCandidatesForTag looks those up one by one, and pluginForTag picks from whatever list
 * its caller passes in. The list kept by setKnownPlugins is separate state: pluginForTag does not
 * consult it by itself.
 */
#include "morva/panels/PluginEffectTags.h"

#include "vesk/foundation/AudioUnitLookup.h"

#include <algorithm>
#include <map>

namespace {

const std::string kMda = "http://drobilla.net/plugins/mda/";
const std::string kX42 = "http://gareus.org/oss/lv2/";
const std::string kSwh = "http://plugin.org.uk/swh-plugins/";

std::vector<std::string> x42(const std::string& name) {
    // The channel test in pluginForTag decides between the two, not the suffix or their order.
    return {kX42 + name + "#mono", kX42 + name + "#stereo"};
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::optional<std::vector<vesk::AudioComponentDescription>>& knownPluginsSlot() {
    // Empty means no list has been handed over; a list with no entries is a different answer. No
    // lock guards the slot.
    static std::optional<std::vector<vesk::AudioComponentDescription>> known;
    return known;
}

const std::map<int, std::vector<std::string>>& candidatesByTag() {
    // Built on first use and never changed, so references into it stay valid. Tags 3 and 6 to 11
    // share one list and resolve alike.
    static const std::map<int, std::vector<std::string>> table{
        {1, {kMda + "Delay", kSwh + "delay_l"}},
        {2, {kMda + "Overdrive", kSwh + "foverdrive"}},
        {3, x42("fil4")},
        {4, joined(x42("dpl"), {kMda + "Limiter"})},
        {5, joined(x42("darc"), {kMda + "Dynamics"})},
        {6, x42("fil4")},
        {7, x42("fil4")},
        {8, x42("fil4")},
        {9, x42("fil4")},
        {10, x42("fil4")},
        {11, x42("fil4")},
        {12, {kMda + "MultiBand"}},
        {13, {kMda + "Ambience"}},
        {14, {kX42 + "nodelay"}},
        {15, {kMda + "Detune"}},
        {16, {kMda + "RezFilter"}},
        {17, {}},
    };
    return table;
}

} // namespace

const std::vector<std::string>& pluginCandidatesForTag(int tag) {
    static const std::vector<std::string> none;
    const auto found = candidatesByTag().find(tag);
    return found == candidatesByTag().end() ? none : found->second;
}

std::optional<vesk::AudioComponentDescription>
pluginForTag(int tag, int channels, const std::vector<vesk::AudioComponentDescription>& installed) {
    // The table's order decides, not that of `installed`. If the first URI is there only with 2
    // channels and the second with 1, a call for 1 channel takes the second.
    for (const std::string& uri : pluginCandidatesForTag(tag)) {
        const auto found = std::find_if(
            installed.begin(), installed.end(), [&](const vesk::AudioComponentDescription& candidate) {
                return candidate.uri == uri && candidate.audioInputs == channels &&
                       candidate.audioOutputs == channels;
            });
        if (found != installed.end()) return *found;
    }
    return std::nullopt;
}

std::vector<vesk::AudioComponentDescription> installedCandidatesForTag(int tag, std::stop_token stop,
                                                                       const std::function<void()>& waiting) {
    std::vector<vesk::AudioComponentDescription> installed;
    for (const std::string& uri : pluginCandidatesForTag(tag)) {
        // A stop keeps what was found so far, so the list may be incomplete.
        if (stop.stop_requested()) break;
        if (auto description = vesk::utils::audio::audioUnitWithURI(uri, stop, waiting))
            installed.push_back(std::move(*description));
    }
    return installed;
}

void setKnownPlugins(std::optional<std::vector<vesk::AudioComponentDescription>> installed) {
    knownPluginsSlot() = std::move(installed);
}

const std::optional<std::vector<vesk::AudioComponentDescription>>& knownPlugins() {
    // This refers to the slot itself: the next setKnownPlugins changes what a kept reference
    // shows.
    return knownPluginsSlot();
}
