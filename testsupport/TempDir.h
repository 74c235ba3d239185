// A private directory for one test, removed with everything in it when the test ends, and whole-file
// reads and writes for checking what the code under test stored.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// Owned by one test; not shared between threads while it is being removed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the directory could not be made.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    size_t entryCount() const;

    static std::string readAll(const std::string& path);
    static void writeAll(const std::string& path, const std::string& bytes);

private:
    std::string m_path;
};

} // namespace testsupport
