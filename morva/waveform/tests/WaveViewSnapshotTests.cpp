// Whole views, kept to look at and probed where their parts must show: a 10-hour stereo document at
// every kind of zoom in both colour schemes, with grid, time stamps, selections, markers and a muted
// channel; mono, three channels, the recording banner and the view before a format.
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace wavetest;

namespace {

constexpr double kRate = 44100;
constexpr vesk::Int64 kTenHours = 44100LL * 36000;
const QRectF kWide(0, 0, 1600, 400);

struct Zoom {
    const char* name;
    vesk::Int64 begin, length;
};

// The colour most pixels of the row show between x0 and x1 (view points, y up, scale 1): the
// background of that stretch, whatever grid lines or spikes cross it.
QColor rowColour(const QImage& image, double x0, double x1, double y) {
    const int row = image.height() - 1 - static_cast<int>(std::floor(y));
    return uitest::mostCommonColour(
        image, QRect(QPoint(static_cast<int>(x0), row), QPoint(static_cast<int>(x1) - 1, row)));
}

// Pixels of a bright colour: a sounding channel's wave, not a grey one or a dark background.
int saturatedIn(const QImage& image, const QRectF& area) {
    int count = 0;
    for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x)
        for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y)
            count += colorAt(image, x, y).hsvSaturation() > 60 && colorAt(image, x, y).value() > 100;
    return count;
}

// What a decorated view must show (decorate() in SyntheticWave.h): each selection shades the top of
// exactly its channels, the cursor is one line from top to bottom, the captions of the markers hold
// their text, and (for peaks) a muted channel shows far less colour than a sounding one.
void expectDecorated(TestWaveView& view, const QImage& image, bool peaks,
                     const std::set<vesk::Int64>& muted) {
    const QRectF wave = view.waveFormRect();
    const auto x = [&](double fraction) { return wave.left() + fraction * wave.width(); };
    const std::vector<vesk::Marker> markers = view.markers();
    ASSERT_EQ(markers.size(), 4u);
    const double verseLeft = view.rectForMarkerInsideRect(markers[1], wave).left();
    const int channels = static_cast<int>(view.channelCount());
    const std::vector<vesk::Selection> selections = view.selections();
    ASSERT_EQ(selections.size(), 2u);
    for (int channel = 0; channel < channels; ++channel) {
        SCOPED_TRACE(testing::Message() << "channel " << channel);
        // Above the wave the selection's background; across the middle (for peaks) its wave colour.
        const double top = view.channelRect(channel).bottom() - 3,
                     middle = view.channelRect(channel).center().y();
        const QColor plain = rowColour(image, x(0.02), x(0.09), top),
                     plainWave = rowColour(image, x(0.02), x(0.09), middle);
        for (const vesk::Selection& selection : selections) {
            const QRectF rect = view.rectForSelection(selection);
            const double right = std::min(rect.right(), rect.left() < verseLeft ? verseLeft : rect.right());
            const QColor shade = rowColour(image, rect.left() + 2, right - 2, top),
                         wave = rowColour(image, rect.left() + 2, right - 2, middle);
            const auto& only = selection.range.m_validChannels;
            const bool ours = selection.range.m_validForAllChanels ||
                              std::find(only.begin(), only.end(), channel) != only.end();
            EXPECT_EQ(!sameColor(shade, plain), ours)
                << "at " << rect.left() << ": " << shade.name().toStdString() << " beside "
                << plain.name().toStdString();
            // A muted channel's wave keeps its grey in a selection; a raw line crosses the middle anywhere.
            if (peaks && (!ours || muted.count(channel) == 0)) {
                EXPECT_EQ(!sameColor(wave, plainWave), ours)
                    << "the wave at " << rect.left() << ": " << wave.name().toStdString() << " beside "
                    << plainWave.name().toStdString();
            }
        }
    }
    // The cursor (translucent in one scheme) stands out from the columns beside it all the way down.
    const int cx = static_cast<int>(view.cursorRect().left());
    int onLine = 0;
    for (int y = static_cast<int>(wave.top()); y < static_cast<int>(wave.bottom()); ++y) {
        const QColor line = colorAt(image, cx, y);
        onLine += !sameColor(line, colorAt(image, cx - 2, y)) && !sameColor(line, colorAt(image, cx + 2, y));
    }
    EXPECT_GT(onLine, 0.9 * wave.height()) << "the cursor";
    for (const std::size_t marker : {0u, 1u, 3u}) {
        const QRectF caption = view.captionRectForMarkerInsideRect(markers[marker], view.channelRect(0));
        const QColor fill = rowColour(image, caption.left() + 1, caption.right() - 1, caption.bottom() - 1);
        EXPECT_GT(uitest::inkCount(image, caption.adjusted(1, 1, -1, -1), fill), 10)
            << markers[marker].caption;
    }
    if (peaks && muted.count(1) == 1) {
        // Away from the selections and the markers: 45% to 55% of the width.
        const auto stretch = [&](int channel) {
            const QRectF rect = view.channelRect(channel);
            return QRectF(x(0.45), rect.top(), x(0.54) - x(0.45), rect.height());
        };
        const int sounding = saturatedIn(image, stretch(0)), quiet = saturatedIn(image, stretch(1));
        EXPECT_GT(sounding, 3 * quiet + 50) << "the muted channel";
    }
}

} // namespace

TEST(WaveViewSnapshot, TenHourStereoAtEveryZoomInBothSchemesShowsSelectionsCursorMarkersAndMute) {
    // Level 128 holds 196,608 peaks: 500 of them in view give bars about 3 points wide.
    const vesk::Int64 level128Span = kTenHours / (128 * 1536) * 500;
    const vesk::Int64 hourAndAHalf = 44100LL * 5400;
    for (const char* scheme : {"DEFAULT", "HIOCTANE"}) {
        for (const Zoom& zoom :
             {Zoom{"whole", 0, kTenHours}, Zoom{"level128", hourAndAHalf, level128Span},
              Zoom{"second", hourAndAHalf, 44100}, Zoom{"framePerPoint", hourAndAHalf, 1572},
              Zoom{"twentySamples", hourAndAHalf, 20}}) {
            WaveViewUnderTest under(kWide, Document{2, kRate, kTenHours}, scheme);
            under.delegate->muted = {1};
            const vesk::Range range(zoom.begin, zoom.length);
            decorate(*under.view, range);
            under.view->setContextMarkerID(4);
            under.show(range);
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(scheme, zoom.name).toStdString());
            const QImage image = under.paint();
            uitest::saveSnapshot(image, QStringLiteral("WaveView.%1.%2").arg(scheme, zoom.name));
            const bool peaks = zoom.length > 44100 / 2;
            expectDecorated(*under.view, image, peaks, under.delegate->muted);
            // The scheme's background: light by default, dark in the other.
            const QColor plain = rowColour(image, 40, 140, under.view->channelRect(0).bottom() - 3);
            EXPECT_EQ(plain.lightness() > 128, std::string(scheme) == "DEFAULT")
                << plain.name().toStdString();
            const QImage doubled = under.paint(2.0);
            uitest::saveSnapshot(doubled, QStringLiteral("WaveView.%1.%2@2x").arg(scheme, zoom.name));
            ASSERT_EQ(doubled.size(), image.size() * 2);
            // The same picture in finer pixels: a point's colour where no edge runs through it.
            const int y = static_cast<int>(under.view->channelRect(0).bottom() - 3);
            EXPECT_TRUE(sameColor(uitest::pixelYUp(doubled, 2 * 60 + 1, 2 * y + 1), colorAt(image, 60, y)));
        }
    }
}

TEST(WaveViewSnapshot, MonoAndThreeChannelsStackTheirChannelsAndShadeOnlyTheSelectedOnes) {
    for (const int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        WaveViewUnderTest under(kWide, Document{channels, kRate, 44100 * 120});
        const vesk::Range range(44100 * 30, 44100);
        decorate(*under.view, range);
        under.view->setContextMarkerID(4);
        under.show(range);
        const QImage image = under.paint();
        uitest::saveSnapshot(image, QStringLiteral("WaveView.channels%1").arg(channels));
        ASSERT_EQ(under.view->channelCount(), channels);
        for (int channel = 1; channel < channels; ++channel)
            EXPECT_LT(under.view->channelRect(channel).top(), under.view->channelRect(channel - 1).top());
        expectDecorated(*under.view, image, true, under.delegate->muted);
    }
}

TEST(WaveViewSnapshot, TheRecordingBannerIsTheOnlyInkInTheWaveAreaAndAnEmptyViewShowsNone) {
    for (const char* scheme : {"DEFAULT", "HIOCTANE"}) {
        SCOPED_TRACE(scheme);
        WaveViewUnderTest under(kWide, Document{2, kRate, 44100 * 120}, scheme);
        decorate(*under.view, vesk::Range(0, 44100 * 120));
        under.view->switchMode(ZBWaveDisplayMode::RecordingHidden);
        under.show(vesk::Range(0, 44100 * 120));
        const QImage image = under.paint();
        uitest::saveSnapshot(image, QStringLiteral("WaveView.%1.banner").arg(scheme));
        // No wave, grid, selection, marker or cursor: one line of text in the middle of the area.
        const QRectF wave = under.view->waveFormRect();
        const QColor background = colorAt(image, 5, 5);
        const QRectF banner = uitest::inkBounds(image, wave, background, 8);
        ASSERT_FALSE(banner.isNull());
        EXPECT_NEAR(banner.center().x(), wave.center().x(), 4);
        EXPECT_NEAR(banner.center().y(), wave.center().y(), 4);
        EXPECT_LT(banner.height(), 24);
        EXPECT_GT(banner.width(), 100);

        std::unique_ptr<TestWaveView> empty(uip::View::create<TestWaveView>(kWide));
        empty->switchColorScheme(scheme);
        const QImage blank = uitest::display(*empty);
        uitest::saveSnapshot(blank, QStringLiteral("WaveView.%1.empty").arg(scheme));
        // Column 0 holds the cursor; the rest of the area is the scheme's background.
        EXPECT_EQ(
            uitest::inkCount(blank, empty->waveFormRect().adjusted(1, 0, 0, 0), colorAt(blank, 5, 5), 2), 0);
        EXPECT_TRUE(sameColor(colorAt(blank, 5, 5), background));
        EXPECT_GT(uitest::inkCount(blank, empty->scalaRect(), background, 8), 0) << "the scale";
    }
}
