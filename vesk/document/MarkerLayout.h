// Where a revision's markers go when the audio under them is removed, or the document's length
// changes: a point marker follows its location, a region marker keeps the part of its audio that
// is left. Pure functions on marker lists; any thread.
#pragma once

#include "vesk/foundation/Types.h"

#include <vector>

namespace vesk::markerlayout {

// After the frames [begin, begin + length) are removed. A point marker inside the range or on
// either of its ends goes; one after it moves left by `length`. A region loses its overlap with
// the range and closes up (starting at `begin` when its start was removed); a region whose audio
// is all removed goes like a point inside the range. The list keeps its order.
std::vector<Marker> afterRemoval(const std::vector<Marker>& markers, Int64 begin, Int64 length);

// After everything but [begin, begin + length) is removed, the kept frames starting at 0. A
// point marker inside the range or on either of its ends stays; a region keeps its overlap with
// the range and goes when it has none.
std::vector<Marker> afterCrop(const std::vector<Marker>& markers, Int64 begin, Int64 length);

// Clips every marker to a document of `documentLength` frames: a location into [0, length], a
// length to what is left of the document from there (a region past the end becomes a point at
// it). Answers how many markers changed.
size_t fitToLength(std::vector<Marker>& markers, Int64 documentLength);

// Whether every marker lies inside a document of `documentLength` frames.
bool fitsLength(const std::vector<Marker>& markers, Int64 documentLength);

} // namespace vesk::markerlayout
