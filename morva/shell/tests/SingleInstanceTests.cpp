#include "morva/shell/SingleInstance.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/foundation/LocalSocket.h"

#include <QDialog>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace shelltest;

TEST(SingleInstance, SecondInstanceHandsItsAbsolutePathsToTheFirst) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    SingleInstance first;
    QStringList received;
    int requests = 0;
    ASSERT_TRUE(first.listen(
        [&](const QStringList& paths) {
            received = paths;
            ++requests;
        },
        socket));

    // The second instance blocks while it hands over; the first answers from its event loop. Any
    // byte a path may hold arrives as it was, a line break among them.
    const QStringList paths{"/music/a.WAV", "/music/b c.mrv", "/music/two\nlines.wav", "/music/\r\t\x01 end ",
                            "/music/\u00e9t\u00e9.flac"};
    auto handed = std::async(std::launch::async, [&] {
        return SingleInstance::handOver(paths + QStringList{"relative.wav"}, socket);
    });
    ASSERT_TRUE(processEventsUntil([&] { return requests == 1; }));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(received, paths);

    auto empty = std::async(std::launch::async, [&] { return SingleInstance::handOver({}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return requests == 2; }));
    EXPECT_TRUE(empty.get());
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstance, NobodyListeningMeansRunningAlone) {
    testsupport::TempDir folder;
    EXPECT_FALSE(SingleInstance::handOver({"/a.wav"}, QString::fromStdString(folder / "nobody")));
}

// Quitting, the instance stops listening first: a request it has not taken by then is answered by a
// closed connection, and the sender runs on its own; a later start listens at the same place, and
// the quitting instance's end leaves the new socket alone.
TEST(SingleInstance, AQuittingInstanceLeavesTheFilesToTheSender) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    const std::string native = QFile::encodeName(socket).toStdString();
    auto quitting = std::make_unique<SingleInstance>();
    int requests = 0;
    ASSERT_TRUE(quitting->listen([&](const QStringList&) { ++requests; }, socket));

    // Connected and written while the instance's loop no longer turns.
    const int fd = foundation::localsocket::connectTo(native);
    ASSERT_GE(fd, 0);
    const std::string request("/a.wav\0\0", 8);
    ASSERT_TRUE(foundation::localsocket::writeAll(fd, request, 1000));
    quitting->close();
    char answer = 0;
    EXPECT_EQ(foundation::localsocket::readByte(fd, answer, 5000), foundation::localsocket::Answer::Closed);
    ::close(fd);
    EXPECT_FALSE(SingleInstance::handOver({"/b.wav"}, socket));

    SingleInstance next;
    QStringList received;
    ASSERT_TRUE(next.listen([&](const QStringList& paths) { received = paths; }, socket));
    quitting.reset();
    processEventsUntil([] { return true; });
    EXPECT_EQ(requests, 0);
    auto handed =
        std::async(std::launch::async, [&] { return SingleInstance::handOver({"/c.wav"}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(received, QStringList{"/c.wav"});
}

// A quit the user cancels: the instance takes hand-overs again for the same handler, unless a start
// made while it was closed holds the socket now, which it then leaves alone.
TEST(SingleInstance, ACancelledQuitListensAgainWhereTheSocketIsStillFree) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    SingleInstance instance;
    QStringList received;
    ASSERT_TRUE(instance.listen([&](const QStringList& paths) { received += paths; }, socket));
    instance.close();
    EXPECT_FALSE(SingleInstance::handOver({"/a.wav"}, socket));
    ASSERT_TRUE(instance.listenAgain());
    auto handed =
        std::async(std::launch::async, [&] { return SingleInstance::handOver({"/b.wav"}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(received, QStringList{"/b.wav"});

    instance.close();
    SingleInstance started;
    ASSERT_TRUE(started.listen([](const QStringList&) {}, socket));
    EXPECT_FALSE(instance.listenAgain()) << "the cancelled quit took the socket of a later start";
    instance.close();
    EXPECT_TRUE(QFileInfo::exists(socket)) << "the cancelled quit removed a later start's socket";
}

namespace {

// The program's warnings while it lives.
class Warnings {
public:
    Warnings() : m_previous(qInstallMessageHandler(&Warnings::record)) { lines().clear(); }
    ~Warnings() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler m_previous;
};

// Sets an environment variable for as long as it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// The socket's folder is made private; what is there is looked at without following a link, so a
// link's target is never changed, and each refusal says why on stderr, once.
TEST(SingleInstance, SocketFolderIsPrivateAndWhatIsNotIsRefusedInWords) {
    testsupport::TempDir folder;
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder.path()));
    {
        Warnings warnings;
        const QString directory = SingleInstance::socketDirectory();
        ASSERT_EQ(directory.toStdString(), folder / "morva");
        EXPECT_EQ(modeOf(folder / "morva"), 0700u);
        ::chmod((folder / "morva").c_str(), 0755);
        EXPECT_FALSE(SingleInstance::socketDirectory().isEmpty());
        EXPECT_EQ(modeOf(folder / "morva"), 0700u) << "an open folder was not made private again";
        EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
    }
    std::filesystem::remove(folder / "morva");
    std::filesystem::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 0755);
    std::filesystem::create_directory_symlink(folder / "shared", folder / "morva");
    {
        Warnings warnings;
        EXPECT_TRUE(SingleInstance::socketDirectory().isEmpty());
        EXPECT_EQ(modeOf(folder / "shared"), 0755u) << "the link's target was changed";
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines().front().contains("symbolic link"))
            << warnings.lines().front().toStdString();
    }
    std::filesystem::remove(folder / "morva");
    std::filesystem::create_directories(folder / "morva/instance");
    {
        Warnings warnings;
        SingleInstance instance;
        EXPECT_FALSE(instance.listen([](const QStringList&) {}, SingleInstance::socketPath()));
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines().front().contains("is a folder"))
            << warnings.lines().front().toStdString();
        EXPECT_TRUE(std::filesystem::is_directory(folder / "morva/instance"));
    }
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    testsupport::TempDir::writeAll(socket.toStdString(), "stale");
    SingleInstance instance;
    EXPECT_TRUE(instance.listen([](const QStringList&) {}, socket));
}

TEST(SingleInstance, SocketOfARunningInstanceIsNotTakenOver) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    SingleInstance running;
    int requests = 0;
    ASSERT_TRUE(running.listen([&](const QStringList&) { ++requests; }, socket));

    SingleInstance second;
    EXPECT_FALSE(second.listen([](const QStringList&) {}, socket));
    // The prober's connection carried no request; the first instance still takes hand-overs.
    auto handed =
        std::async(std::launch::async, [&] { return SingleInstance::handOver({"/a.wav"}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return requests == 1; }));
    EXPECT_TRUE(handed.get());
}

namespace {

namespace localsocket = foundation::localsocket;

// Whether the instance has closed its end of a connection of ours; never waits.
bool closedByTheInstance(int fd) {
    char byte;
    const ssize_t read = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

// A neighbour's idle connections hold a few descriptors for a short while, never more, and never
// keep a real hand-over out.
TEST(SingleInstance, IdleConnectionsAreFewAndBrief) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    SingleInstance instance;
    int requests = 0;
    ASSERT_TRUE(instance.listen([&](const QStringList&) { ++requests; }, socket,
                                {.connections = 4, .requestTime = std::chrono::milliseconds(300)}));

    std::vector<int> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(localsocket::connectTo(QFile::encodeName(socket).toStdString()));
        ASSERT_GE(idle.back(), 0);
        // Half a request, never finished.
        ASSERT_TRUE(localsocket::writeAll(idle.back(), std::string("/a.wav\0", 7), 1000));
    }
    // The longest waiting give way: the first six are closed, the last four held.
    ASSERT_TRUE(
        processEventsUntil([&] { return std::all_of(idle.begin(), idle.begin() + 6, closedByTheInstance); }));
    EXPECT_EQ(instance.openConnectionCount(), 4u);
    EXPECT_FALSE(closedByTheInstance(idle.back()));

    auto handed =
        std::async(std::launch::async, [&] { return SingleInstance::handOver({"/b.wav"}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return requests == 1; }));
    EXPECT_TRUE(handed.get());

    // No whole request within the time limit: the rest are closed too.
    ASSERT_TRUE(processEventsUntil([&] { return instance.openConnectionCount() == 0; }));
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), closedByTheInstance));
    EXPECT_EQ(requests, 1);
    for (int fd : idle)
        ::close(fd);
}

// Each request for a missing file used to open its alert inside the last one's run until the
// stack ran out: now a request waits for the modal window to end, equal waiting requests are
// one, and the waiting ones are bounded.
TEST(SingleInstance, RequestsArrivingDuringAModalWindowWaitTheirTurn) {
    testsupport::TempDir folder;
    const QString socket = QString::fromStdString(folder / "instance");
    SingleInstance instance;
    std::vector<QStringList> handled;
    int depth = 0, deepest = 0;
    std::future<void> meanwhile;
    ASSERT_TRUE(instance.listen(
        [&](const QStringList& paths) {
            handled.push_back(paths);
            deepest = std::max(deepest, ++depth);
            if (paths == QStringList{"/first.wav"}) {
                // An alert's run, during which other instances hand over more.
                QDialog alert;
                alert.setModal(true);
                alert.show();
                meanwhile = std::async(std::launch::async, [&] {
                    for (const char* path : {"/a.wav", "/a.wav", "/b.wav", "/c.wav", "/d.wav"})
                        SingleInstance::handOver({path}, socket);
                });
                processEventsUntil(
                    [&] { return meanwhile.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
                EXPECT_EQ(instance.waitingRequestCount(), 3u);
                alert.hide();
            }
            --depth;
        },
        socket, {.waitingRequests = 3}));

    auto first =
        std::async(std::launch::async, [&] { return SingleInstance::handOver({"/first.wav"}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return handled.size() == 4; }));
    EXPECT_TRUE(first.get());
    EXPECT_EQ(deepest, 1) << "a request was handled inside another's modal run";
    EXPECT_EQ(handled, (std::vector<QStringList>{{"/first.wav"}, {"/a.wav"}, {"/b.wav"}, {"/c.wav"}}));

    // A modal window of the user's own holds a request back until it closes.
    QDialog preferences;
    preferences.setModal(true);
    preferences.show();
    auto held = std::async(std::launch::async, [&] { return SingleInstance::handOver({"/e.wav"}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return instance.waitingRequestCount() == 1; }));
    EXPECT_TRUE(held.get());
    EXPECT_EQ(handled.size(), 4u);
    preferences.hide();
    ASSERT_TRUE(processEventsUntil([&] { return handled.size() == 5; }));
    EXPECT_EQ(handled.back(), QStringList{"/e.wav"});
}
