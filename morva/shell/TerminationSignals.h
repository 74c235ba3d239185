#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout or shutdown, Ctrl+C, a closed terminal) turned into a call
// on the main loop, so that the program ends through its own teardown. The handler only writes the
// signal's number into a pipe, which the loop reads. After the first, a second such signal ends
// the process at once, as it would without the handler. One per process; main thread only.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then end the process
    // as they would by default).
    bool isInstalled() const { return m_notifier != nullptr; }
    // Whether a signal has come: one that came before the application's event loop started (while
    // an alert of the start-up ran) could not end a loop that was not yet running.
    bool received() const { return m_received; }

private:
    void receive();

    std::function<void(int)> m_onSignal;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};
