// Which effects are installed: the bundles on the plug-in path, each described once and remembered
// between starts in a file of the user's cache folder, keyed by the bundle's folder and the time
// it last changed. A scan describes only the bundles that are new or changed since, in the plug-in
// scanner's process (CatalogueReader.h), so a start with nothing changed reads no plug-in at all,
// and no plug-in's code runs in this process before the user asks for a plug-in. A bundle whose
// reading ended or hung the scanner is remembered as unreadable until it changes. This process
// loads only the bundle of a plug-in the user chose (ChosenPlugin.h). The remembered file is
// outside input: one that is damaged, of another format or too large is refused whole and written
// anew; a link or special file in its place is replaced by the file, never followed, and a folder
// there is left as it is. Any thread but the render thread may call these.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace plugins {

// A bundle folder on the plug-in path and when it last changed: the newest modification or status
// change of the folder and of the entries directly in it, in nanoseconds.
struct BundleStamp {
    std::string path;
    int64_t changed = 0;
};

// The folders of LV2_PATH, else lilv's default ones, in path order.
std::vector<std::string> pluginPath();
// The bundle folders on the plug-in path (those holding a manifest), in path order and by name
// within a folder, each once.
std::vector<BundleStamp> installedBundles();

// What one scan found: the effects, sorted by URI, and the folders of the bundles it could not
// read, in path order (a bundle set aside that settled later comes last).
struct InstalledEffects {
    std::vector<PluginInfo> effects;
    std::vector<std::string> unreadable;
    // Which of this process's lists it is: a later one has a higher number.
    uint64_t generation = 0;
};

// Lists the installed effects and music effects, sorted by URI (a URI that two bundles declare is
// listed once, from the first); the bundles that could not be read list none. Scans run one at a time, also
// across processes that share the remembered file. A stop ends the scanner at once: a stopped scan returns
// nullopt and remembers the bundles it finished. A finished scan becomes the latest.
std::optional<InstalledEffects> scanInstalledEffects(std::stop_token stop = {});
// Told each new list a bundle the scan set aside makes when its reading settles later: the latest
// list with that bundle's effects, or with it among the unreadable ones; on the thread that followed
// the bundle, which should only hand the list on. One handler per process; an empty one tells none.
void setLaterInstalledEffectsHandler(std::function<void(const InstalledEffects&)> handler);
// What the latest finished scan listed, with the bundles set aside that settled since; null before
// the first (or after forgetInstalledEffects).
std::shared_ptr<const std::vector<PluginInfo>> latestInstalledEffects();
// The latest finished scan's list; while one runs, what it finds; with none before, a scan's.
// Blocks on the scanner: never on the main thread. Null only when the scan was stopped.
std::shared_ptr<const std::vector<PluginInfo>> awaitInstalledEffects(std::stop_token stop = {});
// The folders of the bundles the latest finished scan could not read, in path order.
std::vector<std::string> latestUnreadableBundles();
// The effect as the latest scan lists it, else as the catalogue remembered from an earlier scan
// does; reads no bundle.
std::optional<PluginInfo> listedEffect(const std::string& uri);
// Forgets the latest scan, this session's marks and the worlds loaded for chosen plug-ins, for a
// process that changes its plug-in path.
void forgetInstalledEffects();

// The file the catalogue is remembered in: $XDG_CACHE_HOME/morva/plugins.plist, else
// ~/.cache/morva/plugins.plist; "" when neither can be named.
std::string catalogueCachePath();

} // namespace plugins
