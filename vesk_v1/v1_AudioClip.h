// The older generation's audio clip: two channel slots (each a BlockBuffer in "channels/<i>/" of the
// clip directory) and the format of the revision it shows. Owned by its WaveDocument; copy infos
// keep it alive. It takes no lock of its own (its buffers guard themselves); one editing thread.
#pragma once

#include "vesk_v1/v1_AudioFormatConverter.h"
#include "vesk_v1/v1_BlockBuffer.h"

#include <array>
#include <memory>
#include <string>

namespace v1_vesk {

class IAudioDataSource {
public:
    virtual Int64 readSamplesFromChannel(Int32 channel, Int64 s, Int64 n, float* destination) = 0;
    virtual Int64 lengthInFrames() = 0;
    virtual Int64 lengthOfChannelInSamples(Int32 channel) = 0;
    virtual AudioFormat audioFormat() = 0;
    virtual ~IAudioDataSource() = default;
};

class IAudioDataSink {
public:
    virtual Int64 writeSamplesToChannel(Int32 channel, const float* source, Int64 o, Int64 n) = 0;
    virtual Int64 lengthInFrames() = 0;
    virtual Int64 lengthOfChannelInSamples(Int32 channel) = 0;
    virtual AudioFormat audioFormat() = 0;
    virtual ~IAudioDataSink() = default;
};

constexpr Int32 kChannelSlots = 2;
inline const std::string kChannelSubpath = "channels/";

struct AudioClipState {
    std::array<BlockBufferState, kChannelSlots> channels; // a slot at or past the channel count stays empty
    AudioFormat format;
    bool operator==(const AudioClipState&) const = default;
};

class AudioClip;

struct AudioClipCopyInfo {
    std::array<BlockBufferCopyInfo, kChannelSlots> channels;
    AudioFormat format;
    std::shared_ptr<AudioClip> source; // keeps the source buffers alive
};

class AudioClip : public IAudioDataSource,
                  public std::enable_shared_from_this<AudioClip>,
                  public IAudioDataSink {
public:
    explicit AudioClip(BundleAccess access = BundleAccess::ReadWrite) : m_access(access) {}
    ~AudioClip() override;

    // Opens the clip directory (ending in "/clip/") or creates it with two empty slots. False when a
    // slot cannot be opened. Only 4-byte samples are stored (another width is a misuse stop).
    [[nodiscard]] bool initWithAudioFormatAndPath(const AudioFormat& format, const std::string& directory);
    [[nodiscard]] bool allocateChannel(Int32 channel, const std::string& directory);
    void freeChannel(Int32 channel);

    void save();
    void flushBuffersToDisk();
    void optimizeBuffers();
    [[nodiscard]] bool reabseAtPath(const std::string& directory);

    AudioClipState state();
    void setState(const AudioClipState& state);

    Int64 readSamplesFromChannel(Int32 channel, Int64 s, Int64 n, float* destination) override;
    Int64 writeSamplesToChannel(Int32 channel, const float* source, Int64 o, Int64 n) override;
    Int64 insertSamplesToChannel(Int32 channel, const float* source, Int64 o, Int64 n);
    Int64 deleteSamplesFromChannel(Int32 channel, Int64 s, Int64 n);

    // The shortest of the channels below the channel count (channel 0 alone for one channel).
    Int64 lengthInFrames() override;
    double lengthInSeconds();
    Int64 lengthOfChannelInSamples(Int32 channel) override;
    double lengthOfChannelInSeconds(Int32 channel);
    AudioFormat audioFormat() override;
    // The slot's buffer, or nullptr for a slot that does not exist.
    std::shared_ptr<BlockBuffer> channel(Int32 channel) const;

    AudioClipCopyInfo copy(Int64 s, Int64 n);
    void beginPaste();
    void endPaste();
    // The copied audio as per-channel lists in this clip's format.
    SampleChunk convertAudioDataForPaste(const AudioClipCopyInfo& info);
    Int64 pasteOverwrite(const AudioClipCopyInfo& info, Int64 o);
    Int64 pasteInsert(const AudioClipCopyInfo& info, Int64 o);
    Int64 pasteMix(const AudioClipCopyInfo& info, Int64 o, float gainPresent, float gainPasted);

private:
    enum class PasteMode { Overwrite, Insert };

    bool loadFromPath(const std::string& directory);
    bool createAtPath(const std::string& directory);
    Int64 paste(const AudioClipCopyInfo& info, Int64 o, PasteMode mode);
    Int32 usedSlots() const;

    const BundleAccess m_access;
    AudioFormatConverter m_converter;
    AudioFormat m_format;
    std::array<std::shared_ptr<BlockBuffer>, kChannelSlots> m_channels;
};

std::string channelDirectory(const std::string& clipDirectory, Int32 channel);

} // namespace v1_vesk
