// Importing a sound file into the document at the cursor, writing the document to sound files, and
// saving its bundle.
#include "morva/project/MorvaProject.h"

#include "morva/project/TemporaryBundle.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentBundle.h"

#include <filesystem>

void MorvaProject::importFile(const vesk::Path& path, bool importMetadata, bool saveAfterwards) {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    (void)bound->pause();
    const EditingSession session{"Import: '" + std::filesystem::path(path.string()).filename().string() + "'",
                                 true, "MorvaProject::importFile() " + path.string(), false, false};
    enqueueLongCommand([this, bound, session, path, importMetadata,
                        saveAfterwards](RevisionID base) -> std::function<void()> {
        // The document's one cursor, limited to the revision the import starts from.
        const Int64 offset = bound->cursorPositionInFrames(base);
        auto done = runEditingSession(base, session, [&](RevisionID revision) -> vesk::status {
            auto imported = bound->importFileAtOffset(revision, path, offset, vesk::AudioFileReaderFlags{});
            if (!imported) return imported;
            // A file without readable tags is still imported.
            if (importMetadata)
                if (auto metadata = vesk::metadataForAudioFile(path))
                    (void)bound->updateMetadata(revision, metadata.value());
            return true;
        });
        // The document posts a failed save itself; the import stands either way.
        if (done && saveAfterwards) (void)bound->save(done.value());
        return laterConclusion(done, session);
    });
}

void MorvaProject::exportRevision(RevisionID revision, ExportRequest request, RepresentedKind represented,
                                  std::function<void(bool)> done) {
    auto bound = boundDocument();
    if (!bound) return;
    enqueueLongCommand([bound, revision, request = std::move(request), represented,
                        done = std::move(done)](RevisionID) -> std::function<void()> {
        const bool written =
            request.type == vesk::AudioFileTypeWaveDocument
                ? bool(saveDocumentBundleAs(*bound, revision, request.metadata, request.destination))
                : bool(exportDocument(*bound, revision, request, represented));
        return [done, written] {
            if (done) done(written);
        };
    });
}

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

void MorvaProject::leaveSampleFilesForRemoval() {
    if (auto bound = writableDocument()) ::leaveSampleFilesForRemoval(*bound);
}
