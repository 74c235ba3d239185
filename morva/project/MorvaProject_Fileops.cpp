// Importing a sound file into the document at the cursor, writing the document to sound files, and
// saving its bundle.
#include "morva/project/MorvaProject.h"

#include "morva/project/TemporaryBundle.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentBundle.h"
#include "vesk/foundation/Log.h"

#include <filesystem>

namespace {

// Brings a sound file into the bound document and writes revisions out as sound files, marker
// regions or a bundle. The queued methods share one shape: check for a document, then give
// enqueueLongCommand a function that does the work and returns a second one, which concludes the
// session or reports to the caller's callback. Imports run inside an editing session described by
// one shared helper. With no document, the queued methods return before enqueuing, so their
// callbacks are not called. saveBundle, moveToBundleNow and saveWorkingCopy skip the queue and
// answer with a bool.
MorvaProject::EditingSession importSession(const vesk::Path& path) {
    return {"Import: '" + std::filesystem::path(path.string()).filename().string() + "'", true,
            "MorvaProject::importFile() " + path.string(), false, false};
}

// Audio and metadata go into the same revision, so they form one edit. A failed import returns
// before the tags are read, while a failed metadata update is dropped and the import still counts
// as done.
vesk::status importInto(vesk::WaveDocument& document, MorvaProject::RevisionID revision,
                        const vesk::Path& path, vesk::Int64 offset, bool importMetadata) {
    auto imported = document.importFileAtOffset(revision, path, offset, vesk::AudioFileReaderFlags{});
    if (!imported) return imported;
    // A file without readable tags is still imported.
    if (importMetadata)
        if (auto metadata = vesk::metadataForAudioFile(path))
            (void)document.updateMetadata(revision, metadata.value());
    return true;
}

} // namespace

// The cursor is read inside the queued command, so the insert position is the one at the time the
// command runs, not at the time of this call.
void MorvaProject::importFile(const vesk::Path& path, bool importMetadata) {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    (void)bound->pause();
    const EditingSession session = importSession(path);
    enqueueLongCommand(
        [this, bound, session, path, importMetadata](RevisionID base) -> std::function<void()> {
            // The document's one cursor, limited to the revision the import starts from.
            const Int64 offset = bound->cursorPositionInFrames(base);
            auto done = runEditingSession(base, session, [&](RevisionID revision) {
                return importInto(*bound, revision, path, offset, importMetadata);
            });
            return laterConclusion(done, session);
        });
}

// Imports at frame 0 with metadata, then concludes the session, moves the start of the history and
// queues a save. The callback comes last, after the save has been tried.
void MorvaProject::readInRepresentedFile(const vesk::Path& path, std::function<void(RevisionID)> done) {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    const EditingSession session = importSession(path);
    enqueueLongCommand([this, bound, session, path, done](RevisionID base) -> std::function<void()> {
        auto imported = runEditingSession(
            base, session, [&](RevisionID revision) { return importInto(*bound, revision, path, 0, true); });
        // An empty function ends the chain here: nothing is concluded or saved, and the callback
        // is not called.
        if (!imported) return {};
        return [this, bound, session, first = imported.value(), done] {
            concludeEditingSession(first, session);
            // The empty revision goes only now that the window has left it. Kept, it only lets Undo
            // reach an empty document again, which a save then asks about.
            if (const auto started = bound->startHistoryAt(first); !started)
                VESK_WARN("the opened file's revision stays after the empty one: %s",
                          started.error().description.c_str());
            // Saved as the next long command, so nothing can change the document in between. The
            // document posts a failed save itself; the file holds what came in either way.
            enqueueLongCommand([bound, first, done](RevisionID) -> std::function<void()> {
                (void)bound->save(first);
                return [first, done] {
                    if (done) done(first);
                };
            });
        };
    });
}

// Writes the revision the caller chose and ignores the one the queue passes in, so edits made
// while the command waits do not change which revision is exported.
void MorvaProject::exportRevision(RevisionID revision, ExportRequest request, RepresentedKind represented,
                                  std::function<void(bool)> done) {
    auto bound = boundDocument();
    if (!bound) return;
    enqueueLongCommand([bound, revision, request = std::move(request), represented,
                        done = std::move(done)](RevisionID) -> std::function<void()> {
        // The file type picks the writer. A bundle takes only metadata and destination from the
        // request; the represented kind matters for sound files alone. Both results shrink to a
        // bool, so the callback gets no error details.
        const bool written =
            request.type == vesk::AudioFileTypeWaveDocument
                ? bool(saveDocumentBundleAs(*bound, revision, request.metadata, request.destination))
                : bool(exportDocument(*bound, revision, request, represented));
        return [done, written] {
            if (done) done(written);
        };
    });
}

// The marker list is moved into the command, so it stays as the caller passed it. The callback
// receives a count of failures, where 0 is the good outcome, unlike the true that exportRevision
// reports.
void MorvaProject::batchExport(RevisionID revision, std::vector<vesk::Marker> markers,
                               BatchExportRequest request, std::function<void(size_t)> done) {
    auto bound = boundDocument();
    if (!bound) return;
    enqueueLongCommand([bound, revision, markers = std::move(markers), request = std::move(request),
                        done = std::move(done)](RevisionID) -> std::function<void()> {
        const size_t failed = exportMarkerRegions(*bound, revision, markers, request);
        return [done, failed] {
            if (done) done(failed);
        };
    });
}

bool MorvaProject::saveBundle(RevisionID revision) {
    auto bound = boundDocument();
    return bound && bound->save(revision);
}

// Moves the revision the queue supplies when the command runs, not the one active at the time of
// the call.
void MorvaProject::moveToBundle(const vesk::Path& destination, std::function<void(bool)> done) {
    auto bound = boundDocument();
    if (!bound) return;
    enqueueLongCommand(
        [bound, destination, done = std::move(done)](RevisionID base) -> std::function<void()> {
            const bool moved = bool(moveDocumentToBundle(*bound, destination, base));
            return [done, moved] {
                if (done) done(moved);
            };
        });
}

// Does the move before returning, outside the queue, so it must itself rule out a locked
// interface, a running long command and a recording. False stands for a refusal as well as for a
// failed move.
bool MorvaProject::moveToBundleNow(const vesk::Path& destination) {
    auto bound = boundDocument();
    if (!bound || userInterfaceLocked || isRunningLongCommand() || isRecording()) return false;
    return bool(moveDocumentToBundle(*bound, destination, activeRevisionID()));
}

// Only a failed write is logged; a missing document or a refused command just returns false.
bool MorvaProject::saveWorkingCopy(RevisionID revision) {
    auto bound = boundDocument();
    if (!bound || !acceptsDocumentCommands()) return false;
    const auto written = bound->saveWorkingCopy(revision);
    if (!written) VESK_WARN("the working copy was not written: %s", written.error().description.c_str());
    return bool(written);
}

void MorvaProject::leaveSampleFilesForRemoval() {
    // The leading :: picks the free function. Without it the name would resolve to this method,
    // which takes no argument.
    if (auto bound = writableDocument()) ::leaveSampleFilesForRemoval(*bound);
}
