/*
 * Checks the conversions between seconds and the three written forms of a time: seconds, clock
 * time and sample count. Texts are written and read back at 44100 Hz, then rounding, lenient
 * reading and refusals are tried one by one.
 */
#include "morva/panels/TimePositionFormat.h"

#include <gtest/gtest.h>

namespace {

struct Written {
    const char* name;
    double seconds;
    int32_t mode;
    const char* text;
};

class TimePositionFormatWriting : public ::testing::TestWithParam<Written> {};

TEST_P(TimePositionFormatWriting, WritesTheTextAndReadsItBackAsTheSameSeconds) {
    // The times are whole in milliseconds and in samples, so no rounding gets in the way of the
    // trip back: 23.5 * 44100 is exactly 1036350. Hours are not wrapped at a day: 90000 / 3600
    // gives 25.
    const Written w = GetParam();
    EXPECT_EQ(textForSeconds(w.seconds, w.mode, 44100).value_or("none"), w.text);
    EXPECT_DOUBLE_EQ(secondsForString(w.text, w.mode, 44100), w.seconds);
}

// The last argument names each case after its row; gtest wants these names unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    At44100Hz, TimePositionFormatWriting,
    ::testing::Values(Written{"SecondsOf23_5", 23.5, kTimePositionSeconds, "23.500"},
                      Written{"ClockTimeOf23_5", 23.5, kTimePositionClockTime, "00:00:23.500"},
                      Written{"SamplesOf23_5", 23.5, kTimePositionSamples, "1036350"},
                      Written{"FiveSeconds", 5, kTimePositionSeconds, "05.000"},
                      Written{"OneHourTwoMinutesFiveAndAHalf", 3725.5, kTimePositionClockTime,
                              "01:02:05.500"},
                      Written{"TwentyFiveHours", 90000, kTimePositionClockTime, "25:00:00.000"},
                      Written{"AHundredHours", 360000.25, kTimePositionClockTime, "100:00:00.250"}),
    [](const auto& info) { return std::string(info.param.name); });

// 59.9996 seconds round to 60000 milliseconds and then split into one minute. Splitting first
// would leave 60.000 in the seconds place, a text the reader refuses.
TEST(TimePositionFormat, ClockTimesRoundToTheWrittenMillisecondBeforeSplitting) {
    EXPECT_EQ(*textForSeconds(59.9996, kTimePositionClockTime, 1), "00:01:00.000");
    EXPECT_EQ(*textForSeconds(3599.9999, kTimePositionClockTime, 1), "01:00:00.000");
}

TEST(TimePositionFormat, SecondsAndSamplesReadTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(secondsForString("1:30", kTimePositionSeconds, 44100), 1.0);
    EXPECT_DOUBLE_EQ(secondsForString("12.5abc", kTimePositionSeconds, 44100), 12.5);
    EXPECT_DOUBLE_EQ(secondsForString("abc", kTimePositionSeconds, 44100), 0.0);
    EXPECT_DOUBLE_EQ(secondsForString("88200", kTimePositionSamples, 44100), 2.0);
    // Without a rate the samples format counts seconds.
    EXPECT_DOUBLE_EQ(secondsForString("7", kTimePositionSamples, 1.0), 7.0);
    // A sample count is cut down, not rounded: 7.9 gives 7.
    EXPECT_EQ(*textForSeconds(7.9, kTimePositionSamples, 1.0), "7");
    EXPECT_DOUBLE_EQ(secondsForString("", kTimePositionClockTime, 44100), 0.0);
    // No format has mode 7: reading gives 0 and writing gives no text at all.
    EXPECT_DOUBLE_EQ(secondsForString("5", 7, 44100), 0.0);
    EXPECT_FALSE(textForSeconds(5, 7, 44100));
}

TEST(TimePositionFormat, ClockTimesNeedMinutesAndSecondsBelowSixty) {
    EXPECT_DOUBLE_EQ(*secondsFromClockTime("1:2:3"), 3723.0);
    EXPECT_DOUBLE_EQ(*secondsFromClockTime("00:00:00.5"), 0.5);
    for (const char* unreadable : {"00:60:00.000", "00:00:60.000", "12:30", "1:30.5", "::", "00:00:0a.000",
                                   "00:00:00.", "00:000:00.000"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_FALSE(secondsFromClockTime(unreadable));
        // Here an unreadable text and a true zero look the same; the optional from
        // secondsFromClockTime tells them apart.
        EXPECT_DOUBLE_EQ(secondsForString(unreadable, kTimePositionClockTime, 44100), 0.0);
    }
}

TEST(TimePositionFormat, OnlyDigitsColonsAndPointsAreTimeCharacters) {
    EXPECT_TRUE(hasOnlyTimePositionCharacters(""));
    EXPECT_TRUE(hasOnlyTimePositionCharacters("01:02:05.500"));
    // The last entry is a digit to Unicode but not one of 0 to 9, so a test by QChar::isDigit
    // would let it in.
    for (const char* refused : {"a", "12a", "-5", " 5", "1e3", "٣"})
        EXPECT_FALSE(hasOnlyTimePositionCharacters(QString::fromUtf8(refused))) << refused;
}

TEST(TimePositionFormat, PopUpItemsMapToModes) {
    EXPECT_EQ(timePositionModeForItem(0), kTimePositionSeconds);
    EXPECT_EQ(timePositionModeForItem(1), kTimePositionClockTime);
    EXPECT_EQ(timePositionModeForItem(2), kTimePositionSamples);
    // An index past the last item counts as samples too.
    EXPECT_EQ(timePositionModeForItem(5), kTimePositionSamples);
}

} // namespace
