#pragma once
// Made-up waveform data for the waveform view's tests and benchmark, all from one formula of the
// frame: a tone whose level swells slowly, so every zoom shows a recognisable shape. Gives the
// peak pyramid of a document of any length (its size depends only on the width class), the
// averages of a range and its raw samples, and a delegate that answers the view from them.

#include "morva/waveform/ZBWavePeakPyramid.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewDelegate.h"

#include <QRectF>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

namespace wavetest {

// The level of the swell at a time: between 0.1 and 0.95.
inline double envelopeAt(double seconds, int channel) {
    const double slow = std::abs(std::sin(2 * std::numbers::pi * seconds / (37.0 + 5.0 * channel)));
    const double fast = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * seconds / 3.1);
    return 0.1 + 0.85 * slow * fast;
}

inline float sampleAt(int64_t frame, int channel, double rate) {
    const double seconds = static_cast<double>(frame) / rate;
    return static_cast<float>(envelopeAt(seconds, channel) *
                              std::sin(2 * std::numbers::pi * 220.0 * seconds + channel));
}

// The peak of the frames [first, first + count): the swell's level at their middle, or the one
// sample when the bucket holds a single frame.
inline vesk::Peak peakOver(double first, double count, int channel, double rate) {
    if (count <= 1) {
        const float value = sampleAt(static_cast<int64_t>(first), channel, rate);
        return {value, value};
    }
    const float level = static_cast<float>(envelopeAt((first + count / 2) / rate, channel));
    return {-0.9f * level, level};
}

inline ZBWaveViewDelegate::ChannelData bucketsOver(const vesk::Range& range, int64_t buckets, int channels,
                                                   double rate) {
    ZBWaveViewDelegate::ChannelData data(static_cast<size_t>(channels));
    const double perBucket = static_cast<double>(range.length()) / static_cast<double>(buckets);
    for (int channel = 0; channel < channels; ++channel) {
        auto& peaks = data[static_cast<size_t>(channel)];
        peaks.reserve(static_cast<size_t>(buckets));
        for (int64_t i = 0; i < buckets; ++i)
            peaks.push_back(peakOver(static_cast<double>(range.begin()) + perBucket * static_cast<double>(i),
                                     perBucket, channel, rate));
    }
    return data;
}

// Six levels of 1, 3, 9, 12, 48 and 128 times the width class peaks per channel.
inline ZBSharedPeakPyramid pyramid(int64_t documentLength, int channels, double rate,
                                   int64_t widthClass = 1536) {
    auto levels = std::make_shared<ZBPeakPyramid>();
    for (const int64_t factor : {1, 3, 9, 12, 48, 128})
        levels->push_back(bucketsOver(vesk::Range(0, documentLength), factor * widthClass, channels, rate));
    return levels;
}

// Two selections (the second on channel 1 only), a point marker, a selected range marker, a range
// marker too narrow for its caption, a marker for a context menu (id 4) and the cursor, at fixed
// fractions of the range.
inline void decorate(ZBWaveView& view, const vesk::Range& range) {
    const auto at = [&](double fraction) {
        return range.begin() + static_cast<vesk::Int64>(fraction * static_cast<double>(range.length()));
    };
    const auto span = [&](double fraction) {
        return std::max<vesk::Int64>(
            1, static_cast<vesk::Int64>(fraction * static_cast<double>(range.length())));
    };
    view.setSelections({{vesk::Range(at(0.22), span(0.2))}, {vesk::Range(at(0.62), span(0.12), {1})}});
    view.setMarkers({{1, at(0.1), 0, "Intro"},
                     {2, at(0.3), span(0.15), "Verse one"},
                     {3, at(0.55), span(0.004), "Breath"},
                     {4, at(0.85), 0, "Context"}});
    view.setSelectedMarkerIDs({2});
    view.setCursorPositionAnimated(at(0.5), false);
}

// Answers the view from the formula: averages one per point, raw samples one per frame. Muted
// channels, an answer of the test's own and a latency (run on the loading worker) can be set.
class WaveDelegate : public ZBWaveViewDelegate {
public:
    WaveDelegate(int channels, double rate) : m_channels(channels), m_rate(rate) {}

    std::set<vesk::Int64> muted;
    std::function<ChannelData(const vesk::Range&)> answer;
    std::function<void()> latency;
    std::atomic<int> averageLoads{0}, rawLoads{0};

    QMenu* contextMenuForWaveView(ZBWaveView&) override { return nullptr; }
    QMenu* markerContextMenuForWaveView(ZBWaveView&) override { return nullptr; }
    void waveViewDidChangeDisplayRange(ZBWaveView&, const vesk::Range&) override {}
    void waveViewDidChangeProposedSelection(ZBWaveView&, const vesk::Selection&) override {}
    void waveViewDidUpdateSelections(ZBWaveView&, const std::vector<vesk::Selection>&) override {}
    void waveViewDidChangeCursorPosition(ZBWaveView&, vesk::Int64) override {}
    ChannelData avgDataForWaveViewRangeViewBounds(ZBWaveView&, const vesk::Range& range,
                                                  const QRectF& viewBounds) override {
        ChannelData data = load(range, static_cast<int64_t>(viewBounds.width()));
        ++averageLoads;
        return data;
    }
    ChannelData wireFrameDataForWaveViewRangeViewBounds(ZBWaveView&, const vesk::Range& range,
                                                        const QRectF&) override {
        ChannelData data = load(range, range.length());
        ++rawLoads;
        return data;
    }
    void waveViewDidSelectMarkerAddToExistingSelection(const vesk::Marker&, bool) override {}
    void waveViewDidDeselectAllMarkers(ZBWaveView&) override {}
    void waveViewDidAlterMarkers(ZBWaveView&) override {}
    void waveViewDidSetContextMarker(const pxo::optional<vesk::Marker>&) override {}
    void waveViewDidSetChannelMuted(ZBWaveView&, vesk::Int64, bool) override {}
    bool waveViewIsChannelMuted(ZBWaveView&, vesk::Int64 channel) override {
        return muted.count(channel) > 0;
    }

private:
    ChannelData load(const vesk::Range& range, int64_t buckets) {
        if (latency) latency();
        if (answer) return answer(range);
        return bucketsOver(range, std::max<int64_t>(buckets, 1), m_channels, m_rate);
    }

    int m_channels;
    double m_rate;
};

} // namespace wavetest
