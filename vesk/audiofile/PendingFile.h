// A file that replaces the one at its target path only once it is finished: it is written under a
// temporary name beside the target and renamed over it by commit, so a failed or abandoned export
// leaves an existing file as it was. Owned by one writer; not thread-safe.
#pragma once

#include "vesk/foundation/Path.h"

#include <string>

namespace vesk {

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates an empty temporary file beside target, with the mode an existing target has (else
    // the usual mode for new files). Returns its open descriptor, which the caller then owns, or
    // -1 with errno set.
    int create(const Path& target);
    bool isPending() const { return !m_temporary.empty(); }
    const std::string& temporaryPath() const { return m_temporary; }
    // Renames the finished file over the target; false (errno set) keeps the target as it was.
    bool commit();
    // Removes the temporary file, if any.
    void discard();

private:
    std::string m_target;
    std::string m_temporary;
};

} // namespace vesk
