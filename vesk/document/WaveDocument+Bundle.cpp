// Opening, creating and saving a document's bundle, with the checks that decide what may be
// opened and the save events.
#include "vesk/document/WaveDocument.h"

#include "vesk/document/DocumentFormatLimits.h"
#include "vesk/document/WaveDocumentBundle.h"

#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/LongFileWork.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// Whether two paths name the same place, through links and "..", even when it does not exist yet.
bool samePlace(const Path& a, const Path& b) {
    std::error_code ec, ec2;
    const auto first = std::filesystem::weakly_canonical(a.string(), ec);
    const auto second = std::filesystem::weakly_canonical(b.string(), ec2);
    return !ec && !ec2 && first == second;
}

std::string textOf(const Optional<std::string>& tag) {
    return tag ? tag.value() : std::string();
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why a Save As could not copy the bundle to `destination`, in words.
pxo::Error copyFailure(const Path& destination, bool editedElsewhere, int reason) {
    auto failed = PXO_ERROR(44, "Save To Path Failed Because of Reasons");
    const std::string name = utils::str::quotedName(destination);
    if (editedElsewhere)
        return failed.because(pxo::Cause::OtherProcess,
                              "The document " + name +
                                  " is open in another Morva or window, or being saved there.",
                              "Close it there, or save under another name.");
    if (reason == EEXIST)
        return failed.because(pxo::Cause::OtherProcess,
                              "Another document was saved as " + name + " while this one was being copied.",
                              "Save again to replace it, or choose another name.");
    if (reason == ENODATA)
        return failed.because(
            pxo::Cause::Storage,
            "Morva could not read the whole document to save it as " + name + ": a file in it came up short.",
            "Nothing was replaced. Check the disk that holds the document, then save again.");
    if (reason == 0)
        return failed.because(pxo::Cause::Storage,
                              "Morva cannot save the document as " + name +
                                  ": a document cannot be saved inside its own folder, nor over a folder "
                                  "that holds it.",
                              "Choose another place.");
    return refusedByStorage(std::move(failed), destination, reason);
}

// `advice` says what to do instead: Save As to a new place, or, when Save As itself met the loss,
// a sound file, which the samples still held open can be written to.
pxo::Error bundleGoneError(const Path& path, const std::string& advice) {
    const std::string folder = std::filesystem::path(path.string()).parent_path().string();
    return PXO_ERROR(46, "The bundle's folder is no longer at " + path.string())
        .because(pxo::Cause::Storage,
                 "The folder of the document " + utils::str::quotedName(path) + " is no longer in " +
                     utils::str::excerpt(folder) + ": it was moved or deleted while the document was open.",
                 advice);
}

// Why what is at a Save As destination may not be replaced, in words; nothing when it may: nothing
// is there, a link (replaced as the link) or a document's folder.
std::optional<pxo::Error> replacementProblem(const Path& destination) {
    std::string entry = destination.string();
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    struct stat info {
    }, history{};
    if (::lstat(entry.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
    if (S_ISDIR(info.st_mode) && ::lstat((entry + kMetaDataFilename.string()).c_str(), &history) == 0 &&
        S_ISREG(history.st_mode))
        return std::nullopt;
    return PXO_ERROR(44, "Save To Path Failed: the destination is not a document: " + entry)
        .because(pxo::Cause::File,
                 utils::str::quotedName(destination) +
                     " is not a Morva document, so Morva does not replace it.",
                 "Choose another name, or move it away first.");
}

// Locks the folder at destination, so that no other document edits or replaces it meanwhile; true
// with nothing locked when nothing or a link is there. False (errno set; EWOULDBLOCK when another
// holds it) when it cannot be locked.
bool lockDestination(const Path& destination, foundation::FolderLock& lock) {
    std::string entry = destination.string();
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISLNK(info.st_mode) || lock.tryLock(entry);
}

// Why the bundle, or an entry in it, cannot be written (an errno value), or 0 when all can. Editing
// writes into the bundle: samples, indexes and the history.
int writeRefusalInBundle(const Path& bundle) {
    if (::access(bundle.c_str(), W_OK) != 0) return errno;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator entry(bundle.string(), ec), end; !ec && entry != end;
         entry.increment(ec)) {
        if (entry->is_symlink(ec)) continue; // refused by the load, with its own words
        if (::access(entry->path().c_str(), W_OK) != 0) return errno;
    }
    return 0;
}

pxo::Error readOnlyBundleError(const Path& path, int reason) {
    return PXO_ERROR(33, "The bundle cannot be written (" + std::string(std::strerror(reason)) +
                             "): " + path.string())
        .because(
            pxo::Cause::Storage,
            "Morva needs to write into the document " + utils::str::quotedName(path) + " to edit it, and " +
                (reason == EROFS ? std::string("the disk that holds it can only be read.")
                                 : std::string("you may only read it there.")),
            "Copy the document to a folder you may write to, such as one in your home, then open the copy.");
}

} // namespace

Result<WaveDocumentRevisionID> WaveDocument::initWithDataAtPath(const Path& path, bool force,
                                                                BundleAccess access) {
    if (m_audioClip) return postError(PXO_ERROR(1, "An audio clip exists already!"));
    if (path.empty()) {
        VESK_WARN("path length is 0.");
        return PXO_ERROR(1, "Path Length is 0");
    }
    m_cursor = 0;
    utils::log::log("WaveDocument::initWithDataAtPath(%s)\n", path.c_str());
    if (!force && AudioFileTypeByFilename(path) != AudioFileTypeWaveDocument) {
        VESK_WARN("WaveDocument::initWithDataAtPath(): path does not point to a valid document: %s",
                  path.c_str());
        return PXO_ERROR(2, "Path does not point to a valid document: " + path.string());
    }
    if (!utils::fs::pathExists(path)) {
        VESK_WARN("WaveDocument::initWithDataAtPath(): path does not exist: %s", path.c_str());
        return PXO_ERROR(3, "Path does not exist: " + path.string())
            .because(pxo::Cause::File, "There is no document " + utils::str::quotedName(path) + ".",
                     "It may have been moved, renamed or deleted.");
    }
    if (!utils::fs::isDirectory(path)) {
        VESK_WARN("WaveDocument::initWithDataAtPath(): not a directory: %s", path.c_str());
        return PXO_ERROR(4, "Path does not point to a bundle directory: " + path.string())
            .because(pxo::Cause::File,
                     utils::str::quotedName(path) + " is not a Morva document: a document is a folder.",
                     "A sound file given a document's extension opens once it has the extension of "
                     "its own kind again.");
    }
    if (access == BundleAccess::ReadWrite) {
        const int refusal = writeRefusalInBundle(path);
        if (refusal == EROFS || refusal == EACCES || refusal == EPERM)
            return readOnlyBundleError(path, refusal);
    }
    // Takes the playback source, the saved revision and the count at save along with the history.
    auto loaded = v2_loadFromPath(path, access);
    // What the stored bundle holds decides whether it opens: anything it refuses is the document's
    // own fault, unless the refusal said whose it is.
    if (!loaded && !loaded.error().causedOutsideProgram()) {
        pxo::Error refused = loaded.error();
        return refused.because(pxo::Cause::File,
                               "The document " + utils::str::quotedName(path) +
                                   " is damaged or was changed by another program, so Morva cannot open it.",
                               "If you have a copy of it, open the copy. What is wrong: " +
                                   utils::str::excerpt(refused.description, 240));
    }
    return loaded;
}

Result<WaveDocumentRevisionID> WaveDocument::initNewAtPathWithFormat(const Path& path, AudioFormat workFormat,
                                                                     AudioFormat playbackFormat) {
    if (m_audioClip) return PXO_ERROR(1, "Audio Clip exists already!");
    if (workFormat.bytePerSample != 4)
        return PXO_ERROR(
            19, "Only 32bit audio formats are supported as work formats! If you need a lower bit depth "
                "select a different playbackFormat instead!");
    // Refused, never capped: a document saved over the file it represents would lose channels or rate.
    if (auto refused = documentFormatProblem(workFormat, 4)) return *refused;
    m_cursor = 0;
    utils::log::log("WaveDocument::createAtPathWithFormat(%s)\n", path.c_str());
    if (AudioFileTypeByFilename(path) != AudioFileTypeWaveDocument) {
        VESK_WARN("WaveDocument::createAtPath(): path does not point to a valid document: %s", path.c_str());
        return PXO_ERROR(5, "Path does not point to a valid document: " + path.string());
    }
    return v2_createAtPath(path, workFormat, playbackFormat);
}

status WaveDocument::save(WaveDocumentRevisionID revision) {
    if (!m_audioClip) return postError(PXO_ERROR(1, "Audio Clip is NULL!"));
    if (bundleAccess() == BundleAccess::ReadOnly)
        return postError(PXO_ERROR(25, "The document was opened read-only and can not be saved!"));
    if (bundleIsGone())
        return postError(
            bundleGoneError(path(), "Choose Save As\u2026 to save the document in a new place."));
    // A bundle that reopens at a revision it does not hold is refused on opening.
    (void)documentRevisionByID(revision);
    dispatchEvent(EventTypePath::DidBeginSaveOperation, path());
    status saved = true;
    {
        std::lock_guard order(m_saveOrder);
        saved = v2_save(revision);
    }
    dispatchEvent(EventTypeStatus::DidFinishSaveOperation, saved);
    if (!saved) return postError(saved.error());
    return saved;
}

status WaveDocument::saveWorkingCopy(WaveDocumentRevisionID revision) {
    if (!m_audioClip) return PXO_ERROR(1, "Audio Clip is NULL!");
    // Before the checks: a save-as under way moves the bundle.
    std::lock_guard order(m_saveOrder);
    if (bundleAccess() == BundleAccess::ReadOnly)
        return PXO_ERROR(25, "The document was opened read-only and can not be saved!");
    if (bundleIsGone()) return bundleGoneError(path(), {});
    {
        // Asked for on another thread: the revision may have gone since (a history started anew).
        std::lock_guard lock(m_lock);
        const auto found = m_revisions.find(revision);
        if (found == m_revisions.end() || !found->second.readonly)
            return PXO_ERROR(1, "The working copy's revision " + std::to_string(revision.value) +
                                    " is not a finished revision of the document");
    }
    return v2_save(revision, {}, SaveKind::WorkingCopy);
}

status WaveDocument::saveToPath(const Path& newPath, WaveDocumentRevisionID revision) {
    if (!m_audioClip) return postError(PXO_ERROR(1, "Audio Clip is NULL!"));
    if (bundleAccess() == BundleAccess::ReadOnly)
        return postError(PXO_ERROR(25, "The document was opened read-only and can not be saved!"));
    (void)documentRevisionByID(revision);
    // A folder moved while open is copied from where it is now.
    const Path oldPath = bundleLocation();
    if (oldPath.empty())
        return postError(bundleGoneError(path(), "Save it as a sound file instead: choose a sound-file type "
                                                 "such as WAVE in Save As\u2026."));
    // Copying the bundle onto itself would delete it first.
    if (samePlace(newPath, oldPath)) return save(revision);
    if (auto refused = replacementProblem(newPath)) return postError(*refused);
    // The process's end waits for the save, or stops its copy and removes it.
    const utils::fs::LongFileWork work;

    if (m_transport->state() != TransportState::Idle) (void)m_transport->stop();
    // From the flush to the move: a working copy written meanwhile would change what is copied.
    std::lock_guard order(m_saveOrder);
    dispatchEvent(EventTypePath::DidBeginSaveOperation, newPath);
    (void)flushBuffersToDisk();
    dispatchEvent(EventTypeFloat32::DidUpdateSaveProgress, 0.2f);
    // Refuses a destination inside the bundle or enclosing it, and replaces an existing one only
    // once the copy is whole; never one that another document is editing or saving. What is there
    // is held from this check to the end of the copy's publish, which then holds the copy.
    foundation::FolderLock copyLock;
    errno = 0;
    const bool held = lockDestination(newPath, copyLock);
    const bool editedElsewhere = !held && errno == EWOULDBLOCK;
    // The copy is saved before it takes the name, so a save that fails leaves what was there.
    status saved = true;
    WaveDocumentRevisionID savedBefore{0};
    Int64 countBefore = 0;
    {
        std::lock_guard lock(m_lock);
        savedBefore = m_savedRevision;
        countBefore = m_revisionCountAtSave;
    }
    bool savedInCopy = false;
    const auto saveInCopy = [&](const Path& copy) {
        savedInCopy = true;
        dispatchEvent(EventTypeFloat32::DidUpdateSaveProgress, 0.4f);
        (void)rebaseAtPath(copy);
        dispatchEvent(EventTypeFloat32::DidUpdateSaveProgress, 0.6f);
        saved = v2_save(revision, newPath);
        return bool(saved);
    };
    const bool copied = held && utils::fs::copyItemAtPathHolding(oldPath, newPath, copyLock, saveInCopy);
    const int reason = errno;
    dispatchEvent(EventTypeFloat32::DidUpdateSaveProgress, savedInCopy ? 0.8f : 0.4f);
    if (!copied) {
        if (savedInCopy) {
            // The document goes back to its own bundle, which the failed save never touched; a copy
            // saved whole but never published holds nothing of the document's.
            (void)rebaseAtPath(oldPath);
            std::lock_guard lock(m_lock);
            m_savedRevision = savedBefore;
            m_revisionCountAtSave = countBefore;
        }
        if (!saved) {
            dispatchEvent(EventTypeStatus::DidFinishSaveOperation, saved);
            return saved;
        }
        auto failed = copyFailure(newPath, editedElsewhere, reason);
        dispatchEvent(EventTypeStatus::DidFinishSaveOperation, failed);
        return postError(failed);
    }
    (void)rebaseAtPath(newPath);
    {
        std::lock_guard lock(m_lock);
        m_bundleLock = std::move(copyLock);
    }
    dispatchEvent(EventTypeStatus::DidFinishSaveOperation, saved);
    dispatchEvent(EventTypeVoid::DidRebase);
    return saved;
}

status WaveDocument::flushBuffersToDisk() {
    if (!m_audioClip) return postError(PXO_ERROR(1, "Audio Clip is NULL!"));
    m_audioClip->flushBuffersToDisk();
    return true;
}

Path WaveDocument::path() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

Path WaveDocument::bundleLocation() const {
    std::lock_guard lock(m_lock);
    const int held = m_bundleLock.descriptor();
    struct stat folder {
    }, named{};
    // Without the folder held (read-only, or not yet opened) the path is all there is.
    if (held < 0 || ::fstat(held, &folder) != 0) return m_path;
    if (::lstat(m_path.c_str(), &named) == 0 && sameEntry(folder, named)) return m_path;
    std::error_code ec;
    const auto now = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(held), ec);
    if (ec || ::lstat(now.c_str(), &named) != 0 || !sameEntry(folder, named)) return Path();
    return Path(now.string());
}

WaveDocument::BundleAccess WaveDocument::bundleAccess() const {
    std::lock_guard lock(m_lock);
    return m_bundleAccess;
}

bool isOpenForEditingElsewhere(const Path& path) {
    foundation::FolderLock probe;
    return !probe.tryLock(path.string()) && errno == EWOULDBLOCK;
}

pxo::optional<WaveDocumentMetadata> metadataForAudioFile(const Path& path) {
    const auto inspector = AudioFileInspector::AudioFileInspectorForFile(path);
    if (!inspector || !inspector->inspectFile(path)) return {};
    WaveDocumentMetadata metadata;
    metadata.title = textOf(inspector->title());
    metadata.artist = textOf(inspector->artist());
    metadata.album = textOf(inspector->album());
    metadata.composer = textOf(inspector->composer());
    metadata.copyright = textOf(inspector->copyright());
    metadata.comments = textOf(inspector->comments());
    metadata.tempo = textOf(inspector->tempo());
    metadata.trackNumber = textOf(inspector->trackNumber());
    metadata.trackNumberMax = textOf(inspector->maxTrackNumber());
    metadata.year = textOf(inspector->year());
    metadata.genre = textOf(inspector->genre());
    return metadata;
}

} // namespace vesk
