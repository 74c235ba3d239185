// The document bundle on disk: creating it, reading and writing its revision history
// ("metadata.plist") and moving the document to a copy of it.
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentBundle.h"

#include "platform/foundation/PropertyList.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/SerializationUtils.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <limits>
#include <set>

namespace vesk {

namespace {

using foundation::PlistValue;
using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;
using namespace utils::ser;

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
    if (!foundation::writePropertyListAtomically(root, file.string(), &why)) {
        VESK_WARN("%s", why.c_str());
        return false;
    }
    return true;
}

// A container member: absent is fine (nullptr), another kind of value is a damaged file.
template <typename Container>
bool lookUp(const Dictionary& dictionary, const char* key, const Container*& out, std::string& why) {
    out = nullptr;
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) return true;
    if constexpr (std::is_same_v<Container, Array>)
        out = found->second.array();
    else
        out = found->second.dictionary();
    if (!out) why = std::string("'") + key + "' has the wrong type";
    return out != nullptr;
}

bool readState(const Dictionary& fields, WaveDocumentState& state, std::string& why) {
    const Dictionary none;
    const Dictionary* stateFields = nullptr;
    const Dictionary* metadata = nullptr;
    const Dictionary* format = nullptr;
    const Array* markers = nullptr;
    if (!lookUp(fields, "state", stateFields, why)) return false;
    const Dictionary& source = stateFields ? *stateFields : none;
    if (!lookUp(source, "metadata", metadata, why) || !lookUp(source, "playbackFormat", format, why) ||
        !lookUp(source, "markers", markers, why))
        return false;

    state.audioClipRevisionID = get_int64(source, "audioClipRevisionID");
    for (const auto& [key, field] : kMetadataTextFields)
        state.metadata.*field = get_string(metadata ? *metadata : none, key);
    state.metadata.partOfCompilation = get_bool(metadata ? *metadata : none, "partOfCompilation");
    for (size_t i = 0; markers && i < markers->size(); ++i) {
        const Dictionary* marker = (*markers)[i].dictionary();
        if (!marker) {
            why = "a marker is not a dictionary";
            return false;
        }
        state.markers.push_back(Marker{get_int64(*marker, "ID"), get_int64(*marker, "location"),
                                       get_int64(*marker, "length"), get_string(*marker, "caption")});
    }
    state.playbackFormat = AudioFormat{get_float(format ? *format : none, "sampleRate"),
                                       get_int(format ? *format : none, "channelCount"),
                                       get_int(format ? *format : none, "bytePerSample")};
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
    const auto root = foundation::readPropertyList(file.string(), &why);
    const Dictionary* fields = root ? root->dictionary() : nullptr;
    if (!fields) {
        VESK_WARN("%s", root ? "the root is not a dictionary" : why.c_str());
        return PXO_ERROR(40, historyProblem(file));
    }

    History history;
    history.initialRevision = get_int64(*fields, "initialRevisionUID");
    const Array* entries = nullptr;
    if (!lookUp(*fields, "revisions", entries, why)) return PXO_ERROR(40, historyProblem(file, why));
    std::map<WaveDocumentRevisionID, WaveDocumentRevision> revisions;
    for (size_t i = 0; entries && i < entries->size(); ++i) {
        const Dictionary* entry = (*entries)[i].dictionary();
        if (!entry) return PXO_ERROR(40, historyProblem(file, "a revision is not a dictionary"));
        WaveDocumentRevision revision;
        revision.UID = get_int64(*entry, "UID");
        // The next id is the highest plus one, so the highest cannot be taken.
        if (revision.UID.isNone() || revision.UID.value == std::numeric_limits<Int64>::max())
            return PXO_ERROR(
                40, historyProblem(file, "a revision has the id " + std::to_string(revision.UID.value)));
        revision.previousRevisionUID = get_int64(*entry, "previousRevisionUID");
        revision.nextRevisionUID = get_int64(*entry, "nextRevisionUID");
        revision.label = get_string(*entry, "label");
        revision.description = get_string(*entry, "description");
        revision.flagged = get_bool(*entry, "flagged");
        revision.readonly = get_bool(*entry, "readonly");
        if (!readState(*entry, revision.state, why))
            return PXO_ERROR(
                40, historyProblem(file, "revision " + std::to_string(revision.UID.value) + ": " + why));
        const auto id = revision.UID;
        revisions.insert_or_assign(id, std::move(revision)); // a later entry with the same id wins
    }
    if (!checkLinks(revisions, history.initialRevision, why)) return PXO_ERROR(40, historyProblem(file, why));
    for (auto& [id, revision] : revisions)
        history.revisions.push_back(std::move(revision));
    return history;
}

} // namespace

Result<WaveDocumentRevisionID> WaveDocument::v2_createAtPath(const Path& path, AudioFormat workFormat,
                                                             AudioFormat playbackFormat) {
    if (workFormat.bytePerSample != 4)
        return PXO_ERROR(19,
                         "Only 32bit audio formats are supported as work formats! If you need a lower sample "
                         "resolution select a different playbackFormat instead!");
    if (utils::fs::pathExists(path) && !utils::fs::deleteItemAtPath(path))
        return PXO_ERROR(20, "Couldn't delete existing document bundle:" + path.string());
    if (!utils::fs::createDir(path))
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
    adoptClipAndHistory(std::move(clip), {std::move(first)}, 0);
    return WaveDocumentRevisionID(0);
}

Result<WaveDocumentRevisionID> WaveDocument::v2_loadFromPath(const Path& path, BundleAccess access) {
    const Path historyFile = path.pathByAppendingPathComponent(kMetaDataFilename);
    const Path peaks = path.pathByAppendingPathComponent(kPeakCacheSubpath);
    if (access == BundleAccess::ReadWrite && !utils::fs::pathExists(peaks) && !utils::fs::createDir(peaks))
        return PXO_ERROR(99, "Couldn't create peak cache directory:" + peaks.string());

    auto history = unserializeRevisionStateFromFile(historyFile);
    if (!history) {
        VESK_WARN("couldn't deserialize revision state from file: %s", historyFile.c_str());
        return history.error();
    }

    // Everything is read and checked aside; the document takes the bundle only when all of it
    // stands, so a refused bundle leaves the document as it was.
    const Path clipPath = path.pathByAppendingPathComponent(kClipSubpath);
    auto clip = std::make_shared<AudioClip>();
    if (!clip->loadFromPath(clipPath, access == BundleAccess::ReadOnly))
        return PXO_ERROR(31, "Couldn't load audio clip from path: " + clipPath.string());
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
        named.insert(revision.state.audioClipRevisionID);
    }
    // Clip revisions the history does not name are left by a save cut short before its history was
    // written: nothing reaches them, and the next save leaves them out. Nothing is written here.
    (void)clip->historyOnDiskNames(named);
    for (const auto& id : clipRevisions)
        if (!named.contains(id)) clip->discardRevision(id);

    {
        std::lock_guard lock(m_lock);
        m_path = path;
        m_bundleAccess = access;
    }
    const auto initial = history.value().initialRevision;
    adoptClipAndHistory(std::move(clip), std::move(history.value().revisions), initial);
    return initial;
}

status WaveDocument::v2_save(WaveDocumentRevisionID revision) {
    std::vector<WaveDocumentRevision> revisions;
    std::set<AudioClipRevisionID> named;
    Path path;
    {
        std::lock_guard lock(m_lock);
        path = m_path;
        for (const auto& [id, record] : m_revisions) {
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
        VESK_WARN("couldn't save document!");
        return PXO_ERROR(24, "Couldn't save audio clip!");
    }
    const Path historyFile = path.pathByAppendingPathComponent(kMetaDataFilename);
    if (!serializeRevisionStateToFile(historyFile, revisions, revision)) {
        VESK_WARN("couldn't serialize revision state to file: %s", historyFile.c_str());
        return PXO_ERROR(23, "couldn't serialize revision state to file: " + historyFile.string());
    }
    // Only tidies the clip state; the next save does it otherwise.
    if (!m_audioClip->historyOnDiskNames(named))
        VESK_WARN("couldn't drop discarded clip revisions from the clip state of %s", path.c_str());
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
