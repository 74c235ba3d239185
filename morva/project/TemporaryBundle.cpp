#include "morva/project/TemporaryBundle.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Kept to the end of the process: a removal under way when the program ends is cut short with it.
struct Removals {
    std::shared_ptr<dispatch::Queue> queue = dispatch::makeSerialQueue("Temporary bundle removal");
    std::mutex lock;
    std::condition_variable done;
    int pending = 0;
    std::function<void()> hook;
};

Removals& removals() {
    static auto* shared = new Removals;
    return *shared;
}

} // namespace

bool deleteTemporaryBundle(const vesk::Path& bundle) {
    if (bundle.string().empty() || !vesk::utils::fs::isTemporaryPath(bundle)) return false;
    if (vesk::utils::fs::deleteItemAtPath(bundle)) return true;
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
        std::lock_guard lock(shared.lock);
        ++shared.pending;
        hook = shared.hook;
    }
    shared.queue->async([bundle, hook = std::move(hook)] {
        if (hook) hook();
        if (!vesk::utils::fs::deleteItemAtPath(bundle))
            VESK_WARN("could not delete the temporary bundle %s", bundle.string().c_str());
        Removals& shared = removals();
        std::lock_guard lock(shared.lock);
        --shared.pending;
        shared.done.notify_all();
    });
}

void beforeLaterBundleRemovals(std::function<void()> job) {
    removals().queue->async(std::move(job));
}

bool waitForTemporaryBundleRemovals(std::chrono::milliseconds limit) {
    Removals& shared = removals();
    std::unique_lock lock(shared.lock);
    return shared.done.wait_for(lock, limit, [&] { return shared.pending == 0; });
}

void setTemporaryBundleRemovalHookForTesting(std::function<void()> hook) {
    Removals& shared = removals();
    std::lock_guard lock(shared.lock);
    shared.hook = std::move(hook);
}

vesk::status moveDocumentToBundle(vesk::WaveDocument& document, const vesk::Path& destination,
                                  vesk::WaveDocumentRevisionID revision) {
    const vesk::Path previous = document.path();
    auto saved = document.saveToPath(destination, revision);
    if (saved && previous.string() != document.path().string()) deleteTemporaryBundle(previous);
    return saved;
}
