// An in-place effect on chunks of samples: the older document applies it to ranges and its playback
// device runs it on what it plays. No state of its own; implementations decide their thread rules.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <string>

namespace v1_vesk {

class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    // Changes the chunk in place, one list per channel; false means the effect failed.
    virtual bool process(SampleChunk& chunk) = 0;
    // The label of the revision an application of the effect commits.
    virtual std::string descriptiveName() const = 0;
    // The largest chunk in frames one call accepts; 0 means any size.
    virtual Int64 maxSampleChunkSize() const = 0;
};

} // namespace v1_vesk
