// Editing the older document on the caller's thread: sample access, bucket maxima, deleting and
// trimming ranges, markers and metadata. Each edit commits its fixed revision label.
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <algorithm>

namespace v1_vesk {

// Gives 0 without a clip, like the two calls below. No revision is saved and no marker moved here:
// that is left to the caller.
Int64 WaveDocument::writeSamplesToChannel(Int32 channel, const float* samples, Int64 offset, Int64 count) {
    return m_audioClip ? m_audioClip->writeSamplesToChannel(channel, samples, offset, count) : 0;
}

Int64 WaveDocument::insertSamplesToChannel(Int32 channel, const float* samples, Int64 offset, Int64 count) {
    return m_audioClip ? m_audioClip->insertSamplesToChannel(channel, samples, offset, count) : 0;
}

Int64 WaveDocument::readSamplesFromChannel(Int32 channel, Int64 offset, Int64 count, float* out) {
    return m_audioClip ? m_audioClip->readSamplesFromChannel(channel, offset, count, out) : 0;
}

// Each value is the largest signed sample of its bucket, so -0.9 and 0.2 give 0.2. One list per
// channel is appended to out and the result is the size of out's first list, so pass an empty
// vector. With offset 100, length 250 and buckets of 100 in a channel of 1000 samples, buckets
// start at 100, 200 and 300, and the last reads up to sample 399.
Int64 WaveDocument::readSamplesMaxAvg(Int64 offset, Int64 length, Int64 framesPerValue,
                                      std::vector<std::vector<float>>& out) {
    const Int64 bucket = framesPerValue > 0 ? framesPerValue : 1;
    std::vector<float> buffer(static_cast<size_t>(bucket));
    const Int32 channels =
        m_audioClip ? std::clamp(m_audioClip->audioFormat().channelCount, 0, kChannelSlots) : 0;
    for (Int32 channel = 0; channel < channels; ++channel) {
        std::vector<float> values;
        // Taken per channel, so a shorter channel gives a shorter list.
        const Int64 channelLength = m_audioClip->lengthOfChannelInSamples(channel);
        // A partial bucket at the channel's end is never read; the last one may pass the range.
        for (Int64 position = offset; length > 0 && position >= 0 && bucket <= channelLength - position;
             position += bucket) {
            const Int64 read = m_audioClip->readSamplesFromChannel(channel, position, bucket, buffer.data());
            if (read <= 0) break;
            values.push_back(*std::max_element(buffer.begin(), buffer.begin() + read));
            if (position + bucket >= offset + length) break;
        }
        out.push_back(std::move(values));
    }
    return out.empty() ? 0 : static_cast<Int64>(out.front().size());
}

double WaveDocument::secondTimestampForFrameOffset(Int64 frames) const {
    return m_audioClip ? static_cast<double>(frames) / m_audioClip->audioFormat().sampleRate : 0.0;
}

// True tells the caller to give up its edit; the warning has then been logged.
bool WaveDocument::refuseWhileRecording(const char* warning) {
    if (m_transport->transportState() != WaveDocumentTransport::State::Recording) return false;
    VESK_WARN("%s", warning);
    return true;
}

// The position is read before stop(), while the transport still plays. Both units are kept because
// edits resume by frame and background work by seconds.
WaveDocument::PausedPlayback WaveDocument::pausePlayback() {
    PausedPlayback paused;
    if (m_transport->transportState() == WaveDocumentTransport::State::Playing) {
        paused = {true, m_transport->playbackPositionInFrames(), m_transport->playbackPositionInSeconds()};
        m_transport->stop();
    }
    return paused;
}

void WaveDocument::restartEditedPlayback(const PausedPlayback& paused) {
    // The frame is not moved by the edit: playback goes on at the same number.
    if (paused.paused && paused.frames < lengthInFrames()) m_transport->playFromSampleOffset(paused.frames);
}

Int64 WaveDocument::deleteSamplesInRange(Int64 offset, Int64 length) {
    if (!m_audioClip ||
        refuseWhileRecording(
            "WaveDocument::deleteSamplesInRange: can not mutate (delete) document while recording!"))
        return 0;
    // Comparing length with what remains after offset avoids a sum that could overflow. A length
    // of 0 passes this test.
    if (offset < 0 || length < 0 || length > lengthInFrames() - offset) {
        VESK_WARN("WaveDocument::deleteSamplesInRange: %lld frames at %lld lie outside the document "
                  "of %lld frames",
                  static_cast<long long>(length), static_cast<long long>(offset),
                  static_cast<long long>(lengthInFrames()));
        return 0;
    }
    // The position has to be taken before the playback device and player are destroyed, and both
    // steps come before the clip changes under them.
    const PausedPlayback paused = pausePlayback();
    destroyPlaybackDeviceAndPlayer();
    Int64 deleted = 0;
    const Int32 channels = std::clamp(m_audioClip->audioFormat().channelCount, 0, kChannelSlots);
    for (Int32 channel = 0; channel < channels; ++channel)
        deleted = m_audioClip->deleteSamplesFromChannel(channel, offset, length);
    if (deleted != 0) {
        // Removal has to come before the shift. Deleting 1000 frames at 2000 drops the markers
        // from 2000 to 3000 and moves one at 3500 to 2500; shifted first, that marker would land
        // inside the range and be dropped as well.
        removeMarkersInRange(offset, length);
        shiftMarkersAfterOffsetToLeftByLength(offset + length, length);
        saveRevision("Delete Samples");
    }
    restartEditedPlayback(paused);
    return deleted;
}

Int64 WaveDocument::trimToRange(Int64 offset, Int64 length) {
    if (!m_audioClip ||
        refuseWhileRecording("WaveDocument::trimToRange: can not mutate (trim) document while recording!"))
        return 0;
    const Int64 documentLength = lengthInFrames();
    // Only the offset must lie inside the document; a length reaching past the end keeps
    // everything from offset on.
    if (offset < 0 || length < 0 || offset > documentLength) {
        VESK_WARN("WaveDocument::trimToRange: offset %lld lies outside the document of %lld frames",
                  static_cast<long long>(offset), static_cast<long long>(documentLength));
        return 0;
    }
    const PausedPlayback paused = pausePlayback();
    destroyPlaybackDeviceAndPlayer();
    const Int32 channels = std::clamp(m_audioClip->audioFormat().channelCount, 0, kChannelSlots);
    for (Int32 channel = 0; channel < channels; ++channel) {
        // The tail goes first, because cutting the head would move every later frame. Trimming
        // 10000 frames to 5000 at 2000 deletes 3000 at 7000, then 2000 at 0.
        if (length < documentLength - offset)
            m_audioClip->deleteSamplesFromChannel(channel, offset + length,
                                                  documentLength - (offset + length));
        if (offset > 0) m_audioClip->deleteSamplesFromChannel(channel, 0, offset);
    }
    // Markers outside are dropped while positions still count from the old start; the rest then
    // move left by offset, so with offset 2000 one at 2500 ends at 500.
    removeMarkersOutsideRange(offset, length);
    shiftMarkersAfterOffsetToLeftByLength(offset, offset);
    saveRevision("Trim Samples");
    restartEditedPlayback(paused);
    return lengthInFrames();
}

// One above the highest ID in the list, and 1 for an empty list. Gaps are not filled: 1 and 4 give
// 5. Once the highest marker is deleted, its ID can be given out again.
Int64 newMarkerID(const std::vector<Marker>& markers) {
    Int64 highest = 0;
    for (const auto& marker : markers)
        highest = std::max(highest, marker.ID);
    return highest + 1;
}

// Location and length are stored unchecked. With commit false, the caller can gather several
// changes into one revision and has to save it.
Int64 WaveDocument::addMarkerForRange(Int64 location, Int64 length, bool commit) {
    const Int64 id = newMarkerID(m_markers);
    m_markers.push_back({id, location, length, "marker #" + std::to_string(id)});
    if (commit) saveRevision("Drop Marker");
    return id;
}

namespace {

// An unknown ID changes nothing, yet the public methods built on this still save their revision.
template <typename Change> void changeMarkersWithID(std::vector<Marker>& markers, Int64 id, Change change) {
    for (auto& marker : markers)
        if (marker.ID == id) change(marker);
}

// Keeps the remaining markers in their order.
template <typename Keep> void keepMarkersWhere(std::vector<Marker>& markers, Keep keep) {
    std::erase_if(markers, [&](const Marker& marker) { return !keep(marker); });
}

} // namespace

void WaveDocument::renameMarkerByID(Int64 id, const std::string& caption) {
    changeMarkersWithID(m_markers, id, [&](Marker& marker) { marker.caption = caption; });
    saveRevision("Rename Marker");
}

void WaveDocument::removeMarkerByID(Int64 id, bool commit) {
    keepMarkersWhere(m_markers, [&](const Marker& marker) { return marker.ID != id; });
    if (commit) saveRevision("Delete Marker");
}

void WaveDocument::changeMarkerLocationByID(Int64 id, Int64 location) {
    changeMarkersWithID(m_markers, id, [&](Marker& marker) { marker.location = location; });
    saveRevision("Change Marker Location");
}

void WaveDocument::changeMarkerLengthByID(Int64 id, Int64 length) {
    changeMarkersWithID(m_markers, id, [&](Marker& marker) { marker.length = length; });
    saveRevision("Change Marker Length");
}

// Sets both values under a single revision, where the two separate methods would save two.
void WaveDocument::changeMarkerLocationAndLengthByID(Int64 id, Int64 location, Int64 length) {
    changeMarkersWithID(m_markers, id, [&](Marker& marker) {
        marker.location = location;
        marker.length = length;
    });
    saveRevision("Resize Marker");
}

// The IDs are taken over as given; newMarkerID() counts on from the highest of them.
void WaveDocument::replaceMarkers(const std::vector<Marker>& markers, bool commit) {
    m_markers = markers;
    if (commit) saveRevision("Replace Markers");
}

bool WaveDocument::findNextMarkerForMarkerInMarkerList(const std::vector<Marker>& markers, Marker marker,
                                                       Marker* next) {
    // Sorts a copy, so the caller's order stays. Only a strictly later location counts: from 100,
    // the list 300, 100, 200 gives 200, and other markers at 100 are passed over. Among equal
    // locations the stable sort lets the earlier list entry win.
    std::vector<Marker> sorted = markers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Marker& a, const Marker& b) { return a.location < b.location; });
    const auto found = std::find_if(sorted.begin(), sorted.end(), [&](const Marker& candidate) {
        return candidate.location > marker.location;
    });
    if (found == sorted.end()) return false;
    // next may be null when only the answer matters; it is left untouched when there is no later
    // marker.
    if (next) *next = *found;
    return true;
}

// A marker exactly at offset moves too. Only locations change, lengths do not, and saving is up to
// the caller.
void WaveDocument::shiftMarkersAfterOffsetToLeftByLength(Int64 offset, Int64 length) {
    for (auto& marker : m_markers)
        if (marker.location >= offset) marker.location -= length;
}

void WaveDocument::shiftMarkersAfterOffsetToRightByLength(Int64 offset, Int64 length) {
    for (auto& marker : m_markers)
        if (marker.location >= offset) marker.location += length;
}

// Both ends count as inside, and only the start is judged: a marker that begins before offset and
// reaches into the range stays.
void WaveDocument::removeMarkersInRange(Int64 offset, Int64 length) {
    keepMarkersWhere(m_markers, [&](const Marker& marker) {
        return marker.location < offset || marker.location > offset + length;
    });
}

// Keeps both ends, so a marker at offset + length survives. One that starts inside and runs past
// the end keeps its full length.
void WaveDocument::removeMarkersOutsideRange(Int64 offset, Int64 length) {
    keepMarkersWhere(m_markers, [&](const Marker& marker) {
        return marker.location >= offset && marker.location <= offset + length;
    });
}

void WaveDocument::updateMetadata(const WaveDocumentMetadata& metadata, bool commit) {
    m_metadata = metadata;
    if (commit) saveRevision("Change Metadata");
}

} // namespace v1_vesk
