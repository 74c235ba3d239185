// What this session knows of the installed bundles, shared by the scans (PluginCatalogue.cpp) and
// the loading of chosen plug-ins (ChosenPlugin.cpp); private to this library. Any thread but the
// render thread.
#pragma once

#include "platform/plugins/PluginCatalogue.h"
#include "platform/plugins/PluginWorld.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

struct stat;

namespace plugins {

// A bundle as this session last read it: when it had last changed, and whether reading it ended or
// hung the scanner.
struct Mark {
    int64_t changed = 0;
    bool unreadable = false;
};

// Where a scan listed an effect: its bundle and how that bundle was when read.
struct Listing {
    PluginInfo info;
    Mark mark;
};

// From the latest scan, else from the remembered catalogue (the first installed bundle on the path
// that lists it); this session's mark of the bundle counts over a remembered one. Reads no bundle.
std::optional<Listing> listing(const std::string& uri);
// Whether the scanner could read the bundle as it is now, by this session's mark, else by the
// remembered catalogue (read once, into `remembered`, when first needed); none when neither read it
// in its current state.
using RememberedMarks = std::unordered_map<std::string, Mark>;
std::optional<bool> readableAsItIs(const BundleStamp& bundle, std::optional<RememberedMarks>& remembered);
// Kept for the session whether or not the catalogue can be remembered.
void markBundle(const std::string& bundle, Mark mark);
// The newest change of a bundle folder (given its status) and of the entries directly in it.
int64_t bundleChanged(const std::string& folder, const struct stat& folderStatus);
// Lets go of the worlds kept for chosen plug-ins (forgetInstalledEffects).
void forgetChosenPlugins();

} // namespace plugins
