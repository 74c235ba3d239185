// Reading bundles where no plug-in's code can end the program: the plug-in scanner
// (CatalogueScanner.cpp, a program of its own, in a process group of its own) loads every bundle
// given and describes the effects of those asked for, telling each step, and says when it is done.
// A bundle in whose reading the scanner ends (with any status) before it said so, or which it is
// in without telling anything for longer than the limit, is unreadable; the scanner is started again without
// it for the bundles still to describe, so one bad bundle costs only itself, and a bundle that holds it up
// can be set aside so that the others need not wait for its verdict. The LV2 extension descriptions
// a bundle names are read in its name first, so a file there that hangs is charged to it; a failure
// later, as the data the bundles share is loaded together, is no bundle's doing: it is told, and no
// bundle is charged. Whatever the scanner's plug-ins started is ended with it. Any thread but the render
// thread; the call blocks until the scanner is done, and ends it at once when stopped.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace plugins {

// Loading a bundle, or describing one of its effects, takes well under a second on a loaded
// machine; a scanner that has told nothing for this long is taken to hang, whatever else it
// writes meanwhile.
inline constexpr std::chrono::milliseconds kScannerStepLimit{30'000};

struct BundleReading {
    enum class State {
        NotRead,    // the scanner could not be run, or failed outside any bundle
        Described,  // its effects are those listed
        Unreadable, // reading it ended or hung the scanner
        SetAside,   // it held the scanner up past the patience: what comes of it is told later
    };
    State state = State::NotRead;
    std::vector<PluginInfo> effects;
};

// How long a scanner in a bundle may tell nothing before that bundle is set aside, so that it
// holds up the others no longer: far longer than one step takes on a busy machine.
inline constexpr std::chrono::milliseconds kScannerPatience{5'000};

// Told, on a thread of its own, what came of a bundle set aside (its place among the bundles):
// Described with its effects, Unreadable, or NotRead when its reading got past it but could not
// describe it, or was stopped (it is read afresh next time).
using LaterReading = std::function<void(size_t bundle, BundleReading reading)>;

// What reading each of `bundles` gave, in their order: each is loaded (in this order) and those
// marked in `describe` are described. A bundle not marked stays NotRead unless loading it ends the
// scanner. Once stop is asked for, the scanner is ended and what it had told stands. With `later`,
// a bundle the scanner is in, telling nothing, for longer than `patience` is set aside: the others are read
// without it at once, and the scanner left in it is followed up to the limit, its outcome told to `later`.
std::vector<BundleReading> readBundlesApart(const std::vector<std::string>& bundles,
                                            const std::vector<bool>& describe, std::stop_token stop,
                                            std::chrono::milliseconds limit = kScannerStepLimit,
                                            std::chrono::milliseconds patience = kScannerPatience,
                                            LaterReading later = {});

// The scanner program: $MORVA_PLUGIN_SCANNER when set (the tests' build), else
// libexec/morva/morva-plugin-scanner beside the folder of the running program, as installed.
std::string scannerProgram();

} // namespace plugins
