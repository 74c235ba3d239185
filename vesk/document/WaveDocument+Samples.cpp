// Reading, writing, inserting, deleting and cropping a revision's samples, and the marker edits
// that keep a revision's markers on the same audio.
#include "vesk/document/MarkerLayout.h"
#include "vesk/document/WaveDocument+Operations.h"
#include "vesk/document/WaveDocument.h"

#include "vesk/dsp/AudioEffect.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vesk {

namespace operations {

// Notes whether and where playback was running, then brings the transport to rest so that an edit
// can change the audio. The cursor is read before the stop. Only a playing transport is marked for
// resuming; one in another state is stopped and stays so.
StoppedTransport stopTransport(const WaveDocument& document, WaveDocumentTransport& transport,
                               WaveDocumentRevisionID revision) {
    StoppedTransport stopped;
    if (transport.state() == TransportState::Playing) {
        stopped.wasPlaying = true;
        stopped.frame = document.cursorPositionInFrames(revision);
        stopped.seconds = document.convertFromFramesToSeconds(revision, stopped.frame);
        (void)transport.stop();
    }
    // Catches the states other than playing, and a transport that is not yet idle after the stop
    // above.
    if (transport.state() != TransportState::Idle) (void)transport.stop();
    return stopped;
}

// Does nothing unless stopTransport found playback running. The length is asked for after the
// edit: a frame of 50,000 in audio cut to 40,000 leaves the transport stopped.
void resumeTransportAtFrame(const WaveDocument& document, WaveDocumentTransport& transport,
                            WaveDocumentRevisionID revision, const StoppedTransport& stopped, Int64 frame) {
    if (stopped.wasPlaying && frame < document.lengthInFrames(revision))
        (void)transport.playFromSampleOffset(revision, frame);
}

// For edits that change how many frames make a second. Playback stopped at frame 44,100 of 44,100
// Hz audio was at 1 second, so it goes on at frame 48,000 if the revision now runs at 48,000 Hz.
void resumeTransportAtSameTime(const WaveDocument& document, WaveDocumentTransport& transport,
                               WaveDocumentRevisionID revision, const StoppedTransport& stopped) {
    if (!stopped.wasPlaying) return;
    resumeTransportAtFrame(document, transport, revision, stopped,
                           document.convertFromSecondsToFrames(revision, stopped.seconds));
}

// Ends an effect run with one DidFinishApplyingEffect event on either path, carrying the revision
// or the error. On failure the event goes out before the error is posted.
status finishRun(const WaveDocument& document, WaveDocumentRevisionID revision,
                 const std::optional<pxo::Error>& failure) {
    using Finished = pxo::optional<WaveDocumentRevisionID>;
    const auto event = WaveDocument::EventTypeOptDocRevID::DidFinishApplyingEffect;
    if (failure) {
        document.dispatchEvent(event, Finished(*failure));
        return document.postError(*failure);
    }
    document.dispatchEvent(event, Finished(revision));
    return true;
}

} // namespace operations

using operations::kReadOnlyRevisionMessage;

namespace {

// Keeps a waiting all-channel range on the same audio once [begin, begin + removed) is gone;
// false when the range lay entirely inside the removed audio. Overlapping ranges lose their
// overlap with the removed audio and keep the rest.
bool shiftRangeAfterRemoval(Range& range, Int64 begin, Int64 length, Int64 removed) {
    const Int64 start = range.begin();
    const Int64 end = range.end();
    const Int64 removedEnd = begin + length;
    // With 100 to 150 removed, a waiting 110 to 140 is dropped, and so is a waiting range of
    // exactly 100 to 150.
    if (start >= begin && end <= removedEnd) return false;
    if (end <= begin) return true;
    // With 100 to 150 removed, 80 to 170 loses the 50 shared frames: its length falls from 90 to
    // 40 and it now ends at 120.
    if (start < begin) {
        // Reaches into (or across) the removed audio: what follows it closes up.
        range.m_length = range.m_length - (std::min(end, removedEnd) - begin);
        return true;
    }
    // The range starts inside the removed audio and ends after it, so its rest now starts where
    // the cut was made. With 100 to 150 removed, 130 to 170 becomes 20 frames at 100.
    if (start < removedEnd) {
        range.m_begin = begin;
        range.m_length = end - removedEnd;
        return true;
    }
    // The range lies wholly after the cut and only moves: 200 to 220 starts at 150 once 50 frames
    // before it are gone.
    range.m_begin -= removed;
    return true;
}

} // namespace

Int64 WaveDocument::readSamples(WaveDocumentRevisionID revision, Range range, SampleChunk& out) const {
    return m_audioClip->readSamples(audioClipRevisionIDByDocumentRevisionID(revision), range.begin(),
                                    range.length(), out);
}

// Writes into the session's own clip revision and, unlike insertSamples, leaves the markers where
// they are.
Result<Int64> WaveDocument::writeSamples(WaveDocumentRevisionID revision, Int64 offset,
                                         const SampleChunk& samples) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    return m_audioClip->writeSamples(audioClipRevisionIDByDocumentRevisionID(revision), offset, samples);
}

Result<Int64> WaveDocument::insertSamples(WaveDocumentRevisionID revision, Int64 offset,
                                          const SampleChunk& samples) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    const Int64 inserted =
        m_audioClip->insertSamples(audioClipRevisionIDByDocumentRevisionID(revision), offset, samples);
    // The first channel's size stands for the whole chunk. Markers move only if the clip took
    // every frame: if 600 of 1,000 went in, they stay put and the caller learns of it from the
    // returned 600.
    const Int64 wanted = samples.empty() ? 0 : static_cast<Int64>(samples.front().size());
    if (inserted == wanted)
        (void)moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(revision, offset, inserted);
    return inserted;
}

// Ranges over all channels are cut out. Ranges over some channels are silenced instead, because
// cutting them would put those channels out of step with the rest. Every range is given in
// positions of the audio as it was before the call.
status WaveDocument::deleteSamples(WaveDocumentRevisionID revision, std::vector<Range> ranges) {
    if (ranges.empty()) return postError(PXO_ERROR(55, "Ranges vector must not be empty!"));
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    // The refusals come before stopTransport, so a call that is turned down does not interrupt
    // playback or recording.
    if (m_transport->state() == TransportState::Recording)
        return postError(PXO_ERROR(57, "can not delete while recording!"));

    std::vector<Range> allChannels;
    std::vector<Range> someChannels;
    for (auto& range : ranges)
        (range.m_validForAllChanels ? allChannels : someChannels).push_back(std::move(range));

    const auto stopped = operations::stopTransport(*this, *m_transport, revision);

    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    // Silenced on the audio as it is, before any all-channel range shortens it.
    if (!someChannels.empty()) {
        auto mute = std::make_shared<effects::Mute>();
        while (!someChannels.empty()) {
            const Range range = someChannels.back();
            someChannels.pop_back();
            if (range.begin() >= m_audioClip->lengthInFrames(clipRevision)) continue; // nothing to silence
            auto silenced = applyEffectsOnRange(revision, {mute}, range, EffectCurve{});
            if (!silenced) return silenced.error();
            // One Mute serves all the ranges, so what it holds from one run is cleared before the
            // next.
            mute->reset();
        }
    }

    while (!allChannels.empty()) {
        // Copied rather than referenced, because pop_back destroys the element and the range is
        // still needed for the markers and the waiting ranges.
        const Range range = allChannels.back();
        allChannels.pop_back();
        const Int64 removed = m_audioClip->deleteSamples(clipRevision, range.begin(), range.length());
        if (removed == 0) {
            // An empty range asks for nothing, so zero removed frames is no failure here.
            if (range.length() <= 0) continue;
            // Outside the audio, or a channel refused: the caller's edit did not happen.
            return postError(PXO_ERROR(59, "could not delete " + std::to_string(range.length()) +
                                               " frames at " + std::to_string(range.begin()) + "!"));
        }
        (void)removeAudioFromMarkers_nonewrev(revision, range.begin(), range.length());
        // The waiting ranges still count from before this cut, so they are adjusted before the
        // next one is taken. Given 200 to 250 and then 100 to 150, the last is cut first and the
        // other becomes 150 to 200.
        std::erase_if(allChannels, [&](Range& waiting) {
            return !shiftRangeAfterRemoval(waiting, range.begin(), range.length(), removed);
        });
    }

    operations::resumeTransportAtFrame(*this, *m_transport, revision, stopped, stopped.frame);
    return true;
}

// Keeps the audio inside `range`, moves the markers to match and returns the revision's new
// length.
Result<Int64> WaveDocument::cropRange(WaveDocumentRevisionID revision, Range range) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    if (m_transport->state() == TransportState::Recording)
        return postError(PXO_ERROR(
            57, "WaveDocument::deleteSamplesInRange: can not mutate (delete) document while recording!"));
    // All channels of a revision share one length, so trimming only some of them is refused.
    if (!range.m_validForAllChanels)
        return postError(PXO_ERROR(58, "can only trim samples from all channels at the same time!"));

    const auto stopped = operations::stopTransport(*this, *m_transport, revision);
    destroyPlaybackDeviceAndPlayer();

    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const Int64 length = m_audioClip->lengthInFrames(clipRevision);
    const Int64 begin = range.begin();
    // The tail goes before the head, so that range.end() still points at the right frame. For 200
    // to 700 in 1,000 frames, 300 are deleted at 700 and then 200 at 0, leaving 500.
    if (range.end() < length)
        (void)m_audioClip->deleteSamples(clipRevision, range.end(), length - range.end());
    if (begin > 0) (void)m_audioClip->deleteSamples(clipRevision, 0, begin);

    // What is kept ends at the audio's end, so no marker is left beyond it.
    const Int64 kept = std::max<Int64>(0, std::min(range.end(), length) - begin);
    (void)editMarkers(revision, [&](std::vector<Marker>& markers) {
        // `kept` is 200 for a range of 800 to 1,200 in 1,000 frames. A range that starts past the
        // end gives 0 rather than a negative length.
        markers = markerlayout::afterCrop(markers, begin, kept);
        return std::optional<pxo::Error>();
    });

    operations::resumeTransportAtFrame(*this, *m_transport, revision, stopped, stopped.frame);
    return m_audioClip->lengthInFrames(clipRevision);
}

namespace {

using MarkerEdit = std::function<std::optional<pxo::Error>(std::vector<Marker>&)>;

// Rebuilds the list in order, keeping the markers `keep` accepts, each moved by `shift`.
template <typename Keep, typename Shift> MarkerEdit rebuildMarkers(Keep keep, Shift shift) {
    // `keep` and `shift` are captured by value, so the edit can run after rebuildMarkers has
    // returned. The empty optional it returns means no error.
    return [keep, shift](std::vector<Marker>& markers) {
        std::vector<Marker> rebuilt;
        rebuilt.reserve(markers.size());
        for (const auto& marker : markers) {
            if (!keep(marker.location)) continue;
            // The whole marker is copied and only its location replaced, so its other fields
            // survive the edit.
            rebuilt.push_back(marker);
            rebuilt.back().location = shift(marker.location);
        }
        markers = std::move(rebuilt);
        return std::optional<pxo::Error>();
    };
}

const auto kKeepAll = [](Int64) { return true; };
const auto kNoShift = [](Int64 x) { return x; };

} // namespace

// deleteSamples calls this once for each cut, with positions as they were just before that cut, so
// the marker edits must follow the same order as the cuts.
status WaveDocument::removeAudioFromMarkers_nonewrev(WaveDocumentRevisionID revision, Int64 begin,
                                                     Int64 length) {
    return editMarkers(revision, [=](std::vector<Marker>& markers) {
        markers = markerlayout::afterRemoval(markers, begin, length);
        return std::optional<pxo::Error>();
    });
}

// Returns the count fitToLength gives, or 0 if the edit ends before the function runs.
size_t WaveDocument::fitMarkersToLength_nonewrev(WaveDocumentRevisionID revision) {
    const Int64 length = lengthInFrames(revision);
    size_t changed = 0;
    (void)editMarkers(revision, [&](std::vector<Marker>& markers) {
        changed = markerlayout::fitToLength(markers, length);
        return std::optional<pxo::Error>();
    });
    return changed;
}

// Both ends count as inside: for begin 100 and length 50, markers at 100 and 150 go, while 99 and
// 151 stay. The remaining markers are not moved.
status WaveDocument::removeMarkersAndSelectionsInRange_nonewrev(WaveDocumentRevisionID revision, Int64 begin,
                                                                Int64 length) {
    return editMarkers(revision,
                       rebuildMarkers([=](Int64 x) { return x < begin || x > begin + length; }, kNoShift));
}

// The exact opposite choice: markers at 100 and 150 stay for begin 100 and length 50. Their
// locations still count from the old start, as nothing is shifted here.
status WaveDocument::removeMarkersAndSelectionsOutsideRange_nonewrev(WaveDocumentRevisionID revision,
                                                                     Int64 begin, Int64 length) {
    return editMarkers(revision,
                       rebuildMarkers([=](Int64 x) { return begin <= x && x <= begin + length; }, kNoShift));
}

// A marker exactly at `offset` moves too. Nothing limits the result, so `length` must not exceed
// the location of a marker to be moved if that is to stay at 0 or above.
status
WaveDocument::moveMarkersAndSelectionsAfterOffsetToLeftByLength_nonewrev(WaveDocumentRevisionID revision,
                                                                         Int64 offset, Int64 length) {
    return editMarkers(revision,
                       rebuildMarkers(kKeepAll, [=](Int64 x) { return x >= offset ? x - length : x; }));
}

// A marker exactly at `offset` moves with the audio that stood there: inserting 50 frames at 100
// takes it from 100 to 150, while one at 99 stays.
status
WaveDocument::moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(WaveDocumentRevisionID revision,
                                                                          Int64 offset, Int64 length) {
    return editMarkers(revision, rebuildMarkers(kKeepAll, [=](Int64 x) {
                           // A marker near the largest position stays at it rather than wrapping round.
                           if (x < offset) return x;
                           // Tested by subtracting from the maximum, because x + length could
                           // itself overflow, which is undefined for signed integers. This relies
                           // on `length` not being negative, which holds for the count
                           // insertSamples passes.
                           return x > std::numeric_limits<Int64>::max() - length
                                      ? std::numeric_limits<Int64>::max()
                                      : x + length;
                       }));
}

} // namespace vesk
