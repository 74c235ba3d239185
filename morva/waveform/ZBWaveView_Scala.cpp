// The scala layer: a strip at the right edge with the level labels of each channel in dB and the
// channel's label, which is also its mute switch.
#include "duvaver2/NRUIKit/NRUILabelFitting.h"
#include "morva/waveform/ZBWaveScalaLabels.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Canvas.h"

#include <cmath>

namespace {

// Room kept between two labels of the scale.
constexpr double kScalaLabelGap = 2;

} // namespace

void ZBWaveView::drawScala(uip::Canvas& canvas) {
    const QRectF strip = scalaRect();
    canvas.fillRect(aligned(strip), m_scalaBackgroundColor);
    canvas.fillRect(aligned({strip.x(), strip.y(), 1, strip.height()}), m_gridStrokeColor);
    for (Int64 channel = 0; channel < channelCount(); ++channel)
        drawChannelScalaTicks(canvas, channel);
    const ZBWaveTextStyle levelStyle{m_scalaGrayFont, m_scalaGrayColor};
    for (const ZBWaveScalaLabel& label : scalaLabels()) {
        if (!label.isChannelLabel) {
            m_texts.draw(canvas, label.text, levelStyle, ZBWaveOriginOf(label.rect));
            continue;
        }
        const ZBWaveTextStyle channelStyle{m_scalaBlueFont, isChannelMuted(label.channel) ? m_scalaGrayColor
                                                                                          : m_scalaBlueColor};
        m_texts.draw(canvas, label.text, channelStyle, ZBWaveOriginOf(label.rect));
    }
}

void ZBWaveView::drawChannelScalaTicks(uip::Canvas& canvas, Int64 channel) {
    const QRectF strip = scalaRect();
    const QRectF rect = channelRect(channel);
    const double mid = rect.y() + rect.height() / 2;
    m_lines.clear();
    m_lines.push_back(aligned({strip.x() + 2, mid, 8, 1}));
    m_lines.push_back(aligned({strip.x() + strip.width() - 1 - 8, mid, 8, 1}));
    canvas.fillRects(m_lines, m_gridStrokeColor);
}

std::vector<ZBWaveScalaLabel> ZBWaveView::scalaLabels() {
    const QRectF strip = scalaRect();
    const double centre = strip.x() + strip.width() / 2;
    const Int64 channels = std::max<Int64>(channelCount(), 0);
    std::vector<ZBWaveScalaLabel> labels;
    for (Int64 channel = 0; channel < channels; ++channel) {
        const ZBWaveChannelLabel label = ZBWaveChannelLabelFor(channel, channels);
        auto known = m_scalaChannelLabelSizes.find(channel);
        if (known == m_scalaChannelLabelSizes.end())
            known =
                m_scalaChannelLabelSizes.emplace(channel, ZBWaveTextSize(label.text, m_scalaBlueFont)).first;
        const QSizeF size = known->second;
        const QRectF rect = channelRect(channel);
        const double mid = rect.y() + rect.height() / 2;
        labels.push_back({label.text,
                          aligned({centre - size.width() / 2 + label.nudge.x(),
                                   mid - size.height() / 2 + label.nudge.y(), size.width(), size.height()}),
                          channel, true});
    }
    // The channel labels first, each on its own; then each level twice per channel, above and below
    // the centre line next to its grid line, 0 dB first. A level shows in every channel and on
    // both sides or nowhere, so the halves and the channels read alike.
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < labels.size(); ++i)
        groups.push_back({i});
    for (size_t point = m_dbPoints.size(); point-- > 1;) {
        const float decibel = m_dbPoints[point];
        const QString text = ZBWaveLevelLabel(decibel);
        const QSizeF& size = m_levelLabelSizes[point];
        const double dx = std::abs(decibel) >= 10 ? -1 : 0;
        const double x = centre - size.width() / 2 + dx;
        std::vector<size_t>& level = groups.emplace_back();
        for (Int64 channel = 0; channel < channels; ++channel) {
            const QRectF rect = channelRect(channel);
            const double halfHeight = rect.height() / 2;
            const double base = rect.y() + halfHeight - size.height() / 2 + 3;
            const float offset = static_cast<float>(vesk::utils::math::decibelToLinear(decibel) * halfHeight);
            for (const double y : {base + offset, base - offset}) {
                level.push_back(labels.size());
                labels.push_back({text, aligned({x, y, size.width(), size.height()}), channel, false});
            }
        }
    }
    std::vector<QRectF> rects;
    for (const ZBWaveScalaLabel& label : labels)
        rects.push_back(label.rect);
    const std::vector<bool> shown = NRUILabelGroupsThatFit(rects, groups, kScalaLabelGap);
    std::vector<ZBWaveScalaLabel> fitting;
    for (size_t i = 0; i < labels.size(); ++i)
        if (shown[i]) fitting.push_back(std::move(labels[i]));
    return fitting;
}
