/*
 * Keeps a clip's samples in two channel slots, each backed by a BlockBuffer in its own directory,
 * and passes reads, writes and edits on to them. Both slots get a buffer whatever the format says,
 * while usedSlots() limits edits and lengths of the whole clip to the channels the format counts.
 * Copying records block lists instead of samples. A paste gives those lists to the buffers if rate
 * and channel count match, and otherwise reads the samples and sends them through m_converter. The
 * clip has to be initialised first, because the buffers do not exist before that.
 */
#include "vesk_v1/v1_AudioClip.h"

#include "vesk_v1/v1_Utils.h"

#include <algorithm>

namespace v1_vesk {

// The parts are joined as they are, with no separator added after clipDirectory; the result ends
// in a slash.
std::string channelDirectory(const std::string& clipDirectory, Int32 channel) {
    return clipDirectory + kChannelSubpath + std::to_string(channel) + "/";
}

AudioClip::~AudioClip() {
    // Slot 1 first, then slot 0; a buffer closes when no copy info still holds it.
    m_channels[1].reset();
    m_channels[0].reset();
}

bool AudioClip::initWithAudioFormatAndPath(const AudioFormat& format, const std::string& directory) {
    if (format.bytePerSample != static_cast<Int32>(sizeof(float)))
        V1_MISUSE("audio format byte per sample != sizeof sample type!");
    m_format = format;
    // Samples are handled as float throughout, so the stored format carries that size whatever the
    // caller passed.
    m_format.bytePerSample = sizeof(float);
    // An existing directory is loaded and an absent one is created; both ways end by allocating
    // the two channels.
    return utils::fs::pathExists(directory) ? loadFromPath(directory) : createAtPath(directory);
}

bool AudioClip::loadFromPath(const std::string& directory) {
    return allocateChannel(0, directory) && allocateChannel(1, directory);
}

bool AudioClip::createAtPath(const std::string& directory) {
    // Directories are made for ReadWrite access alone. The clip's own comes first, since createDir
    // does not create a missing parent.
    if (m_access == BundleAccess::ReadWrite &&
        (!utils::fs::createDir(directory) || !utils::fs::createDir(directory + kChannelSubpath)))
        return false;
    return allocateChannel(0, directory) && allocateChannel(1, directory);
}

bool AudioClip::allocateChannel(Int32 channel, const std::string& directory) {
    if (channel < 0 || channel >= kChannelSlots) return false;
    auto buffer = std::make_shared<BlockBuffer>(m_access);
    // The slot is filled after initialisation has succeeded, so a failure leaves its former
    // content in place.
    if (!buffer->initWithPath(channelDirectory(directory, channel))) return false;
    m_channels[static_cast<size_t>(channel)] = std::move(buffer);
    return true;
}

void AudioClip::freeChannel(Int32 channel) {
    if (auto buffer = this->channel(channel)) buffer->destroy();
}

void AudioClip::save() {
    for (auto& buffer : m_channels)
        if (buffer) buffer->save();
}

void AudioClip::flushBuffersToDisk() {
    for (auto& buffer : m_channels)
        if (buffer) buffer->flushBuffersToDisk();
}

void AudioClip::optimizeBuffers() {
    for (Int32 i = 0; i < usedSlots(); ++i)
        if (auto buffer = channel(i)) buffer->optimize();
}

bool AudioClip::reabseAtPath(const std::string& directory) {
    bool rebased = true;
    for (Int32 i = 0; i < kChannelSlots; ++i)
        if (auto buffer = channel(i))
            rebased = buffer->rebaseAtPath(channelDirectory(directory, i)) && rebased;
    return rebased;
}

Int32 AudioClip::usedSlots() const {
    // A negative channel count gives 0 and one above kChannelSlots gives kChannelSlots, so loops
    // up to this value stay inside m_channels.
    return std::clamp(m_format.channelCount, 0, kChannelSlots);
}

std::shared_ptr<BlockBuffer> AudioClip::channel(Int32 channel) const {
    // An index outside the slots gives nullptr, which the per-channel methods below turn into a
    // count of 0 samples.
    if (channel < 0 || channel >= kChannelSlots) return nullptr;
    return m_channels[static_cast<size_t>(channel)];
}

AudioClipState AudioClip::state() {
    AudioClipState state;
    state.format = m_format;
    for (Int32 i = 0; i < usedSlots(); ++i)
        if (auto buffer = channel(i)) state.channels[static_cast<size_t>(i)] = buffer->state();
    return state;
}

void AudioClip::setState(const AudioClipState& state) {
    // The format comes first because usedSlots() reads it: the loop must cover the channels of the
    // restored state, not those of the former one. Slots beyond that count are left as they are.
    m_format = state.format;
    for (Int32 i = 0; i < usedSlots(); ++i)
        if (auto buffer = channel(i)) buffer->setState(state.channels[static_cast<size_t>(i)]);
}

Int64 AudioClip::readSamplesFromChannel(Int32 channel, Int64 s, Int64 n, float* destination) {
    auto buffer = this->channel(channel);
    return buffer ? buffer->readSamples(s, n, destination) : 0;
}

Int64 AudioClip::writeSamplesToChannel(Int32 channel, const float* source, Int64 o, Int64 n) {
    auto buffer = this->channel(channel);
    return buffer ? buffer->writeSamples(source, o, n) : 0;
}

Int64 AudioClip::insertSamplesToChannel(Int32 channel, const float* source, Int64 o, Int64 n) {
    auto buffer = this->channel(channel);
    return buffer ? buffer->insertSamples(source, o, n) : 0;
}

Int64 AudioClip::deleteSamplesFromChannel(Int32 channel, Int64 s, Int64 n) {
    auto buffer = this->channel(channel);
    return buffer ? buffer->deleteSamplesInRange(s, n) : 0;
}

Int64 AudioClip::lengthInFrames() {
    // The clip is as long as its shortest used channel, so channels of 1000 and 900 samples give
    // 900 frames that exist in both.
    Int64 shortest = lengthOfChannelInSamples(0);
    for (Int32 i = 1; i < usedSlots(); ++i)
        shortest = std::min(shortest, lengthOfChannelInSamples(i));
    return shortest;
}

Int64 AudioClip::lengthOfChannelInSamples(Int32 channel) {
    auto buffer = this->channel(channel);
    return buffer ? buffer->lengthInSamples() : 0;
}

double AudioClip::lengthInSeconds() {
    return static_cast<float>(lengthInFrames()) / m_format.sampleRate;
}

double AudioClip::lengthOfChannelInSeconds(Int32 channel) {
    return static_cast<float>(lengthOfChannelInSamples(channel)) / m_format.sampleRate;
}

AudioFormat AudioClip::audioFormat() {
    return m_format;
}

AudioClipCopyInfo AudioClip::copy(Int64 s, Int64 n) {
    AudioClipCopyInfo info;
    info.format = m_format;
    // shared_from_this() needs the clip to be owned by a shared pointer already. The info refers
    // to blocks, not to copied samples; entries for unused slots keep their defaults.
    info.source = shared_from_this();
    for (Int32 i = 0; i < usedSlots(); ++i)
        if (auto buffer = channel(i)) info.channels[static_cast<size_t>(i)] = buffer->copy(s, n);
    return info;
}

void AudioClip::beginPaste() {
    // Clears the converter so that nothing kept from an earlier conversion gets into this paste.
    m_converter.reset();
}

void AudioClip::endPaste() {
    m_converter.reset();
}

SampleChunk AudioClip::convertAudioDataForPaste(const AudioClipCopyInfo& info) {
    // Channel 0 sets the length for the others too; a negative length counts as 0.
    const Int64 n = std::max<Int64>(info.channels[0].length, 0);
    SampleChunk copied;
    const Int32 channels = std::clamp(info.format.channelCount, 0, kChannelSlots);
    for (Int32 i = 0; i < channels; ++i) {
        const auto& channelInfo = info.channels[static_cast<size_t>(i)];
        std::vector<float> samples(static_cast<size_t>(n), 0.0f);
        const Int64 read = channelInfo.source ? channelInfo.source->readSamplesFromBlockList(
                                                    channelInfo.blocks, channelInfo.offset, n, samples.data())
                                              : 0;
        // Cut down to what was really read, so a short read does not leave padding zeros at the
        // end, and a channel without a source becomes empty.
        samples.resize(static_cast<size_t>(read));
        copied.push_back(std::move(samples));
    }
    m_converter.setInputFormat(info.format);
    m_converter.setOutputFormat(m_format);
    SampleChunk converted;
    m_converter.convert(std::move(copied), converted);
    // Fetches what the converter still holds back after the last input; without it the end of the
    // pasted sound would be missing.
    m_converter.flush(converted);
    return converted;
}

Int64 AudioClip::pasteOverwrite(const AudioClipCopyInfo& info, Int64 o) {
    return paste(info, o, PasteMode::Overwrite);
}

Int64 AudioClip::pasteInsert(const AudioClipCopyInfo& info, Int64 o) {
    return paste(info, o, PasteMode::Insert);
}

Int64 AudioClip::paste(const AudioClipCopyInfo& info, Int64 o, PasteMode mode) {
    // A position past the end is pulled back to it: with 1000 frames, o = 5000 pastes at 1000 and
    // so appends.
    const Int64 t = std::min(o, lengthInFrames());
    // Matching rate and channel count allow the block lists to be handed over without conversion.
    // The byte size is not compared, as clips set it to the size of float. The result is the count
    // from the last used channel.
    if (info.format.sampleRate == m_format.sampleRate && info.format.channelCount == m_format.channelCount) {
        Int64 result = 0;
        for (Int32 i = 0; i < usedSlots(); ++i) {
            auto buffer = channel(i);
            const auto& channelInfo = info.channels[static_cast<size_t>(i)];
            const Int64 at = std::min(t, buffer->lengthInSamples());
            result = mode == PasteMode::Overwrite ? buffer->pasteOverwrite(channelInfo, at)
                                                  : buffer->pasteInsert(channelInfo, at);
        }
        return result;
    }
    const SampleChunk converted = convertAudioDataForPaste(info);
    for (Int32 j = 0; j < std::min<Int32>(static_cast<Int32>(converted.size()), usedSlots()); ++j) {
        const auto& samples = converted[static_cast<size_t>(j)];
        const auto n = static_cast<Int64>(samples.size());
        if (mode == PasteMode::Overwrite)
            writeSamplesToChannel(j, samples.data(), t, n);
        else
            insertSamplesToChannel(j, samples.data(), t, n);
    }
    // Counts frames after conversion, which differ from the number copied when the rates differ.
    return converted.empty() ? 0 : static_cast<Int64>(converted[0].size());
}

Int64 AudioClip::pasteMix(const AudioClipCopyInfo& info, Int64 o, float gainPresent, float gainPasted) {
    const Int64 t = std::min(o, lengthInFrames());
    // Converts even if the formats match, because mixing needs the sample values and not just the
    // block lists.
    SampleChunk pasted = convertAudioDataForPaste(info);
    if (pasted.empty() || pasted[0].empty()) return 0;
    for (auto& list : pasted)
        for (auto& sample : list)
            sample *= gainPasted;
    const auto m = static_cast<Int64>(pasted[0].size());
    SampleChunk present(static_cast<size_t>(usedSlots()), std::vector<float>(static_cast<size_t>(m), 0.0f));
    std::vector<Int64> read(present.size(), 0);
    for (Int32 i = 0; i < usedSlots(); ++i)
        read[static_cast<size_t>(i)] =
            readSamplesFromChannel(i, t, m, present[static_cast<size_t>(i)].data());
    // Nothing to mix with, for instance when t is the end of the clip: a mix changes existing
    // frames and does not append.
    if (read.empty() || read[0] == 0) return 0;
    // With 1000 frames present, o = 900 and 300 pasted frames, a read of 100 limits the mix to
    // 100; the other 200 are left out and the length stays 1000.
    const Int64 mixed = std::min(m, read[0]);
    Int64 result = 0;
    for (Int32 i = 0; i < usedSlots(); ++i) {
        auto& target = present[static_cast<size_t>(i)];
        // A used channel with no pasted counterpart is still scaled by gainPresent, so the level
        // of the present sound changes alike in the used channels.
        const auto* added =
            static_cast<size_t>(i) < pasted.size() ? &pasted[static_cast<size_t>(i)] : nullptr;
        for (Int64 k = 0; k < mixed; ++k) {
            target[static_cast<size_t>(k)] *= gainPresent;
            // The pasted samples already carry gainPasted from the loop above. For example 0.4
            // present at gain 0.5 plus 0.3 pasted at gain 1 gives 0.5.
            if (added) target[static_cast<size_t>(k)] += (*added)[static_cast<size_t>(k)];
        }
        result = writeSamplesToChannel(i, target.data(), t, mixed);
    }
    return result;
}

} // namespace v1_vesk
