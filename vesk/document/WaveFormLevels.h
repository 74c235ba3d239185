#pragma once
// Several waveform peak levels of one range from a single read of it, for the waveform display's
// peak pyramid.
#include "vesk/document/WaveDocument.h"

#include <atomic>
#include <span>
#include <vector>

namespace vesk {

// One level per count, each equal to the document's renderWaveFormEx in peak mode with that count;
// counts close to the range's length (a peak per frame or so) are rendered on their own. Once
// `cancelled` is set it stops between reads and fails, with what it made so far in `out`; so it
// does, with WaveDocument::kGoneRevisionError, when the revision has gone or goes meanwhile.
[[nodiscard]] status renderWaveFormLevels(const WaveDocument& document, WaveDocumentRevisionID revision,
                                          Range range, std::span<const Int64> counts,
                                          std::vector<std::vector<std::vector<Peak>>>& out,
                                          const std::atomic<bool>* cancelled = nullptr);

} // namespace vesk
