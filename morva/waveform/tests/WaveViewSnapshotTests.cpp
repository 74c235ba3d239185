// Whole views to look at: a 10-hour stereo document at every kind of zoom in both colour schemes,
// with grid, time stamps, selections, markers and a muted channel; mono, three channels, the
// recording banner and the view before a format.
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace wavetest;

namespace {

constexpr double kRate = 44100;
constexpr vesk::Int64 kTenHours = 44100LL * 36000;
const QRectF kWide(0, 0, 1600, 400);

struct Zoom {
    const char* name;
    vesk::Int64 begin, length;
};

} // namespace

TEST(WaveViewSnapshot, TenHourStereoAtEveryZoomInBothSchemes) {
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
            uitest::saveSnapshot(under.paint(), QStringLiteral("WaveView.%1.%2").arg(scheme, zoom.name));
            uitest::saveSnapshot(under.paint(2.0),
                                 QStringLiteral("WaveView.%1.%2@2x").arg(scheme, zoom.name));
        }
    }
}

TEST(WaveViewSnapshot, MonoAndThreeChannels) {
    for (const int channels : {1, 3}) {
        WaveViewUnderTest under(kWide, Document{channels, kRate, 44100 * 120});
        const vesk::Range range(44100 * 30, 44100);
        decorate(*under.view, range);
        under.view->setContextMarkerID(4);
        under.show(range);
        uitest::saveSnapshot(under.paint(), QStringLiteral("WaveView.channels%1").arg(channels));
    }
}

TEST(WaveViewSnapshot, RecordingBannerAndEmptyView) {
    for (const char* scheme : {"DEFAULT", "HIOCTANE"}) {
        WaveViewUnderTest under(kWide, Document{2, kRate, 44100 * 120}, scheme);
        under.view->switchMode(ZBWaveDisplayMode::RecordingHidden);
        under.show(vesk::Range(0, 44100 * 120));
        uitest::saveSnapshot(under.paint(), QStringLiteral("WaveView.%1.banner").arg(scheme));

        std::unique_ptr<TestWaveView> empty(uip::View::create<TestWaveView>(kWide));
        empty->switchColorScheme(scheme);
        uitest::saveSnapshot(uitest::display(*empty), QStringLiteral("WaveView.%1.empty").arg(scheme));
    }
}
