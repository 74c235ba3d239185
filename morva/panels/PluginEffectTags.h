// The seventeen fixed plug-in items of the Effects menu: each tag names a kind of effect and lists
// the LV2 plug-ins that serve it, in order of preference. The first installed one whose main
// channel count is the document's wins, so a tag served by stereo plug-ins only has no plug-in on
// a mono document, and the last tag has none at all.
#pragma once

#include "vesk/foundation/AudioUnitUtils.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

inline constexpr int kFirstPluginEffectTag = 1;
inline constexpr int kLastPluginEffectTag = 17;

// The candidates' URIs for the tag, best first; empty for a tag outside the menu.
const std::vector<std::string>& pluginCandidatesForTag(int tag);

// The first candidate among `installed` whose main input and output have `channels` channels.
std::optional<vesk::AudioComponentDescription>
pluginForTag(int tag, int channels, const std::vector<vesk::AudioComponentDescription>& installed);

// The tag's candidates that are installed, as the catalogue lists them, waiting for a scan when
// none has listed them yet (telling `waiting` first; a stop gives the lookup up): never on the main
// thread. No bundle is read in this process.
std::vector<vesk::AudioComponentDescription>
installedCandidatesForTag(int tag, std::stop_token stop = {}, const std::function<void()>& waiting = {});

// The installed plug-ins as the launch scan found them, handed over once that scan has ended; none
// before (or again after nullopt). Menu validation answers from them without scanning again. Main
// thread only.
void setKnownPlugins(std::optional<std::vector<vesk::AudioComponentDescription>> installed);
const std::optional<std::vector<vesk::AudioComponentDescription>>& knownPlugins();
