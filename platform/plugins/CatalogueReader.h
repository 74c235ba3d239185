// Reading bundles where no plug-in's code can end the program: the plug-in scanner
// (CatalogueScanner.cpp, a program of its own) loads every bundle given and describes the effects
// of those asked for, telling each step. A bundle in whose reading the scanner dies, or falls
// silent for longer than the limit, is unreadable; the scanner is started again without it for the
// bundles still to describe, so one bad bundle costs only itself. Any thread but the render
// thread; the call blocks until the scanner is done, and ends it at once when stopped.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace plugins {

// Reading a large bundle's every effect takes well under a second on a loaded machine; a plug-in
// that says nothing for this long is taken to hang.
inline constexpr std::chrono::milliseconds kScannerSilenceLimit{30'000};

struct BundleReading {
    enum class State {
        NotRead,    // the scanner could not be run, or ended outside any bundle
        Described,  // its effects are those listed
        Unreadable, // reading it ended or hung the scanner
    };
    State state = State::NotRead;
    std::vector<PluginInfo> effects;
};

// What reading each of `bundles` gave, in their order: each is loaded (in this order) and those
// marked in `describe` are described. A bundle not marked stays NotRead unless loading it ends the
// scanner. Once stop is asked for, the scanner is ended and what it had told stands.
std::vector<BundleReading> readBundlesApart(const std::vector<std::string>& bundles,
                                            const std::vector<bool>& describe, std::stop_token stop,
                                            std::chrono::milliseconds silenceLimit = kScannerSilenceLimit);

// The scanner program: $MORVA_PLUGIN_SCANNER when set (the tests' build), else
// libexec/morva/morva-plugin-scanner beside the folder of the running program, as installed.
std::string scannerProgram();

} // namespace plugins
