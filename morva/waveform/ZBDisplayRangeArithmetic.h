#pragma once
// The visible-range arithmetic shared by the waveform view and the overview strip: zooming a range
// around its begin and shifting it back inside the document. Positions travel in double precision:
// a float would put a zoom anchor tens of frames off in a document of several hours.
// Plain values, any thread. Every result is for all channels.

#include "vesk/foundation/Types.h"

namespace zbdisplay {

// The range's length shrunk by `factor` (positive zooms in, negative zooms out) at the same begin;
// never below 6 frames, and the whole document once it would not be shorter than it.
vesk::Range magnifyRange(const vesk::Range& range, float factor, vesk::Int64 documentLength);

// The range moved by `shift` frames and pushed back inside the document; the document's start
// wins when the range is longer than the document.
vesk::Range moveDisplayRange(const vesk::Range& range, double shift, vesk::Int64 documentLength);

// The range moved so that its middle lies at `centre`.
vesk::Range moveDisplayRangeToCenter(const vesk::Range& range, double centre, vesk::Int64 documentLength);

// The visible fraction of the document, 1 when all of it is visible.
float magnification(vesk::Int64 representedLength, vesk::Int64 documentLength);

} // namespace zbdisplay
