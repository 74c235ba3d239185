// Value types of the older engine generation. Formats, markers and metadata are the engine's own
// records (they cross between the generations field by field, so they are one type); revision ids
// are 32-bit. Plain copyable values with no owner and no thread rules.
#pragma once

#include "vesk/foundation/Types.h"

namespace v1_vesk {

using Int64 = vesk::Int64;
using Int32 = vesk::Int32;
using Float32 = vesk::Float32;
using SampleChunk = vesk::SampleChunk;
using AudioFormat = vesk::AudioFormat;
using Marker = vesk::Marker;
using WaveDocumentMetadata = vesk::WaveDocumentMetadata;
using Range = vesk::Range;

// How a document uses its bundle. A read-only load creates nothing, opens sample files for reading
// only, never cuts them and refuses every write and save: inspection, reading and import use it.
enum class BundleAccess { ReadWrite, ReadOnly };

} // namespace v1_vesk
