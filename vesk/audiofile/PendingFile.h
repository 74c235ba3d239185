// A file that replaces the one at its target path only once it is finished: it is written under a
// temporary name beside the target and renamed over it by syncAndCommit, so a failed or abandoned
// export leaves an existing file as it was. Owned by one writer; not thread-safe.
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
    const std::string& temporaryPath() const { return m_temporary; }
    // Finishes the export once the writer has closed its own handle on the file: when complete (the
    // writer wrote the whole file), syncs the file to the disk and renames it over the target. An
    // incomplete file, or a failed sync or rename, is removed and the target kept as it was; the
    // result is then false with errno telling why.
    bool syncAndCommit(bool complete);
    // Removes the temporary file, if any.
    void discard();

private:
    std::string m_target;
    std::string m_temporary;
};

} // namespace vesk
