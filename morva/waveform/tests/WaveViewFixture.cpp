/*
 * Builds a waveform view over a synthetic document, runs its refreshes to their end and reads
 * colours back from the painted image. The constructor zeroes the load counters only once no
 * refresh is pending, and show() sets a range before it goes through refresh(), which waits in the
 * same way before it paints. The colour helpers give the values that tests compare with painted
 * pixels.
 */
#include "morva/waveform/tests/WaveViewFixture.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace wavetest {

void TestWaveView::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer == m_waveLayer.get()) ++waveDraws;
    if (&layer == m_gridLayer.get()) ++gridDraws;
    ZBWaveView::drawLayerInContext(layer, canvas);
}

WaveViewUnderTest::WaveViewUnderTest(const QRectF& frame, const Document& document, const QString& scheme)
    : view(uip::View::create<TestWaveView>(frame)),
      delegate(std::make_shared<WaveDelegate>(document.channels, document.rate)) {
    view->switchColorScheme(scheme);
    view->setDelegate(delegate);
    view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
        pyramid(document.length, document.channels, document.rate), 0, document.length, {}, {}, {},
        vesk::AudioFormat{static_cast<float>(document.rate), document.channels, 4}, false);
    // The scheme switch refreshed: the delegate counts the test's own loads only.
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return !view->hasPendingRefresh(); }));
    delegate->averageLoads = 0;
    delegate->rawLoads = 0;
}

void WaveViewUnderTest::show(const vesk::Range& range) {
    view->setRepresentedRange(range);
    refresh();
}

void WaveViewUnderTest::refresh() {
    view->markDirty();
    // A pump that reports failure ends this function here, so nothing is painted, but the calling
    // test itself runs on.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !view->hasPendingRefresh(); }));
    paint();
}

QImage WaveViewUnderTest::paint(double scale) {
    return uitest::display(*view, scale);
}

QColor colorAt(const QImage& image, double x, double y) {
    // Rounding down comes before the cast because a cast alone cuts towards zero: -0.5 must land
    // in pixel -1, not 0.
    return uitest::pixelYUp(image, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

bool sameColor(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

QColor hexColor(const char* digits) {
    return QColor(QStringLiteral("#") + QString::fromLatin1(digits));
}

QColor overWhite(const char* digits, double alpha) {
    const QColor colour = hexColor(digits);
    // Each channel is blended with 255 and rounded to the nearest integer: 0 at alpha 0.25 gives
    // 191.25, so 191.
    const auto mix = [alpha](int channel) {
        return static_cast<int>(std::lround(channel * alpha + 255 * (1 - alpha)));
    };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

} // namespace wavetest
