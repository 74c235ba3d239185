// Loading the plug-in the user chose in this process: its own bundle as the scanner read it in its
// current state, and the data it needs from others, never another bundle's code. Any thread but
// the main and render threads: it blocks on files and the scanner.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace plugins {

// A plug-in the user chose, ready to be made in this process, or why it cannot be.
struct ChosenPlugin {
    enum class Refusal {
        None,
        NotListed,  // no scan lists it (or it was stopped)
        Unreadable, // reading its bundle ended or hung the scanner
        NotRead,    // the scanner could not be run for its bundle
    };
    std::shared_ptr<World> world; // holds the plug-in; null when refused
    Refusal refusal = Refusal::None;
    std::string bundle; // the folder of its bundle, where one is listed
};
// Loads the world to make the effect `uri` in: the bundle a scan listed it in and the data it needs
// (the LV2 extension descriptions, and other bundles' presets and interfaces for it, none of which run code);
// no other bundle is loaded. A bundle changed since the scan, or one with a dynamic manifest (whose
// code may read what lies outside the bundle), is read by the scanner first; one the scanner cannot
// read is refused, and marked for this session whether or not the catalogue can be remembered. A
// data bundle the scanner could not read is left out, and one new or changed since is read by the
// scanner first.
// Without a scan yet, waits for one. A world is kept for later choices while its bundle is
// unchanged. Blocks on files and the scanner: never on the main thread. `looking` is told once, on
// the calling thread, before the call waits on the scanner (for a scan to list the plug-in, to read
// its bundle again, or behind another choice that does); a stop then ends a scanner it started.
ChosenPlugin loadChosenPlugin(const std::string& uri, std::stop_token stop = {},
                              const std::function<void()>& looking = {});

} // namespace plugins
