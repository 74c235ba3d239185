#include "vesk/foundation/Log.h"
#include "vesk/foundation/Version.h"

#include <gtest/gtest.h>

TEST(Version, NumbersOfThisEngine) {
    EXPECT_EQ(vesk::get_version(), "3.0.0");
    EXPECT_EQ(vesk::get_version_hash(), 0x3000u);
}

TEST(Version, BannerIsWrittenOnlyWhileLoggingIsEnabled) {
    ::testing::internal::CaptureStderr();
    vesk::print_version();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    vesk::utils::log::enableLogging();
    ::testing::internal::CaptureStderr();
    vesk::print_version();
    const std::string banner = ::testing::internal::GetCapturedStderr();
    vesk::utils::log::disableLogging();
    EXPECT_NE(banner.find("Vesk Heavy Duty Audio Editing Engine v3.0.0"), std::string::npos);
}

TEST(Version, SoundFileFormatsListMajorFormatsWithTheirAcceptedSubtypes) {
    ::testing::internal::CaptureStdout();
    vesk::logSndFileFormats();
    const std::string listing = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("  (extension \"wav\")\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n      Signed 16 bit PCM\n"), std::string::npos);
    EXPECT_NE(listing.find("(extension \"flac\")"), std::string::npos);
    EXPECT_EQ(listing.substr(listing.size() - 2), "\n\n");
}
