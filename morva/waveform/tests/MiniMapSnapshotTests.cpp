// Whole overview strips to look at, in both schemes, stereo and mono, with the box in the middle
// of a ten-minute document and the cursor inside or outside it, and in recording mode 2; the
// envelope's colours under and beside the box are checked on the way.
#include "morva/waveform/tests/MiniMapFixture.h"
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace wavetest {
namespace {

using vesk::Int64;
using vesk::Range;

constexpr Int64 kTenMinutes = 44100LL * 600;
const QRectF kStrip(0, 0, 1600, 48);

struct Scheme {
    const char* name;
    const char* background;
    const char* envelope;
    const char* envelopeUnderBox;
};

TEST(MiniMapSnapshot, BothSchemesStereoAndMonoWithTheCursorInsideAndOutsideTheBox) {
    // The box covers 600 ... 760 of 1600 points.
    const Range box(kTenMinutes * 3 / 8, kTenMinutes / 10);
    for (const Scheme& scheme : {Scheme{"DEFAULT", "f6f6f6", "C5D8E1", "8AB0C4"},
                                 Scheme{"HIOCTANE", "2f3c3c", "65b687", "2eed7f"}}) {
        for (const int channels : {2, 1}) {
            for (const bool cursorInside : {true, false}) {
                std::unique_ptr<TestMiniMapView> view(uip::View::create<TestMiniMapView>(kStrip));
                view->switchColorScheme(scheme.name);
                const Int64 cursor = cursorInside ? box.begin() + box.length() / 3 : kTenMinutes / 8;
                view->setDataDisplayRangeCursorPositionDocumentLenght(envelope(channels, 1600, 600), box,
                                                                      cursor, kTenMinutes);
                const QImage image = uitest::display(*view);
                const QString name = QStringLiteral("MiniMap.%1.%2.cursor%3")
                                         .arg(scheme.name, channels == 2 ? "stereo" : "mono",
                                              cursorInside ? "Inside" : "Outside");
                uitest::saveSnapshot(image, name);
                SCOPED_TRACE(name.toStdString());
                // The top channel's middle, under the box and beside it, and the top row, which
                // the channel's inset keeps clear.
                const double middle = view->channelRect(0).center().y();
                EXPECT_TRUE(sameColor(colorAt(image, 700, middle), hexColor(scheme.envelopeUnderBox)));
                EXPECT_TRUE(sameColor(colorAt(image, 1000, middle), hexColor(scheme.envelope)));
                EXPECT_TRUE(sameColor(colorAt(image, 1000, 47), hexColor(scheme.background)));
            }
        }
    }
    std::unique_ptr<TestMiniMapView> view(uip::View::create<TestMiniMapView>(kStrip));
    view->setDataDisplayRangeCursorPositionDocumentLenght(envelope(2, 1600, 600), box, kTenMinutes / 8,
                                                          kTenMinutes);
    uitest::saveSnapshot(uitest::display(*view, 2.0), "MiniMap.DEFAULT.stereo@2x");
}

TEST(MiniMapSnapshot, ModeTwoShowsNeitherBoxNorCursorNorEnvelope) {
    for (const char* scheme : {"DEFAULT", "HIOCTANE"}) {
        std::unique_ptr<TestMiniMapView> view(uip::View::create<TestMiniMapView>(kStrip));
        view->switchColorScheme(scheme);
        view->setDataDisplayRangeCursorPositionDocumentLenght(
            envelope(2, 1600, 600), Range(kTenMinutes / 2, kTenMinutes / 10), kTenMinutes / 2, kTenMinutes);
        view->switchMode(ZBWaveDisplayMode::RecordingHidden);
        const QImage image = uitest::display(*view);
        uitest::saveSnapshot(image, QStringLiteral("MiniMap.%1.mode2").arg(scheme));
        const QColor background = colorAt(image, 5, 24);
        for (const double x : {400.0, 820.0, 900.0})
            EXPECT_TRUE(sameColor(colorAt(image, x, 24), background)) << x;
    }
}

} // namespace
} // namespace wavetest
