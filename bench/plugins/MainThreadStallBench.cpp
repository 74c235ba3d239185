// The main thread's longest stall while plug-in work goes on, driven through the controllers an
// editor window holds (its project and effects controller, offscreen), as its commands drive them:
// "stall_ms" is the median over 5 runs (each run's beside it) of the longest time between two ticks
// of a 1 ms timer on the main thread's event loop from the command until its work is done
// (goal <= 50).
// BM_AddSlowPlugin: the Audio Units menu's command for a plug-in whose instantiation takes 1 s,
// until it plays and its panel shows.
// BM_ConvertAndUndoWhileRemaking: a sample rate conversion and its undo with that plug-in and mda
// Delay in the playback chain, the slow one being remade meanwhile, until both run at the
// document's rate again.
// BM_RemoveWhileFileLoads: removing a plug-in from the chain (and letting go of it) while its file
// loads for 1 s, until it is gone.
// BM_CloseWindowWithCopy: the close of a window's project (what the window does as it goes) whose
// 5-minute stereo document's audio is on the clipboard, until the clipboard holds a copy of its own.
#include "bench/Median.h"
#include "bench/MorvaMainThread.h"
#include "morva/panels/ZBEffectsController.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using plugins::testing::kDelay;
using plugins::testing::kFileGain;
using plugins::testing::kGainFile;
using plugins::testing::kSlowStart;

// A private folder, removed with what it holds.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-stall-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Only the plug-ins measured, so the catalogue's scan is short: mda's set, the slow fixture and the
// file-gain fixture, linked into a folder of their own.
struct Environment {
    Folder bundles;

    Environment() {
        bench::setUpMorvaMainThread();
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
        vesk::registerDocumentFileBackends();
        for (const std::filesystem::path& bundle :
             {std::filesystem::path("/usr/lib/lv2/mda.lv2"),
              std::filesystem::path(kLv2SlowFixtures) / "morva-slow-fixtures.lv2",
              std::filesystem::path(kLv2Fixtures) / "morva-fixtures.lv2"})
            std::filesystem::create_directory_symlink(bundle, bundles.path / bundle.filename());
        setenv("LV2_PATH", bundles.path.c_str(), 1);
        plugins::forgetInstalledEffects();
        vesk::g_AUCache = std::make_shared<vesk::AUCache>();
        vesk::g_AUCache->scanSystemForAUs();
    }
};

Environment& environment() {
    static Environment* made = new Environment;
    return *made;
}

// A command on the main thread and what says its work is done.
struct Step {
    std::function<void()> act;
    std::function<bool()> done;
};

// Runs the steps on the main thread's event loop, each once the one before is done, and answers
// the longest time between the starts of two ticks of a 1 ms timer, in milliseconds: a step's own
// time counts, as does any main-queue block or event that ran between ticks.
double longestStallMs(const std::vector<Step>& steps) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    size_t at = 0;
    bool acted = false;
    auto last = Clock::now();
    double longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (!acted) {
            steps[at].act();
            acted = true;
        } else if (steps[at].done()) {
            acted = false;
            if (++at == steps.size()) loop.quit();
        }
    });
    ticker.start();
    loop.exec();
    return longest;
}

void report(benchmark::State& state, const std::vector<double>& stalls) {
    for (size_t run = 0; run < stalls.size(); ++run)
        state.counters["run" + std::to_string(run + 1) + "_ms"] = stalls[run];
    state.counters["stall_ms"] = bench::median(stalls);
}

int64_t uidOf(const std::string& uri) {
    for (const auto& entry : vesk::g_AUCache->entries())
        if (entry.description.uri == uri) return entry.uid;
    throw std::runtime_error(uri + " is not installed");
}

std::shared_ptr<vesk::effects::AUEffect> made(const std::string& uri, const vesk::AudioFormat& format) {
    auto effect = std::make_shared<vesk::effects::AUEffect>();
    if (!effect->init(vesk::AudioComponentDescription{uri}, format))
        throw std::runtime_error(uri + ": " + effect->lastErrorMessage());
    return effect;
}

// A project bound to a saved document in a scratch bundle of `seconds` of a sine on each channel.
std::shared_ptr<MorvaProject> projectWithTone(int64_t seconds, int32_t channels) {
    auto document = std::make_shared<vesk::WaveDocument>();
    const vesk::Path path = vesk::utils::fs::tempFilePathWithFileExtension("mrv");
    const vesk::AudioFormat format{44100, channels, 4};
    if (!document->initNewAtPathWithFormat(path, format, {44100, channels, 2}))
        throw std::runtime_error("no document");
    auto session =
        document->beginEditingSession(document->initialDocumentRevisionID(), "Tone", true, "bench");
    if (!session) throw std::runtime_error("no editing session");
    const int64_t frames = seconds * 44100;
    vesk::SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (auto& samples : chunk)
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.25f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 44100));
    const auto clipRevision = document->audioClipRevisionIDByDocumentRevisionID(session.value());
    if (!document->audioClip()->writeSamples(clipRevision, 0, chunk) ||
        !document->finishEditingSession(session.value(), "") || !document->save(session.value()))
        throw std::runtime_error("the tone was not written");
    auto project = std::make_shared<MorvaProject>();
    project->init(document);
    project->setActiveRevisionID(session.value());
    return project;
}

// Lets the project go as its window does.
void closeProject(std::shared_ptr<MorvaProject>& project) {
    project->deinit();
    project.reset();
    QCoreApplication::processEvents();
}

void BM_AddSlowPlugin(benchmark::State& state) {
    environment();
    std::vector<double> stalls;
    for (auto _ : state) {
        auto project = projectWithTone(10, 2);
        QWidget editor;
        auto effects = std::make_shared<ZBEffectsController>(project, &editor,
                                                             foundation::UserDefaults::standard(), [] {});
        stalls.push_back(longestStallMs({{[&] { effects->perform3rdPartyAUEffect(uidOf(kSlowStart)); },
                                          [&] {
                                              return !effects->makingPluginEffects() &&
                                                     !effects->auEffectPanelControllers().empty();
                                          }}}));
        if (project->document()->dspChain().size() != 1) state.SkipWithError("the plug-in was not added");
        effects->destroyEverything();
        effects.reset();
        closeProject(project);
    }
    report(state, stalls);
}
BENCHMARK(BM_AddSlowPlugin)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ConvertAndUndoWhileRemaking(benchmark::State& state) {
    environment();
    std::vector<double> stalls;
    for (auto _ : state) {
        auto project = projectWithTone(10, 2);
        const vesk::AudioFormat format{44100, 2, 4};
        const auto slow = made(kSlowStart, format);
        const auto delay = made(kDelay, format);
        project->addPlaybackEffect(slow);
        project->addPlaybackEffect(delay);
        const auto original = project->activeRevisionID();
        bool remade = false;
        stalls.push_back(longestStallMs({
            {[&] { project->convertSampleRate(48000, true); },
             [&] { return !project->isRunningLongCommand() && project->activeRevisionID() != original; }},
            {[&] { project->undo(); }, [&] { return project->activeRevisionID() == original; }},
            {[&] {
                 slow->whenParametersTaken([&] { dispatch::mainQueue()->async([&] { remade = true; }); });
             },
             [&] { return remade; }},
        }));
        if (!slow->runsAt(format) || !delay->runsAt(format) || slow->unit()->sampleRate() != 44100)
            state.SkipWithError("the plug-ins do not run at the document's rate again");
        closeProject(project);
    }
    report(state, stalls);
}
BENCHMARK(BM_ConvertAndUndoWhileRemaking)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RemoveWhileFileLoads(benchmark::State& state) {
    environment();
    std::vector<double> stalls;
    for (auto _ : state) {
        auto project = projectWithTone(10, 1);
        auto effect = made(kFileGain, {44100, 1, 4});
        project->addPlaybackEffect(effect);
        const Folder folder;
        plugins::testing::GatedFile gate(folder.path / "gain.txt", "0.5\n");
        effect->setParameterLater(kGainFile, gate.path());
        gate.waitForReader();
        // The file takes a second to load from when the plug-in began to read it.
        std::thread loading([&gate] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            gate.open();
        });
        const std::weak_ptr<vesk::effects::AUEffect> weak = effect;
        stalls.push_back(longestStallMs({{[&] {
                                              project->removePlaybackEffect(effect);
                                              effect.reset();
                                          },
                                          [&] { return weak.expired(); }}}));
        loading.join();
        closeProject(project);
    }
    report(state, stalls);
}
BENCHMARK(BM_RemoveWhileFileLoads)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CloseWindowWithCopy(benchmark::State& state) {
    environment();
    std::vector<double> stalls;
    for (auto _ : state) {
        auto project = projectWithTone(5 * 60, 2);
        const auto document = project->document();
        project->selectAll();
        project->copy();
        const auto& clipboard = ZBPasteBoardManager::defaultManager();
        if (clipboard.copyInfo()->m_sourceDocument != document) state.SkipWithError("nothing was copied");
        stalls.push_back(longestStallMs({{[&] { closeProject(project); },
                                          [&] {
                                              const auto& own = clipboard.copyInfo()->m_sourceDocument;
                                              return own && own != document;
                                          }}}));
        ZBPasteBoardManager::defaultManager().setCopyInfo({});
    }
    report(state, stalls);
}
BENCHMARK(BM_CloseWindowWithCopy)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
