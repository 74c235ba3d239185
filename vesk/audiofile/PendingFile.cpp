#include "vesk/audiofile/PendingFile.h"

#include <cerrno>
#include <fcntl.h>

namespace vesk {

int PendingFile::create(const Path& target, foundation::Links links, foundation::Existing existing) {
    // Recorded before the temporary file exists, so that a kill at any moment leaves nothing the
    // next start does not remove.
    std::string replaced;
    if (!foundation::replacementTarget(target.string(), links, replaced)) return -1;
    m_record = utils::fs::PendingSave::recordExport(replaced);
    if (!m_replacement.begin(replaced, foundation::Links::Refuse, nullptr, kExportKind)) {
        const int error = errno;
        m_record.clear();
        errno = error;
        return -1;
    }
    m_existing = existing;
    // What exports killed before their end left in this folder goes now; this one is held.
    const std::string& temporary = m_replacement.temporaryPath();
    const auto slash = temporary.find_last_of('/');
    (void)foundation::removeAbandonedReplacements(
        slash == std::string::npos ? "." : temporary.substr(0, slash + 1), kExportKind);
    // The writer gets a handle of its own: the replacement's keeps the file locked until it has
    // its final name.
    const int fd = ::fcntl(m_replacement.file().descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        discard();
        errno = error;
        return -1;
    }
    m_flushBehind.emplace(temporary);
    return fd;
}

bool PendingFile::syncAndCommit(bool complete) {
    // A failure the flush behind the writer met is not reported again to the final sync.
    const bool flushedBehind = !m_flushBehind || m_flushBehind->finish();
    m_flushBehind.reset();
    // The record goes once the file has its name or is gone.
    if (complete && flushedBehind) {
        const bool committed = m_replacement.commit(m_existing);
        const int error = errno;
        m_record.clear();
        errno = error;
        return committed;
    }
    const int error = errno;
    discard();
    errno = error;
    return false;
}

void PendingFile::discard() {
    m_flushBehind.reset();
    m_replacement.discard();
    m_record.clear();
}

} // namespace vesk
