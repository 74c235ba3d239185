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
#include <future>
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

    // The second instance blocks while it hands over; the first answers from its event loop.
    auto handed = std::async(std::launch::async, [&] {
        return SingleInstance::handOver({"/music/a.WAV", "/music/b c.mrv", "relative.wav"}, socket);
    });
    ASSERT_TRUE(processEventsUntil([&] { return requests == 1; }));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(received, (QStringList{"/music/a.WAV", "/music/b c.mrv"}));

    auto empty = std::async(std::launch::async, [&] { return SingleInstance::handOver({}, socket); });
    ASSERT_TRUE(processEventsUntil([&] { return requests == 2; }));
    EXPECT_TRUE(empty.get());
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstance, NobodyListeningMeansRunningAlone) {
    testsupport::TempDir folder;
    EXPECT_FALSE(SingleInstance::handOver({"/a.wav"}, QString::fromStdString(folder / "nobody")));
}

TEST(SingleInstance, SocketFolderIsPrivateToTheUser) {
    const QString directory = SingleInstance::socketDirectory();
    ASSERT_FALSE(directory.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(directory).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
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
        ASSERT_TRUE(localsocket::writeAll(idle.back(), "/a.wav\n", 1000));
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
