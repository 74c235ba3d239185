// Import: a sound file or another document's audio, decoded chunk by chunk into a revision's own
// format and written from an offset on, followed by the markers of an imported document.
#include "vesk/document/BundleReaders.h"
#include "vesk/document/DocumentFormatLimits.h"
#include "vesk/document/MarkerIDIssuer.h"
#include "vesk/document/MarkerLayout.h"
#include "vesk/document/SamplesNotStored.h"
#include "vesk/document/WaveDocument+Operations.h"
#include "vesk/document/WaveDocument.h"

#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/FileDamage.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using Finished = pxo::optional<WaveDocumentRevisionID>;

Int64 framesIn(const SampleChunk& chunk) {
    // The first channel's list stands for all of them. An empty chunk counts as 0 frames, which
    // the import loop takes as the end of the file.
    return chunk.empty() ? 0 : static_cast<Int64>(chunk.front().size());
}

// Puts 0 in place of every sample that is not a finite number; answers how many there were.
Int64 silenceNonFiniteSamples(SampleChunk& chunk) {
    Int64 silenced = 0;
    // Samples are counted per channel: one frame that is bad in both channels of a stereo chunk
    // adds 2.
    for (std::vector<float>& list : chunk) {
        // A scan that compilers vectorise first: most files hold none.
        bool any = false;
        for (const float sample : list)
            any |= !std::isfinite(sample);
        // A channel without bad samples is not written to; only the others get the second,
        // branching pass.
        if (!any) continue;
        for (float& sample : list)
            if (!std::isfinite(sample)) {
                sample = 0.0f;
                ++silenced;
            }
    }
    return silenced;
}

// The user is told once the import has finished, whoever started it; the alert waits for the main
// thread.
void tellOfSilencedSamples(const Path& path, Int64 silenced) {
    VESK_WARN("%lld samples of %s were not finite numbers: made silent", static_cast<long long>(silenced),
              path.c_str());
    utils::os::messageBox_async(utils::str::quotedName(path) + " held samples that are not numbers.",
                                std::to_string(silenced) + (silenced == 1 ? " sample was" : " samples were") +
                                    " not a number or infinite, which no sound can be; each was made silent "
                                    "(0). The rest of the file came in as it is, and the file itself was "
                                    "left unchanged.");
}

} // namespace

// Until `DidBeginImport` is raised, a refusal just returns its error. From then on each return
// raises `DidFinishImport` first, with the revision or the error, so a handler that shows progress
// can rely on the end being announced.
status WaveDocument::importFileAtOffset(WaveDocumentRevisionID revision, const Path& path, Int64 offset,
                                        const AudioFileReaderFlags& flags) {
    if (auto refused = refusalOfReadOnly(revision, operations::kReadOnlyRevisionMessage, 11)) return *refused;
    const Int64 length = lengthInFrames(revision);
    // An offset equal to the length is allowed and appends: a revision of 1000 frames takes 0 to
    // 1000 and refuses 1001.
    if (offset < 0 || offset > length)
        return postError(PXO_ERROR(102, "Can not import at frame " + std::to_string(offset) +
                                            ": the revision holds " + std::to_string(length) + " frames!"));
    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const AudioFormat format = m_audioClip->audioFormat(clipRevision);
    if (auto refused = documentFormatProblem(format, 103)) return postError(*refused);

    auto reader = AudioFileReader::AudioFileReaderForFile(path, flags);
    if (!reader)
        return postError(unreadableFileError(
            PXO_ERROR(101, "Couldn't create file reader for '" + path.string() + "'"), path));

    // Done only once a reader exists, so a file that no reader can be made for leaves playback
    // running. Playback is not resumed here.
    if (m_transport->state() != TransportState::Idle) (void)m_transport->stop();
    // Set before opening, so that chunks arrive in the revision's own format and the loop can
    // write them without converting.
    reader->setOutputFormat(format);
    dispatchEvent(EventTypePath::DidBeginImport, path);

    // The finish event is queued before the error event, so the handler sees the import end first
    // and then gets the error.
    auto fail = [this](const pxo::Error& error) -> status {
        dispatchEvent(EventTypeOptDocRevID::DidFinishImport, Finished(error));
        return postError(error);
    };
    // Opening can fail with an error or with a plain false; the latter has no error to pass on and
    // gets error 1.
    if (auto opened = reader->open(path, flags); !opened.value_or(false))
        return fail(unreadableFileError(
            opened.has_error() ? opened.error()
                               : PXO_ERROR(1, "Could not open file for reading: " + path.string()),
            path));

    // Counted in the revision's format, like `position`, so the two can be compared for progress.
    const Int64 total = reader->inputFileSizeInOutputFormatFrames();
    // Ten seconds of audio per chunk: 441000 frames at 44100 Hz.
    const auto chunkSize = static_cast<Int64>(format.sampleRate * 10.0f);
    RunWrites writes(*m_audioClip, clipRevision);
    Int64 position = offset;
    Int64 silenced = 0;
    SampleChunk chunk; // its lists keep their room from chunk to chunk
    for (;;) {
        if (auto read = reader->readSampleChunkWithSize(chunkSize, chunk); !read) return fail(read.error());
        const Int64 frames = framesIn(chunk);
        if (frames == 0) break;
        // Must come before the write, so that no NaN or infinity reaches the revision.
        silenced += silenceNonFiniteSamples(chunk);
        const auto written = writeSamples(revision, position, chunk);
        if (written.has_error()) return fail(written.error());
        if (written.value_or(0) != frames) {
            // All of it went back, so a next try needs room for the whole file.
            writes.giveBack();
            // The room asked for is in bytes: frames times channels times 4. `position` does not
            // include this chunk yet, so its frames are added, and the larger count wins in case
            // the file holds more than the reader announced. 100000 stereo frames need 800000
            // bytes.
            return fail(samplesNotStored(PXO_ERROR(104, "Could not store the imported samples: " +
                                                            std::to_string(written.value_or(0)) + " of " +
                                                            std::to_string(frames) + " frames went in!"),
                                         this->path(), "the samples of " + utils::str::quotedName(path),
                                         std::max(total, position + frames - offset) * format.channelCount *
                                             static_cast<Int64>(sizeof(float))));
        }
        position += frames;
        // With offset 1000 and a total of 882000, the first 441000 frames bring `position` to
        // 442000 and the progress to 0.5. A total of 0 reports 0 instead of dividing by it.
        const Float32 progress =
            total > 0 ? static_cast<Float32>(position - offset) / static_cast<Float32>(total) : 0.0f;
        dispatchEvent(EventTypeFloat32::DidUpdateImportProgress, progress);
    }
    // An imported document's markers join the revision's, on the audio they marked.
    const auto* bundle = dynamic_cast<const BundleMarkerSource*>(reader.get());
    // Fetched while the reader is still open, since `bundle` points into it. Other kinds of file
    // give an empty list.
    auto imported = bundle ? bundle->markers() : std::vector<Marker>();
    // They lie on the imported audio only.
    markerlayout::fitToLength(imported, position - offset);
    reader->close();

    // The result is dropped on purpose: the samples are already stored, and the import counts as
    // done whether or not the markers could be added.
    if (!imported.empty())
        (void)editMarkers(revision, [&](std::vector<Marker>& markers) {
            // Built from the revision's own markers before any is added, so these keep their IDs
            // and only imported ones are renumbered.
            MarkerIDIssuer ids(markers);
            markers.reserve(markers.size() + imported.size());
            for (Marker marker : imported) {
                // Locations count from the start of the imported audio: a marker at 500 imported
                // at offset 1000 lands at 1500. One whose sum overflows is left out.
                if (__builtin_add_overflow(marker.location, offset, &marker.location)) continue;
                // An imported ID is kept if it is at least 1 and still free. Taking it makes a
                // later import with the same ID get a new one.
                if (ids.isTaken(marker.ID) || marker.ID < 1)
                    marker.ID = ids.issue();
                else
                    ids.take(marker.ID);
                markers.push_back(std::move(marker));
            }
            return std::optional<pxo::Error>();
        });

    m_audioClip->optimizeBuffers(clipRevision);
    // Reached only when the import succeeds; a failed one reports its error instead.
    if (silenced > 0) tellOfSilencedSamples(path, silenced);
    dispatchEvent(EventTypeOptDocRevID::DidFinishImport, Finished(revision));
    return true;
}

} // namespace vesk
