/*
 * Opens, accepts and talks over AF_UNIX stream sockets as bare descriptors, with no state kept
 * between calls. connectTo and listenAt both build their address through addressFor and close the
 * new descriptor again when a later step fails. The calls that take a timeout go through waitFor,
 * which polls for readiness before send or recv is tried. Sockets from listenAt and acceptFrom are
 * non-blocking, the one from connectTo is blocking.
 */
#include "platform/foundation/LocalSocket.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace foundation::localsocket {

namespace {

bool addressFor(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too: the zero that ends it comes from the clearing
    // above, as the copy brings over just the path's own bytes.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // An error or a hang-up on fd also makes poll return 1; the send or recv that follows reports
    // it.
    return ready == 1;
}

} // namespace

int connectTo(const std::string& path) {
    sockaddr_un address;
    if (!addressFor(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenAt(const std::string& path) {
    sockaddr_un address;
    if (!addressFor(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    ::unlink(path.c_str());
    // bind fails while anything exists at path, hence the unlink. chmod comes before listen, so no
    // one can connect until the mode is 0600.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int acceptFrom(int listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

bool writeAll(int fd, std::string_view bytes, int timeoutMs) {
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT, timeoutMs)) return false;
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // send may take part of the bytes; the rest goes round again with a fresh timeout.
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

bool readAvailable(int fd, std::string& bytes) {
    char buffer[4096];
    for (;;) {
        const ssize_t read = ::recv(fd, buffer, sizeof buffer, 0);
        if (read > 0) {
            bytes.append(buffer, size_t(read));
            continue;
        }
        if (read < 0 && errno == EINTR) continue;
        return read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool waitForClose(int fd, int timeoutMs) {
    char byte;
    while (waitFor(fd, POLLIN, timeoutMs)) {
        // Bytes that arrive before the close are dropped.
        const ssize_t read = ::recv(fd, &byte, 1, 0);
        if (read == 0) return true;
        if (read < 0 && errno != EINTR) return false;
    }
    return false;
}

Answer readByte(int fd, char& byte, int timeoutMs) {
    for (;;) {
        if (!waitFor(fd, POLLIN, timeoutMs)) return Answer::TimedOut;
        const ssize_t read = ::recv(fd, &byte, 1, 0);
        if (read == 1) return Answer::Byte;
        // A readable socket may still turn out empty, so EAGAIN waits again.
        if (read < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return Answer::Closed;
    }
}

} // namespace foundation::localsocket
