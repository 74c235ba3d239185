/*
 * Writes documents to bundles and sound files, and works out beforehand what a save in place would
 * lose. For such a save, representedFileKind reads the existing file, saveInPlaceRequest turns the
 * result into a request, and exportDocument carries that out. The same file kind feeds
 * whatSaveDrops and whatTheFileCannotKeep, which with markersSaveDrops put the losses into words.
 * Those three change nothing and answer an empty string when there is nothing to tell.
 */
#include "morva/project/ExportPanelJobs.h"

#include "morva/project/TemporaryBundle.h"
#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <string>
#include <vector>

// The tags go onto the revision before the move, so that the bundle is written with them. Their
// own result is ignored: the status answered is that of the move.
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
    // Reached after a successful export. Of the three cases, the native bundle alone stores the
    // request's tags on the revision.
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
    // Every kind Save writes has chunks or tags of its own that a save may drop.
    kind.chunksNotKept = vesk::chunksNotKept(path);
    // Other types leave here with their chunk list filled in and the remaining fields at their
    // defaults.
    if (type != vesk::AudioFileTypeWAV && type != vesk::AudioFileTypeAIFF && type != vesk::AudioFileTypeM4A &&
        type != vesk::AudioFileTypeOGG)
        return kind;
    auto inspector = vesk::AudioFileInspector::AudioFileInspectorForFile(path);
    // A failed inspection answers a fresh default, without the chunk list gathered above.
    if (!inspector->inspectFile(path)) return {};
    kind.appleLossless = inspector->isAppleLossless();
    kind.aiffc = inspector->isAIFFC();
    kind.opus = inspector->isOpus();
    // Plain AIFF, MPEG-4 and Ogg files keep the default of true; the inspector's answer is taken
    // for WAVE and AIFF-C.
    if (type == vesk::AudioFileTypeWAV || kind.aiffc) kind.floatSamples = inspector->is32BitIEEEFloat();
    // Without a format the width stays 0, which whatTheFileCannotKeep reads as no width to lose.
    if (const auto format = inspector->audioFormat()) kind.bytePerSample = format.value().bytePerSample;
    return kind;
}

ExportRequest saveInPlaceRequest(const vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision,
                                 const vesk::Path& path, const RepresentedFileKind& kind) {
    // The values are matched to ExportRequest's fields by position, so a change to the order there
    // must be made here too.
    ExportRequest request{path,
                          vesk::AudioFileTypeByFilename(path),
                          document.proposedExportFormat(revision),
                          {},
                          document.metadata(revision)};
    // The file name gives the type but not the coding inside it: an MPEG-4 file may hold AAC or
    // Apple Lossless. These three flags carry over what the inspection found.
    request.flags.useAppleLossless = kind.appleLossless;
    request.flags.aiffc = kind.aiffc;
    request.flags.opus = kind.opus;
    request.flags.writeMetadata = true;
    // The tags travel twice: in the flags for the sound file's writer, and in the request itself
    // for exportDocument's bundle step.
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
    // The first item is tested before the last, so a single item gets no " and "; of two items the
    // second is already the last and gets no comma.
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// The text doubles as the key by which whatSaveDrops finds repeats, so entries meant to merge need
// identical wording. The plural flag chooses between "them" and "it" at the sentence's end.
struct ChunkWords {
    std::string text;
    bool plural = false;
};

// A chunk's four characters as they can be shown: a crafted file may put anything there.
std::string shownId(std::string id) {
    // Bytes from 0x80 up become "?" whether char is signed or not: as negative values they fail
    // the first test, as positive ones the second.
    for (char& c : id)
        if (c < 0x20 || c > 0x7e) c = '?';
    return id;
}

// What the user knows the chunk as; its four characters when it has no common name.
ChunkWords words(const vesk::ChunkNotKept& chunk) {
    // Ids are compared exactly, with case and padding spaces, which is why "MARK" and "mark" each
    // have a row. An empty list type matches just a chunk that has none.
    static const struct {
        const char* id;
        const char* listType;
        ChunkWords words;
    } kNamed[] = {
        {"cue ", "", {"cue points", true}},
        {"MARK", "", {"cue points", true}},
        {"LIST", "adtl", {"names of cue points", true}},
        {"smpl", "", {"loops", true}},
        {"INST", "", {"loops", true}},
        {"inst", "", {"an instrument description", false}},
        {"bext", "", {"a broadcast description", false}},
        {"cart", "", {"a broadcast cart description", false}},
        {"iXML", "", {"a recorder\u2019s iXML notes", true}},
        {"axml", "", {"an XML description", false}},
        {"acid", "", {"tempo and beat information", false}},
        {"ID3 ", "", {"ID3 tags", true}},
        {"id3 ", "", {"ID3 tags", true}},
        {"COMT", "", {"timed comments", true}},
        {"ANNO", "", {"annotations", true}},
        {"APPL", "", {"another program\u2019s data", false}},
        {"mark", "", {"cue points", true}},
        {"regn", "", {"regions", true}},
        {"strg", "", {"names of cue points", true}},
        {"uuid", "", {"another program\u2019s data", false}},
        {"edct", "", {"timed comments", true}},
        {"midi", "", {"MIDI data", false}},
    };
    for (const auto& named : kNamed)
        if (chunk.id == named.id && chunk.listType == named.listType) return named.words;
    // A LIST chunk of type INFO has no row above and comes out as "LIST/INFO".
    const std::string id = chunk.listType.empty() ? chunk.id : chunk.id + "/" + chunk.listType;
    return {"a \u201c" + shownId(id) + "\u201d chunk", false};
}

} // namespace

std::string whatSaveDrops(const RepresentedFileKind& kind) {
    std::vector<std::string> dropped;
    bool plural = false;
    for (const vesk::ChunkNotKept& chunk : kind.chunksNotKept.chunks) {
        const ChunkWords named = words(chunk);
        // Cue points and loops have a chunk in each file kind: named once.
        if (std::find(dropped.begin(), dropped.end(), named.text) != dropped.end()) continue;
        dropped.push_back(named.text);
        plural = plural || named.plural;
    }
    // A crafted file may hold thousands of kinds: the question names a few and counts the rest.
    constexpr size_t kMostNamed = 6;
    if (dropped.size() > kMostNamed) {
        // The count takes the last of the six places: nine kinds give five names and "4 other
        // kinds of chunk". As seven is the least that gets here, the count is at least 2 and the
        // plural wording fits.
        const size_t more = dropped.size() - (kMostNamed - 1);
        dropped.resize(kMostNamed - 1);
        dropped.push_back(std::to_string(more) + " other kinds of chunk");
    }
    const std::vector<std::string>& fields = kind.chunksNotKept.tags;
    if (!fields.empty()) {
        // Tags have their own limit of six, whatever the chunks used up: six are all named, while
        // eight give five names and "3 other tags".
        const size_t named =
            std::min(fields.size(), fields.size() > kMostNamed ? kMostNamed - 1 : kMostNamed);
        dropped.insert(dropped.end(), fields.begin(), fields.begin() + std::ptrdiff_t(named));
        if (named < fields.size()) dropped.push_back(std::to_string(fields.size() - named) + " other tags");
        plural = plural || fields.size() > 1;
    }
    // This entry alone is enough to make the answer non-empty, so a file not looked through to its
    // end is not passed off as losing nothing.
    if (kind.chunksNotKept.moreThanWalked) {
        dropped.push_back("more chunks than Morva looks through");
        plural = true;
    }
    if (dropped.empty()) return {};
    // One entry can still be plural: "cue points" alone takes "them", "MIDI data" alone takes
    // "it".
    return "It holds " + listed(dropped) + " that Morva does not keep: saving drops " +
           (plural || dropped.size() > 1 ? "them." : "it.");
}

std::string whatTheFileCannotKeep(const ExportRequest& request, const vesk::AudioFormat& document,
                                  const RepresentedFileKind& kind) {
    vesk::AudioFormat held = document;
    // The smaller width is what there is to lose. A document at 4 bytes per sample, opened from a
    // 2-byte file, holds 2, so writing 16-bit again reports no loss.
    held.bytePerSample = std::min(held.bytePerSample, kind.bytePerSample);
    // Losses are measured against what the writer says it will store, not against the format
    // requested.
    const vesk::AudioFormat kept =
        vesk::AudioFileWriter::storedFormat(request.type, request.flags, request.format);
    std::vector<std::string> losses;
    // Extra channels are no loss, whereas the rate below is reported when it differs in either
    // direction.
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

namespace {

// "a marker (“A”)", "5 regions (“A”, “B”, “C” and 2 more)", "2 markers": the captions a user gave.
std::string counted(const std::vector<const vesk::Marker*>& markers, const char* one, const char* many) {
    constexpr size_t kNamed = 3;
    if (markers.empty()) return {};
    std::string text =
        markers.size() == 1 ? std::string("a ") + one : std::to_string(markers.size()) + " " + many;
    std::vector<std::string> names;
    size_t unnamed = 0;
    for (const vesk::Marker* marker : markers) {
        // Whatever is not named here is counted as "more", be it a marker without a caption or one
        // past the third name. Captions A, B, none, C and D give three names and "2 more".
        if (names.size() < kNamed && !marker->caption.empty())
            names.push_back("\u201C" + vesk::utils::str::excerpt(marker->caption, 40) + "\u201D");
        else
            ++unnamed;
    }
    // Without this return, two markers lacking captions would read "2 markers (2 more)".
    if (names.empty()) return text;
    if (unnamed > 0) names.push_back(std::to_string(unnamed) + " more");
    return text + " (" + listed(names) + ")";
}

} // namespace

std::string markersSaveDrops(const std::vector<vesk::Marker>& markers) {
    std::vector<const vesk::Marker*> points, regions;
    // The loop variable must stay a reference: the lists keep pointers into the caller's vector,
    // and the address of a copy would dangle after each round.
    for (const vesk::Marker& marker : markers)
        (marker.length > 0 ? regions : points).push_back(&marker);
    std::vector<std::string> kinds;
    // The elements of a braced list are const, so each string is copied into the loop variable,
    // which can then be moved from. Empty texts are left out, or listed would join them with a
    // stray " and ".
    for (std::string text : {counted(points, "marker", "markers"), counted(regions, "region", "regions")})
        if (!text.empty()) kinds.push_back(std::move(text));
    return listed(kinds);
}
