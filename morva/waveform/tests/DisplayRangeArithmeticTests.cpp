/*
 * Checks the arithmetic that zooms, shifts and centres a range of frames within a document, and
 * the fraction of the document that shows. The tests share no state and call the functions
 * directly with plain numbers.
 */
#include "morva/waveform/ZBDisplayRangeArithmetic.h"

#include <gtest/gtest.h>

namespace {

using vesk::Range;

// Each result feeds the next zoom: 40, 20, 10, then 6 instead of 5, and 6 again. The start stays
// at 100.
TEST(DisplayRangeArithmetic, ZoomingInNeverShowsFewerThanSixFrames) {
    Range range(100, 40);
    const vesk::Int64 expected[] = {20, 10, 6, 6};
    for (vesk::Int64 length : expected) {
        range = zbdisplay::magnifyRange(range, 0.5f, 1000);
        EXPECT_EQ(range, Range(100, length));
    }
}

TEST(DisplayRangeArithmetic, ZoomedLengths) {
    struct Case {
        Range range;
        float factor;
        vesk::Int64 documentLength;
        Range expected;
    };
    // The new length is the old one times (1 - factor): 101 * 0.5 = 50.5 becomes 50, and 700 * 1.5
    // = 1050 exceeds the document.
    const Case cases[] = {
        {Range(10, 100), -0.5f, 1000, Range(10, 150)}, // zoom out rounds up
        {Range(10, 101), 0.5f, 1000, Range(10, 50)},   // zoom in rounds down
        {Range(10, 700), -0.5f, 1000, Range(0, 1000)}, // reaching the document shows all of it
        {Range(0, 1000), 0.0f, 1000, Range(0, 1000)},  // factor 0 keeps the whole document
        {Range(0, 0), 0.5f, 0, Range(0, 0)},           // an empty document stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(zbdisplay::magnifyRange(c.range, c.factor, c.documentLength), c.expected)
            << c.range.begin() << "+" << c.range.length() << " by " << c.factor;
}

TEST(DisplayRangeArithmetic, ShiftsStayInsideTheDocument) {
    struct Case {
        Range range;
        double shift;
        vesk::Int64 documentLength;
        Range expected;
    };
    // The last possible start is 1000 - 50 = 950. A shift of 0.75 moves nothing, as the fraction
    // is dropped and not rounded.
    const Case cases[] = {
        {Range(100, 50), 25.0, 1000, Range(125, 50)},
        {Range(100, 50), -500.0, 1000, Range(0, 50)},
        {Range(900, 50), 500.0, 1000, Range(950, 50)},
        {Range(0, 2000), 10.0, 1000, Range(0, 2000)}, // longer than the document: its start wins
        {Range(100, 50), 0.75, 1000, Range(100, 50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zbdisplay::moveDisplayRange(c.range, c.shift, c.documentLength), c.expected)
            << c.range.begin() << " by " << c.shift;
}

// Near 1.59 billion frames, adjacent floats are 128 apart, so single precision would miss the
// expected start, tenHours - 3001 - 800.
TEST(DisplayRangeArithmetic, CentringIsExactFarIntoLongDocuments) {
    const vesk::Int64 tenHours = 10LL * 3600 * 44100;
    const Range range(tenHours - 5000, 1600);
    const Range centred = zbdisplay::moveDisplayRangeToCenter(range, double(tenHours - 3001), tenHours);
    EXPECT_EQ(centred, Range(tenHours - 3801, 1600));
}

TEST(DisplayRangeArithmetic, MagnificationIsTheVisibleFraction) {
    EXPECT_FLOAT_EQ(zbdisplay::magnification(250, 1000), 0.25f);
    EXPECT_FLOAT_EQ(zbdisplay::magnification(1000, 1000), 1.0f);
    // An empty document counts as fully visible, where a plain 0 / 0 would give NaN.
    EXPECT_FLOAT_EQ(zbdisplay::magnification(0, 0), 1.0f);
}

} // namespace
