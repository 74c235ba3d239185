// Pixel probes of what the wave, grid and scala layers draw.
#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "morva/waveform/ZBWaveBars.h"
#include "morva/waveform/ZBWaveScalaLabels.h"
#include "morva/waveform/ZBWaveText.h"
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include "platform/ui/Color.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <set>
#include <span>
#include <utility>

using namespace wavetest;

namespace {

// A mono view whose channel is (0, 20, 400, 100): centre line at y 70.
const QRectF kMonoFrame(0, 0, 428, 140);
// A stereo view: channel 0 is (0, 170, 400, 110), channel 1 (0, 20, 400, 110).
const QRectF kStereoFrame(0, 0, 428, 300);

// Each channel gets its own copy of the same run of `count` equal peaks, so a picture made from it
// should look alike in each column and a probe may pick a column freely.
ZBWaveViewDelegate::ChannelData constant(vesk::Peak peak, size_t count, int channels = 1) {
    return ZBWaveViewDelegate::ChannelData(static_cast<size_t>(channels),
                                           std::vector<vesk::Peak>(count, peak));
}

// Rows are half open and y grows upwards: fromY is counted, toY is not. Neighbouring spans
// therefore never count a row twice.
int countInColumn(const QImage& image, int x, int fromY, int toY, const QColor& colour) {
    int count = 0;
    for (int y = fromY; y < toY; ++y)
        count += sameColor(colorAt(image, x, y), colour) ? 1 : 0;
    return count;
}

int countInRow(const QImage& image, int y, int fromX, int toX, const QColor& colour) {
    int count = 0;
    for (int x = fromX; x < toX; ++x)
        count += sameColor(colorAt(image, x, y), colour) ? 1 : 0;
    return count;
}

// Pixels of the rows [fromY, toY) of the scale strip, right of its border, that are not its background.
int inkInStrip(const QImage& image, int fromY, int toY, const QColor& background) {
    // The strip's inner columns 401 to 427 make 27 pixels a row. A row of pure background gives 27
    // - 27 = 0; smoothed glyph edges count as ink as soon as sameColor tells them from the
    // background.
    int count = 0;
    for (int y = fromY; y < toY; ++y)
        count += 27 - countInRow(image, y, 401, 428, background);
    return count;
}

// Averages of one value for a one-second range.
QImage averagesOf(WaveViewUnderTest& under, vesk::Peak peak, int channels = 1) {
    // The answer ignores the range it is asked for and gives 400 equal peaks. It is installed
    // before show() and paint(), so no request made by either can meet an older answer. Anything
    // else that affects the picture, such as mute, markers or selections, must be set before this
    // helper is called.
    under.delegate->answer = [peak, channels](const vesk::Range&) { return constant(peak, 400, channels); };
    under.show(vesk::Range(0, 44100));
    return under.paint();
}

// A pyramid of one level of `count` peaks over the document, drawn whole.
QImage pyramidOf(WaveViewUnderTest& under, vesk::Peak peak, size_t count) {
    // The length is read from the view and handed back unchanged, so the document keeps its size
    // while its peaks are replaced. The data and the format passed below have one channel, which
    // limits this helper to mono views.
    const vesk::Int64 length = under.view->documentLength();
    under.view
        ->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
            std::make_shared<const ZBPeakPyramid>(ZBPeakPyramid{constant(peak, count)}), 0, length, {}, {},
            {}, {44100, 1, 4}, false);
    // Showing the whole length spreads all `count` peaks over the 400 points of the channel: 100
    // peaks give bars about 4 points wide, 300 peaks bars of about 1.3.
    under.show(vesk::Range(0, length));
    return under.paint();
}

} // namespace

TEST(WaveViewRendering, SilentPeakIsAOnePointBarInAThreePointOutline) {
    WaveViewUnderTest under(kMonoFrame, Document{1});
    const QImage image = averagesOf(under, {0, 0});
    uitest::saveSnapshot(image, "WaveViewRendering.SilentPeak");
    // The wave colour covers the middle one of three rows and the outline stays visible in the row
    // above and the row below, hence 1 and 2.
    EXPECT_EQ(countInColumn(image, 213, 20, 120, hexColor("aee1ff")), 1);
    EXPECT_EQ(countInColumn(image, 213, 20, 120, hexColor("4D7EA1")), 2);
}

TEST(WaveViewRendering, FullScalePeakFillsTheChannel) {
    WaveViewUnderTest highContrast(kMonoFrame, Document{1}, "HIOCTANE");
    // This scheme draws no outline pass, so the peak from -1 to 1 must colour all 100 rows from 20
    // to 119.
    EXPECT_EQ(countInColumn(averagesOf(highContrast, {-1, 1}), 213, 20, 120, hexColor("2eed7f")), 100);
    // With the outline pass the bars sit half a point higher: the outline shows on one edge.
    WaveViewUnderTest outlined(kMonoFrame, Document{1});
    const QImage image = averagesOf(outlined, {-1, 1});
    // The sum of 100 proves that no row is left in a third colour; the check after it allows the
    // outline at most one of those rows.
    EXPECT_EQ(countInColumn(image, 213, 20, 120, hexColor("aee1ff")) +
                  countInColumn(image, 213, 20, 120, hexColor("4D7EA1")),
              100);
    EXPECT_GE(countInColumn(image, 213, 20, 120, hexColor("aee1ff")), 99);
}

TEST(WaveViewRendering, ClippedPeaksSitAtTheChannelsEdge) {
    // `what` explains a failure, `name` goes into the snapshot's file name. Peaks outside the
    // range -1 to 1 must not vanish or leave the channel: they keep the look of a silent peak, one
    // row of wave and two of outline, pressed into the three rows next to the edge.
    struct Case {
        const char* what;
        const char* name;
        vesk::Peak peak;
        int fromY, toY; // the rows of the channel (20 to 120) the bar and its outline lie in
    };
    for (const Case& c : {
             Case{"wholly above full scale", "Above", {1.2f, 1.5f}, 117, 120},
             Case{"flat at full scale", "Top", {1, 1}, 117, 120},
             Case{"wholly below full scale", "Below", {-1.5f, -1.2f}, 20, 23},
             Case{"flat at negative full scale", "Bottom", {-1, -1}, 20, 23},
         }) {
        WaveViewUnderTest under(kMonoFrame, Document{1});
        const QImage image = averagesOf(under, c.peak);
        uitest::saveSnapshot(image, QStringLiteral("WaveViewRendering.Clipped.%1").arg(c.name));
        EXPECT_EQ(countInColumn(image, 213, c.fromY, c.toY, hexColor("aee1ff")), 1) << c.what;
        EXPECT_EQ(countInColumn(image, 213, c.fromY, c.toY, hexColor("4D7EA1")), 2) << c.what;
    }
}

TEST(WaveViewRendering, BridgingStretchesTheLeftBarTowardsItsNeighbour) {
    // Bridging closes the vertical gap between consecutive bars so that a jump in level shows no
    // hole. With bars 0 to 10 and 20 to 25, the left one becomes 0 to 20 and the right one stays.
    // Where the neighbour lies below, the left bar's bottom moves instead, from 50 down to 25.
    struct Case {
        const char* what;
        std::vector<ZBWaveBar> bars, expected;
    };
    // Bars as {left, right, bottom, top}.
    for (const Case& c : {
             Case{"neighbour above: grows up to its bottom",
                  {{0, 1, 0, 10}, {1, 2, 20, 25}},
                  {{0, 1, 0, 20}, {1, 2, 20, 25}}},
             Case{"neighbour below: grows down to its top",
                  {{0, 1, 50, 60}, {1, 2, 20, 25}},
                  {{0, 1, 25, 60}, {1, 2, 20, 25}}},
             Case{"overlapping: unchanged", {{0, 1, 0, 10}, {1, 2, 5, 15}}, {{0, 1, 0, 10}, {1, 2, 5, 15}}},
             Case{"each pair from the left, the last never",
                  {{0, 1, 0, 1}, {1, 2, 10, 11}, {2, 3, 30, 31}},
                  {{0, 1, 0, 10}, {1, 2, 10, 30}, {2, 3, 30, 31}}},
             Case{"a single bar", {{0, 1, 0, 1}}, {{0, 1, 0, 1}}},
         }) {
        // ZBWaveBridgeBars changes the bars in place, and the case is const, so it works on a
        // copy.
        std::vector<ZBWaveBar> bars = c.bars;
        ZBWaveBridgeBars(bars);
        EXPECT_EQ(bars, c.expected) << c.what;
    }
}

TEST(WaveViewRendering, BarsAlignAsTheToolkitAlignsRectangles) {
    // Halves round away from zero, so a bar's edges land where an aligned rectangle's do.
    for (const double scale : {1.0, 1.5, 2.0}) {
        // The rectangles mix halves, negative coordinates, thirds and an empty one. At scale 1 the
        // first has edges 0.5, 2.75, -0.5 and 3, which become 1, 3, -1 and 3. The empty one must
        // stay empty, which holds because equal edges round to the same pixel.
        for (const QRectF& rect : {QRectF(0.5, -0.5, 2.25, 3.5), QRectF(-1.25, 10.75, 3, 0.5),
                                   QRectF(799.5, 20.333, 1.0 / 3, 7.5), QRectF(-0.5, -2.5, 0, 0)}) {
            // Each edge is scaled and rounded by itself, instead of rounding an origin and a size.
            // Two rectangles that share an edge in points then share it in pixels too.
            const auto edge = [scale](double points) { return ZBWaveNearestDevicePixel(points * scale); };
            // QRectF's top() is the smaller y. With y growing upwards that is the bar's bottom, so
            // top() goes into the third field and bottom() into the fourth.
            const ZBWaveBar bar{edge(rect.left()), edge(rect.right()), edge(rect.top()), edge(rect.bottom())};
            EXPECT_EQ(bar.points(scale), NRUIAlignRectToDevicePixels(rect, scale)) << scale;
        }
    }
    // Beyond what converts: limited, never undefined.
    EXPECT_EQ(ZBWaveNearestDevicePixel(1e300), int64_t{1} << 52);
    // The limit is the same on both sides of zero, and at 2^52 a double still holds whole numbers
    // exactly.
    EXPECT_EQ(ZBWaveNearestDevicePixel(-1e300), -(int64_t{1} << 52));
    // NaN compares false with both limits, so limiting alone would let it through; it has to end
    // as 0.
    EXPECT_EQ(ZBWaveNearestDevicePixel(std::nan("")), 0);
}

TEST(WaveViewRendering, BarSpansFollowTheirCountStepGrowthAndScale) {
    using Spans = std::vector<std::pair<int64_t, int64_t>>;
    // The expected numbers follow one rule: bar i runs from (i * step - grow) * scale to ((i + 1)
    // * step + grow) * scale, both rounded. For i = 1, step 2.5, grow 1 and scale 1 that is 1.5 to
    // 6, so {2, 6}; at scale 2 it is {3, 12}. The spans are copied into pairs to compare them with
    // plain lists.
    const auto spans = [](ZBWaveBarSpans& kept, size_t count, double step, double grow, double scale) {
        Spans plain;
        for (const ZBWaveBarSpans::Span& span : kept.of(count, step, grow, scale))
            plain.emplace_back(span.left, span.right);
        return plain;
    };
    // One object answers all the calls below, because the test is about what it keeps between
    // them. A new object for each call would pass even if an old answer were returned for new
    // arguments.
    ZBWaveBarSpans kept;
    // Asked in turn as a redraw asks, each answer as if asked first.
    EXPECT_EQ(spans(kept, 3, 2.5, 1, 1), (Spans{{-1, 4}, {2, 6}, {4, 9}}));
    EXPECT_EQ(spans(kept, 3, 2.5, 0, 1), (Spans{{0, 3}, {3, 5}, {5, 8}}));
    EXPECT_EQ(spans(kept, 3, 2.5, 1, 1), (Spans{{-1, 4}, {2, 6}, {4, 9}}));
    // Only the scale differs from the call before. The spans have to be rounded anew from the
    // points: doubling the old {2, 6} would give {4, 12} instead of {3, 12}.
    EXPECT_EQ(spans(kept, 3, 2.5, 1, 2), (Spans{{-2, 7}, {3, 12}, {8, 17}}));
    // A smaller count must give exactly two spans, with nothing left over from the three before.
    // The last call goes back to three, so the shortened answer must not stick either.
    EXPECT_EQ(spans(kept, 2, 2.5, 0, 1), (Spans{{0, 3}, {3, 5}}));
    EXPECT_EQ(spans(kept, 2, 3, 0, 1), (Spans{{0, 3}, {3, 6}}));
    EXPECT_EQ(spans(kept, 3, 2.5, 0, 1), (Spans{{0, 3}, {3, 5}, {5, 8}}));
}

TEST(WaveViewRendering, FillBarsMeetTheirNeighboursAtEveryCountWidthAndScale) {
    // A column between two fill bars would show as a line through the waveform, like a dropout.
    ZBWaveBarSpans kept;
    for (const double width : {400.0, 611.0, 772.0, 1234.0}) {
        for (const double scale : {1.0, 1.5, 2.0}) {
            // The count starts at 2 because the step divides by count - 1, which would be zero for
            // a single bar.
            for (size_t count = 2; count < 2000; ++count) {
                // Growth 0 is what makes bars meet; with growth they overlap on purpose. The end
                // of one bar and the start of the next must come from the same product: adding the
                // step to one and multiplying for the other can differ in the last bit, and near a
                // half that rounds to different pixels.
                const auto spans = kept.of(count, width / static_cast<double>(count - 1), 0, scale);
                // Writing i + 1 < count keeps the last bar from being compared with one past the
                // end.
                for (size_t i = 0; i + 1 < count; ++i)
                    ASSERT_EQ(spans[i].right, spans[i + 1].left)
                        << "width " << width << " scale " << scale << " count " << count << " bar " << i;
            }
        }
    }
}

namespace {

// The pixels of rectangles filled in one colour, at the scale, on a 40 x 40 point image.
QImage filled(std::span<const QRectF> rects, double scale) {
    QImage image(static_cast<int>(40 * scale), static_cast<int>(40 * scale),
                 QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter is made, so the painter takes points and maps them to
    // device pixels: at scale 1.5 the 40 points cover 60 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const QRectF& rect : rects)
        painter.fillRect(rect, Qt::black);
    return image;
}

} // namespace

TEST(WaveViewRendering, BarColumnsFillTheBarsPixelsOnce) {
    // The cover takes the extent of the bars in each pixel column and joins neighbouring columns
    // of equal extent. In the first case the columns from -1 to 4 span 10-22, 4-22, 4-35, 2-35,
    // 2-35 and 2-32; the two equal ones merge, which leaves five rectangles. Where the bars of a
    // column leave a gap, one extent would fill it wrongly, so there the two bars come back as
    // they are.
    struct Case {
        const char* what;
        std::vector<ZBWaveBar> bars; // {left, right, bottom, top} in device pixels
        double scale;
        size_t rectangles; // of the cover
    };
    for (const Case& c : {
             Case{"bridged outline bars two points wider than their step",
                  {{-1, 2, 10, 22}, {0, 3, 4, 13}, {1, 4, 12, 35}, {2, 5, 2, 32}},
                  1,
                  5},
             Case{"at scale 2, on half points", {{-2, 4, 20, 45}, {0, 6, 9, 27}, {2, 8, 26, 70}}, 2, 4},
             Case{"a flat stretch: one rectangle", {{0, 3, 20, 23}, {1, 4, 20, 23}, {2, 5, 20, 23}}, 1, 1},
             Case{"bars touching end to end in a column", {{0, 2, 0, 10}, {1, 3, 10, 20}}, 1, 3},
             Case{"empty bars fill nothing", {{0, 0, 5, 15}, {3, 5, 5, 5}}, 1, 0},
             Case{"a gap in a column: the bars themselves", {{0, 2, 0, 5}, {1, 3, 10, 15}}, 1, 2},
         }) {
        std::vector<QRectF> rects;
        for (const ZBWaveBar& bar : c.bars)
            rects.push_back(bar.points(c.scale));
        // A span does not own its elements, so the object that made the cover stays alive until
        // both checks have read it.
        ZBWaveBarColumns columns;
        const std::span<const QRectF> cover = columns.cover(c.bars, c.scale);
        // Black over black looks the same as black once, so equal images prove which pixels are
        // covered; the number of rectangles is checked separately.
        EXPECT_EQ(filled(cover, c.scale), filled(rects, c.scale)) << c.what;
        EXPECT_EQ(cover.size(), c.rectangles) << c.what;
    }
}

TEST(WaveViewRendering, OrnamentsMarkWidePyramidBarsOnly) {
    struct Case {
        const char* what;
        const char* scheme;
        const char* ornament;
        size_t peaks;
        bool pyramid;
        int atLeast, atMost;
    };
    // Column 204 is the centre of bar 50 of 100 (4 points wide); bars 80 points high (y 31 to 111,
    // or 30 to 110 without the outline pass) carry ticks of 14 points at both ends.
    for (const Case& c : {Case{"pyramid, wide bars", "DEFAULT", "4D7EA1", 100, true, 26, 28},
                          Case{"cut-outs in the background colour", "HIOCTANE", "070d16", 100, true, 26, 28},
                          Case{"averages: none", "DEFAULT", "4D7EA1", 100, false, 0, 0},
                          Case{"pyramid, narrow bars: none", "DEFAULT", "4D7EA1", 300, true, 0, 0}}) {
        // Both helpers get the same ten-minute document and the same peak, so the source of the
        // peaks and their width are what decides about the ornaments. The averages ignore `peaks`
        // and use their own 400.
        WaveViewUnderTest under(kMonoFrame, Document{1, 44100, 44100 * 600}, c.scheme);
        const QImage image =
            c.pyramid ? pyramidOf(under, {-0.8f, 0.8f}, c.peaks) : averagesOf(under, {-0.8f, 0.8f});
        uitest::saveSnapshot(image, QStringLiteral("WaveViewRendering.Ornaments.%1.%2.%3")
                                        .arg(c.scheme)
                                        .arg(c.pyramid ? "pyramid" : "averages")
                                        .arg(c.peaks));
        // Two ticks of 14 points make 28 rows. The probed rows 31 to 109 miss one of them in
        // either scheme, the top one with the outline pass and the bottom one without, so 27 is
        // expected, with one row of slack each way.
        const int ticks = countInColumn(image, 204, 31, 110, hexColor(c.ornament));
        EXPECT_GE(ticks, c.atLeast) << c.what;
        EXPECT_LE(ticks, c.atMost) << c.what;
    }
}

TEST(WaveViewRendering, RawSamplesGetSquaresOnlyWhenFarApart) {
    for (const int samples : {10, 20}) {
        WaveViewUnderTest under(kMonoFrame, Document{1});
        // One entry for each frame of the range, with equal minimum and maximum, stands for raw
        // samples. Ten of them lie about 44 points apart in the 400 points, twenty about 21.
        under.delegate->answer = [](const vesk::Range& range) {
            return constant({0.5f, 0.5f}, static_cast<size_t>(range.length()));
        };
        under.show(vesk::Range(0, samples));
        const QImage image = under.paint();
        uitest::saveSnapshot(image, QStringLiteral("WaveViewRendering.Raw.%1").arg(samples));
        // The line runs at y 95; the squares reach 4 points above and below it (the first and the
        // last are cut in half by the channel's edges).
        const int squares = countInRow(image, 92, 1, 400, hexColor("4D7EA1"));
        // Row 92 is below the line but still inside the squares. Eight whole squares give 8 * 8
        // pixels, the last half 4 and the first half 3, since the row is read from x 1 and column
        // 0 holds the cursor.
        if (samples == 10) {
            EXPECT_GE(squares, 8 * 8 + 4 + 3) << samples;
        } else {
            EXPECT_EQ(squares, 0) << samples;
        }
    }
}

// The selected colour runs over the line from one edge of the selection to the other, also where
// an edge falls between two samples.
TEST(WaveViewRendering, RawLineIsSelectedAcrossTheWholeSelection) {
    WaveViewUnderTest under(kMonoFrame, Document{1}, "HIOCTANE");
    under.delegate->answer = [](const vesk::Range& range) {
        return constant({0.51f, 0.51f}, static_cast<size_t>(range.length())); // the line fills row 95
    };
    // The selection starts at frame 5 and is 5 frames long. At 20 points a frame its edges are x
    // 100 and 200, while samples are drawn 400 / 19 points apart: 100 falls between the samples at
    // 84.2 and 105.3, and 200 between those at 189.5 and 210.5.
    const vesk::Selection selection{vesk::Range(5, 5)};
    under.view->setSelections({selection});
    under.show(vesk::Range(0, 20));
    const QImage image = under.paint();
    uitest::saveSnapshot(image, "WaveViewRendering.RawSelection");
    // The rectangle depends on the visible range, so it is asked for after show().
    const QRectF selected = under.view->rectForSelection(selection);
    // Without this a missing selection could pass, as each column would then count as outside.
    ASSERT_GT(selected.width(), 50);
    // Row 95 column by column, leaving out the edges and the line's joins at the 20 samples,
    // whose smoothing leaves a seam.
    std::set<int> skipped;
    for (int sample = 0; sample < 20; ++sample) {
        // The first sample sits at x 0 and the last at 400, hence 19 gaps. Sample 1 is at 21.05,
        // so columns 20 to 22 are left out.
        const int x = static_cast<int>(sample * 400.0 / 19);
        skipped.insert({x - 1, x, x + 1});
    }
    for (int x = 2; x < 398; ++x) {
        if (skipped.contains(x) || std::abs(x - selected.left()) < 2 || std::abs(x - selected.right()) < 2)
            continue;
        const bool inside = selected.left() < x && x < selected.right();
        EXPECT_TRUE(sameColor(colorAt(image, x, 95), hexColor(inside ? "fbfde9" : "4BD898"))) << x;
    }
}

TEST(WaveViewRendering, SelectionOfOneChannelShadesOnlyThatChannelInItsMutedColours) {
    for (const bool muted : {false, true}) {
        WaveViewUnderTest under(kStereoFrame, Document{2});
        if (muted) under.delegate->muted = {1};
        // The range covers the second and third quarter of the second shown, x 100 to 300, in
        // channel 1 only. Column 213 lies inside it and column 50 outside. Channel 1 is the lower
        // one, centred at y 75; channel 0 is centred at 225.
        under.view->setSelections({{vesk::Range(11025, 22050, {1})}});
        const QImage image = averagesOf(under, {-0.5f, 0.5f}, 2);
        uitest::saveSnapshot(
            image, QStringLiteral("WaveViewRendering.ChannelSelection.%1").arg(muted ? "muted" : "plain"));
        // Above the bars (27.5 points either side of the centre) and between level lines.
        EXPECT_TRUE(sameColor(colorAt(image, 213, 75 + 44),
                              muted ? overWhite("cccccc", 0.5) : overWhite("b3d0e0", 0.5)));
        // The same column in channel 0 keeps its white background, which shows that the shading
        // stops at the selected channel.
        EXPECT_TRUE(sameColor(colorAt(image, 213, 225 + 44), hexColor("ffffff")));
        // Inside the bars: selected, or muted; channel 0 stays normal.
        EXPECT_TRUE(sameColor(colorAt(image, 213, 75 + 10), hexColor(muted ? "dddddd" : "78BFED")));
        EXPECT_TRUE(sameColor(colorAt(image, 213, 225 + 10), hexColor("aee1ff")));
        // Outside the selection a muted wave has the same grey as inside it: mute wins over the
        // selection for the bars, while the background still changes its shade.
        EXPECT_TRUE(sameColor(colorAt(image, 50, 75 + 10), hexColor(muted ? "dddddd" : "aee1ff")));
    }
}

TEST(WaveViewRendering, ChannelLabelsAndSeparator) {
    struct Case {
        vesk::Int64 channel, count;
        const char* text;
    };
    // A single channel is C and the first two of several are L and R. From the third on the label
    // is the index plus one, so index 5 gives "6".
    for (const Case& c : {Case{0, 1, "C"}, Case{0, 2, "L"}, Case{1, 2, "R"}, Case{0, 3, "L"}, Case{1, 3, "R"},
                          Case{2, 3, "3"}, Case{5, 6, "6"}})
        EXPECT_EQ(ZBWaveChannelLabelFor(c.channel, c.count).text, c.text);
    // Negative zero equals zero in a comparison, so the minus sign has to come from the sign of
    // the value, not from a test for less than zero.
    EXPECT_EQ(ZBWaveLevelLabel(-0.0f), "-0");
    EXPECT_EQ(ZBWaveLevelLabel(-18.0f), "-18");

    const QColor separator = uip::Color::hsb(0.992f, 0.637f, 0.794f).toQColor();
    const QColor blue = hexColor("22a9e3");
    for (const int channels : {1, 2, 3}) {
        WaveViewUnderTest under(kStereoFrame, Document{channels});
        under.delegate->muted = {0};
        const QImage image = averagesOf(under, {0, 0}, channels);
        uitest::saveSnapshot(image, QStringLiteral("WaveViewRendering.Labels.%1").arg(channels));
        // With two channels y 150 is the middle of the gap between 130 and 170, where the
        // separator runs. More than 300 of 400 pixels is enough, so something crossing the line
        // does not fail the check.
        EXPECT_EQ(countInRow(image, 150, 0, 400, separator) > 300, channels == 2) << channels;
        for (int channel = 0; channel < channels; ++channel) {
            const QRectF rect = under.view->channelRect(channel);
            const int mid = static_cast<int>(rect.y() + rect.height() / 2);
            int labelBlue = 0;
            for (int y = mid - 8; y < mid + 12; ++y)
                labelBlue += countInRow(image, y, 401, 428, blue);
            // The muted channel's label is grey.
            EXPECT_EQ(labelBlue > 0, channel != 0) << channels << " channels, channel " << channel;
        }
    }
}

TEST(WaveViewRendering, KeptTextLayoutsPutEveryGlyphWherePaintingTheStringWould) {
    // Each text twice: laid out, then from what was kept; at whole, half and odd positions.
    const ZBWaveTextStyle style{uip::Font::systemFont(9), uip::Color::rgb(0.2f, 0.3f, 0.4f)};
    const ZBWaveTextStyle large{uip::Font::systemFont(18), uip::Color::rgb(0.5f, 0, 0)};
    // The style is held by reference, so `style` and `large` must outlive the list. The texts
    // repeat at other positions, and "Marker 1" comes in both styles: a layout kept under the text
    // alone would be drawn in the wrong font and colour.
    struct Text {
        QString text;
        const ZBWaveTextStyle& style;
        QPointF origin; // lower left, y up
    };
    const std::vector<Text> texts{{"00:01:02.345", style, {3, 4}},      {"01:00:00.000", style, {10.5, 20.5}},
                                  {"-18", style, {7.25, 33.33}},        {"Marker 1", large, {2.7, 60.1}},
                                  {"00:01:02.345", style, {40.75, 50}}, {"01:00:00.000", style, {61, 9.5}},
                                  {"Marker 1", style, {50.4, 70.6}},    {"-18", style, {90.5, 80}}};
    for (const double scale : {1.0, 1.5, 2.0}) {
        const auto blank = [scale] {
            QImage image(static_cast<int>(120 * scale), static_cast<int>(100 * scale),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::white);
            return image;
        };
        QImage kept = blank(), painted = blank();
        {
            // The inner block ends the painter before the images are compared; the drawer goes
            // with it, so each scale starts with nothing kept.
            QPainter painter(&kept);
            uip::Canvas canvas(painter, 100);
            ZBWaveTextDrawer drawer;
            for (const Text& t : texts)
                drawer.draw(canvas, t.text, t.style, t.origin);
        }
        {
            QPainter painter(&painted);
            uip::Canvas canvas(painter, 100);
            for (const Text& t : texts) {
                const QFontMetricsF metrics(t.style.font.qFont());
                // The rectangle gives the position and line height only; its width of 0 does not
                // matter, as the text is drawn from a point. Inside drawUpright y runs down from
                // the top of the line, so the baseline lies one ascent below it.
                canvas.drawUpright(QRectF(t.origin, QSizeF(0, metrics.height())),
                                   [&](QPainter& upright, const QRectF&) {
                                       upright.setFont(t.style.font.qFont());
                                       upright.setPen(t.style.color.toQColor());
                                       upright.drawText(QPointF(0, metrics.ascent()), t.text);
                                   });
            }
        }
        uitest::saveSnapshot(kept, QStringLiteral("WaveViewRendering.KeptTexts@%1").arg(scale));
        // The images must agree in every pixel, smoothing included; a shift by part of a pixel
        // would already fail.
        EXPECT_EQ(kept, painted) << scale;
    }
}

TEST(WaveViewRendering, LevelLabelsShowMinusZeroAndNeverMinusTwentyFour) {
    // A channel 800 points high, centre at 420: -24 dB would sit 25 points above and below it.
    WaveViewUnderTest under(QRectF(0, 0, 428, 840), Document{1});
    const QImage image = averagesOf(under, {0, 0});
    const QColor background = hexColor("f7f7f7");
    EXPECT_EQ(inkInStrip(image, 420 + 20, 420 + 38, background), 0);
    EXPECT_EQ(inkInStrip(image, 420 - 38, 420 - 20, background), 0);
    // -18 dB is an amplitude of about 0.126, which in a half height of 400 points lies some 50
    // points from the centre, inside the probed 44 to 62. This also shows that the empty strips
    // above are not empty for want of any labels.
    EXPECT_GT(inkInStrip(image, 420 + 44, 420 + 62, background), 0); // -18
    EXPECT_GT(inkInStrip(image, 812, 832, background), 0);           // -0 at the top
}

TEST(WaveViewRendering, SelectedMarkerHasHandlesAndTheContextMarkerOnlyItsColour) {
    WaveViewUnderTest under(kMonoFrame, Document{1});
    TestWaveView& view = *under.view;
    // At 110.25 frames a point the three markers stand at x 100, 200 and 300. Their length is 0,
    // so each is a single line.
    view.setMarkers({{1, 11025, 0, "a"}, {2, 22050, 0, "b"}, {3, 33075, 0, "c"}});
    view.setSelectedMarkerIDs({2});
    view.setContextMarkerID(3);
    const QImage image = averagesOf(under, {0, 0});
    uitest::saveSnapshot(image, "WaveViewRendering.Markers");
    const QColor normal = hexColor("80abd3"), active = hexColor("4e84b7");
    // Row 40 lies below the handles, which reach from y 46 to 94, so these probes see the lines
    // alone. Row 60 further down crosses the handles.
    EXPECT_TRUE(sameColor(colorAt(image, 100, 40), normal));
    EXPECT_TRUE(sameColor(colorAt(image, 200, 40), active));
    EXPECT_TRUE(sameColor(colorAt(image, 300, 40), active));
    // Handles: tabs 6 points wide beside the line, 48 high about the channel's middle.
    EXPECT_TRUE(sameColor(colorAt(image, 196, 60), active));
    EXPECT_TRUE(sameColor(colorAt(image, 203, 60), active));
    // The context marker shares the active colour, so only the missing tab beside its line tells
    // it from the selected one.
    EXPECT_FALSE(sameColor(colorAt(image, 296, 60), active));
    EXPECT_FALSE(sameColor(colorAt(image, 96, 60), normal));
}

TEST(WaveViewRendering, ARangeCaptionStaysInsideItsRange) {
    WaveViewUnderTest under(kMonoFrame, Document{1});
    TestWaveView& view = *under.view;
    // 110.25 frames a point: a range from x 100 to 110 with a long caption, its neighbour from 120
    // to 160 with a short one.
    const vesk::Marker shortRange{1, 11025, 1103, "A long caption that runs on"};
    view.setMarkers({shortRange, {2, 13230, 4410, "b"}});
    const QImage image = averagesOf(under, {0, 0});
    uitest::saveSnapshot(image, "WaveViewRendering.RangeCaption");
    // The height to probe comes from the view's own caption rectangle, so the test does not depend
    // on the font's size.
    const QRectF caption = view.captionRectForMarkerInsideRect(shortRange, view.channelRect(0));
    const double y = caption.y() + caption.height() / 2;
    const QColor normal = hexColor("80abd3");
    for (int x = 112; x < 119; ++x)
        EXPECT_FALSE(sameColor(colorAt(image, x, y), normal)) << "no flag between the ranges at " << x;
    // The short caption "b" leaves the end of its flag plain. The long one, if it ran on past x
    // 110, would put letters over these columns.
    for (int x = 140; x < 158; ++x)
        EXPECT_TRUE(sameColor(colorAt(image, x, y), normal)) << "no caption over the neighbour at " << x;

    WaveViewUnderTest dark(kMonoFrame, Document{1}, "HIOCTANE");
    dark.view->setMarkers({shortRange, {2, 13230, 4410, "b"}});
    uitest::saveSnapshot(averagesOf(dark, {0, 0}), "WaveViewRendering.RangeCaptionDark");
}

TEST(WaveViewRendering, BeforeAFormatOnlyTheBackgroundAndTheScaleShow) {
    // The view is created directly, without the fixture's document, so it has no format; only the
    // colour scheme is set.
    std::unique_ptr<TestWaveView> view(uip::View::create<TestWaveView>(kMonoFrame));
    view->switchColorScheme("DEFAULT");
    const QImage image = uitest::display(*view);
    uitest::saveSnapshot(image, "WaveViewRendering.Empty");
    // Column 0 holds the cursor.
    EXPECT_EQ(countInRow(image, 70, 1, 400, hexColor("ffffff")), 399);
    EXPECT_EQ(countInRow(image, 130, 1, 400, hexColor("ffffff")), 399);
    EXPECT_TRUE(sameColor(colorAt(image, 400, 70), hexColor("dbdbdb")));
    // Row 70 is the height at which a mono channel's label would stand, so 27 background pixels
    // also mean that no channel is labelled yet.
    EXPECT_EQ(countInRow(image, 70, 401, 428, hexColor("f7f7f7")), 27);
}
