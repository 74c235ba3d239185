// Test support: points LV2_PATH at the installed plug-ins plus TTL-only bundles written here (no
// binaries) and, for suites that ask, the compiled fixture bundle, so a developer's own plug-ins
// change no result. Shared by every test suite that loads plug-ins.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace plugins::testing {

inline const std::string kAmp = "http://lv2plug.in/plugins/eg-amp";
inline const std::string kScope = "http://lv2plug.in/plugins/eg-scope#Mono";
inline const std::string kMidiGate = "http://lv2plug.in/plugins/eg-midigate";
inline const std::string kDelay = "http://drobilla.net/plugins/mda/Delay";
inline const std::string kDetune = "http://drobilla.net/plugins/mda/Detune";
inline const std::string kJX10 = "http://drobilla.net/plugins/mda/JX10";
inline const std::string kSwhLowpass = "http://plugin.org.uk/swh-plugins/lowpass_iir"; // mono
// Stereo, with a side-chain input that names no main group.
inline const std::string kSwhStereoCompressor = "http://plugin.org.uk/swh-plugins/sc3";
inline const std::string kFixturePrefix = "http://example.org/morva-tests/";
// A fixture plug-in requiring a feature no host gives.
inline const std::string kNeedsUnobtainium = kFixturePrefix + "needs-unobtainium";
// A fixture plug-in whose binary is missing.
inline const std::string kAcmeEcho = kFixturePrefix + "acme-echo";
// A mono effect that takes its impulse response as a file parameter, and a number besides.
inline const std::string kNeedsAFile = kFixturePrefix + "needs-a-file";

namespace detail {

inline void writeBundle(const std::filesystem::path& root, const std::string& symbol,
                        const std::string& body) {
    const auto bundle = root / (symbol + ".lv2");
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "manifest.ttl")
        << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "<" << kFixturePrefix << symbol << "> a lv2:Plugin ; lv2:binary <missing.so> ;\n"
        << body
        << " ;\n  lv2:port [ a lv2:InputPort , lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name "
           "\"In\" ] ,\n"
           "    [ a lv2:OutputPort , lv2:AudioPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] "
           ".\n";
}

inline std::string maker(const std::string& name) {
    return "  doap:maintainer [ a foaf:Person ; foaf:name \"" + name + "\" ]";
}

// Written once per process into a private folder removed at exit.
struct FixtureFolder {
    std::filesystem::path root;
    FixtureFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-lv2-XXXXXX").string();
        root = mkdtemp(pattern.data());
        writeBundle(root, "acme-echo", "  doap:name \"Echo\" ;\n" + maker("Acme"));
        writeBundle(root, "acme-chorus", "  doap:name \" Chorus\\n\" ;\n" + maker("Acme"));
        writeBundle(root, "upper-apple", "  doap:name \"Orchard\" ;\n" + maker("Apple"));
        writeBundle(root, "lower-apple", "  doap:name \"Cider\" ;\n" + maker("apple"));
        writeBundle(
            root, "project-made",
            "  doap:name \"Projected\" ;\n  lv2:project [ a doap:Project ; doap:name \"Grove Project\" ]");
        writeBundle(root, "no-maker", "  doap:name \"Anonymous\"");
        writeBundle(root, "needs-unobtainium",
                    "  doap:name \"Greedy\" ;\n" + maker("Fixtures") +
                        " ;\n  lv2:requiredFeature <http://example.org/morva-tests#unobtainium>");
        writeBundle(root, "needs-a-file",
                    "  doap:name \"Filed\" ;\n" + maker("Fixtures") +
                        " ;\n  <http://lv2plug.in/ns/ext/patch#writable> <" + kFixturePrefix + "level> , <" +
                        kFixturePrefix + "response>");
        std::ofstream(root / "needs-a-file.lv2" / "manifest.ttl", std::ios::app)
            << "<" << kFixturePrefix << "level> a lv2:Parameter ;\n"
            << "  <http://www.w3.org/2000/01/rdf-schema#range> <http://lv2plug.in/ns/ext/atom#Float> .\n"
            << "<" << kFixturePrefix << "response> a lv2:Parameter ;\n"
            << "  <http://www.w3.org/2000/01/rdf-schema#label> \"Impulse Response\" ;\n"
            << "  <http://www.w3.org/2000/01/rdf-schema#range> <http://lv2plug.in/ns/ext/atom#Path> .\n";
    }
    ~FixtureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

} // namespace detail

// Fixture plug-ins with binaries, from the bundle that suites linking platform_plugins_fixtures
// load by passing MORVA_LV2_FIXTURES to useTestPlugins.
inline const std::string kFullLifeCycle = kFixturePrefix + "full-life-cycle"; // mono
inline const std::string kSideChained = kFixturePrefix + "side-chained";      // stereo and a side chain
inline const std::string kWorkerGain = kFixturePrefix + "worker-gain";        // mono, needs the worker

// Sets LV2_PATH to the installed plug-ins, the fixture bundles and, where given, the folder of
// compiled fixtures, and loads them afresh.
inline void useTestPlugins(const std::string& compiledFixtures = {}) {
    static const detail::FixtureFolder fixtures;
    std::string path = "/usr/lib/lv2:" + fixtures.root.string();
    if (!compiledFixtures.empty()) path += ":" + compiledFixtures;
    setenv("LV2_PATH", path.c_str(), 1);
    rescanInstalledPlugins();
}

} // namespace plugins::testing
