#include "vesk/audiofile/PendingFile.h"

#include <cerrno>

namespace vesk {

int PendingFile::create(const Path& target) {
    if (!m_replacement.begin(target.string(), foundation::Links::Follow)) return -1;
    return m_replacement.file().release();
}

bool PendingFile::syncAndCommit(bool complete) {
    if (complete) return m_replacement.commit();
    const int error = errno;
    m_replacement.discard();
    errno = error;
    return false;
}

} // namespace vesk
