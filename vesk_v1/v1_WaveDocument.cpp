/*
 * Sets up and tears down the older document, and moves it between memory and its bundle on disk.
 * Loading reads and checks the metadata into local objects, opens the sample files, and only then
 * fills the document; creating makes an empty bundle with a first revision. Both finish through
 * restoreRevision, which brings clip, markers and metadata in line with the active revision.
 * Saving writes the whole revision map, and the saved id with the modified flag then tells whether
 * anything has changed since.
 */
#include "vesk_v1/v1_WaveDocument.h"

#include "vesk_v1/v1_AudioFileType.h"
#include "vesk_v1/v1_BundleFormat.h"
#include "vesk_v1/v1_DeviceTransport.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>

namespace v1_vesk {

WaveDocument::WaveDocument()
    : m_transport(std::make_unique<DeviceTransport>(*this)),
      m_fileOperationQueue(dispatch::makeSerialQueue("vesk.wavedocument.file_operation")),
      m_audioEffectQueue(dispatch::makeSerialQueue("vesk.wavedocument.audio_effect")) {}

// Devices go first, while the callbacks and the clip still exist; the callbacks are cleared next,
// and the queues are released last.
WaveDocument::~WaveDocument() {
    destroyPlaybackDeviceAndPlayer();
    destroyRecordingDeviceAndRecorder();
    m_onRevisionChanged = nullptr;
    m_onPlaybackStarted = m_onPlaybackPositionDidChange = m_onPlaybackStopped = nullptr;
    m_onRecordingStarted = m_onRecordingPositionDidChange = m_onRecordingStopped = nullptr;
    m_fileOperationQueue.reset();
    m_audioEffectQueue.reset();
}

// Keeps the broken rule in m_loadProblem and returns false, so a caller can refuse and leave in
// one statement.
bool WaveDocument::refuseLoad(const std::string& path, const std::string& rule) {
    VESK_WARN("WaveDocument Loader: refused %s: %s", path.c_str(), rule.c_str());
    m_loadProblem = rule;
    return false;
}

bool WaveDocument::loadFromPath(const std::string& path, BundleAccess access) {
    if (m_audioClip) return refuseLoad(path, "audio clip already exists in document!");
    if (AudioFileTypeByFilename(path) != AudioFileTypeRIX)
        return refuseLoad(path, "path does not point to .rix document");
    if (!utils::fs::pathExists(path)) return refuseLoad(path, "the path does not exist");
    if (!utils::fs::isDirectory(path)) return refuseLoad(path, "the path is not a directory");
    m_path = path;
    if (!v1_loadFromPath(path, access)) return false;
    m_savedRevisionUID = m_activeRevisionUID;
    return true;
}

// The checks run in order, each on data the one before has accepted. Until the clip has opened,
// nothing read from the bundle reaches the members, so after a refusal m_audioClip is still null
// and loadFromPath may be tried again.
bool WaveDocument::v1_loadFromPath(const std::string& path, BundleAccess access) {
    const auto refuse = [&](const std::string& rule) { return refuseLoad(path, rule); };
    if (auto problem = checkBundleEntries(path); !problem.empty()) return refuse(problem);

    const std::string metadataPath = path + kMetaDataFilename;
    std::string why;
    const auto root = foundation::readPropertyList(metadataPath, &why);
    if (!root || !root->isDictionary())
        return refuse(why.empty() ? "couldn't load from path " + metadataPath
                                  : "couldn't load from path: " + why);
    BundleContents contents;
    if (auto problem = readBundleContents(*root, contents); !problem.empty()) return refuse(problem);
    if (auto problem = checkBundleContents(contents); !problem.empty()) return refuse(problem);
    if (auto problem = checkBlocksInsideFiles(contents, path); !problem.empty()) return refuse(problem);

    auto clip = std::make_shared<AudioClip>(access);
    if (!clip->initWithAudioFormatAndPath(contents.format, path + kClipSubpath))
        return refuse("the sample files cannot be opened");

    m_access = access;
    m_audioClip = std::move(clip);
    m_playbackFormat = contents.playbackFormat;
    m_activeRevisionUID = contents.activeRevisionUID;
    // Issued ids stay above every loaded one, whatever the stored counter says.
    m_nextRevisionUID = std::max(contents.nextRevisionUID, contents.revisions.rbegin()->first);
    m_revisions = std::move(contents.revisions);
    // Needs the clip, the active id and the map set above. Since that id is already the active
    // one, the change callback is told that the audio did not change.
    restoreRevision(m_activeRevisionUID);
    m_savedRevisionUID = m_activeRevisionUID;
    m_modified = false;
    return true;
}

bool WaveDocument::v1_createAtPath(const std::string& path, const AudioFormat& workFormat,
                                   const AudioFormat& playbackFormat) {
    // Whatever stands at the path is deleted before the new folder is made, and a later failure
    // does not bring it back.
    if (utils::fs::pathExists(path)) utils::fs::deleteItemAtPath(path);
    if (!utils::fs::createDir(path)) return false;
    m_path = path;
    m_access = BundleAccess::ReadWrite;
    m_playbackFormat = playbackFormat;
    auto clip = std::make_shared<AudioClip>(BundleAccess::ReadWrite);
    if (!clip->initWithAudioFormatAndPath(workFormat, path + kClipSubpath)) return false;
    m_audioClip = std::move(clip);

    WaveDocumentRevision first;
    first.UID = 0;
    first.label = "Initial Revision";
    first.description = "A newly created rix document.";
    const AudioClipState clipState = m_audioClip->state();
    first.state.channels = clipState.channels;
    first.state.format = clipState.format;
    m_savedRevisionUID = 0;
    // The revision must be in the map before restoreRevision looks it up; that call then makes 0
    // the active id.
    m_revisions[0] = first;
    restoreRevision(0);
    m_modified = false;
    return true;
}

bool WaveDocument::v1_save() {
    const std::string metadataPath = m_path + kMetaDataFilename;
    if (m_access == BundleAccess::ReadOnly || !m_audioClip) {
        VESK_WARN("couldn't write to path %s: the document was opened read-only", metadataPath.c_str());
        return false;
    }
    SaveSnapshot snapshot;
    snapshot.clipFormat = m_audioClip->audioFormat();
    snapshot.clipLengthInFrames = m_audioClip->lengthInFrames();
    snapshot.playbackFormat = m_playbackFormat;
    snapshot.activeRevisionUID = m_activeRevisionUID;
    snapshot.nextRevisionUID = m_nextRevisionUID;
    // Points at the live map instead of copying it, so the snapshot is valid only while this call
    // runs and the map stays untouched.
    snapshot.revisions = &m_revisions;
    std::string why;
    // On failure the method leaves before the saved id and the flag are updated, so
    // changedSinceSave still reports unsaved work.
    if (!foundation::writePropertyListAtomically(bundleDictionary(snapshot), metadataPath, &why)) {
        VESK_WARN("couldn't write to path %s", metadataPath.c_str());
        return false;
    }
    m_audioClip->save();
    m_savedRevisionUID = m_activeRevisionUID;
    m_modified = false;
    return true;
}

// Compares ids, not contents: after a save at revision 3, an undo to 2 counts as a change, and a
// redo back to 3 clears it again.
bool WaveDocument::changedSinceSave() const {
    return m_activeRevisionUID != m_savedRevisionUID || m_modified;
}

} // namespace v1_vesk
