/*
 * Joins path texts by gluing them with a slash and then tidying the whole result, so neither side
 * needs its slashes checked first. The work is on text alone: the disk is not asked, and "." and
 * ".." stay as they are.
 */
#include "vesk/foundation/Path.h"

#include "vesk/foundation/Utils.h"

namespace vesk {

namespace {

// Collapses runs of "/" and drops a trailing one (except for the root itself).
std::string standardized(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    // The size check keeps the root: "//" has become "/" and stays, while "a//b/" ends as "a/b".
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

} // namespace

Path Path::pathByAppendingPathComponent(const Path& component) const {
    if (!utils::str::isValidUtf8(m_value) || !utils::str::isValidUtf8(component.m_value)) return Path();
    // Joining onto an empty base would put a slash in front and turn "a" into the absolute "/a".
    if (m_value.empty()) return Path(standardized(component.m_value));
    if (component.m_value.empty()) return Path(standardized(m_value));
    return Path(standardized(m_value + "/" + component.m_value));
}

Path Path::pathByAppendingPathComponent(const std::string& component) const {
    return pathByAppendingPathComponent(Path(component));
}

Path Path::pathByAppendingPathComponent(const char* component) const {
    return pathByAppendingPathComponent(Path(component));
}

} // namespace vesk
