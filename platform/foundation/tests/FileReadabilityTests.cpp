/*
 * Checks that foundation::unreadableFileReason gives the expected reason for special files, a
 * folder, a missing file and a looping link, and an empty one for a regular file or a link to it.
 * Most of the entries are made in a temporary folder.
 */
#include "platform/foundation/FileReadability.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::TempDir;

// What a user may hand the program in place of a sound file: each is refused with its reason at
// once, and nothing waits on the FIFO or the device.
TEST(FileReadability, UnreadableFilesAreRefusedWithTheirReasonWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir / "song.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = dir / "socket.wav";
    // Binding is what creates the socket's entry in the folder, so the test needs neither listen()
    // nor a connection.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    TempDir::writeAll(dir / "tone.wav", "RIFF");
    // This link names itself, so following it never reaches a file and the system gives up with
    // the reason expected below.
    std::filesystem::create_symlink("loop.wav", dir / "loop.wav");
    std::filesystem::create_symlink("tone.wav", dir / "link.wav");

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, "Is a named pipe"},      {socket, "Is a socket"},
        {"/dev/zero", "Is a device"},   {dir / "missing.wav", "No such file or directory"},
        {dir.path(), "Is a directory"}, {dir / "loop.wav", "Too many levels of symbolic links"},
        {dir / "tone.wav", ""},         {dir / "link.wav", ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(foundation::unreadableFileReason(entry.path), entry.reason) << entry.path;
    ::close(listener);
}
