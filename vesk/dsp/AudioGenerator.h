// Chunk generators: the source of new audio that the document inserts or writes over a range.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace vesk {

// Held by shared pointer by the command that runs it; one thread at a time.
class AudioGenerator {
public:
    virtual ~AudioGenerator() = default;
    // Fills every channel list the chunk holds with exactly `frames` frames (never adding or
    // removing lists) and returns the count generated.
    virtual Optional<Int64> generateAudio(Int64 frames, SampleChunk& chunk) = 0;
    virtual std::string descriptiveName() = 0;
    // Starts over: the next generateAudio() produces the beginning of the signal.
    virtual void reset() = 0;
};

namespace generators {

class SilenceGenerator : public AudioGenerator {
public:
    Optional<Int64> generateAudio(Int64 frames, SampleChunk& chunk) override;
    std::string descriptiveName() override { return "Generate Silence"; }
    void reset() override {}
};

// A sine tone, the same on every channel. Its user sets the public fields after making it.
class SineGenerator : public AudioGenerator {
public:
    Optional<Int64> generateAudio(Int64 frames, SampleChunk& chunk) override;
    std::string descriptiveName() override { return "Generate Sine Wave"; }
    void reset() override { position = 0; }

    Float32 sampleRate = 44100;
    Float32 frequency = 440;
    Float32 amplitude = 0.5f; // linear peak
    Int64 position = 0;       // frames generated so far
};

} // namespace generators
} // namespace vesk
