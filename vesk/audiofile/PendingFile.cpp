#include "vesk/audiofile/PendingFile.h"

#include <cerrno>

namespace vesk {

int PendingFile::create(const Path& target, foundation::Links links) {
    if (!m_replacement.begin(target.string(), links)) return -1;
    m_flushBehind.emplace(m_replacement.temporaryPath());
    return m_replacement.file().release();
}

bool PendingFile::syncAndCommit(bool complete) {
    // A failure the flush behind the writer met is not reported again to the final sync.
    const bool flushedBehind = !m_flushBehind || m_flushBehind->finish();
    m_flushBehind.reset();
    if (complete && flushedBehind) return m_replacement.commit();
    const int error = errno;
    m_replacement.discard();
    errno = error;
    return false;
}

void PendingFile::discard() {
    m_flushBehind.reset();
    m_replacement.discard();
}

} // namespace vesk
