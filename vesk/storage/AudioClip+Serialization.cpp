// The clip's state file: every clip revision's format and slot revisions, as a property list.
#include "vesk/storage/AudioClip.h"
#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"

#include <limits>

namespace vesk {

namespace {

using storage::Array;
using storage::Dictionary;
using storage::refuse;

// Reads one revision entry, refusing what no save could have written: negative ids, channel
// counts outside 0..8, a sample rate that is not a positive number.
bool readRevision(const foundation::PlistValue& entry, AudioClipRevision& revision, std::string& why) {
    Int64 id = 0;
    const Dictionary* state = nullptr;
    if (!storage::readRevisionEntry(entry, id, state, why)) return false;
    // The caller's record is reset here, so nothing from an earlier use survives in fields that
    // are not filled in below.
    revision = AudioClipRevision{id, {}};
    const std::string name = "revision " + std::to_string(id);

    // Stands in for a state or audioFormat dictionary that is null, so the readers below get a
    // valid reference. An entry without a sample rate is refused in any case: a rate left at 0
    // fails the range check.
    const Dictionary empty;
    const Dictionary* format = nullptr;
    if (!storage::readDictionary(state ? *state : empty, "audioFormat", format, why))
        return refuse(why, name + ": " + why);
    double sampleRate = 0;
    Int64 channelCount = 0;
    Int64 bytePerSample = 0;
    if (!storage::readReal(format ? *format : empty, "sampleRate", sampleRate, why) ||
        !storage::readInt64(format ? *format : empty, "channelCount", channelCount, why) ||
        !storage::readInt64(format ? *format : empty, "bytePerSample", bytePerSample, why))
        return refuse(why, name + " has a malformed audioFormat: " + why);
    // Checked before the narrowing, which is undefined for a double beyond the float range, and
    // after it: a rate too small for a float becomes 0, which no save writes back.
    if (!(sampleRate > 0 && sampleRate <= storage::kLargestStoredSampleRate &&
          static_cast<float>(sampleRate) > 0))
        return refuse(why, name + " has a sample rate outside 0 to 768 kHz");
    const auto rate = static_cast<float>(sampleRate);
    // Compared as Int64 before the cast to Int32, since 4294967298 would otherwise narrow to a
    // plausible 2.
    if (channelCount < 0 || channelCount > kAudioClipChannelSlots)
        return refuse(why, name + " has " + std::to_string(channelCount) + " channels");
    if (bytePerSample < INT32_MIN || bytePerSample > INT32_MAX)
        return refuse(why, name + " has a malformed bytePerSample");
    revision.state.audioFormat =
        AudioFormat{rate, static_cast<Int32>(channelCount), static_cast<Int32>(bytePerSample)};

    const Array* channels = nullptr;
    if (!storage::readArray(state ? *state : empty, "channelRevisionIDsByChannelNumber", channels, why))
        return refuse(why, name + ": " + why);
    // Only the first eight entries have a slot; a shorter list leaves the rest at 0.
    for (size_t slot = 0; channels && slot < channels->size() && slot < kAudioClipChannelSlots; ++slot) {
        // Anything but an integer becomes nullopt and is refused together with negative values. It
        // is not skipped, because a skipped slot would silently name slot revision 0.
        const auto value = (*channels)[slot].isInteger() ? (*channels)[slot].toInt64() : std::nullopt;
        if (!value || *value < 0) return refuse(why, name + " has a malformed channel revision");
        revision.state.channelRevisionIDsByChannelNumber[slot] = *value;
    }
    return true;
}

} // namespace

// Copies the records under the lock and writes the file from the copy, so the lock is not held
// during disk work. The copy includes discarded revisions that the history still names.
status AudioClip::saveRevisionStateToFile(const Path& statePath, Int64 numChannelBuffersUsed) {
    std::map<AudioClipRevisionID, AudioClipRevision> revisions;
    {
        std::lock_guard lock(m_lock);
        revisions = listedRevisions_nolock();
    }
    return writeStateFile(statePath, revisions, numChannelBuffersUsed);
}

// Works from its arguments alone, which lets save() and historyOnDiskNames() pass their own
// snapshots without holding m_lock. The detailed reason for a failure goes to the log; the
// returned error carries the path.
status AudioClip::writeStateFile(const Path& statePath,
                                 const std::map<AudioClipRevisionID, AudioClipRevision>& revisions,
                                 Int64 numChannelBuffersUsed) {
    Array entries;
    // The map iterates in ascending ID order, so the same revisions always give the same order of
    // entries.
    for (const auto& [id, revision] : revisions) {
        const AudioFormat& format = revision.state.audioFormat;
        // All eight slots are written whatever the channel count, because loadFromPath() checks
        // the named revision of unused slots too.
        Array channels;
        for (const auto& entry : revision.state.channelRevisionIDsByChannelNumber)
            channels.emplace_back(entry.value);
        // Widening the float rate to double is exact, so narrowing it again on load gives back the
        // same float.
        Dictionary state{{"audioFormat", Dictionary{{"sampleRate", static_cast<double>(format.sampleRate)},
                                                    {"channelCount", format.channelCount},
                                                    {"bytePerSample", format.bytePerSample}}},
                         {"channelRevisionIDsByChannelNumber", std::move(channels)}};
        entries.emplace_back(Dictionary{{"ID", id.value}, {"state", std::move(state)}});
    }
    const foundation::PlistValue root(
        Dictionary{{"numChannelBuffersUsed", numChannelBuffersUsed}, {"revisions", std::move(entries)}});
    std::string why;
    if (!storage::writeBundleList(root, statePath.string(), why)) {
        VESK_WARN("%s", why.c_str());
        return PXO_ERROR(1, "Can not write revision state file to: " + statePath.string());
    }
    return true;
}

// Parses into locals and touches the members only once the whole list is accepted, so a failed
// load leaves the revisions, the next ID and the caller's count as they were. It takes m_lock
// itself, which is why loadFromPath() calls it before taking that lock.
status AudioClip::loadRevisionStateFromFile(const Path& statePath, Int64& numChannelBuffersUsed) {
    std::string why;
    foundation::PlistValue root;
    if (!storage::readRootDictionary(statePath.string(), root, why)) {
        VESK_WARN("%s", why.c_str());
        return PXO_ERROR(1, "Can not open revision state file from: " + statePath.string());
    }
    // Dereferenced without a test: success of readRootDictionary has to mean that the root is a
    // dictionary.
    const Dictionary& fields = *root.dictionary();

    Int64 count = 0;
    std::map<AudioClipRevisionID, AudioClipRevision> revisions;
    const Array* entries = nullptr;
    // The first failure clears this flag, which stops the loop and leaves its reason in why for
    // the log line below.
    bool valid = storage::readInt64(fields, "numChannelBuffersUsed", count, why) &&
                 storage::readArray(fields, "revisions", entries, why);
    for (size_t i = 0; valid && entries && i < entries->size(); ++i) {
        AudioClipRevision revision;
        valid = readRevision((*entries)[i], revision, why);
        if (valid) revisions[revision.id] = revision; // a later entry with the same ID wins
    }
    if (!valid) {
        VESK_WARN("%s: %s", statePath.c_str(), why.c_str());
        return PXO_ERROR(1, "Can not open revision state file from: " + statePath.string());
    }

    std::lock_guard lock(m_lock);
    m_revisions = std::move(revisions);
    // The map is ordered by ID, so its last key is the largest. IDs 0, 3 and 7 give a next ID of
    // 8; an empty list gives 1, as in a new clip.
    const Int64 largest = m_revisions.empty() ? 0 : m_revisions.rbegin()->first.value;
    m_nextRevisionID = std::max<Int64>(largest, 0) + 1;
    numChannelBuffersUsed = count;
    return true;
}

} // namespace vesk
