#pragma once
// A pixel probe of a painted waveform of a steady tone in the default scheme: every column of
// every channel is filled halfway up to the tone's level, and none reaches past it. A column left
// unfilled or drawn too tall is the vertical line a user takes for a dropout or a click.
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>

namespace wavetest {

// The columns of the channels' waveform in `image` (the view painted at scale 1) that break the
// rule for a tone of `amplitude`, as "channel:x" texts; the outermost columns, which the outline
// of the first and last bar overhangs, are not looked at.
inline std::string columnsOutsideTheTone(const ZBWaveView& view, const QImage& image, double amplitude) {
    const QColor fill(0xae, 0xe1, 0xff), stroke(0x4d, 0x7e, 0xa1);
    std::string broken;
    for (vesk::Int64 channel = 0; channel < view.channelCount(); ++channel) {
        const QRectF rect = view.channelRect(channel);
        const double half = rect.height() / 2, mid = rect.y() + half;
        for (int x = static_cast<int>(rect.x()) + 1; x < static_cast<int>(rect.right()) - 1; ++x) {
            const auto at = [&](double y) { return uitest::pixelYUp(image, x, static_cast<int>(y)); };
            const bool filled =
                at(mid + amplitude * half / 2) == fill && at(mid - amplitude * half / 2) == fill;
            const auto waveform = [&](const QColor& colour) { return colour == fill || colour == stroke; };
            const bool tall =
                waveform(at(mid + amplitude * half + 3)) || waveform(at(mid - amplitude * half - 3));
            if (!filled || tall) broken += std::to_string(channel) + ":" + std::to_string(x) + " ";
        }
    }
    return broken;
}

} // namespace wavetest
