#include "morva/shell/SingleInstance.h"
#include "morva/shell/tests/ShellTestSupport.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>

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
