// A small disk of a test's own (a tmpfs mounted where it is made, gone with it), to fill or to make
// read-only under the program. Mounting needs the right to; mounted() says whether it was given.
#pragma once

#include <cstdint>
#include <string>

namespace programtest {

class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why mounting was refused (an errno value).
    int refusal() const { return m_refusal; }
    // From now on the disk may only be read, as read-only media is.
    void makeReadOnly() const;
    // Takes every free byte of the disk but about `leaving`, so the next file written there finds
    // no more room than that.
    void fill(uintmax_t leaving = 0) const;

private:
    std::string m_folder;
    bool m_mounted = false;
    int m_refusal = 0;
};

} // namespace programtest
