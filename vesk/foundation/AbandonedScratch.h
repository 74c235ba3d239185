// Scratch folders of ours, and the ones that processes of ours killed before their teardown left
// behind: the private temporary directory with its temporary bundles, and the staging folder of a
// bundle copy. A folder is ours only when it says so: it is made with mkdtemp, locked (flock) by
// the process that uses it for as long as that runs, and marked by a file written once the lock is
// held, which names the folder's device, inode and path: a copy or a move of the folder (a take the
// user rescued, even within its disk under its own name), or a copy of the mark in another folder,
// is never ours. A clean-up removes only marked folders whose lock it can take, and never follows a
// link. A staging folder is also named in the record of pending saves before it is made, so that
// the next start removes it wherever it is left.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/PendingSaves.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::utils::fs {

// The start of the private scratch directory's name; mkdtemp makes the six characters after it.
inline constexpr std::string_view kPrivateDirectoryStem = "morva-";
// The start of the name of a copy's staging folder beside its destination.
inline constexpr std::string_view kCopyStagingStem = ".morva-copy";
// The file that marks a folder as a scratch folder of ours.
inline constexpr std::string_view kScratchMarkerName = ".morva-scratch";

// A scratch folder made by this process, held locked while the object lives. Move-only; used by
// one owner at a time.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Whether the folder is named in the record of pending saves before it is made.
    enum class Recorded { No, AsPendingSave };
    // Makes <base>/<stem>XXXXXX (mode 0700), locks and marks it; an empty folder (errno set) when
    // that cannot be done. A folder that cannot be recorded is made all the same.
    static ScratchFolder create(const std::string& base, std::string_view stem,
                                Recorded recorded = Recorded::No);

    bool isValid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    // Removes the folder with everything in it, never following a link, then its record, and lets
    // go of it.
    bool remove();
    // At the process's end: removes the folder when it holds nothing but its mark. Otherwise it
    // stays, marked, for the next clean-up, and locked until the process has ended, since its
    // threads may still be removing in it.
    void removeIfEmpty();

private:
    std::string m_path;
    foundation::FolderLock m_lock;
    PendingSave m_pending;
};

// Asked of an abandoned folder, by its path, once it is locked and known to be ours, before it goes:
// false leaves it where it is (it still holds something to bring back first).
using MayRemoveScratchFolder = std::function<bool(const std::string& folder)>;

// Removes the scratch folders directly under base that are named stem plus six letters or digits,
// are this user's folders (not links), carry the mark, and whose lock can be taken: the process
// that made them has ended. Everything else is left alone. Returns how many went. Any thread.
size_t removeAbandonedScratchFolders(const std::string& base, std::string_view stem,
                                     const MayRemoveScratchFolder& mayRemove = {});

// Removes the staging folder at path (named kCopyStagingStem plus six letters or digits, reached
// without a link) that a save whose process has ended left: the whole folder when it carries its
// mark and its lock is free, or the folder alone when it holds nothing (the save was killed
// before marking it, or its removal after taking the mark). Anything else there stays.
// True when nothing is left at path. Any thread.
bool removeLeftStagingFolder(const std::string& path);

// The same for the one folder at path, named stem plus six letters or digits, waiting for the lock
// of the process that holds it: for a helper that removes what a quitting process leaves. True
// when it went.
bool removeScratchFolderOnceLetGo(const std::string& path, std::string_view stem,
                                  const MayRemoveScratchFolder& mayRemove = {});

// Removes this process's private scratch directory when it holds nothing but its mark, as the
// process's end does otherwise: for an end that runs no destructors (std::_Exit). Nothing is made
// after it.
void removeTemporaryDirectoryIfEmpty();

// Opens the folder at an absolute path one component at a time, following no link on the way: the
// descriptor (the caller closes it), or -1 with errno set (ELOOP or ENOTDIR for a link).
int openFolderWithoutLinks(const std::string& path);

// The same for the private scratch directories under the bases, by default $TMPDIR (else /tmp).
size_t removeAbandonedTemporaryDirectories(const MayRemoveScratchFolder& mayRemove = {});
size_t removeAbandonedTemporaryDirectories(const std::vector<Path>& bases,
                                           const MayRemoveScratchFolder& mayRemove = {});

} // namespace vesk::utils::fs
