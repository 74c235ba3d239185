#include "morva/waveform/ZBWaveBars.h"

void ZBWaveBridgeBars(std::span<QRectF> bars) {
    for (size_t i = 0; i + 1 < bars.size(); ++i) {
        QRectF& left = bars[i];
        const QRectF& right = bars[i + 1];
        const double leftBottom = left.y(), leftTop = left.y() + left.height();
        const double rightTop = right.y() + right.height();
        if (leftTop < right.y()) left.setHeight(right.y() - leftBottom);
        if (rightTop < leftBottom) {
            const double gap = leftBottom - rightTop;
            left.setY(leftBottom - gap); // moves the lower edge only: the height grows by the gap
        }
    }
}
