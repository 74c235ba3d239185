// Older documents with audio for the operation tests, a transport that pretends to play or record,
// and waiting for callbacks that arrive on the main queue.
#pragma once

#include "platform/dispatch/Dispatch.h"
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <memory>
#include <vector>

namespace v1_test {

// A bundle of `frames` staircase frames, loaded read-write.
inline std::shared_ptr<v1_vesk::WaveDocument> loadedDocument(const std::string& path, int64_t frames,
                                                             double rate = 100, int channels = 2) {
    simpleBundle(frames, rate, channels).write(path);
    auto document = v1_vesk::WaveDocument::create();
    EXPECT_TRUE(document->loadFromPath(path));
    return document;
}

// Pumps the main queue until the flag is set (callbacks are delivered there).
inline bool waitFor(const bool& done) {
    return dispatch::pumpMainQueueUntil([&] { return done; });
}

// One channel's samples as the document holds them.
inline std::vector<float> channelSamples(v1_vesk::WaveDocument& document, int channel) {
    auto clip = document.audioClip();
    std::vector<float> samples(static_cast<size_t>(clip->lengthOfChannelInSamples(channel)));
    clip->readSamplesFromChannel(channel, 0, static_cast<int64_t>(samples.size()), samples.data());
    return samples;
}

// Plays (or records) until stopped, and notes the calls the document makes.
class PretendTransport final : public v1_vesk::WaveDocumentTransport {
public:
    struct Calls {
        State state = State::Idle;
        int64_t frames = 0;
        double seconds = 0;
        int stops = 0;
        std::vector<int64_t> playedFrom;
    };
    explicit PretendTransport(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}
    State transportState() const override { return m_calls->state; }
    int64_t playbackPositionInFrames() override { return m_calls->frames; }
    double playbackPositionInSeconds() override { return m_calls->seconds; }
    void stop() override {
        ++m_calls->stops;
        m_calls->state = State::Idle;
    }
    void playFromSampleOffset(int64_t frame) override {
        m_calls->playedFrom.push_back(frame);
        m_calls->state = State::Playing;
    }

private:
    std::shared_ptr<Calls> m_calls;
};

} // namespace v1_test
