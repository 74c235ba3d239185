#include "platform/audio/PulseLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

const audio::PulseLibrary* openElsewhere() {
    return std::async(std::launch::async, [] { return audio::pulseLibrary(); }).get();
}

TEST(PulseLibrary, OpensAtOnceUnlessHeldAndThenOnlyAtTheReleaseOrTheLimit) {
    ASSERT_NE(audio::pulseLibrary(), nullptr);

    audio::holdLibraryOpening(1h);
    auto opened = std::async(std::launch::async, [] { return audio::pulseLibrary(); });
    EXPECT_EQ(opened.wait_for(100ms), std::future_status::timeout);
    // The thread that holds it never waits for its own release.
    EXPECT_NE(audio::pulseLibrary(), nullptr);
    audio::releaseLibraryOpening();
    EXPECT_NE(opened.get(), nullptr);

    // A release that never comes holds nobody past the limit.
    audio::holdLibraryOpening(50ms);
    EXPECT_NE(openElsewhere(), nullptr);
    audio::releaseLibraryOpening();
}

} // namespace
