// The older document's effects, processes and channel and rate conversions, run on its
// audio-effect queue. Each queued block holds the document until it has run; a failure restores
// the active revision, so nothing of a failed run stays.
#include "vesk_v1/v1_AudioEffect.h"
#include "vesk_v1/v1_AudioProcess.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <algorithm>
#include <cmath>

namespace v1_vesk {

namespace {
// Caps one read or write in the channel conversions, so their scratch buffers stay small however
// long the clip is.
constexpr Int64 kConversionChunkFrames = 4096;
constexpr double kHighestSampleRate = 768000; // the highest a stored document may state
} // namespace

// pausePlayback() has to come first: it notes the position only while the transport is still
// playing.
WaveDocument::PausedPlayback WaveDocument::pauseForBackgroundWork() {
    const PausedPlayback paused = pausePlayback();
    stopIfNotIdle(); // a recording ends and is committed
    return paused;
}

// Runs later on the main queue. Playback resumes from the paused seconds, not the frame, so
// resampling keeps the moment heard: paused at 2 s, it restarts at frame 96000 at 48000 Hz, but at
// 88200 once the clip has 44100 Hz.
void WaveDocument::releaseDevicesAndResume(const PausedPlayback& paused, bool recordingToo) {
    dispatch::mainQueue()->async([self = shared_from_this(), paused, recordingToo] {
        self->destroyPlaybackDeviceAndPlayer();
        if (recordingToo) self->destroyRecordingDeviceAndRecorder();
        if (paused.paused && paused.frames < self->lengthInFrames())
            self->m_transport->playFromSampleOffset(
                static_cast<Int64>(self->m_audioClip->audioFormat().sampleRate * paused.seconds));
    });
}

// Unlike deleteSamplesInRange(), this refuses a length of 0. Of 1000 frames, 100 at 900 pass and
// 101 at 900 do not.
bool WaveDocument::rangeInsideDocument(const char* operation, Int64 offset, Int64 length) const {
    if (m_audioClip && offset >= 0 && length > 0 && length <= lengthInFrames() - offset) return true;
    VESK_WARN("WaveDocument::%s: %lld frames at %lld do not lie inside the document of %lld frames",
              operation, static_cast<long long>(length), static_cast<long long>(offset),
              static_cast<long long>(lengthInFrames()));
    return false;
}

// False means nothing was queued and no callback will come; true only means the work is queued,
// and finish tells the outcome. Chunks are written back to where they were read, so the markers
// need no shift.
bool WaveDocument::applyEffectOnRange_async(std::shared_ptr<AudioEffect> effect, Int64 offset, Int64 length,
                                            std::function<void()> begin, std::function<void(float)> progress,
                                            std::function<void(bool)> finish) {
    if (!effect || !rangeInsideDocument("applyEffectOnRange", offset, length)) return false;
    const PausedPlayback paused = pauseForBackgroundWork();
    m_audioEffectQueue->async([self = shared_from_this(), effect = std::move(effect), offset, length, paused,
                               begin = std::move(begin), progress = std::move(progress),
                               finish = std::move(finish)] {
        // Aims at about a hundred chunks, so progress moves by about one percent. A maximum of 0
        // from the effect means no limit. 1,000,000 frames give chunks of 10000, or 4096 with that
        // maximum; 30000 give 300, raised to 512; 200 frames end as one chunk of 200.
        Int64 chunkFrames = length / 100;
        if (const Int64 most = effect->maxSampleChunkSize(); most != 0 && most < chunkFrames)
            chunkFrames = most;
        chunkFrames = std::min(std::max<Int64>(chunkFrames, 512), length);
        self->performEventCallback(begin);

        const Int32 channels = std::clamp(self->m_audioClip->audioFormat().channelCount, 0, kChannelSlots);
        SampleChunk chunk;
        bool ok = false;
        const Int64 end = offset + length;
        for (Int64 position = offset; position < end;) {
            // Clip reads are whole or nothing: ask for no more than the range still holds.
            const Int64 n = std::min(chunkFrames, end - position);
            // Sized again on each pass, because process() may hand the chunk back with other
            // channel or sample counts.
            chunk.resize(static_cast<size_t>(channels));
            for (Int32 c = 0; c < channels; ++c) {
                auto& list = chunk[static_cast<size_t>(c)];
                list.resize(static_cast<size_t>(n));
                // Cut to the count really read, so that a short read shows in readsAllChannels().
                list.resize(static_cast<size_t>(
                    self->m_audioClip->readSamplesFromChannel(c, position, n, list.data())));
            }
            ok = readsAllChannels(chunk, n) && effect->process(chunk);
            if (!ok) break;
            // Covers only channels that both the clip and the returned chunk have; a channel the
            // effect dropped keeps its old samples.
            for (Int32 c = 0; c < std::min<Int32>(channels, static_cast<Int32>(chunk.size())); ++c) {
                const auto& list = chunk[static_cast<size_t>(c)];
                // Whatever the effect hands back, nothing outside the range is written.
                const Int64 count = std::min(static_cast<Int64>(list.size()), n);
                // The write stands before && ok, so it still happens for the remaining channels
                // after one has failed. The restore below undoes them all.
                ok = self->m_audioClip->writeSamplesToChannel(c, list.data(), position, count) == count && ok;
            }
            if (!ok) break;
            // Sent before position advances, so the first report is 0 and, with 100 equal chunks,
            // the last is 0.99.
            self->performEventCallback(progress, static_cast<float>(static_cast<double>(position - offset) /
                                                                    static_cast<double>(length)));
            position += n;
        }
        self->commitOrRestore(ok, effect->descriptiveName());
        self->releaseDevicesAndResume(paused, false);
        self->performEventCallback(finish, ok);
    });
    return true;
}

// A short list would put the channels out of step. An empty chunk passes, as there is nothing to
// compare.
bool WaveDocument::readsAllChannels(const SampleChunk& chunk, Int64 frames) {
    return std::all_of(chunk.begin(), chunk.end(), [&](const std::vector<float>& list) {
        return static_cast<Int64>(list.size()) == frames;
    });
}

// The clip has been changed in place by the time this runs, so a failure cannot simply return: the
// active revision has to be brought back.
void WaveDocument::commitOrRestore(bool ok, const std::string& label) {
    m_audioClip->optimizeBuffers();
    if (ok)
        saveRevision(label);
    else
        restoreRevision(m_activeRevisionUID); // nothing of a failed run stays
}

// finish is handed over last, after the revision has been saved or restored.
void WaveDocument::concludeProcess(bool ok, const std::string& label, std::function<void(bool)> finish) {
    commitOrRestore(ok, label);
    performEventCallback(std::move(finish), ok);
}

// begin and progress are wrapped to follow the delivery rule, and are skipped once the document is
// gone. conclude is registered as it is, so it has to lock its own weak reference and deliver
// finish itself, as both callers do through concludeProcess().
void WaveDocument::connectProcess(AudioProcess& process, std::function<void()> begin,
                                  std::function<void(float)> progress, std::function<void(bool)> conclude) {
    // The process keeps these after the run: they hold the document weakly.
    const std::weak_ptr<WaveDocument> weakSelf = weak_from_this();
    process.OnProcessDidBegin([weakSelf, begin = std::move(begin)] {
        if (auto self = weakSelf.lock()) self->performEventCallback(begin);
    });
    process.OnProcessDidChangeProgress([weakSelf, progress = std::move(progress)](double value) {
        if (auto self = weakSelf.lock()) self->performEventCallback(progress, static_cast<float>(value));
    });
    process.OnProcessDidFinish(std::move(conclude));
}

bool WaveDocument::applyProcessOnRange_async(std::shared_ptr<AudioProcess> process, Int64 offset,
                                             Int64 length, std::function<void()> begin,
                                             std::function<void(float)> progress,
                                             std::function<void(bool)> finish) {
    if (!process || !rangeInsideDocument("applyProcessOnRange", offset, length)) return false;
    const PausedPlayback paused = pauseForBackgroundWork();
    // Read after pauseForBackgroundWork(), since ending a recording can change the length.
    const Int64 lengthBefore = lengthInFrames();
    const std::weak_ptr<WaveDocument> weakSelf = weak_from_this();
    connectProcess(*process, std::move(begin), std::move(progress),
                   [weakSelf, offset, lengthBefore, label = process->descriptiveName(),
                    finish = std::move(finish)](bool ok) {
                       auto self = weakSelf.lock();
                       if (!self) return;
                       // The change in length tells how far the sound behind the range has moved.
                       // If 3000 frames at 2000 are processed and the document goes from 10000 to
                       // 9000 frames, a marker at 6000 moves to 5000 and one at 1500 stays. This
                       // comes before concludeProcess(), so the markers fit when the revision is
                       // saved.
                       const Int64 lengthAfter = self->lengthInFrames();
                       if (ok && lengthAfter < lengthBefore)
                           self->shiftMarkersAfterOffsetToLeftByLength(offset, lengthBefore - lengthAfter);
                       else if (ok && lengthAfter > lengthBefore)
                           self->shiftMarkersAfterOffsetToRightByLength(offset, lengthAfter - lengthBefore);
                       self->concludeProcess(ok, label, finish);
                   });
    // The strong reference keeps the document alive while the process runs, so the weak ones in
    // its callbacks can be locked during that time.
    m_audioEffectQueue->async(
        [self = shared_from_this(), process = std::move(process), offset, length, paused] {
            process->processAudioClipRange(self->m_audioClip, offset, length);
            self->releaseDevicesAndResume(paused, false);
        });
    return true;
}

bool WaveDocument::changeSampleRate_async(Int64 newRate, bool resample, std::function<void()> begin,
                                          std::function<void(float)> progress,
                                          std::function<void(bool)> finish) {
    // Tested before playback is touched, so a refusal leaves the transport as it was. Rates from 1
    // to 768000 Hz pass, both ends included.
    if (!m_audioClip || newRate <= 0 || static_cast<double>(newRate) > kHighestSampleRate) {
        VESK_WARN("WaveDocument::changeSampleRate: %lld Hz is no sample rate a document can have",
                  static_cast<long long>(newRate));
        return false;
    }
    auto process = std::make_shared<processes::Resample>();
    process->init(static_cast<float>(newRate), resample);
    const PausedPlayback paused = pauseForBackgroundWork();
    // Has to be worked out now, while the clip still has its old rate.
    const float ratio = static_cast<float>(newRate) / m_audioClip->audioFormat().sampleRate;
    // A copy is scaled, and m_markers changes only on success. From 48000 to 24000 Hz a marker at
    // 4801 goes to 2400, the fraction being cut off. Without resampling the frame numbers stay as
    // they are.
    std::vector<Marker> markers = m_markers;
    if (resample)
        for (auto& marker : markers) {
            marker.location = static_cast<Int64>(static_cast<double>(marker.location) * ratio);
            marker.length = static_cast<Int64>(static_cast<double>(marker.length) * ratio);
        }
    const std::weak_ptr<WaveDocument> weakSelf = weak_from_this();
    connectProcess(*process, std::move(begin), std::move(progress),
                   [weakSelf, markers = std::move(markers), finish = std::move(finish)](bool ok) {
                       auto self = weakSelf.lock();
                       if (!self) return;
                       if (ok) self->m_markers = markers;
                       self->concludeProcess(ok, "Change Sample Rate", finish);
                   });
    m_audioEffectQueue->async([self = shared_from_this(), process, paused] {
        // The length is read when the block runs, not when it was queued.
        process->processAudioClipRange(self->m_audioClip, 0, self->lengthInFrames());
        self->releaseDevicesAndResume(paused, false);
    });
    return true;
}

bool WaveDocument::convertToMono_async(bool mixdown, std::function<void()> begin,
                                       std::function<void(float)> progress,
                                       std::function<void(bool)> finish) {
    if (!m_audioClip || m_audioClip->audioFormat().channelCount != 2) {
        VESK_WARN("channelcount != 2!");
        return false;
    }
    // The position is not kept: a conversion does not take playback up again.
    stopIfNotIdle();
    m_audioEffectQueue->async([self = shared_from_this(), mixdown, begin = std::move(begin),
                               progress = std::move(progress), finish = std::move(finish)] {
        self->performEventCallback(begin);
        const auto& clip = self->m_audioClip;
        clip->optimizeBuffers();
        bool ok = true;
        // Without mixdown, channel 0 stays as it is and no progress is reported.
        if (mixdown) {
            // Channel 0 becomes the plain sum of both, chunk by chunk in place.
            const Int64 length = clip->lengthInFrames();
            std::vector<float> left(static_cast<size_t>(std::min(length, kConversionChunkFrames)));
            std::vector<float> right(left.size());
            for (Int64 position = 0; ok && position < length;) {
                const Int64 n = std::min(kConversionChunkFrames, length - position);
                // A short read clears ok, which skips both the sum and the write of this chunk and
                // ends the loop.
                ok = clip->readSamplesFromChannel(0, position, n, left.data()) == n &&
                     clip->readSamplesFromChannel(1, position, n, right.data()) == n;
                for (Int64 i = 0; ok && i < n; ++i)
                    left[static_cast<size_t>(i)] += right[static_cast<size_t>(i)];
                ok = ok && clip->writeSamplesToChannel(0, left.data(), position, n) == n;
                position += n;
                self->performEventCallback(progress, static_cast<float>(static_cast<double>(position) /
                                                                        static_cast<double>(length)));
            }
        }
        if (ok) {
            // Only the channel count changes. The second slot's blocks stay in the state, which is
            // why convertToStereo_async() has to empty that slot.
            AudioClipState state = clip->state();
            state.format.channelCount = 1;
            clip->setState(state);
        }
        self->concludeConversion(ok, mixdown ? "Convert To Mono [Mixdown]" : "Convert To Mono", finish);
    });
    return true;
}

bool WaveDocument::convertToStereo_async(std::function<void()> begin, std::function<void(float)> progress,
                                         std::function<void(bool)> finish) {
    if (!m_audioClip || m_audioClip->audioFormat().channelCount == 2) return false;
    stopIfNotIdle();
    m_audioEffectQueue->async([self = shared_from_this(), begin = std::move(begin),
                               progress = std::move(progress), finish = std::move(finish)] {
        self->performEventCallback(begin);
        const auto& clip = self->m_audioClip;
        const Int64 length = clip->lengthOfChannelInSamples(0);
        clip->optimizeBuffers();
        // The second slot starts empty: its blocks from an earlier stereo state are not part of this one.
        AudioClipState state = clip->state();
        // The format changes before the samples are copied, so a failed copy leaves a half-filled
        // second channel until concludeConversion() restores the revision.
        state.format.channelCount = 2;
        state.channels[1] = {};
        clip->setState(state);
        std::vector<float> samples(static_cast<size_t>(std::min(length, kConversionChunkFrames)));
        bool ok = true;
        // 10000 frames are copied as 4096, 4096 and 1808. An empty clip skips the loop with ok
        // still true, so the conversion is saved.
        for (Int64 position = 0; ok && position < length;) {
            const Int64 n = std::min(kConversionChunkFrames, length - position);
            ok = clip->readSamplesFromChannel(0, position, n, samples.data()) == n &&
                 clip->writeSamplesToChannel(1, samples.data(), position, n) == n;
            position += n;
            self->performEventCallback(
                progress, static_cast<float>(static_cast<double>(position) / static_cast<double>(length)));
        }
        self->concludeConversion(ok, "Convert To Stereo", finish);
    });
    return true;
}

// The release is posted before finish is delivered, so when callbacks are bound to the main
// thread, finish runs after the release block. The empty record means that playback is not
// resumed.
void WaveDocument::concludeConversion(bool ok, const std::string& label, std::function<void(bool)> finish) {
    releaseDevicesAndResume({}, true);
    concludeProcess(ok, label, std::move(finish));
}

} // namespace v1_vesk
