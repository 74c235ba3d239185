// A file-system path held as UTF-8 text. A plain value; an empty path means no path.
#pragma once

#include <string>

namespace vesk {

class Path {
public:
    std::string m_value;

    Path() = default;
    Path(const char* value) : m_value(value ? value : "") {}
    Path(std::string value) : m_value(std::move(value)) {}

    // base + "/" + component with exactly one separator at the seam and none trailing;
    // an empty path when either text is not valid UTF-8.
    Path pathByAppendingPathComponent(const Path& component) const;
    Path pathByAppendingPathComponent(const std::string& component) const;
    Path pathByAppendingPathComponent(const char* component) const;

    const std::string& string() const { return m_value; }
    const char* c_str() const { return m_value.c_str(); }
    bool empty() const { return m_value.empty(); }

    bool operator==(const Path&) const = default;
    auto operator<=>(const Path&) const = default;
};

} // namespace vesk
