#include "platform/plugins/ChosenPlugin.h"

#include "platform/plugins/CatalogueReader.h"
#include "platform/plugins/CatalogueSession.h"
#include "platform/plugins/PluginCatalogue.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugins {

namespace {

// The worlds loaded for chosen plug-ins. Never destroyed: an effect's job may still load one as
// the process ends.
struct Chosen {
    std::mutex loadMutex; // one chosen plug-in loaded at a time
    std::mutex mutex;     // guards worlds
    // By the chosen plug-in's bundle folder, with its change as loaded.
    std::unordered_map<std::string, std::pair<int64_t, std::shared_ptr<World>>> worlds;
};
Chosen& chosen() {
    static auto* const chosen = new Chosen;
    return *chosen;
}

// A bundle's manifest, read whole up to a limit far beyond any real one; none when it is no
// regular file, cannot be read or is larger.
std::optional<std::string> manifestOf(const std::string& bundle) {
    constexpr size_t kLargestManifest = 1 << 20;
    const int fd = ::open((bundle + "/manifest.ttl").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    struct stat status {};
    bool whole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    for (char block[16384]; whole;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        text.append(block, static_cast<size_t>(n));
        whole = text.size() <= kLargestManifest;
    }
    ::close(fd);
    return whole ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

// Loading a bundle runs code only through a dynamic manifest. Its type may hide behind a Turtle
// escape, and a manifest not read whole may hold anything.
bool loadingRunsCode(const std::optional<std::string>& manifest) {
    return !manifest || manifest->find("DynManifest") != std::string::npos ||
           manifest->find("\\u") != std::string::npos || manifest->find("\\U") != std::string::npos;
}

// Data a chosen plug-in may need from other bundles: LV2 extension descriptions, and the presets and
// interfaces bundles of its own give it. A bundle that declares plug-ins is no such data: one may
// declare the chosen plug-in again, with other code.
bool isDataFor(const std::string& uri, const std::optional<std::string>& manifest) {
    if (loadingRunsCode(manifest) || manifest->find(":Plugin") != std::string::npos ||
        manifest->find("#Plugin") != std::string::npos)
        return false;
    return manifest->find("Specification") != std::string::npos ||
           manifest->find("<" + uri + ">") != std::string::npos;
}

} // namespace

void forgetChosenPlugins() {
    // Let go of outside the lock.
    std::unordered_map<std::string, std::pair<int64_t, std::shared_ptr<World>>> worlds;
    std::lock_guard lock(chosen().mutex);
    std::swap(worlds, chosen().worlds);
}

ChosenPlugin loadChosenPlugin(const std::string& uri, std::stop_token stop,
                              const std::function<void()>& looking) {
    using Refusal = ChosenPlugin::Refusal;
    bool told = false;
    const auto tellLooking = [&] {
        if (looking && !std::exchange(told, true)) looking();
    };
    // Another choice loading may be the one the scanner holds up.
    std::unique_lock loading(chosen().loadMutex, std::try_to_lock);
    if (!loading.owns_lock()) {
        tellLooking();
        loading.lock();
    }
    auto listed = listing(uri);
    if (!listed) {
        if (!latestInstalledEffects()) tellLooking();
        if (!awaitInstalledEffects(stop)) return {nullptr, Refusal::NotListed, {}};
        listed = listing(uri);
    }
    if (!listed) return {nullptr, Refusal::NotListed, {}};
    const std::string bundle = listed->info.bundle;
    struct stat status {};
    if (::stat(bundle.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {nullptr, Refusal::NotListed, bundle};
    const int64_t changed = bundleChanged(bundle, status);
    {
        std::lock_guard lock(chosen().mutex);
        const auto loaded = chosen().worlds.find(bundle);
        if (loaded != chosen().worlds.end() && loaded->second.first == changed)
            return {loaded->second.second, Refusal::None, bundle};
    }
    if (listed->mark.unreadable && listed->mark.changed == changed)
        return {nullptr, Refusal::Unreadable, bundle};
    // The data it needs from other bundles, as the scanner read them: one it could not read is
    // left out (its LV2 extension data may hang whoever loads it), and the scanner reads those new or
    // changed since, in the list this process loads, before this process does.
    std::vector<std::string> bundles{bundle};
    std::vector<bool> describe{listed->mark.changed != changed || loadingRunsCode(manifestOf(bundle))};
    std::vector<int64_t> changes{changed};
    std::optional<RememberedMarks> remembered;
    for (const BundleStamp& other : installedBundles()) {
        if (other.path == bundle || !isDataFor(uri, manifestOf(other.path))) continue;
        const std::optional<bool> readable = readableAsItIs(other, remembered);
        if (readable == false) continue;
        bundles.push_back(other.path);
        describe.push_back(!readable);
        changes.push_back(other.changed);
    }
    if (std::ranges::find(describe, true) != describe.end()) {
        tellLooking();
        std::vector<BundleReading> reading = readBundlesApart(bundles, describe, stop);
        if (reading.front().state == BundleReading::State::Unreadable) {
            markBundle(bundle, {changed, true});
            return {nullptr, Refusal::Unreadable, bundle};
        }
        if (describe.front()) {
            if (reading.front().state != BundleReading::State::Described)
                return {nullptr, stop.stop_requested() ? Refusal::NotListed : Refusal::NotRead, bundle};
            markBundle(bundle, {changed, false});
            if (std::ranges::none_of(reading.front().effects,
                                     [&](const PluginInfo& info) { return info.uri == uri; }))
                return {nullptr, Refusal::NotListed, bundle};
        }
        if (stop.stop_requested()) return {nullptr, Refusal::NotListed, bundle};
        for (size_t j = bundles.size(); j-- > 1;) {
            const bool unreadable = reading[j].state == BundleReading::State::Unreadable;
            if (unreadable || (describe[j] && reading[j].state == BundleReading::State::Described))
                markBundle(bundles[j], {changes[j], unreadable});
            if (unreadable || (describe[j] && reading[j].state != BundleReading::State::Described))
                bundles.erase(bundles.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    auto world = World::load(bundles, stop);
    if (!world) return {nullptr, Refusal::NotListed, bundle};
    std::lock_guard lock(chosen().mutex);
    chosen().worlds[bundle] = {changed, world};
    return {std::move(world), Refusal::None, bundle};
}

} // namespace plugins
