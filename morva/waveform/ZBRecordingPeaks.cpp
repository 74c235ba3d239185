/*
 * Overwrites part of the held peaks while recording goes on: the new frames are widened, their
 * share of the visible range becomes a peak count, and once that reaches one whole peak they are
 * rendered and copied over the held columns. The held lists keep their size; nothing is appended.
 * A fraction below one peak goes back through the accumulator, so successive calls for one view
 * need to pass the same one.
 */
#include "morva/waveform/ZBRecordingPeaks.h"

#include "vesk/foundation/Log.h"

#include <algorithm>

using vesk::Int64;

void update_existing_data(ZBWaveViewDelegate::ChannelData& data, vesk::Range fresh,
                          const vesk::Range& visible, const vesk::WaveDocument& document,
                          vesk::WaveDocumentRevisionID revision, double sampleRate, double& accumulator) {
    if (data.empty() || data.front().empty()) return;
    // Nothing is visible, so no column can hold the new frames; the owed fraction stays.
    if (visible.m_length <= 0) return;
    const auto peakCount = static_cast<Int64>(data.front().size());
    const auto overlap = static_cast<Int64>(sampleRate / 10.0);

    fresh.m_begin = std::max<Int64>(fresh.m_begin - overlap, 0);
    fresh.m_length += overlap;
    const Int64 length = document.lengthInFrames(revision);
    if (fresh.end() > length) fresh.setBeginEnd(fresh.m_begin, length);

    // At 48000 Hz with 1000 peaks over 480000 visible frames, 4800 new frames widen to 9600 and
    // owe 20 peaks.
    const double owed = static_cast<double>(fresh.m_length) / static_cast<double>(visible.m_length) *
                            static_cast<double>(peakCount) +
                        accumulator;
    accumulator = owed;
    if (owed < 1.0) return;
    accumulator = 0.0;

    ZBWaveViewDelegate::ChannelData rendered;
    (void)document.renderWaveFormEx(revision, fresh, static_cast<Int64>(owed + 0.5),
                                    vesk::WaveDocument::WaveFormModePeaks, rendered);
    // Frames that start a column or more before the visible range give a negative column, which
    // superimpose_peak_lists drops whole.
    const auto column =
        static_cast<Int64>(static_cast<double>(fresh.m_begin - visible.m_begin) /
                           static_cast<double>(visible.m_length) * static_cast<double>(peakCount));
    superimpose_peak_lists(data, rendered, column);
}

void superimpose_peak_lists(ZBWaveViewDelegate::ChannelData& destination,
                            const ZBWaveViewDelegate::ChannelData& source, Int64 column) {
    if (destination.size() != source.size()) {
        VESK_WARN("src and dst data have different channel count!");
        return;
    }
    if (column < 0 || destination.empty() || source.empty()) return;
    const auto incoming = static_cast<Int64>(source.front().size());
    // With 1000 peaks held, column 990 takes 10 incoming peaks; 11 would change nothing.
    if (static_cast<Int64>(destination.front().size()) < column + incoming) return;
    for (size_t channel = 0; channel < destination.size(); ++channel) {
        auto& held = destination[channel];
        // Channels of one rendering have equal lengths; a shorter one stops at its own end.
        const auto room =
            held.size() > static_cast<size_t>(column) ? held.size() - static_cast<size_t>(column) : 0;
        const auto count = std::min(source[channel].size(), room);
        std::copy_n(source[channel].begin(), count, held.begin() + column);
    }
}
