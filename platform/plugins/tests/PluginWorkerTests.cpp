// The worker's message rings, and a plug-in whose worker must run off the render thread while its
// replies arrive on it.
#include "platform/dispatch/Dispatch.h"
#include "platform/plugins/MessageRing.h"
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace plugins {
namespace {

using namespace plugins::testing;

std::string text(const std::vector<std::byte>& message) {
    return {reinterpret_cast<const char*>(message.data()), message.size()};
}

TEST(MessageRing, KeepsMessagesWholeAcrossTheWrapAndRefusesWhatDoesNotFit) {
    MessageRing ring(16);
    std::vector<std::byte> message;
    message.reserve(ring.capacity());
    EXPECT_FALSE(ring.read(message));
    EXPECT_FALSE(ring.write(13, "thirteen byte")); // 4 + 13 > 16
    for (const std::string sent : {"abcdefgh", "12345678", "", "wxyz"}) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(ring.write(static_cast<uint32_t>(sent.size()), sent.data()));
        ASSERT_TRUE(ring.read(message));
        EXPECT_EQ(text(message), sent);
    }
    ASSERT_TRUE(ring.write(4, "full"));
    ASSERT_TRUE(ring.write(4, "more"));
    EXPECT_FALSE(ring.write(0, "")); // 16 bytes taken
    ASSERT_TRUE(ring.read(message));
    EXPECT_EQ(text(message), "full");
    ASSERT_TRUE(ring.read(message));
    EXPECT_EQ(text(message), "more");
    EXPECT_FALSE(ring.read(message));
}

// The fixture halves its input once its worker answered from another thread and the answer came
// back on the render thread; any other arrangement silences it.
TEST(PluginWorker, WorkRunsOffTheRenderThreadAndRepliesArriveOnIt) {
    useTestPlugins(kLv2Fixtures);
    auto instance = PluginInstance::create(worldFor(kWorkerGain), kWorkerGain, 48000);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->connectPorts());
    instance->activate();
    std::vector<float> samples(64);
    float* channels[] = {samples.data()};
    const auto giveUp = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    do {
        std::fill(samples.begin(), samples.end(), 0.5f);
        instance->run(channels, 64);
        if (samples.front() != 0.5f) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < giveUp);
    EXPECT_EQ(samples, std::vector<float>(64, 0.25f));
}

} // namespace
} // namespace plugins
