/*
 * Carries a signal to the main loop through a pipe: the handler writes a byte, the notifier wakes
 * the loop, and the callback runs as ordinary code. The handler finds the pipe through a global,
 * which is therefore set before the handlers are installed and cleared only after they are reset.
 */
#include "morva/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the handler: only async-signal-safe calls happen there.
volatile sig_atomic_t g_writeEnd = -1;

void forward(int signal) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; the signal adds nothing to it.
    (void)!::write(g_writeEnd, &number, 1);
    errno = saved;
}

void setDisposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the loop in receive()
    // stops at an empty one.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { receive(); });
    setDisposition(forward);
}

TerminationSignals::~TerminationSignals() {
    setDisposition(SIG_DFL);
    g_writeEnd = -1;
    for (int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::receive() {
    unsigned char number = 0;
    bool received = false;
    // Drains the pipe and keeps the last number: SIGINT followed by SIGTERM gives one callback,
    // with SIGTERM.
    while (::read(m_pipe[0], &number, 1) == 1)
        received = true;
    if (!received) return;
    m_received = true;
    setDisposition(SIG_DFL);
    m_notifier->setEnabled(false);
    if (m_onSignal) m_onSignal(number);
}
