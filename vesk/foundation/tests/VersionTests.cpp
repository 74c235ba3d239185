/*
 * Pins the engine's version string and numeric hash, and checks the sound file format listing by
 * capturing what it prints to stdout and searching it for known entries.
 */
#include "vesk/foundation/Version.h"

#include <gtest/gtest.h>

TEST(Version, NumbersOfThisEngine) {
    EXPECT_EQ(vesk::get_version(), "3.0.0");
    EXPECT_EQ(vesk::get_version_hash(), 0x3000u);
}

TEST(Version, SoundFileFormatsListMajorFormatsWithTheirAcceptedSubtypes) {
    ::testing::internal::CaptureStdout();
    vesk::logSndFileFormats();
    const std::string listing = ::testing::internal::GetCapturedStdout();
    // Streaming the listing puts the whole output into the failure message.
    EXPECT_NE(listing.find("  (extension \"wav\")\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n      Signed 16 bit PCM\n"), std::string::npos);
    EXPECT_NE(listing.find("(extension \"flac\")"), std::string::npos);
    EXPECT_EQ(listing.substr(listing.size() - 2), "\n\n");
}
