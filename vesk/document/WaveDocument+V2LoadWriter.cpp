// The document bundle on disk: creating it, reading and writing its revision history
// ("metadata.plist") and moving the document to a copy of it.
#include "vesk/document/DocumentFormatLimits.h"
#include "vesk/document/MarkerLayout.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentBundle.h"

#include "platform/foundation/PropertyList.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/storage/PlistFields.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace vesk {

namespace {

using foundation::PlistValue;
using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;

struct History {
    std::vector<WaveDocumentRevision> revisions; // ascending by id, one per id
    WaveDocumentRevisionID initialRevision;
};

PlistValue revisionToPlist(const WaveDocumentRevision& revision) {
    const WaveDocumentState& state = revision.state;
    Dictionary metadata;
    for (const auto& [key, field] : kMetadataTextFields)
        metadata.emplace(key, state.metadata.*field);
    metadata.emplace("partOfCompilation", state.metadata.partOfCompilation);
    Array markers;
    for (const auto& marker : state.markers)
        markers.emplace_back(Dictionary{{"ID", marker.ID},
                                        {"location", marker.location},
                                        {"length", marker.length},
                                        {"caption", marker.caption}});
    const AudioFormat& format = state.playbackFormat;
    Dictionary playbackFormat{{"sampleRate", static_cast<double>(format.sampleRate)},
                              {"channelCount", format.channelCount},
                              {"bytePerSample", format.bytePerSample}};
    return Dictionary{{"UID", revision.UID.value},
                      {"previousRevisionUID", revision.previousRevisionUID.value},
                      {"nextRevisionUID", revision.nextRevisionUID.value},
                      {"label", revision.label},
                      {"description", revision.description},
                      {"flagged", revision.flagged},
                      {"readonly", revision.readonly},
                      {"state", Dictionary{{"audioClipRevisionID", state.audioClipRevisionID.value},
                                           {"metadata", std::move(metadata)},
                                           {"markers", std::move(markers)},
                                           {"playbackFormat", std::move(playbackFormat)}}}};
}

// The history file, written whole and atomically: readers see the old file or the new one.
bool serializeRevisionStateToFile(const Path& file, const std::vector<WaveDocumentRevision>& revisions,
                                  WaveDocumentRevisionID initialRevision) {
    Array entries;
    for (const auto& revision : revisions)
        entries.push_back(revisionToPlist(revision));
    const PlistValue root(
        Dictionary{{"revisions", std::move(entries)}, {"initialRevisionUID", initialRevision.value}});
    std::string why;
    if (!storage::writeBundleList(root, file.string(), why)) {
        VESK_WARN("%s", why.c_str());
        return false;
    }
    return true;
}

using storage::Missing;

// A stored position and length must not overflow when edits move them.
bool validMarker(const Marker& marker) {
    Int64 end = 0;
    return storage::addNonNegative(marker.location, marker.length, end);
}

bool readMarker(const Dictionary& fields, Marker& marker, std::string& why) {
    return storage::readInt64(fields, "ID", marker.ID, why) &&
           storage::readInt64(fields, "location", marker.location, why) &&
           storage::readInt64(fields, "length", marker.length, why) &&
           storage::readString(fields, "caption", marker.caption, why);
}

bool readState(const Dictionary& fields, WaveDocumentState& state, std::string& why) {
    const Dictionary none;
    const Dictionary* stateFields = nullptr;
    const Dictionary* metadata = nullptr;
    const Dictionary* format = nullptr;
    const Array* markers = nullptr;
    if (!storage::readDictionary(fields, "state", stateFields, why, Missing::Quiet)) return false;
    const Dictionary& source = stateFields ? *stateFields : none;
    if (!storage::readDictionary(source, "metadata", metadata, why, Missing::Quiet) ||
        !storage::readDictionary(source, "playbackFormat", format, why, Missing::Quiet) ||
        !storage::readArray(source, "markers", markers, why, Missing::Quiet))
        return false;

    Int64 clipRevision = 0;
    if (!storage::readInt64(source, "audioClipRevisionID", clipRevision, why)) return false;
    state.audioClipRevisionID = clipRevision;
    for (const auto& [key, field] : kMetadataTextFields)
        if (!storage::readString(metadata ? *metadata : none, key, state.metadata.*field, why)) return false;
    if (!storage::readBool(metadata ? *metadata : none, "partOfCompilation", state.metadata.partOfCompilation,
                           why))
        return false;
    for (size_t i = 0; markers && i < markers->size(); ++i) {
        const Dictionary* fields = (*markers)[i].dictionary();
        if (!fields) return storage::refuse(why, "a marker is not a dictionary");
        Marker marker;
        if (!readMarker(*fields, marker, why)) return false;
        if (!validMarker(marker))
            return storage::refuse(why,
                                   "marker " + std::to_string(marker.ID) + " lies outside every timeline");
        state.markers.push_back(std::move(marker));
    }
    double sampleRate = 0;
    Int64 channelCount = 0, bytePerSample = 0;
    const Dictionary& formatFields = format ? *format : none;
    if (!storage::readReal(formatFields, "sampleRate", sampleRate, why) ||
        !storage::readInt64(formatFields, "channelCount", channelCount, why) ||
        !storage::readInt64(formatFields, "bytePerSample", bytePerSample, why))
        return false;
    // A missing rate reads as 0; a stored one must be one that a device or file can have.
    if (!(sampleRate >= 0 && sampleRate <= storage::kLargestStoredSampleRate) || channelCount < INT32_MIN ||
        channelCount > INT32_MAX || bytePerSample < INT32_MIN || bytePerSample > INT32_MAX)
        return storage::refuse(why, "the playback format is out of range");
    state.playbackFormat = AudioFormat{static_cast<float>(sampleRate), static_cast<Int32>(channelCount),
                                       static_cast<Int32>(bytePerSample)};
    return true;
}

// One revision entry, with every field checked for its kind.
bool readRevision(const Dictionary& entry, WaveDocumentRevision& revision, std::string& why) {
    Int64 id = 0, previous = 0, next = 0;
    if (!storage::readInt64(entry, "UID", id, why)) return false;
    // The next ids are issued above the highest, so it leaves room for every session still to come.
    if (WaveDocumentRevisionID(id).isNone() || id > storage::kLargestStoredRevisionID)
        return storage::refuse(why, "a revision has the id " + std::to_string(id));
    revision.UID = id;
    const std::string name = "revision " + std::to_string(id) + ": ";
    if (!storage::readInt64(entry, "previousRevisionUID", previous, why) ||
        !storage::readInt64(entry, "nextRevisionUID", next, why) ||
        !storage::readString(entry, "label", revision.label, why) ||
        !storage::readString(entry, "description", revision.description, why) ||
        !storage::readBool(entry, "flagged", revision.flagged, why) ||
        !storage::readBool(entry, "readonly", revision.readonly, why) ||
        !readState(entry, revision.state, why))
        return storage::refuse(why, name + why);
    revision.previousRevisionUID = previous;
    revision.nextRevisionUID = next;
    return true;
}

// Walking from any revision along one kind of link must end at -1: a loop would make undo,
// redo and every walk of the history go round for ever.
bool linksFormCycle(const std::map<WaveDocumentRevisionID, WaveDocumentRevision>& revisions,
                    WaveDocumentRevisionID WaveDocumentRevision::*link) {
    std::set<WaveDocumentRevisionID> ending; // known to reach -1
    for (const auto& [id, revision] : revisions) {
        std::set<WaveDocumentRevisionID> path;
        for (auto at = id; !at.isNone() && !ending.contains(at); at = revisions.at(at).*link)
            if (!path.insert(at).second) return true;
        ending.insert(path.begin(), path.end());
    }
    return false;
}

// Refuses a history the document could not work on: links to revisions that do not exist or to
// a session still open (discarding it would leave the link dangling), loops, a missing initial
// revision.
bool checkLinks(const std::map<WaveDocumentRevisionID, WaveDocumentRevision>& revisions,
                WaveDocumentRevisionID initialRevision, std::string& why) {
    for (const auto& [id, revision] : revisions)
        for (const auto link : {revision.previousRevisionUID, revision.nextRevisionUID}) {
            if (link.value == -1) continue;
            const auto target = revisions.find(link);
            const char* problem = target == revisions.end()  ? ", which does not exist"
                                  : !target->second.readonly ? ", whose editing session is still open"
                                                             : nullptr;
            if (problem) {
                why = "revision " + std::to_string(id.value) + " links to revision " +
                      std::to_string(link.value) + problem;
                return false;
            }
        }
    if (linksFormCycle(revisions, &WaveDocumentRevision::previousRevisionUID) ||
        linksFormCycle(revisions, &WaveDocumentRevision::nextRevisionUID)) {
        why = "the revision links form a loop";
        return false;
    }
    if (!revisions.contains(initialRevision)) {
        why = "the initial revision " + std::to_string(initialRevision.value) + " does not exist";
        return false;
    }
    return true;
}

// The description of a refused history file, also logged. A file that reads but cannot be worked
// on also says why.
std::string historyProblem(const Path& file, const std::string& why = {}) {
    std::string text = "couldn't load revision state file located at: " + file.string();
    if (!why.empty()) text += " (" + why + ")";
    VESK_WARN("%s", text.c_str());
    return text;
}

// The history file, read and checked; nothing of the document is touched.
Result<History> unserializeRevisionStateFromFile(const Path& file) {
    std::string why;
    const auto root = foundation::readPropertyList(file.string(), &why, foundation::Links::Refuse);
    const Dictionary* fields = root ? root->dictionary() : nullptr;
    if (!fields) {
        VESK_WARN("%s", root ? "the root is not a dictionary" : why.c_str());
        return PXO_ERROR(40, historyProblem(file));
    }

    History history;
    Int64 initial = 0;
    const Array* entries = nullptr;
    if (!storage::readInt64(*fields, "initialRevisionUID", initial, why) ||
        !storage::readArray(*fields, "revisions", entries, why, Missing::Quiet))
        return PXO_ERROR(40, historyProblem(file, why));
    history.initialRevision = initial;
    std::map<WaveDocumentRevisionID, WaveDocumentRevision> revisions;
    for (size_t i = 0; entries && i < entries->size(); ++i) {
        const Dictionary* entry = (*entries)[i].dictionary();
        if (!entry) return PXO_ERROR(40, historyProblem(file, "a revision is not a dictionary"));
        WaveDocumentRevision revision;
        if (!readRevision(*entry, revision, why)) return PXO_ERROR(40, historyProblem(file, why));
        const auto id = revision.UID;
        revisions.insert_or_assign(id, std::move(revision)); // a later entry with the same id wins
    }
    if (!checkLinks(revisions, history.initialRevision, why)) return PXO_ERROR(40, historyProblem(file, why));
    for (auto& [id, revision] : revisions)
        history.revisions.push_back(std::move(revision));
    return history;
}

// A save the disk refused (full, read-only, gone) is the disk's to tell; anything else stays the
// program's fault.
pxo::Error savingRefused(pxo::Error error, const Path& bundle, int reason) {
    return isStorageReason(reason) ? refusedByStorage(std::move(error), bundle, reason) : error;
}

} // namespace

Result<WaveDocumentRevisionID> WaveDocument::v2_createAtPath(const Path& path, AudioFormat workFormat,
                                                             AudioFormat playbackFormat) {
    if (workFormat.bytePerSample != 4)
        return PXO_ERROR(19,
                         "Only 32bit audio formats are supported as work formats! If you need a lower sample "
                         "resolution select a different playbackFormat instead!");
    if (utils::fs::pathExists(path) &&
        (isOpenForEditingElsewhere(path) || !utils::fs::deleteItemAtPath(path)))
        return PXO_ERROR(20, "Couldn't delete existing document bundle:" + path.string());
    foundation::FolderLock bundleLock;
    if (!utils::fs::createDir(path) || !bundleLock.tryLock(path.string()))
        return PXO_ERROR(21, "Couldn't create document bundle directory:" + path.string());
    const Path peaks = path.pathByAppendingPathComponent(kPeakCacheSubpath);
    if (!utils::fs::createDir(peaks))
        return PXO_ERROR(99, "Couldn't create peak cache directory:" + peaks.string());

    const Path clipPath = path.pathByAppendingPathComponent(kClipSubpath);
    auto clip = std::make_shared<AudioClip>();
    if (!clip->createAtPath(clipPath, AudioFormat{workFormat.sampleRate, workFormat.channelCount, 4}))
        return PXO_ERROR(22, "Couldn't create audio clip at path:" + clipPath.string());

    WaveDocumentRevision first;
    first.UID = 0;
    first.label = "Initial Revision You will never see this!";
    first.description = "A newly created rix document.";
    first.readonly = true;
    first.state.audioClipRevisionID = 0;
    first.state.playbackFormat = playbackFormat;
    {
        std::lock_guard lock(m_lock);
        m_path = path;
        m_bundleAccess = BundleAccess::ReadWrite;
    }
    m_bundleLock = std::move(bundleLock);
    adoptClipAndHistory(std::move(clip), {std::move(first)}, 0);
    return WaveDocumentRevisionID(0);
}

Result<WaveDocumentRevisionID> WaveDocument::v2_loadFromPath(const Path& path, BundleAccess access) {
    const Path historyFile = path.pathByAppendingPathComponent(kMetaDataFilename);
    const Path peaks = path.pathByAppendingPathComponent(kPeakCacheSubpath);
    // Nothing of a bundle is reached through a link or is a special file: refused before anything
    // in it is opened or created.
    if (auto checked = storage::checkBundleEntry(historyFile, foundation::EntryKind::File); !checked)
        return PXO_ERROR(40, historyProblem(historyFile, checked.error().description));
    if (auto checked = storage::checkBundleEntry(peaks, foundation::EntryKind::Directory); !checked)
        return PXO_ERROR(99, "Couldn't create peak cache directory:" + peaks.string() + " (" +
                                 checked.error().description + ")");
    foundation::FolderLock bundleLock;
    if (access == BundleAccess::ReadWrite && !bundleLock.tryLock(path.string())) {
        if (errno == EWOULDBLOCK)
            return PXO_ERROR(32,
                             "The document is open for editing elsewhere; it can only be opened read-only: " +
                                 path.string())
                .because(pxo::Cause::OtherProcess,
                         "The document " + utils::str::quotedName(path) + " is open in another Morva.",
                         "Close it there, then open it here again.");
        const std::string reason = std::strerror(errno);
        return PXO_ERROR(32, "Couldn't lock the document bundle: " + path.string() + " (" + reason + ")")
            .because(pxo::Cause::Storage,
                     "Morva could not take the document " + utils::str::quotedName(path) +
                         " for editing: " + reason + ".",
                     "Copy the document to a folder on a disk of this computer and open the copy.");
    }

    auto history = unserializeRevisionStateFromFile(historyFile);
    if (!history) {
        VESK_WARN("couldn't deserialize revision state from file: %s", historyFile.c_str());
        return history.error();
    }

    // Everything is read and checked aside; the document takes the bundle only when all of it
    // stands, so a refused bundle leaves the document as it was.
    const Path clipPath = path.pathByAppendingPathComponent(kClipSubpath);
    auto clip = std::make_shared<AudioClip>();
    if (auto loaded = clip->loadFromPath(clipPath, access == BundleAccess::ReadOnly); !loaded)
        return PXO_ERROR(31, "Couldn't load audio clip from path: " + clipPath.string() + " (" +
                                 loaded.error().description + ")");
    // A key read as 0 may hide samples a revision holds: such a document is not opened for
    // editing, as its next save would make the loss permanent and an open would cut them.
    if (const std::string gap = clip->indexGap(); !gap.empty() && access == BundleAccess::ReadWrite)
        return PXO_ERROR(31, "A channel's block list is incomplete: " + gap +
                                 ". Nothing in the document was changed.");
    const auto clipRevisions = clip->revisionIDs();
    std::set<AudioClipRevisionID> named;
    for (const auto& revision : history.value().revisions) {
        if (std::find(clipRevisions.begin(), clipRevisions.end(), revision.state.audioClipRevisionID) ==
            clipRevisions.end())
            return PXO_ERROR(
                40, historyProblem(historyFile, "revision " + std::to_string(revision.UID.value) +
                                                    " names clip revision " +
                                                    std::to_string(revision.state.audioClipRevisionID.value) +
                                                    ", which the clip does not hold"));
        // A clip may be made with no channels, a document never: it would open and play nothing.
        if (const Int32 channels = clip->audioFormat(revision.state.audioClipRevisionID).channelCount;
            channels < 1)
            return PXO_ERROR(40,
                             historyProblem(historyFile, "revision " + std::to_string(revision.UID.value) +
                                                             " has audio of " + std::to_string(channels) +
                                                             " channels"));
        if (auto readable =
                checkBundleAudioFormat(clip->audioFormat(revision.state.audioClipRevisionID), path);
            !readable)
            return readable.error();
        named.insert(revision.state.audioClipRevisionID);
    }
    // A marker that an older save left reaching past its revision's audio is clipped to it, so the
    // document never hands out a marker it would refuse back.
    for (auto& revision : history.value().revisions) {
        const Int64 length = clip->lengthInFrames(revision.state.audioClipRevisionID);
        if (const size_t clipped = markerlayout::fitToLength(revision.state.markers, length))
            VESK_WARN("%zu marker(s) of revision %lld in %s lay outside its %lld frames and were clipped",
                      clipped, static_cast<long long>(revision.UID.value), path.c_str(),
                      static_cast<long long>(length));
    }
    // Clip revisions the history does not name are left by a save cut short before its history was
    // written: nothing reaches them, and the next save leaves them out. Nothing is written here.
    (void)clip->historyOnDiskNames(named);
    for (const auto& id : clipRevisions)
        if (!named.contains(id)) clip->discardRevision(id);

    // Only a bundle taken for editing is changed, and only once all of it stands: a refused open
    // leaves it as it was.
    if (access == BundleAccess::ReadWrite) {
        if (!utils::fs::pathExists(peaks) && !utils::fs::createDir(peaks))
            return PXO_ERROR(99, "Couldn't create peak cache directory:" + peaks.string());
        // The lock is ours, so no other save is under way: what a killed save left goes, and so
        // do samples appended by a process killed before it saved them.
        storage::removeStaleTemporaryFiles(path);
        if (!clip->cutSamplesNoIndexReaches())
            VESK_WARN("couldn't remove the unsaved samples of %s", path.c_str());
    }

    {
        std::lock_guard lock(m_lock);
        m_path = path;
        m_bundleAccess = access;
    }
    m_bundleLock = std::move(bundleLock);
    const auto initial = history.value().initialRevision;
    adoptClipAndHistory(std::move(clip), std::move(history.value().revisions), initial);
    return initial;
}

status WaveDocument::v2_save(WaveDocumentRevisionID revision, const Path& toldAs, SaveKind kind) {
    std::vector<WaveDocumentRevision> revisions;
    std::set<AudioClipRevisionID> named;
    Path path;
    {
        std::lock_guard lock(m_lock);
        path = m_path;
        for (const auto& [id, record] : m_revisions) {
            // A working copy is written while edits go on: an open session's record is being
            // changed by its writer, and its audio is not finished.
            if (kind == SaveKind::WorkingCopy && !record.readonly) continue;
            revisions.push_back(record);
            named.insert(record.state.audioClipRevisionID);
        }
        // Under our lock, so that no session is discarded between the copy and this call.
        m_audioClip->keepRevisionsForHistory(named);
    }
    // The clip first and the history last: the history is the commit point, so a save that fails
    // part-way leaves the previous history naming clip revisions that are all still on disk, even
    // those of sessions discarded since.
    if (!m_audioClip->save()) {
        const int reason = errno;
        VESK_WARN("couldn't save document!");
        return savingRefused(PXO_ERROR(24, "Couldn't save audio clip!"), toldAs.empty() ? path : toldAs,
                             reason);
    }
    const Path historyFile = path.pathByAppendingPathComponent(kMetaDataFilename);
    if (!serializeRevisionStateToFile(historyFile, revisions, revision)) {
        const int reason = errno;
        VESK_WARN("couldn't serialize revision state to file: %s", historyFile.c_str());
        return savingRefused(
            PXO_ERROR(23, "couldn't serialize revision state to file: " + historyFile.string()),
            toldAs.empty() ? path : toldAs, reason);
    }
    // Only tidies the clip state; the next save does it otherwise.
    if (!m_audioClip->historyOnDiskNames(named))
        VESK_WARN("couldn't drop discarded clip revisions from the clip state of %s", path.c_str());
    if (kind == SaveKind::WorkingCopy) return true;
    std::lock_guard lock(m_lock);
    m_savedRevision = revision;
    m_revisionCountAtSave = static_cast<Int64>(revisions.size());
    return true;
}

status WaveDocument::rebaseAtPath(const Path& path) {
    if (!m_audioClip) return PXO_ERROR(1, "no audio clip!");
    {
        std::lock_guard lock(m_lock);
        m_path = path;
    }
    m_audioClip->rebaseAtPath(path.pathByAppendingPathComponent(kClipSubpath));
    return true;
}

} // namespace vesk
