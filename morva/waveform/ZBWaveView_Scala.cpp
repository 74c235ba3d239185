// The scala layer: a strip at the right edge with the level labels of each channel in dB and the
// channel's label, which is also its mute switch.
#include "morva/waveform/ZBWaveScalaLabels.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Canvas.h"

#include <cmath>

void ZBWaveView::drawScala(uip::Canvas& canvas) {
    const QRectF strip = scalaRect();
    canvas.fillRect(aligned(strip), m_scalaBackgroundColor);
    canvas.fillRect(aligned({strip.x(), strip.y(), 1, strip.height()}), m_gridStrokeColor);
    for (Int64 channel = 0; channel < channelCount(); ++channel)
        drawChannelScala(canvas, channel);
}

void ZBWaveView::drawChannelScala(uip::Canvas& canvas, Int64 channel) {
    const QRectF strip = scalaRect();
    const QRectF rect = channelRect(channel);
    const double halfHeight = rect.height() / 2;
    const double mid = rect.y() + halfHeight;
    const double centre = strip.x() + strip.width() / 2;

    m_lines.clear();
    m_lines.push_back(aligned({strip.x() + 2, mid, 8, 1}));
    m_lines.push_back(aligned({strip.x() + strip.width() - 1 - 8, mid, 8, 1}));
    canvas.fillRects(m_lines, m_gridStrokeColor);

    const ZBWaveTextStyle levelStyle{m_scalaGrayFont, m_scalaGrayColor};
    for (size_t point = 1; point < m_dbPoints.size(); ++point) {
        const float decibel = m_dbPoints[point];
        const QString text = ZBWaveLevelLabel(decibel);
        const QSizeF& size = m_levelLabelSizes[point];
        const double dx = std::abs(decibel) >= 10 ? -1 : 0;
        const float level = static_cast<float>(vesk::utils::math::decibelToLinear(decibel) * halfHeight);
        const double base = mid - size.height() / 2 + 3;
        const double x = centre - size.width() / 2 + dx;
        m_texts.draw(canvas, text, levelStyle,
                     ZBWaveOriginOf(aligned({x, base + level, size.width(), size.height()})));
        m_texts.draw(canvas, text, levelStyle,
                     ZBWaveOriginOf(aligned({x, base - level, size.width(), size.height()})));
    }

    const ZBWaveChannelLabel label = ZBWaveChannelLabelFor(channel, channelCount());
    auto known = m_scalaChannelLabelSizes.find(channel);
    if (known == m_scalaChannelLabelSizes.end())
        known = m_scalaChannelLabelSizes.emplace(channel, ZBWaveTextSize(label.text, m_scalaBlueFont)).first;
    const QSizeF size = known->second;
    const ZBWaveTextStyle labelStyle{m_scalaBlueFont,
                                     isChannelMuted(channel) ? m_scalaGrayColor : m_scalaBlueColor};
    m_texts.draw(
        canvas, label.text, labelStyle,
        ZBWaveOriginOf(aligned({centre - size.width() / 2 + label.nudge.x(),
                                mid - size.height() / 2 + label.nudge.y(), size.width(), size.height()})));
}
