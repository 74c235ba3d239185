// Removing a document bundle that a window leaves behind in the private scratch directory.
#pragma once

#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Path.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Deletes the bundle when it lies in the process's private scratch directory; a bundle anywhere
// else is the user's and is never touched. True when a temporary bundle was removed.
bool deleteTemporaryBundle(const vesk::Path& bundle);
// For a document whose temporary bundle is about to be deleted: its sample files are closed as
// they are, neither cut nor flushed, on the removals' thread (the kernel takes tens of
// milliseconds to close a long one), whichever thread lets the document go.
void leaveSampleFilesForRemoval(vesk::WaveDocument& document);
// Deletes a bundle of the scratch directory on a thread of its own, one bundle after another: a
// long document's samples take seconds to go, and no window waits for them. Main thread.
void deleteTemporaryBundleLater(const vesk::Path& bundle);
// Runs the job on the removals' thread before any removal asked after this call, so a job may
// still read a bundle whose window closes after it was asked for.
void beforeLaterBundleRemovals(std::function<void()> job);
// Waits up to the limit for the removals asked so far; false when one is still under way, whose
// rest then goes with the scratch directory at the next start.
bool waitForTemporaryBundleRemovals(std::chrono::milliseconds limit);
// For tests: called on the removing thread before each removal asked from now on; empty for none.
void setTemporaryBundleRemovalHookForTesting(std::function<void()> hook);

// Beside a temporary bundle while its window holds changes not saved: a record holding the name the
// window shows, so that a start after a crash brings the bundle (written at the last finished change)
// back instead of removing it. Main thread.
void recordUnsavedChanges(const vesk::Path& bundle, const std::string& shownName);
void removeUnsavedRecord(const vesk::Path& bundle);
// A bundle of an abandoned scratch folder that its window recorded as holding unsaved changes.
struct UnsavedBundle {
    vesk::Path bundle;
    std::string shownName;
};
// The recorded bundles directly in the folder: each record a regular file, each bundle a folder, and
// neither reached through a link. Any thread.
std::vector<UnsavedBundle> unsavedBundlesIn(const std::string& folder);

// Save as into a bundle of the user's choosing: the document continues at the destination, and the
// temporary bundle it worked in until then is deleted once the move has succeeded. Saving onto
// its own bundle is a plain save. Any thread.
[[nodiscard]] vesk::status moveDocumentToBundle(vesk::WaveDocument& document, const vesk::Path& destination,
                                                vesk::WaveDocumentRevisionID revision);
