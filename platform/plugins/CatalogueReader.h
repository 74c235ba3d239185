// Reading bundles where no plug-in's code can end the program: the plug-in scanner
// (CatalogueScanner.cpp, a program of its own, in a process group of its own) loads every bundle
// given and describes the effects of those asked for, telling each step, and says when it is done.
// A bundle in whose reading the scanner ends (with any status) before it said so, or which it is
// in for longer than the limit, is unreadable; the scanner is started again without it for the
// bundles still to describe, so one bad bundle costs only itself. A failure in the data the
// bundles share is no bundle's doing: it is told, and no bundle is charged. Whatever the scanner's
// plug-ins started is ended with it. Any thread but the render thread; the call blocks until the
// scanner is done, and ends it at once when stopped.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace plugins {

// Reading a large bundle's every effect takes well under a second on a loaded machine; a bundle
// the scanner is still in after this long is taken to hang, whatever it writes meanwhile.
inline constexpr std::chrono::milliseconds kScannerStepLimit{30'000};

struct BundleReading {
    enum class State {
        NotRead,    // the scanner could not be run, or failed outside any bundle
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
                                            std::chrono::milliseconds limit = kScannerStepLimit);

// The scanner program: $MORVA_PLUGIN_SCANNER when set (the tests' build), else
// libexec/morva/morva-plugin-scanner beside the folder of the running program, as installed.
std::string scannerProgram();

} // namespace plugins
