// Test support: points LV2_PATH at the installed plug-ins plus TTL-only bundles written here (no
// binaries) and, for suites that ask, the compiled fixture bundle, so a developer's own plug-ins
// change no result. Shared by every test suite that loads plug-ins.
#pragma once

#include "platform/plugins/ChosenPlugin.h"
#include "platform/plugins/PluginCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// The fixture bundles' folders of this build (morva_build_paths).
extern const char kLv2Fixtures[];
extern const char kLv2UiFixtures[];
extern const char kLv2SlowFixtures[];
// The folder of the dynamic-manifest libraries that abort or hang (aborting.so, hanging.so).
extern const char kLv2DynamicManifests[];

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
// load by passing kLv2Fixtures to useTestPlugins.
inline const std::string kFullLifeCycle = kFixturePrefix + "full-life-cycle"; // mono
inline const std::string kSideChained = kFixturePrefix + "side-chained";      // stereo and a side chain
inline const std::string kWorkerGain = kFixturePrefix + "worker-gain";        // mono, needs the worker
// Mono; silent until given a text file holding a gain through its file parameter.
inline const std::string kFileGain = kFixturePrefix + "file-gain";
inline const std::string kGainFile = kFileGain + "#gain-file";
inline const std::string kFileGainLevel = kFileGain + "#level";
// file-gain with its message ports designated after an atom input and output of other use.
inline const std::string kDesignatedFileGain = kFixturePrefix + "designated-file-gain";
// file-gain taking its file only as state.
inline const std::string kStateFileGain = kFixturePrefix + "state-file-gain";
// state-file-gain keeping its file under its own key, where its data name "Gain File"
// kOwnKeyGainFile; they also name a "Backup Gain File" and a "Save file name" it writes.
inline const std::string kOwnKeyFileGain = kFixturePrefix + "own-key-file-gain";
inline const std::string kOwnKeyGainFile = "http://example.org//ports#gain-file";
// state-file-gain whose data name a file, kUnreadFile, that it neither reads nor keeps.
inline const std::string kDeafFileGain = kFixturePrefix + "deaf-file-gain";
inline const std::string kUnreadFile = kDeafFileGain + "#unread";
// Stereo; 37 frames late, which it says on its latency output.
inline const std::string kReportedDelay = kFixturePrefix + "reported-delay";

// Stereo pass-throughs from the slow bundle that suites linking platform_plugins_fixtures load by
// passing kLv2SlowFixtures to useTestPlugins: one whose instantiation sleeps a second, one
// whose instantiation waits for HeldStarts::release().
inline const std::string kSlowStart = kFixturePrefix + "slow-start";
inline const std::string kHeldStart = kFixturePrefix + "held-start";

// The held-start fixture's gate, in its library in the slow bundle's folder.
class HeldStarts {
public:
    explicit HeldStarts(const std::string& folder)
        : m_library(dlopen((folder + "/morva-slow-fixtures.lv2/morva_slow_fixture_plugins.so").c_str(),
                           RTLD_NOW)) {}
    ~HeldStarts() {
        if (m_library) dlclose(m_library);
    }
    HeldStarts(const HeldStarts&) = delete;
    HeldStarts& operator=(const HeldStarts&) = delete;

    // Returns once an instantiation waits at the gate.
    void waitForOne() const { call<void>("morva_fixture_wait_for_held_start"); }
    unsigned waiting() const { return call<unsigned>("morva_fixture_held_starts"); }
    // Lets go of the instantiations waiting.
    void release() const { call<void>("morva_fixture_release_held_starts"); }

private:
    template <typename Result> Result call(const char* name) const {
        const auto function = reinterpret_cast<Result (*)()>(m_library ? dlsym(m_library, name) : nullptr);
        if (!function) std::abort(); // the fixture bundle was not built
        return function();
    }
    void* m_library;
};

// A file a plug-in waits at until the test opens it: a named pipe that gets its text only then.
// Once open it is a plain file holding the text, which later readers (a new instance taking over
// from the one that read it, say) read at once. A gate left shut is opened at the end of the test
// if a reader waits there.
class GatedFile {
public:
    GatedFile(std::string path, std::string text) : m_path(std::move(path)), m_text(std::move(text)) {
        (void)::mkfifo(m_path.c_str(), 0600);
    }
    GatedFile(const GatedFile&) = delete;
    GatedFile& operator=(const GatedFile&) = delete;
    ~GatedFile() {
        if (m_opened) return;
        if (m_pipe < 0) m_pipe = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        open();
    }
    const std::string& path() const { return m_path; }
    // Waits until the reader has opened the file; it then waits for the text.
    void waitForReader() {
        if (m_pipe < 0 && !m_opened) m_pipe = ::open(m_path.c_str(), O_WRONLY);
    }
    // Lets the reader in (waiting for it to come) and gives it the text.
    void open() {
        waitForReader();
        if (m_pipe < 0) return;
        // The reader holds the pipe: the name can be the plain file's from now on.
        const std::string plain = m_path + ".text";
        std::ofstream(plain) << m_text;
        (void)::rename(plain.c_str(), m_path.c_str());
        (void)!::write(m_pipe, m_text.data(), m_text.size());
        ::close(m_pipe);
        m_pipe = -1;
        m_opened = true;
    }

private:
    std::string m_path;
    std::string m_text;
    int m_pipe = -1;
    bool m_opened = false;
};

// The installed x42 convolver that takes its impulse response as a file, mono and stereo, and that
// parameter.
inline const std::string kConvolver = "http://gareus.org/oss/lv2/zeroconvolv#CfgMono";
inline const std::string kStereoConvolver = "http://gareus.org/oss/lv2/zeroconvolv#CfgStereo";
inline const std::string kImpulseResponse = "http://gareus.org/oss/lv2/zeroconvolv#ir";
// Guitarix's stereo reverb, with its own X11 interface.
inline const std::string kGxZita =
    "http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo";
// The IR convolution reverb (stereo), whose file is chosen only in its GTK interface, which works
// on the instance itself.
inline const std::string kIrReverb = "http://tomszilagyi.github.io/plugins/lv2/ir";

// A decaying ring of 480 samples: an impulse response for the convolver.
inline std::vector<float> decayingRing() {
    std::vector<float> response(480);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = float(0.5 * std::exp(-double(i) / 120) * std::cos(double(i) * 0.3));
    return response;
}

// A mono 32-bit float WAVE file.
inline void writeMonoWave(const std::string& path, const std::vector<float>& samples, uint32_t rate) {
    std::ofstream out(path, std::ios::binary);
    const auto le = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const auto bytes = static_cast<uint32_t>(samples.size() * sizeof(float));
    out << "RIFF";
    le(36 + bytes, 4);
    out << "WAVEfmt ";
    le(16, 4);
    le(3, 2); // IEEE float
    le(1, 2);
    le(rate, 4);
    le(rate * 4, 4);
    le(4, 2);
    le(32, 2);
    out << "data";
    le(bytes, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

// How far (dB) a click is from the response once through an in-place mono renderer, and the
// loudest sample after the response's length.
template <typename Render>
std::pair<double, double> clickAgainst(const std::vector<float>& response, size_t block, Render render) {
    std::vector<float> heard;
    for (int i = 0; heard.size() < 4 * response.size(); ++i) {
        std::vector<float> samples(block, 0.0f);
        if (i == 0) samples[0] = 1.0f;
        render(samples);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    double error = 0, energy = 0, tail = 0;
    for (size_t i = 0; i < response.size(); ++i) {
        error += (heard[i] - response[i]) * (heard[i] - response[i]);
        energy += response[i] * response[i];
    }
    for (size_t i = response.size(); i < heard.size(); ++i)
        tail = std::max(tail, static_cast<double>(std::fabs(heard[i])));
    return {10 * std::log10(std::max(error, 1e-30) / energy), tail};
}

// The world the effects make `uri` in (loadChosenPlugin); an empty one when no scan lists it.
inline std::shared_ptr<World> worldFor(const std::string& uri) {
    if (auto world = loadChosenPlugin(uri).world) return world;
    return World::load({}, {});
}

// Sets LV2_PATH to the installed plug-ins, the fixture bundles and, where given, the folder of
// compiled fixtures; the next use loads them afresh.
inline void useTestPlugins(const std::string& compiledFixtures = {}) {
    static const detail::FixtureFolder fixtures;
    std::string path = "/usr/lib/lv2:" + fixtures.root.string();
    if (!compiledFixtures.empty()) path += ":" + compiledFixtures;
    setenv("LV2_PATH", path.c_str(), 1);
    forgetInstalledEffects();
}

} // namespace plugins::testing
