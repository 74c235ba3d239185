#include "morva/project/TemporaryBundle.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/PendingBlocks.h"
#include "platform/foundation/File.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace {

// Kept to the end of the process: a removal under way when the program ends is cut short with it.
struct Removals {
    std::shared_ptr<dispatch::Queue> queue = dispatch::makeSerialQueue("Temporary bundle removal");
    dispatch::PendingBlocks pending;
    std::mutex hookLock;
    std::function<void()> hook;
};

Removals& removals() {
    static auto* shared = new Removals;
    return *shared;
}

// A file made or removed in the bundle while it goes (a peak file of a job that has just ended)
// stops one pass; the next goes on from what is left. Each pass that still finds the bundle has
// removed something, so a handful ends it unless something keeps writing there.
constexpr int kRemovalPasses = 8;

bool removeWhole(const vesk::Path& bundle) {
    for (int pass = 0; pass < kRemovalPasses; ++pass) {
        if (vesk::utils::fs::deleteItemAtPath(bundle)) return true;
        std::error_code ec;
        if (std::filesystem::symlink_status(bundle.string(), ec).type() ==
            std::filesystem::file_type::not_found)
            return pass > 0;
    }
    return false;
}

} // namespace

bool deleteTemporaryBundle(const vesk::Path& bundle) {
    if (bundle.string().empty() || !vesk::utils::fs::isTemporaryPath(bundle)) return false;
    if (removeWhole(bundle)) return true;
    VESK_WARN("could not delete the temporary bundle %s", bundle.string().c_str());
    return false;
}

void leaveSampleFilesForRemoval(vesk::WaveDocument& document) {
    if (const auto clip = document.audioClip())
        clip->leaveSampleFilesOnClose([](foundation::File file) {
            removals().queue->async(
                [file = std::make_shared<foundation::File>(std::move(file))] { file->close(); });
        });
}

void deleteTemporaryBundleLater(const vesk::Path& bundle) {
    // Checked here: the scratch directory's own record may be gone when a late job runs at exit.
    if (bundle.string().empty() || !vesk::utils::fs::isTemporaryPath(bundle)) return;
    Removals& shared = removals();
    std::function<void()> hook;
    {
        std::lock_guard lock(shared.hookLock);
        hook = shared.hook;
    }
    shared.pending.async(*shared.queue, [bundle, hook = std::move(hook)] {
        if (hook) hook();
        if (!removeWhole(bundle))
            VESK_WARN("could not delete the temporary bundle %s", bundle.string().c_str());
    });
}

void beforeLaterBundleRemovals(std::function<void()> job) {
    removals().queue->async(std::move(job));
}

bool waitForTemporaryBundleRemovals(std::chrono::milliseconds limit) {
    return removals().pending.waitUntilNone(limit);
}

void setTemporaryBundleRemovalHookForTesting(std::function<void()> hook) {
    Removals& shared = removals();
    std::lock_guard lock(shared.hookLock);
    shared.hook = std::move(hook);
}

namespace {

constexpr std::string_view kUnsavedRecordSuffix = ".unsaved";
// A shown name is a file's name: anything longer is not one of ours.
constexpr size_t kLongestShownName = 4096;

std::string unsavedRecordPath(const vesk::Path& bundle) {
    return bundle.string() + std::string(kUnsavedRecordSuffix);
}

} // namespace

void recordUnsavedChanges(const vesk::Path& bundle, const std::string& shownName) {
    // Written whole or not at all, so that a kill never leaves half a name.
    const std::string record = unsavedRecordPath(bundle);
    const std::string written = record + ".new";
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool done =
        fd >= 0 &&
        ::write(fd, shownName.data(), shownName.size()) == static_cast<ssize_t>(shownName.size()) &&
        ::close(fd) == 0 && ::rename(written.c_str(), record.c_str()) == 0;
    if (!done) {
        if (fd >= 0) ::unlink(written.c_str());
        VESK_WARN("the unsaved changes of %s could not be recorded: %s", bundle.string().c_str(),
                  std::strerror(errno));
    }
}

void removeUnsavedRecord(const vesk::Path& bundle) {
    if (::unlink(unsavedRecordPath(bundle).c_str()) != 0 && errno != ENOENT)
        VESK_WARN("the record of %s could not be removed: %s", bundle.string().c_str(), std::strerror(errno));
}

std::vector<UnsavedBundle> unsavedBundlesIn(const std::string& folder) {
    std::vector<UnsavedBundle> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(kUnsavedRecordSuffix) || name.size() == kUnsavedRecordSuffix.size()) continue;
        const std::string bundle = folder + "/" + name.substr(0, name.size() - kUnsavedRecordSuffix.size());
        std::error_code kind;
        if (!entry.is_regular_file(kind) || entry.is_symlink(kind) ||
            std::filesystem::symlink_status(bundle, kind).type() != std::filesystem::file_type::directory)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        std::string shownName(kLongestShownName, '\0');
        const ssize_t got = ::read(fd, shownName.data(), shownName.size());
        ::close(fd);
        if (got <= 0) continue;
        shownName.resize(static_cast<size_t>(got));
        found.push_back({vesk::Path(bundle), std::move(shownName)});
    }
    return found;
}

vesk::status moveDocumentToBundle(vesk::WaveDocument& document, const vesk::Path& destination,
                                  vesk::WaveDocumentRevisionID revision) {
    const vesk::Path previous = document.path();
    auto saved = document.saveToPath(destination, revision);
    if (saved && previous.string() != document.path().string()) deleteTemporaryBundle(previous);
    return saved;
}
