#pragma once
// The live waveform while recording: the averages held for the view are extended in place with
// the peaks of the frames recorded since the last request, instead of rendering the whole visible
// range again. Any thread; the caller guards the held data.

#include "morva/waveform/ZBWaveViewDelegate.h"
#include "vesk/document/WaveDocument.h"

// Renders the new frames (widened by a tenth of a second of overlap) into as many peaks as they
// cover of the visible range, and writes them into the held data at their column. Less than one
// peak's worth waits in `accumulator` for the next call; an empty visible range renders nothing.
void update_existing_data(ZBWaveViewDelegate::ChannelData& data, vesk::Range fresh,
                          const vesk::Range& visible, const vesk::WaveDocument& document,
                          vesk::WaveDocumentRevisionID revision, double sampleRate, double& accumulator);

// Replaces the destination's peaks from `column` on with the source's. Source peaks that would run
// past the destination's end are dropped whole; a different channel count is logged and changes
// nothing.
void superimpose_peak_lists(ZBWaveViewDelegate::ChannelData& destination,
                            const ZBWaveViewDelegate::ChannelData& source, vesk::Int64 column);
