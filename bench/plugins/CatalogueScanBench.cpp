// The effect catalogue's scan of the installed plug-ins beside one plain lilv pass over the same
// plug-ins in the same iteration: a world of its own that reads, for every plug-in, what a
// catalogue entry needs (class, name, maker, required features and each port's kind and
// properties). The scan starts with nothing remembered (its cache folder emptied each time), so
// it reads every plug-in too. Counter "ratio" is scan time over lilv time (the goal is at most
// 1.2); "remembered_ms" is a scan that finds every bundle as the last one left it.
#include "vesk/foundation/AUCache.h"

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

size_t plainLilvPass() {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    size_t seen = 0;
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    LILV_FOREACH(plugins, i, all) {
        const LilvPlugin* plugin = lilv_plugins_get(all, i);
        benchmark::DoNotOptimize(lilv_plugin_get_class(plugin));
        lilv_node_free(lilv_plugin_get_name(plugin));
        lilv_node_free(lilv_plugin_get_author_name(plugin));
        lilv_nodes_free(lilv_plugin_get_required_features(plugin));
        for (uint32_t index = 0, count = lilv_plugin_get_num_ports(plugin); index < count; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            benchmark::DoNotOptimize(lilv_port_get_classes(plugin, port));
            lilv_nodes_free(lilv_port_get_properties(plugin, port));
        }
        ++seen;
    }
    lilv_world_free(world);
    return seen;
}

template <typename Work> double secondsFor(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CatalogueScanVersusLilv(benchmark::State& state) {
    if (!std::getenv("LV2_PATH")) setenv("LV2_PATH", "/usr/lib/lv2", 1);
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("morva-scan-bench-" + std::to_string(::getpid()));
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    vesk::AUCache catalogue;
    size_t plugins = 0;
    double scanSeconds = 0, lilvSeconds = 0;
    for (auto _ : state) {
        auto scan = [&] {
            std::filesystem::remove_all(cache);
            return secondsFor([&] { catalogue.scanSystemForAUs(); });
        };
        auto lilv = [&] { return secondsFor([&] { plugins = plainLilvPass(); }); };
        // Alternating which goes first keeps the file cache and clock warm-up from favouring either.
        if (state.iterations() % 2 == 0) {
            scanSeconds += scan();
            lilvSeconds += lilv();
        } else {
            lilvSeconds += lilv();
            scanSeconds += scan();
        }
    }
    state.counters["plugins"] = static_cast<double>(plugins);
    state.counters["entries"] = static_cast<double>(catalogue.entries().size());
    state.counters["scan_ms"] = 1e3 * scanSeconds / static_cast<double>(state.iterations());
    state.counters["lilv_ms"] = 1e3 * lilvSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = scanSeconds / lilvSeconds;
    state.counters["remembered_ms"] = 1e3 * secondsFor([&] { catalogue.scanSystemForAUs(); });
    std::filesystem::remove_all(cache);
}
BENCHMARK(BM_CatalogueScanVersusLilv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace
