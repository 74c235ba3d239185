#include "vesk/foundation/Path.h"

namespace vesk {

namespace {

bool isValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = lead < 0x80           ? 0
                       : (lead >> 5) == 0x6  ? 1
                       : (lead >> 4) == 0xE  ? 2
                       : (lead >> 3) == 0x1E ? 3
                                             : 4;
        if (extra == 4 || i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Collapses runs of "/" and drops a trailing one (except for the root itself).
std::string standardized(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

} // namespace

Path Path::pathByAppendingPathComponent(const Path& component) const {
    if (!isValidUtf8(m_value) || !isValidUtf8(component.m_value)) return Path();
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
