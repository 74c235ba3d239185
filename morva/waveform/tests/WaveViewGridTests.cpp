// The time grid, its stepping, the time stamps' texts and the room between the labels of the time
// stamps and of the level scale.
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace wavetest;

namespace {

// Collects the offsets from `first` on, with `last` included if a step lands on it: 5, 1, 13 gives
// nine offsets. The step must be above zero, or the loop would not end.
std::vector<vesk::Int64> stepsFrom(vesk::Int64 first, vesk::Int64 step, vesk::Int64 last) {
    std::vector<vesk::Int64> offsets;
    for (vesk::Int64 offset = first; offset <= last; offset += step)
        offsets.push_back(offset);
    return offsets;
}

} // namespace

TEST(WaveViewGrid, OffsetsHoldElevenToTwentyOneIntervals) {
    struct Case {
        const char* what;
        double rate;
        vesk::Range range;
        std::vector<vesk::Int64> expected;
    };
    // Ten seconds divide into 441000 / 22050 = 20 intervals. 4410000 / 352800 is 12.5, so the last
    // line of that case stands half a step before the end. With the begin at 22100, the first line
    // is 22050, just outside the range. Eight frames yield only eight intervals, because lines
    // cannot stand closer than one frame.
    for (const Case& c : {
             // 20 intervals double the step to 10, which halves it back: half seconds.
             Case{"10 s", 44100, vesk::Range(0, 441000), stepsFrom(0, 22050, 441000)},
             Case{"100 s: every 8 s", 44100, vesk::Range(0, 4410000), stepsFrom(0, 352800, 4410000)},
             Case{"a begin off the step starts below it", 44100, vesk::Range(22100, 441000),
                  stepsFrom(22050, 22050, 463100)},
             Case{"a few frames: one frame apart", 44100, vesk::Range(5, 8), stepsFrom(5, 1, 13)},
             Case{"a rate below 2 frames per second: none", 1, vesk::Range(0, 100), {}},
         }) {
        WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, c.rate, 10000000});
        under.view->setRepresentedRange(c.range);
        EXPECT_EQ(under.view->gridOffsets(), c.expected) << c.what;
    }
}

TEST(WaveViewGrid, NextAndPreviousStepAlongTheGridWithinTheDocument) {
    // At 200 frames per second the step is 100 frames over 1,500 visible frames.
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 200, 10000});
    ZBWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(0, 1500));
    // 1500 / 100 makes 15 intervals and so 16 lines; the steps expected below rest on this
    // spacing.
    ASSERT_EQ(view.gridOffsets().size(), 16u);
    struct Case {
        vesk::Int64 from, next, previous;
    };
    // A position between two lines steps as if from the line below it: 150 counts as 100, which
    // gives 200 and 0. Stepping back from 0 stays at 0. From 5000, beyond the visible end, the
    // step back lands on the last visible line, 1500.
    for (const Case& c : {Case{150, 200, 0}, Case{200, 300, 100}, Case{0, 100, 0}, Case{5000, 5100, 1500}})
        EXPECT_TRUE(view.nextGridPositionForSampleOffset(c.from) == c.next &&
                    view.prevnousGridPositionForSampleOffset(c.from) == c.previous)
            << c.from;
    // The document's length now caps both directions: the line at 200 lies past the end, so 150
    // steps on to 160, and stepping back from 1000 also stops at 160.
    view.setDocumentLength(160);
    EXPECT_EQ(view.nextGridPositionForSampleOffset(150), 160);
    EXPECT_EQ(view.prevnousGridPositionForSampleOffset(1000), 160);
}

TEST(WaveViewGrid, WithoutGridLinesStepsLeaveTheFrame) {
    // At one frame per second the grid has no lines, so both steps must hand back the frame they
    // were given.
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 1, 10000});
    under.view->setRepresentedRange(vesk::Range(0, 1500));
    EXPECT_EQ(under.view->nextGridPositionForSampleOffset(77), 77);
    EXPECT_EQ(under.view->prevnousGridPositionForSampleOffset(77), 77);
}

TEST(WaveViewGrid, TimeStampTexts) {
    using vesk::utils::math::timeInfoFromSeconds;
    struct Case {
        double seconds;
        ZBWaveRenderingMode mode;
        const char* expected;
    };
    // The mode sets the number of decimals, three for averages and peak levels and six for raw
    // samples. Hours appear only once there are some: 3725.5 seconds are 1 hour, 2 minutes and 5.5
    // seconds.
    for (const Case& c : {Case{65.25, ZBWaveRenderingMode::Averages, "01:05.250"},
                          Case{3725.5, ZBWaveRenderingMode::PeakLevels, "01:02:05.500"},
                          Case{0.000125, ZBWaveRenderingMode::RawSamples, "00:00.000125"}})
        EXPECT_EQ(ZBWaveView::formatTimeInfoRenderingMode(timeInfoFromSeconds(c.seconds), c.mode),
                  c.expected);
}

TEST(WaveViewGrid, TimeStampsOfLateFramesStayExact) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 44100, 44100LL * 36000});
    struct Case {
        double frame;
        ZBWaveRenderingMode mode;
        const char* expected;
    };
    // Single precision gives "07:33.514740" for the first and is off by milliseconds for the others.
    for (const Case& c : {Case{20000001, ZBWaveRenderingMode::RawSamples, "07:33.514762"},
                          Case{1585514763, ZBWaveRenderingMode::RawSamples, "09:59:12.715714"},
                          Case{1585514763, ZBWaveRenderingMode::PeakLevels, "09:59:12.716"}})
        EXPECT_EQ(under.view->timestampForFrameRenderingMode(c.frame, c.mode), c.expected);
}

TEST(WaveViewGrid, GridPointCountNeverExceedsTheRepresentedLength) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 44100, 44100});
    ZBWaveView& view = *under.view;
    // Six frames can carry no more than six grid points, while at 600 frames the count no longer
    // depends on the length and is 15.
    view.setRepresentedRange(vesk::Range(0, 6));
    EXPECT_DOUBLE_EQ(view.gridPointCount(), 6);
    view.setRepresentedRange(vesk::Range(0, 600));
    EXPECT_DOUBLE_EQ(view.gridPointCount(), 15);
    // An empty range leaves no length to divide by, so the position is expected at 0 instead of an
    // infinite or undefined value.
    view.setRepresentedRange(vesk::Range(0, 0));
    EXPECT_FLOAT_EQ(view.xposForSampleLoc(300), 0);
}

namespace {

// Runs of "ink" (anything but the strip's and band's background, f7f7f7 in the default scheme)
// along a line of pixels, blanks up to `bridge` pixels long bridged over (the gaps inside a label).
struct InkRun {
    // Both ends are inclusive, so a run covers last - first + 1 pixels.
    int first = 0, last = 0;
};
// `to` is exclusive. With a bridge of 3, ink at 10 and 14 is one run, as three blanks lie between;
// ink at 10 and 15 makes two. A bridge of 0 joins only neighbouring pixels.
template <class Ink> std::vector<InkRun> inkRuns(int from, int to, int bridge, Ink&& ink) {
    std::vector<InkRun> runs;
    for (int at = from; at < to; ++at) {
        if (!ink(at)) continue;
        if (!runs.empty() && at - runs.back().last <= bridge + 1)
            runs.back().last = at;
        else
            runs.push_back({at, at});
    }
    return runs;
}

// The comparison is exact, unlike sameColor, so even the faintest antialiased edge of a glyph
// counts as ink. It holds for the default scheme only.
bool isInk(const QColor& colour) {
    return colour != QColor(0xf7, 0xf7, 0xf7);
}

} // namespace

TEST(WaveViewGrid, TimeStampsLeaveOutWhatDoesNotFitBesideItsNeighbours) {
    struct Case {
        const char* what;
        vesk::Range range;
    };
    for (const double width : {300.0, 428.0, 600.0, 800.0, 1300.0}) {
        WaveViewUnderTest under(QRectF(0, 0, width, 200), Document{2, 44100, 44100 * 7200});
        ZBWaveView& view = *under.view;
        for (const Case& c : {Case{"a minute", vesk::Range(0, 44100 * 60)},
                              Case{"ten seconds", vesk::Range(44100 * 3 + 100, 441000)},
                              Case{"past an hour", vesk::Range(44100 * 3590, 44100 * 30)},
                              Case{"raw samples", vesk::Range(1000, static_cast<vesk::Int64>(width) / 2)}}) {
            SCOPED_TRACE(testing::Message() << c.what << " at width " << width);
            under.show(c.range);
            // show() has painted already but drops the image, so the view is painted again to get
            // one to measure.
            const QImage image = under.paint();
            const QRectF band = view.timestampRectForChannel(0);
            // A column counts as ink if one of its pixels inside the band does. Two rows at the
            // top and bottom are left out, so that the band's borders do not join everything into
            // a single run.
            const auto runs = inkRuns(2, static_cast<int>(band.right()), 3, [&](int x) {
                for (int y = static_cast<int>(band.y()) + 2; y < static_cast<int>(band.bottom()) - 2; ++y)
                    if (isInk(colorAt(image, x, y))) return true;
                return false;
            });
            // Of the four ranges only the last falls below four frames per point of view width: at
            // 800 it has 400 frames against 3200. The widest text is then chosen to match the
            // stamps in view; the third range ends at 3620 seconds and so needs hours.
            const bool raw = c.range.length() < 4 * width;
            const QString widest = raw                            ? QStringLiteral("00:00.000000")
                                   : c.range.end() > 44100 * 3600 ? QStringLiteral("00:00:00.000")
                                                                  : QStringLiteral("00:00.000");
            // No single stamp should be wider than this, so a longer run means that two stamps
            // stand no more than three pixels apart. The one extra pixel allows for rounding at
            // the edges.
            const double labelWidth = ZBWaveTextSize(widest, uip::Font::named("Lucida Grande", 9)).width();
            EXPECT_GE(runs.size(), 2u) << "the band still says the time";
            for (const InkRun& run : runs)
                EXPECT_LE(run.last - run.first + 1, labelWidth + 1)
                    << "two stamps run together at " << run.first;
            if (width == 800 && c.range.begin() == 0)
                uitest::saveSnapshot(image, QStringLiteral("time-stamps-%1").arg(static_cast<int>(width)));
        }
    }
}

TEST(WaveViewGrid, TheLevelScaleOfShortChannelsKeepsItsEndsAndChannelLabelsApart) {
    for (const int channels : {1, 2, 4, 6}) {
        for (const double height : {120.0, 200.0, 320.0, 640.0, 1000.0}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << height << " points high");
            WaveViewUnderTest under(QRectF(0, 0, 600, height), Document{channels, 44100, 44100 * 60});
            ZBWaveView& view = *under.view;
            under.show(vesk::Range(0, 44100 * 60));
            const std::vector<ZBWaveScalaLabel> labels = view.scalaLabels();
            // Each pair is compared once, across channels as well, since a label at the bottom of
            // one channel could reach into the next.
            for (size_t a = 0; a < labels.size(); ++a)
                for (size_t b = a + 1; b < labels.size(); ++b)
                    EXPECT_FALSE(labels[a].rect.intersects(labels[b].rect))
                        << labels[a].text.toStdString() << " and " << labels[b].text.toStdString();
            for (int channel = 0; channel < channels; ++channel) {
                const auto count = [&](const QString& text) {
                    return std::count_if(labels.begin(), labels.end(), [&](const ZBWaveScalaLabel& label) {
                        return label.channel == channel && label.text == text;
                    });
                };
                EXPECT_EQ(count(ZBWaveChannelLabelFor(channel, channels).text), 1) << channel;
                // From 30 points on, a channel has room for both ends beside its label.
                if (view.channelRect(channel).height() >= 30) {
                    EXPECT_EQ(count(QStringLiteral("-0")), 2) << "both ends of channel " << channel;
                }
            }
            // A level shows on both sides of every channel's centre, or nowhere: the halves and the
            // channels read alike.
            std::map<QString, std::vector<int>> levels;
            // Counts how often each level text occurs in each channel. resize() fills new entries
            // with 0 and keeps the counts already there, so a channel that lacks a level shows up
            // as 0 instead of the expected 2.
            for (const ZBWaveScalaLabel& label : labels) {
                if (label.isChannelLabel) continue;
                auto& perChannel = levels[label.text];
                perChannel.resize(size_t(channels));
                ++perChannel[size_t(label.channel)];
            }
            for (const auto& [text, perChannel] : levels)
                EXPECT_EQ(perChannel, std::vector<int>(size_t(channels), 2)) << text.toStdString();
            // Painted, every label kept stands on its own rows of the strip.
            const QImage image = under.paint();
            const QRectF strip = view.scalaRect();
            // The scan goes up the strip row by row without bridging, so a single blank row
            // separates two labels. The columns at both sides are skipped, which leaves the middle
            // where the texts stand.
            const auto runs = inkRuns(0, static_cast<int>(height), 0, [&](int y) {
                for (int x = static_cast<int>(strip.x()) + 11; x < static_cast<int>(strip.right()) - 10; ++x)
                    if (isInk(colorAt(image, x, y))) return true;
                return false;
            });
            // Two labels that touch would lower the number of runs, and a stray mark between them
            // would raise it.
            EXPECT_EQ(runs.size(), labels.size());
            if (height == 320.0) {
                uitest::saveSnapshot(image, QStringLiteral("level-scale-%1-channels").arg(channels));
            }
        }
    }
    // The dark scheme, for the eye.
    for (const double width : {428.0, 800.0}) {
        WaveViewUnderTest under(QRectF(0, 0, width, 640), Document{6, 44100, 44100 * 60}, "HIOCTANE");
        // isInk knows only the default scheme's background, so no runs are measured here; apart
        // from the refresh, nothing is asserted.
        under.show(vesk::Range(0, 44100 * 60));
        uitest::saveSnapshot(under.paint(), QStringLiteral("level-scale-6-channels-dark-%1").arg(width));
    }
}
