/*
 * Makes and removes a uniquely named directory and moves whole files in and out as bytes.
 */
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-testXXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    // With an error_code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

size_t TempDir::entryCount() const {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(m_path), std::filesystem::directory_iterator()));
}

std::string TempDir::readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as "".
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TempDir::writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace testsupport
