#include "morva/project/ExportPanelJobs.h"

#include "morva/project/TemporaryBundle.h"
#include "vesk/foundation/Utils.h"

vesk::status saveDocumentBundleAs(vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                                  const vesk::WaveDocumentMetadata& metadata, const vesk::Path& destination) {
    (void)document.updateMetadata(revision, metadata);
    return moveDocumentToBundle(document, destination, revision);
}

vesk::status exportDocument(vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                            const ExportRequest& request, RepresentedKind represented) {
    auto exported =
        document.exportToPath(revision, request.destination, request.type, request.format, request.flags);
    if (!exported) return exported;
    switch (represented) {
    case RepresentedKind::NativeBundle:
        (void)document.updateMetadata(revision, request.metadata);
        // A bundle deleted while open cannot be copied; the document goes on from its open files.
        if (!document.bundleLocation().empty())
            (void)document.saveToPath(vesk::utils::fs::tempFilePathWithFileExtension("mrv"), revision);
        break;
    case RepresentedKind::None:
        (void)document.save(revision);
        break;
    case RepresentedKind::SoundFile:
        break;
    }
    return exported;
}
