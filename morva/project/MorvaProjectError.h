// The errors the project raises itself when it refuses a command. Each text names the refused
// value; the project hands them to its listeners like the document's own errors.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace morva {

enum class ProjectErrorCode : int32_t {
    UnknownRevision = 1,
    Busy = 2,
    InvalidRange = 3,
    InvalidBitDepth = 4,
    InvalidSampleRate = 5,
    InvalidParameter = 6,
    EffectFormat = 7,
};

pxo::Error unknownRevisionError(const char* signature, vesk::WaveDocumentRevisionID revision);
pxo::Error busyError(const char* signature, const std::string& command);
// A negative begin or length, or a channel outside [0, channelCount).
pxo::Error invalidRangeError(const char* signature, const vesk::Range& range, vesk::Int64 channelCount);
// Frames [location, location + length) that do not lie inside [0, documentLength); `subject` names
// what was refused ("The marker 3", "The range").
pxo::Error outsideDocumentError(const char* signature, const std::string& subject, vesk::Int64 location,
                                vesk::Int64 length, vesk::Int64 documentLength);
pxo::Error duplicateMarkerIDError(const char* signature, vesk::Int64 markerID);
// Crop keeps frames of every channel, so it needs a selection on all of them.
pxo::Error cropOnSomeChannelsError(const char* signature, const vesk::Range& range);
// A generator's span [start, start + length) that does not begin inside [0, documentLength] or is
// empty, and a total around the document too short to give each end a frame.
pxo::Error generatorSpanError(const char* signature, vesk::Int64 start, vesk::Int64 length,
                              vesk::Int64 documentLength);
pxo::Error generatorTotalError(const char* signature, vesk::Int64 total);
// Bit depths that give 1 to 4 bytes per sample, and sample rates of 1 Hz to 384 kHz.
pxo::Error bitDepthError(const char* signature, vesk::Int64 bits);
pxo::Error sampleRateError(const char* signature, float rate);
// An effect, process or generator setting the engine cannot run with; `what` names it.
pxo::Error parameterError(const char* signature, const std::string& what);
// A plug-in that cannot run at the active revision's format and has left the playback chain,
// told in words as the plug-in's doing; `reason` is the effect's own error text.
pxo::Error effectFormatError(const char* signature, const std::string& effectName,
                             const vesk::AudioFormat& format, const std::string& reason);

} // namespace morva
