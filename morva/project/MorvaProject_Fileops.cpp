// Importing a sound file into the document at the cursor.
#include "morva/project/MorvaProject.h"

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
