#include "platform/plugins/PluginCatalogue.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListWriter.h"
#include "platform/plugins/CatalogueReader.h"
#include "platform/plugins/CatalogueSession.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugins {

namespace {

// Raised whenever what a description holds changes, so older files are written anew.
constexpr int64_t kCatalogueFormat = 1;
// A real catalogue of every plug-in Debian packages is a few hundred kilobytes.
constexpr int64_t kLargestCatalogueFile = 16 << 20;
constexpr int64_t kMostChannels = 1024;

void logProblem(const std::string& message) {
    std::fprintf(stderr, "plug-in catalogue: %s\n", message.c_str());
}

int64_t nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int64_t newestChange(const struct stat& status) {
    return std::max(nanoseconds(status.st_mtim), nanoseconds(status.st_ctim));
}

std::vector<std::string> sortedEntriesWithDots(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir))
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Hidden entries are no bundles, as for lilv.
std::vector<std::string> sortedEntries(const std::string& folder) {
    std::vector<std::string> names = sortedEntriesWithDots(folder);
    std::erase_if(names, [](const std::string& name) { return name.front() == '.'; });
    return names;
}

// --- The remembered catalogue ------------------------------------------------------------------

struct Remembered {
    int64_t changed = 0;
    bool unreadable = false; // reading it ended or hung the scanner; it lists no effects
    // It held a scan up, and what came of it was still to be told: unreadable until then, and read
    // again by a scan that is not still following it.
    bool pending = false;
    std::vector<PluginInfo> effects;
};
using RememberedBundles = std::unordered_map<std::string, Remembered>;

bool refuse(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

const foundation::PlistValue* member(const foundation::PlistValue& dictionary, const char* key,
                                     bool (foundation::PlistValue::*isKind)() const, std::string& why) {
    const foundation::PlistValue* value = dictionary.find(key);
    if (!value || !(value->*isKind)()) {
        why = std::string("\"") + key + "\" is missing or of the wrong kind";
        return nullptr;
    }
    return value;
}

bool readString(const foundation::PlistValue& dictionary, const char* key, std::string& out,
                std::string& why) {
    const auto* value = member(dictionary, key, &foundation::PlistValue::isString, why);
    if (!value) return false;
    out = *value->string();
    return true;
}

bool readInteger(const foundation::PlistValue& dictionary, const char* key, int64_t low, int64_t high,
                 int64_t& out, std::string& why) {
    const auto* value = member(dictionary, key, &foundation::PlistValue::isInteger, why);
    if (!value) return false;
    out = *value->toInt64();
    if (out < low || out > high) return refuse(why, std::string("\"") + key + "\" is out of range");
    return true;
}

bool readEffect(const foundation::PlistValue& stored, const std::string& bundle, PluginInfo& info,
                std::string& why) {
    if (!stored.isDictionary()) return refuse(why, "an effect is not a dictionary");
    int64_t kind = 0, inputs = 0, outputs = 0, usable = 0;
    if (!readString(stored, "uri", info.uri, why) || !readString(stored, "name", info.name, why) ||
        !readString(stored, "maker", info.maker, why) || !readInteger(stored, "kind", 0, 1, kind, why) ||
        !readInteger(stored, "inputs", 1, kMostChannels, inputs, why) ||
        !readInteger(stored, "outputs", 1, kMostChannels, outputs, why) ||
        !readInteger(stored, "usable", 0, 1, usable, why))
        return false;
    if (info.uri.empty()) return refuse(why, "an effect has no URI");
    info.kind = kind ? PluginKind::MusicEffect : PluginKind::Effect;
    info.audioInputs = static_cast<int>(inputs);
    info.audioOutputs = static_cast<int>(outputs);
    info.requiredFeaturesProvided = usable != 0;
    info.bundle = bundle;
    return true;
}

bool readBundles(const foundation::PlistValue& root, RememberedBundles& bundles, std::string& why) {
    int64_t format = 0;
    if (!root.isDictionary() || !readInteger(root, "format", 0, INT64_MAX, format, why))
        return refuse(why, "not a catalogue");
    if (format != kCatalogueFormat) return refuse(why, "written in another format");
    const auto* stored = member(root, "bundles", &foundation::PlistValue::isArray, why);
    if (!stored) return false;
    for (const foundation::PlistValue& entry : *stored->array()) {
        std::string path;
        Remembered bundle;
        if (!entry.isDictionary() || !readString(entry, "path", path, why) ||
            !readInteger(entry, "changed", INT64_MIN, INT64_MAX, bundle.changed, why))
            return refuse(why, why.empty() ? "a bundle is not a dictionary" : why);
        if (path.empty() || path.front() != '/') return refuse(why, "a bundle's path is not absolute");
        // Absent from the files of readable bundles.
        int64_t unreadable = 0;
        if (entry.find("unreadable") && !readInteger(entry, "unreadable", 0, 1, unreadable, why))
            return false;
        bundle.unreadable = unreadable != 0;
        int64_t pending = 0;
        if (entry.find("pending") && !readInteger(entry, "pending", 0, 1, pending, why)) return false;
        bundle.pending = pending != 0 && bundle.unreadable;
        const auto* effects = member(entry, "effects", &foundation::PlistValue::isArray, why);
        if (!effects) return false;
        for (const foundation::PlistValue& effect : *effects->array()) {
            PluginInfo info;
            if (!readEffect(effect, path, info, why)) return false;
            bundle.effects.push_back(std::move(info));
        }
        if (!bundles.emplace(std::move(path), std::move(bundle)).second)
            return refuse(why, "a bundle is listed twice");
    }
    return true;
}

// A folder where the file belongs is the user's: it is left as it is, and said once.
bool folderInThePlace(const std::string& path) {
    if (foundation::entryKind(path) != foundation::EntryKind::Directory) return false;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        logProblem(path +
                   " is a folder, so the catalogue is not remembered between starts: every start reads "
                   "every plug-in until it is moved away");
    return true;
}

// Nothing remembered when the file is missing; a file that is refused is forgotten with a word on
// the error stream, and the scan writes it anew.
RememberedBundles readRemembered(const std::string& path) {
    RememberedBundles bundles;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || folderInThePlace(path)) return bundles;
    std::string why;
    if (S_ISLNK(status.st_mode))
        why = "a symbolic link";
    else if (!S_ISREG(status.st_mode))
        why = "not a plain file";
    else if (status.st_size > kLargestCatalogueFile)
        why = "too large";
    else if (const auto root = foundation::readPropertyList(path, &why, foundation::Links::Refuse))
        readBundles(*root, bundles, why);
    if (!why.empty()) {
        logProblem(path + " is refused and written anew (" + why + ")");
        bundles.clear();
    }
    return bundles;
}

// A scan left behind as its process ended may have left its temporary file. Only the holder of
// the cache lock writes, so any such file is a leftover; links and files with other names are
// left alone.
void removeLeftoverTemporaryFiles(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = "." + target.filename().string() + ".tmp";
    for (const std::string& name : sortedEntriesWithDots(target.parent_path().string())) {
        if (!name.starts_with(prefix) || !foundation::isReplacementTemporaryName(name)) continue;
        const std::string leftover = (target.parent_path() / name).string();
        struct stat status {};
        if (lstat(leftover.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1)
            (void)::unlink(leftover.c_str());
    }
}

void writeRemembered(const std::string& path, const std::vector<BundleStamp>& bundles,
                     const std::vector<std::optional<std::vector<PluginInfo>>>& described,
                     const std::vector<bool>& unreadable, const std::vector<bool>& pending) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (folderInThePlace(path)) return;
    // A link or a special file in the place was refused when read: the file takes its place, and
    // nothing is written through it.
    const foundation::EntryKind there = foundation::entryKind(path);
    if (there == foundation::EntryKind::Link || there == foundation::EntryKind::Other)
        (void)::unlink(path.c_str());
    removeLeftoverTemporaryFiles(path);
    std::string error;
    const bool written = foundation::writePropertyListAtomically(
        [&](foundation::PropertyListWriter& writer) {
            writer.beginDictionary();
            writer.key("format");
            writer.integer(kCatalogueFormat);
            writer.key("bundles");
            writer.beginArray();
            for (size_t i = 0; i < bundles.size(); ++i) {
                if (!described[i]) continue;
                writer.beginDictionary();
                writer.key("path");
                writer.string(bundles[i].path);
                writer.key("changed");
                writer.integer(bundles[i].changed);
                if (unreadable[i]) {
                    writer.key("unreadable");
                    writer.integer(1);
                }
                if (pending[i]) {
                    writer.key("pending");
                    writer.integer(1);
                }
                writer.key("effects");
                writer.beginArray();
                for (const PluginInfo& info : *described[i]) {
                    writer.beginDictionary();
                    writer.key("uri");
                    writer.string(info.uri);
                    writer.key("name");
                    writer.string(info.name);
                    writer.key("maker");
                    writer.string(info.maker);
                    writer.key("kind");
                    writer.integer(info.kind == PluginKind::MusicEffect ? 1 : 0);
                    writer.key("inputs");
                    writer.integer(info.audioInputs);
                    writer.key("outputs");
                    writer.integer(info.audioOutputs);
                    writer.key("usable");
                    writer.integer(info.requiredFeaturesProvided ? 1 : 0);
                    writer.endDictionary();
                }
                writer.endArray();
                writer.endDictionary();
            }
            writer.endArray();
            writer.endDictionary();
        },
        path, &error, foundation::Links::Refuse);
    if (!written) logProblem("could not remember the catalogue in " + path + ": " + error);
}

// The latest scan's list and this session's marks. Never destroyed: a scan left running as the
// process ends may still reach it.
struct Latest {
    std::mutex scanMutex; // one scan at a time
    std::mutex mutex;     // guards the rest
    std::shared_ptr<const std::vector<PluginInfo>> effects;
    std::vector<std::string> unreadable;
    // The bundles set aside whose scanner this process still follows, by path, as they were then.
    std::vector<BundleStamp> following;
    // By bundle folder: kept whether or not the catalogue could be remembered.
    std::unordered_map<std::string, Mark> marks;
    // Counts the lists made the latest, scans' and settled bundles' alike.
    uint64_t generation = 0;
    std::function<void(const InstalledEffects&)> laterHandler;
};
Latest& latest() {
    static auto* const latest = new Latest;
    return *latest;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? home : "";
}

} // namespace

// A file in a bundle replaced or touched changes its own times; one added, renamed or removed
// changes the folder's.
int64_t bundleChanged(const std::string& folder, const struct stat& folderStatus) {
    int64_t changed = newestChange(folderStatus);
    for (const std::string& name : sortedEntries(folder)) {
        struct stat status {};
        if (stat((folder + "/" + name).c_str(), &status) == 0 ||
            lstat((folder + "/" + name).c_str(), &status) == 0)
            changed = std::max(changed, newestChange(status));
    }
    return changed;
}

std::vector<std::string> pluginPath() {
    const char* variable = std::getenv("LV2_PATH");
    const std::string path = variable ? variable
                                      : "~/.lv2:/usr/lib/" MORVA_LIBRARY_ARCHITECTURE
                                        "/lv2:/usr/lib/lv2:/usr/local/lib/lv2";
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.starts_with("~/")) {
            const std::string home = homeFolder();
            if (home.empty()) continue;
            folder = home + folder.substr(1);
        }
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (!folder.empty()) folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<BundleStamp> installedBundles() {
    std::vector<BundleStamp> bundles;
    for (const std::string& folder : pluginPath()) {
        for (const std::string& name : sortedEntries(folder)) {
            const std::string path = folder + "/" + name;
            struct stat status {
            }, manifest{};
            if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                stat((path + "/manifest.ttl").c_str(), &manifest) != 0 || !S_ISREG(manifest.st_mode))
                continue;
            if (std::any_of(bundles.begin(), bundles.end(),
                            [&](const BundleStamp& b) { return b.path == path; }))
                continue;
            bundles.push_back({path, bundleChanged(path, status)});
        }
    }
    return bundles;
}

std::string catalogueCachePath() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string folder = xdg && xdg[0] == '/' ? std::string(xdg) : "";
    if (folder.empty()) {
        const std::string home = homeFolder();
        if (home.empty()) return "";
        folder = home + "/.cache";
    }
    return folder + "/morva/plugins.plist";
}

namespace {

// Held while a scan reads and writes the remembered file, so that processes that start together
// (test programs, mostly) describe the plug-ins once: the others wait and then find them
// remembered. Released when the scan ends, or with the process.
class CacheLock {
public:
    explicit CacheLock(const std::string& cachePath) {
        if (cachePath.empty()) return;
        const std::filesystem::path folder = std::filesystem::path(cachePath).parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        m_fd = ::open((folder / "plugins.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CacheLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int m_fd = -1;
};

bool isFollowed(const BundleStamp& bundle) {
    std::lock_guard lock(latest().mutex);
    return std::ranges::any_of(latest().following, [&](const BundleStamp& followed) {
        return followed.path == bundle.path && followed.changed == bundle.changed;
    });
}

void follow(const BundleStamp& bundle) {
    std::lock_guard lock(latest().mutex);
    latest().following.push_back(bundle);
}

// The latest list with what came of a bundle set aside, if this session still takes that bundle
// as it was then (a later scan may have read it anew meanwhile); none before a first list. Called
// with the latest's mutex held.
std::optional<InstalledEffects> latestWithSettled(const BundleStamp& bundle, const BundleReading& reading) {
    const bool unreadable = reading.state == BundleReading::State::Unreadable;
    const auto marked = latest().marks.find(bundle.path);
    if (reading.state == BundleReading::State::NotRead || !latest().effects ||
        marked == latest().marks.end() || marked->second.changed != bundle.changed)
        return std::nullopt;
    marked->second.unreadable = unreadable;
    std::vector<PluginInfo> effects = *latest().effects;
    if (unreadable) {
        if (std::ranges::find(latest().unreadable, bundle.path) != latest().unreadable.end())
            return std::nullopt;
        latest().unreadable.push_back(bundle.path);
    } else {
        // A URI listed already stays as the bundle first on the path describes it.
        for (const PluginInfo& info : reading.effects)
            if (std::ranges::find(effects, info.uri, &PluginInfo::uri) == effects.end())
                effects.push_back(info);
        std::stable_sort(effects.begin(), effects.end(),
                         [](const PluginInfo& a, const PluginInfo& b) { return a.uri < b.uri; });
        latest().effects = std::make_shared<const std::vector<PluginInfo>>(effects);
    }
    return InstalledEffects{std::move(effects), latest().unreadable, ++latest().generation};
}

// What came of a bundle set aside, remembered in place of its pending entry if that is still there
// as it was.
void rememberSettled(const std::string& cachePath, const BundleStamp& bundle, BundleReading reading) {
    const bool unreadable = reading.state == BundleReading::State::Unreadable;
    if (cachePath.empty()) return;
    RememberedBundles remembered = readRemembered(cachePath);
    const auto found = remembered.find(bundle.path);
    if (found == remembered.end() || !found->second.pending || found->second.changed != bundle.changed)
        return;
    if (reading.state == BundleReading::State::NotRead)
        remembered.erase(found);
    else
        found->second = {bundle.changed, unreadable, false, std::move(reading.effects)};
    // Each remembered as it was read, in path order.
    std::vector<BundleStamp> stamps;
    std::vector<std::optional<std::vector<PluginInfo>>> described;
    std::vector<bool> unreadables, pendings;
    for (const BundleStamp& installed : installedBundles()) {
        const auto entry = remembered.find(installed.path);
        if (entry == remembered.end()) continue;
        stamps.push_back({installed.path, entry->second.changed});
        described.push_back(std::move(entry->second.effects));
        unreadables.push_back(entry->second.unreadable);
        pendings.push_back(entry->second.pending);
    }
    writeRemembered(cachePath, stamps, described, unreadables, pendings);
}

// What came of a bundle set aside: made part of the latest list, told to the later handler, and
// remembered in place of its pending entry, if that is still there as it was.
void settleSetAside(const std::string& cachePath, const BundleStamp& bundle, BundleReading reading) {
    // After the scan that set it aside has made its list the latest (and written the catalogue), so
    // that neither hides what came of it.
    const std::lock_guard scanning(latest().scanMutex);
    const CacheLock otherProcesses(cachePath);
    std::optional<InstalledEffects> settled;
    std::function<void(const InstalledEffects&)> handler;
    {
        std::lock_guard lock(latest().mutex);
        std::erase_if(latest().following,
                      [&](const BundleStamp& followed) { return followed.path == bundle.path; });
        settled = latestWithSettled(bundle, reading);
        handler = latest().laterHandler;
    }
    rememberSettled(cachePath, bundle, std::move(reading));
    if (settled && handler) handler(*settled);
}

} // namespace

void setLaterInstalledEffectsHandler(std::function<void(const InstalledEffects&)> handler) {
    std::lock_guard lock(latest().mutex);
    latest().laterHandler = std::move(handler);
}

std::optional<InstalledEffects> scanInstalledEffects(std::stop_token stop) {
    std::lock_guard scanning(latest().scanMutex);
    const std::string cachePath = catalogueCachePath();
    const CacheLock otherProcesses(cachePath);
    const std::vector<BundleStamp> bundles = installedBundles();
    RememberedBundles remembered = cachePath.empty() ? RememberedBundles{} : readRemembered(cachePath);

    // Each bundle's effects, from the remembered file where the bundle is as it was then.
    std::vector<std::optional<std::vector<PluginInfo>>> described(bundles.size());
    std::vector<bool> unreadable(bundles.size(), false), pending(bundles.size(), false);
    size_t stillThere = 0;
    for (size_t i = 0; i < bundles.size(); ++i) {
        const auto found = remembered.find(bundles[i].path);
        if (found == remembered.end()) continue;
        ++stillThere;
        if (found->second.changed != bundles[i].changed) continue;
        if (found->second.pending && !isFollowed(bundles[i])) continue;
        described[i] = std::move(found->second.effects);
        unreadable[i] = found->second.unreadable;
        pending[i] = found->second.pending;
    }
    const bool anyNew = std::any_of(described.begin(), described.end(), [](const auto& d) { return !d; });
    bool stopped = false;
    if (anyNew) {
        // Every readable manifest is read, so that a plug-in is known as lilv knows it; only the
        // new or changed bundles' plug-ins are described.
        std::vector<std::string> folders;
        std::vector<bool> describe;
        std::vector<size_t> places;
        for (size_t i = 0; i < bundles.size(); ++i) {
            if (unreadable[i]) continue;
            folders.push_back(bundles[i].path);
            describe.push_back(!described[i]);
            places.push_back(i);
        }
        // A bundle that holds the others up is followed apart; the scan goes on without it.
        const auto later = [cachePath, places, bundles](size_t bundle, BundleReading reading) {
            settleSetAside(cachePath, bundles[places[bundle]], std::move(reading));
        };
        std::vector<BundleReading> readings =
            readBundlesApart(folders, describe, stop, kScannerStepLimit, kScannerPatience, later);
        for (size_t j = 0; j < places.size(); ++j) {
            BundleReading& reading = readings[j];
            if (reading.state == BundleReading::State::Described)
                described[places[j]] = std::move(reading.effects);
            if (reading.state == BundleReading::State::Unreadable ||
                reading.state == BundleReading::State::SetAside) {
                described[places[j]] = std::vector<PluginInfo>{};
                unreadable[places[j]] = true;
                pending[places[j]] = reading.state == BundleReading::State::SetAside;
                // Settled only once this scan has written it, as its follower waits for the lock.
                if (pending[places[j]]) follow(bundles[places[j]]);
            }
        }
        stopped = stop.stop_requested();
    }
    if ((anyNew || stillThere != remembered.size()) && !cachePath.empty())
        writeRemembered(cachePath, bundles, described, unreadable, pending);
    if (stopped) return std::nullopt;

    // A bundle the scanner could not be run for lists nothing now, and is read again next time.
    std::vector<PluginInfo> effects;
    std::vector<std::string> unreadableFolders;
    for (size_t i = 0; i < bundles.size(); ++i) {
        if (unreadable[i] && !pending[i]) unreadableFolders.push_back(bundles[i].path);
        for (PluginInfo& info : described[i].value_or(std::vector<PluginInfo>{}))
            effects.push_back(std::move(info));
    }
    std::stable_sort(effects.begin(), effects.end(),
                     [](const PluginInfo& a, const PluginInfo& b) { return a.uri < b.uri; });
    uint64_t generation = 0;
    effects.erase(std::unique(effects.begin(), effects.end(),
                              [](const PluginInfo& a, const PluginInfo& b) { return a.uri == b.uri; }),
                  effects.end());
    {
        std::lock_guard lock(latest().mutex);
        latest().effects = std::make_shared<const std::vector<PluginInfo>>(effects);
        latest().unreadable = unreadableFolders;
        for (size_t i = 0; i < bundles.size(); ++i)
            if (described[i]) latest().marks[bundles[i].path] = {bundles[i].changed, unreadable[i]};
        generation = ++latest().generation;
    }
    return InstalledEffects{std::move(effects), std::move(unreadableFolders), generation};
}

std::vector<std::string> latestUnreadableBundles() {
    std::lock_guard lock(latest().mutex);
    return latest().unreadable;
}

std::shared_ptr<const std::vector<PluginInfo>> latestInstalledEffects() {
    std::lock_guard lock(latest().mutex);
    return latest().effects;
}

std::shared_ptr<const std::vector<PluginInfo>> awaitInstalledEffects(std::stop_token stop) {
    {
        // A scan running holds this until its list is the latest.
        std::lock_guard scanning(latest().scanMutex);
        if (auto effects = latestInstalledEffects()) return effects;
    }
    (void)scanInstalledEffects(stop);
    return latestInstalledEffects();
}

void forgetInstalledEffects() {
    {
        std::lock_guard lock(latest().mutex);
        latest().effects.reset();
        latest().unreadable.clear();
        latest().marks.clear();
    }
    forgetChosenPlugins();
}

std::optional<Listing> listing(const std::string& uri) {
    std::optional<Listing> found;
    if (const auto effects = latestInstalledEffects()) {
        const auto at = std::lower_bound(
            effects->begin(), effects->end(), uri,
            [](const PluginInfo& info, const std::string& wanted) { return info.uri < wanted; });
        if (at != effects->end() && at->uri == uri) found = Listing{*at, {}};
    } else if (const std::string cachePath = catalogueCachePath(); !cachePath.empty()) {
        const RememberedBundles remembered = readRemembered(cachePath);
        for (const BundleStamp& installed : installedBundles()) {
            const auto bundle = remembered.find(installed.path);
            if (bundle == remembered.end()) continue;
            const auto info = std::ranges::find(bundle->second.effects, uri, &PluginInfo::uri);
            if (info == bundle->second.effects.end()) continue;
            found = Listing{*info, {bundle->second.changed, bundle->second.unreadable}};
            break;
        }
    }
    if (!found) return found;
    std::lock_guard lock(latest().mutex);
    if (const auto marked = latest().marks.find(found->info.bundle); marked != latest().marks.end())
        found->mark = marked->second;
    return found;
}

void markBundle(const std::string& bundle, Mark mark) {
    std::lock_guard lock(latest().mutex);
    latest().marks[bundle] = mark;
}

std::optional<bool> readableAsItIs(const BundleStamp& bundle, std::optional<RememberedMarks>& remembered) {
    {
        std::lock_guard lock(latest().mutex);
        if (const auto marked = latest().marks.find(bundle.path); marked != latest().marks.end())
            return marked->second.changed == bundle.changed ? std::optional<bool>(!marked->second.unreadable)
                                                            : std::nullopt;
    }
    if (!remembered) {
        remembered.emplace();
        if (const std::string cachePath = catalogueCachePath(); !cachePath.empty())
            for (const auto& [path, entry] : readRemembered(cachePath))
                (*remembered)[path] = {entry.changed, entry.unreadable};
    }
    const auto found = remembered->find(bundle.path);
    if (found == remembered->end() || found->second.changed != bundle.changed) return std::nullopt;
    return !found->second.unreadable;
}

std::optional<PluginInfo> listedEffect(const std::string& uri) {
    auto found = listing(uri);
    if (!found) return std::nullopt;
    return std::move(found->info);
}

} // namespace plugins
