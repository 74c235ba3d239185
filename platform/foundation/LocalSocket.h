// Local (AF_UNIX) stream sockets by path: what one process needs to hand a short message to
// another of the same user. Plain file descriptors that the caller owns and closes; blocking calls
// wait at most the time given. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace foundation::localsocket {

// A socket connected to the listener at path; -1 when none listens there.
int connectTo(const std::string& path);
// A non-blocking listening socket at path that only the user may reach. Whatever the path holds
// is replaced, so the caller must first make sure no one listens there. -1 on failure.
int listenAt(const std::string& path);
// The next waiting connection, non-blocking; -1 when none waits.
int acceptFrom(int listener);
// Writes all of bytes; false on an error or when the peer takes none of it in time.
bool writeAll(int fd, std::string_view bytes, int timeoutMs);
// Reads what has arrived, appending it to bytes, from a non-blocking socket. False once the peer
// has closed its end or on an error.
bool readAvailable(int fd, std::string& bytes);
// Waits until the peer closes its end; false when it has not in time.
bool waitForClose(int fd, int timeoutMs);

// What a peer answered: a byte, nothing before closing its end (or an error), or nothing yet.
enum class Answer { Byte, Closed, TimedOut };
// Waits up to timeoutMs for the peer's next byte.
Answer readByte(int fd, char& byte, int timeoutMs);

} // namespace foundation::localsocket
