/*
 * Checks which observers a post reaches, that a released observer stays silent, and that delivery
 * happens on the main thread. The tests keep each handle that addObserver returns, because
 * resetting the handle is what ends the observation.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSender) {
    NotificationCenter center;
    int sender = 0, other = 0;
    std::vector<std::string> heard;
    auto byName = center.addObserver("Changed", nullptr,
                                     [&](const Notification& n) { heard.push_back("name:" + n.name); });
    // Bound to the address of sender, so the first post, which comes from other, passes it by and
    // only the second reaches it.
    auto bySender =
        center.addObserver("Changed", &sender, [&](const Notification&) { heard.push_back("sender"); });
    auto everything =
        center.addObserver("", nullptr, [&](const Notification& n) { heard.push_back("all:" + n.name); });

    center.post("Changed", &other, {{"key", "value"}});
    center.post("Changed", &sender);
    center.post("Other");

    EXPECT_EQ(heard, (std::vector<std::string>{"name:Changed", "all:Changed", "name:Changed", "sender",
                                               "all:Changed", "all:Other"}));
}

TEST(NotificationCenter, DroppedObserverIsNeverCalledAgainEvenMidDelivery) {
    NotificationCenter center;
    int calls = 0;
    // Declared before the first observer so that its callback can capture the handle by reference
    // and release it while "N" is still being delivered.
    NotificationCenter::Observer second;
    auto first = center.addObserver("N", nullptr, [&](const Notification&) { second.reset(); });
    second = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
    center.post("N");
    EXPECT_EQ(calls, 0);

    auto third = center.addObserver("N", nullptr, [&](const Notification& n) {
        ++calls;
        EXPECT_EQ(*n.userInfo.at("k").string(), "v");
    });
    center.post("N", nullptr, {{"k", "v"}});
    third.reset();
    center.post("N", nullptr, {{"k", "v"}});
    // The one call comes from the post made while the third observer was still held.
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostFromWorkerArrivesOnMainThread) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    auto observer = center.addObserver(
        "Done", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread worker([&] { center.post("Done"); });
    // Joining first means the post has been made before the check below, so an unset id shows a
    // delivery waiting for the main queue and not a late worker.
    worker.join();
    EXPECT_EQ(deliveredOn, std::thread::id()); // not before the main queue runs
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return deliveredOn != std::thread::id(); }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}
