/*
 * Stages an export in a temporary folder and moves the result into place with a rename. prepare
 * resolves the target and makes the folder, the caller then writes to the writer's path and closes
 * it, and commit finishes the move. The folder stays until the destructor or another prepare
 * removes it.
 */
#include "vesk/document/ExportDestination.h"

#include "platform/foundation/File.h"
#include "vesk/foundation/Utils.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace vesk {

ExportDestination::~ExportDestination() {
    removeFolder();
}

bool ExportDestination::prepare(const Path& target, std::string& reason) {
    removeFolder();
    if (!foundation::replacementTarget(target.string(), foundation::Links::Follow, m_target, &reason))
        return false;
    const auto slash = m_target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash);
    // Beside the target, so that the final rename never crosses file systems.
    std::string pattern = folder + "/.morva-export-XXXXXX";
    // mkdtemp replaces the X's in place; m_folder is set only after it succeeds, so cleanup cannot
    // touch a folder that was not made here.
    if (!::mkdtemp(pattern.data())) {
        reason = "cannot create a folder beside " + m_target;
        return false;
    }
    m_folder = pattern;
    const std::string& given = target.string();
    // Takes the name from the path as given: a link out.wav leading to data.bin is still written
    // as out.wav.
    m_writerPath = m_folder + "/" + given.substr(given.find_last_of('/') + 1);
    return true;
}

bool ExportDestination::commit() {
    foundation::File file;
    if (!file.open(m_writerPath, foundation::File::Mode::Read, foundation::Links::Refuse)) return false;
    // A replaced file keeps its permissions; a new one keeps the usual mode the writer gave it.
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0 &&
        ::fchmod(file.descriptor(), existing.st_mode & 07777) != 0)
        return false;
    // Must come before the rename, or a crash could leave the target's name on incomplete data.
    if (!file.flush()) return false;
    file.close();
    return foundation::renameFile(m_writerPath, m_target);
}

void ExportDestination::removeFolder() {
    if (m_folder.empty()) return;
    // Lets a caller still read the errno of a failed commit after this cleanup.
    const int saved = errno;
    (void)utils::fs::deleteItemAtPath(Path(m_folder));
    errno = saved;
    m_folder.clear();
    m_writerPath.clear();
}

} // namespace vesk
