#include "morva/project/ExportPanelJobs.h"

#include "morva/project/TemporaryBundle.h"
#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <string>
#include <vector>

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

RepresentedFileKind representedFileKind(const vesk::Path& path) {
    RepresentedFileKind kind;
    const vesk::AudioFileType type = vesk::AudioFileTypeByFilename(path);
    if (type != vesk::AudioFileTypeWAV && type != vesk::AudioFileTypeAIFF && type != vesk::AudioFileTypeM4A &&
        type != vesk::AudioFileTypeOGG)
        return kind;
    auto inspector = vesk::AudioFileInspector::AudioFileInspectorForFile(path);
    if (!inspector->inspectFile(path)) return kind;
    kind.appleLossless = inspector->isAppleLossless();
    kind.aiffc = inspector->isAIFFC();
    kind.opus = inspector->isOpus();
    kind.chunksNotKept = vesk::chunksNotKept(path);
    if (type == vesk::AudioFileTypeWAV || kind.aiffc) kind.floatSamples = inspector->is32BitIEEEFloat();
    if (const auto format = inspector->audioFormat()) kind.bytePerSample = format.value().bytePerSample;
    return kind;
}

ExportRequest saveInPlaceRequest(const vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                                 const vesk::Path& path, const RepresentedFileKind& kind) {
    ExportRequest request{path,
                          vesk::AudioFileTypeByFilename(path),
                          document.proposedExportFormat(revision),
                          {},
                          document.metadata(revision)};
    request.flags.useAppleLossless = kind.appleLossless;
    request.flags.aiffc = kind.aiffc;
    request.flags.opus = kind.opus;
    request.flags.writeMetadata = true;
    request.flags.metadata = request.metadata;
    request.flags.interleaved = true;
    request.flags.floatSamples = kind.floatSamples;
    request.flags.bitrate = 0;
    request.flags.ditherMode = 2;
    return request;
}

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

const char* words(vesk::ChunkNotKept chunk) {
    switch (chunk) {
    case vesk::ChunkNotKept::CuePoints:
        return "cue points";
    case vesk::ChunkNotKept::CuePointNames:
        return "names of cue points";
    case vesk::ChunkNotKept::Loops:
        return "loops";
    case vesk::ChunkNotKept::BroadcastDescription:
        return "a broadcast description";
    case vesk::ChunkNotKept::Comments:
        return "timed comments";
    }
    return "";
}

} // namespace

std::string whatSaveDrops(const RepresentedFileKind& kind) {
    std::vector<std::string> dropped;
    for (const vesk::ChunkNotKept chunk : kind.chunksNotKept)
        dropped.push_back(words(chunk));
    return listed(dropped);
}

std::string whatTheFileCannotKeep(const ExportRequest& request, const RepresentedFileKind& kind) {
    vesk::AudioFormat held = request.format;
    held.bytePerSample = std::min(held.bytePerSample, kind.bytePerSample);
    const vesk::AudioFormat kept = vesk::AudioFileWriter::storedFormat(request.type, request.flags, held);
    std::vector<std::string> losses;
    if (kept.channelCount < held.channelCount)
        losses.push_back(std::to_string(kept.channelCount) + " of its " + std::to_string(held.channelCount) +
                         " channels");
    if (kept.sampleRate != held.sampleRate)
        losses.push_back(std::to_string(int(kept.sampleRate)) + " Hz instead of " +
                         std::to_string(int(held.sampleRate)) + " Hz");
    // A lossy kind stores no sample width.
    if (kept.bytePerSample != 0 && kept.bytePerSample < held.bytePerSample)
        losses.push_back(std::to_string(kept.bytePerSample * 8) + "-bit samples instead of " +
                         std::to_string(held.bytePerSample * 8) + "-bit");
    return listed(losses);
}
