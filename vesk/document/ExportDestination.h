// Where an export's writer puts its file: a new private folder beside the target, holding the file
// under the target's own name (so the extension still picks the container). Only a finished file
// is moved over the target, with the target's permissions; anything else leaves an existing target
// as it was, and the folder goes with this object. A target reached through symbolic links is
// replaced at the end of the chain. Owned by one export; one thread.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace vesk {

class ExportDestination {
public:
    ExportDestination() = default;
    ~ExportDestination();
    ExportDestination(const ExportDestination&) = delete;
    ExportDestination& operator=(const ExportDestination&) = delete;

    // Makes the private folder; false with the reason when the target's folder cannot take a new
    // file (missing, read-only, not a folder...).
    bool prepare(const Path& target, std::string& reason);
    // Where the writer writes.
    Path writerPath() const { return Path(m_writerPath); }
    // Once the writer has closed: when it left its file, gives it the target's permissions, syncs
    // it and renames it over the target. False with errno set when there is no file or a step failed.
    bool commit();

private:
    void removeFolder();

    std::string m_target; // the end of the path's chain of links
    std::string m_folder;
    std::string m_writerPath;
};

} // namespace vesk
