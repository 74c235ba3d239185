/*
 * Points standard error at a temporary file while a test runs, and copies the file back to the
 * real one if the test failed. The two static descriptors repeat what the members hold, so that
 * the signal handler, which has no object to ask, can show the log as well.
 */
#include "testsupport/FailureLogListener.h"

#include <array>
#include <csignal>
#include <unistd.h>

namespace testsupport {

namespace {

// A test that crashes never reaches OnTestEnd: the handler shows the held log before the crash ends
// the program. Only async-signal-safe calls from here on.
volatile std::sig_atomic_t g_heldFd = -1;
volatile std::sig_atomic_t g_savedFd = -1;

void showHeldLogAndDie(int signal) {
    if (g_heldFd >= 0 && g_savedFd >= 0) {
        ::dup2(g_savedFd, STDERR_FILENO);
        ::lseek(g_heldFd, 0, SEEK_SET);
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(g_heldFd, buffer, sizeof buffer)) > 0)
            if (::write(STDERR_FILENO, buffer, static_cast<size_t>(count)) < 0) break;
    }
    // Raising the signal again with its default action ends the program with the original cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

FailureLogListener::FailureLogListener() {
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, showHeldLogAndDie);
}

void FailureLogListener::OnTestStart(const ::testing::TestInfo&) {
    std::fflush(stderr);
    m_held = std::tmpfile();
    if (!m_held) return; // no place to hold the log: let it through
    m_savedStderr = ::dup(STDERR_FILENO);
    // If redirecting fails, all is undone and m_held stays null, which makes OnTestEnd return at
    // once.
    if (m_savedStderr < 0 || ::dup2(::fileno(m_held), STDERR_FILENO) < 0) {
        if (m_savedStderr >= 0) ::close(m_savedStderr);
        m_savedStderr = -1;
        std::fclose(m_held);
        m_held = nullptr;
        return;
    }
    g_savedFd = m_savedStderr;
    // This is set last because OnTestEnd resets only this one: while it is valid, g_savedFd
    // belongs to the same test.
    g_heldFd = ::fileno(m_held);
}

void FailureLogListener::OnTestEnd(const ::testing::TestInfo& info) {
    if (!m_held) return;
    std::fflush(stderr);
    // This is cleared before the descriptors are closed, so the handler does not use closed ones.
    g_heldFd = -1;
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
    m_savedStderr = -1;
    if (info.result()->Failed()) {
        std::rewind(m_held);
        std::array<char, 4096> buffer{};
        size_t count;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), m_held)) > 0)
            std::fwrite(buffer.data(), 1, count, stderr);
        std::fflush(stderr);
    }
    std::fclose(m_held);
    m_held = nullptr;
}

} // namespace testsupport
