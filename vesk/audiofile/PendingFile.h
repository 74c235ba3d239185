// A file that replaces the one at its target path only once it is finished: it is written under a
// temporary name beside the target and renamed over it by syncAndCommit, so a failed or abandoned
// export leaves an existing file as it was. A target reached through symbolic links is replaced
// at the end of the chain and the links stay (foundation::Replacement). Owned by one writer; not
// thread-safe.
#pragma once

#include "platform/foundation/File.h"
#include "platform/foundation/FlushBehind.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/PendingSaves.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

class PendingFile {
public:
    // What an export's temporary file is named for (".<target>.morva-export<pid>-<n>-<random>").
    static constexpr std::string_view kExportKind = utils::fs::kExportTemporaryKind;

    // Creates an empty temporary file beside the real target, with the mode an existing target
    // has (else the usual mode for new files), and removes there the temporary files of exports
    // whose process ended before they finished. Returns its open descriptor, which the caller then
    // owns, or -1 with errno set; a target folder that cannot be written fails here, before any
    // sample is encoded. The target is in the record of pending saves from before the file is made
    // until it is committed or removed, so that the next start removes it should the process be
    // killed. With Links::Refuse a link at
    // target fails (ELOOP) instead of being followed, and the finished file replaces the entry at target
    // itself. With Existing::Keep the finished file takes the target's name only while nothing has it.
    int create(const Path& target, foundation::Links links = foundation::Links::Follow,
               foundation::Existing existing = foundation::Existing::Replace);
    const std::string& temporaryPath() const { return m_replacement.temporaryPath(); }
    // The writer has written more: what is there goes to the disk behind it, so the sync before the
    // rename has little left to wait for.
    void wrote() {
        if (m_flushBehind) m_flushBehind->wrote();
    }
    // Finishes the export once the writer has closed its own handle on the file: when complete (the
    // writer wrote the whole file), syncs the file to the disk and renames it over the target. An
    // incomplete file, or a failed sync or rename, is removed and the target kept as it was; the
    // result is then false with errno telling why.
    bool syncAndCommit(bool complete);
    // Removes the temporary file, if any.
    void discard();

private:
    foundation::Replacement m_replacement;
    std::optional<foundation::FlushBehind> m_flushBehind;
    utils::fs::PendingSave m_record;
    foundation::Existing m_existing = foundation::Existing::Replace;
};

} // namespace vesk
