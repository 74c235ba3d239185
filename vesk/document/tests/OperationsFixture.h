// A document fixture for the sample operations: a session revision over staircase audio (frame i
// of channel c holds i + c * 1e6) and a handler that also records the effect events.
#pragma once

#include "DocumentFixture.h"
#include "vesk/document/tests/AudioDocumentFixture.h"

#include "platform/foundation/File.h"

#include <functional>
#include <string>
#include <vector>

namespace vesk::test {

using Strings = std::vector<std::string>;

class EffectRecordingHandler : public RecordingHandler {
public:
    void documentDidBeginApplyingEffect(std::weak_ptr<WaveDocument>, std::string name) override {
        record("beginEffect(" + name + ")");
    }
    void documentDidFinishApplyingEffect(std::weak_ptr<WaveDocument>,
                                         pxo::optional<WaveDocumentRevisionID> revision) override {
        record(revision ? "finishEffect(" + std::to_string(revision.value().value) + ")"
                        : "finishEffect(error " + std::to_string(revision.error().code) + ")");
    }
};

class OperationsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        m_handler = std::make_shared<EffectRecordingHandler>();
        m_document->setEventHandler(m_handler);
    }

    // An editing session (with its own clip revision) on a finished revision of `frames` frames.
    WaveDocumentRevisionID sessionWithAudio(Int64 frames, Float32 rate = 0) {
        const auto finished = finishedRevisionWithAudio(0, frames, rate);
        auto session = m_document->beginEditingSession(finished, "Edit", true, "test");
        EXPECT_TRUE(session);
        pump();
        m_handler->clear();
        m_transport->m_calls.clear();
        return session.value();
    }

    AudioClipRevisionID clipRevision(WaveDocumentRevisionID revision) const {
        return m_document->audioClipRevisionIDByDocumentRevisionID(revision);
    }

    std::vector<float> channel(WaveDocumentRevisionID revision, int channelIndex) const {
        std::vector<float> samples;
        const auto clip = clipRevision(revision);
        m_clip->readSamplesFromChannel(clip, channelIndex, 0,
                                       m_clip->lengthOfChannelInSamples(clip, channelIndex), samples);
        return samples;
    }

    // The staircase values of the given frames on one channel.
    static std::vector<float> stairs(const std::vector<Int64>& frames, Int64 channelIndex) {
        std::vector<float> values;
        for (auto frame : frames)
            values.push_back(stair(frame, channelIndex));
        return values;
    }

    static std::vector<Int64> framesFrom(Int64 begin, Int64 end) {
        std::vector<Int64> frames;
        for (Int64 i = begin; i < end; ++i)
            frames.push_back(i);
        return frames;
    }

    std::vector<Int64> locations(WaveDocumentRevisionID revision) const {
        std::vector<Int64> result;
        for (const auto& marker : m_document->markers(revision))
            result.push_back(marker.location);
        return result;
    }

    void setMarkers(WaveDocumentRevisionID revision, const std::vector<Int64>& at) {
        std::vector<Marker> markers;
        for (size_t i = 0; i < at.size(); ++i)
            markers.push_back(Marker{static_cast<Int64>(i + 1), at[i], 0, ""});
        ASSERT_TRUE(m_document->replaceMarkers(revision, markers));
    }

    // What `run` fails with when the disk refuses its `failingWrite`th write: the disk's fault,
    // after it gave back all it wrote, so the sample files are as they were.
    pxo::Error refusedPartWay(int failingWrite, const std::function<status()>& run) {
        const auto sizes = sampleFileSizesOf(*m_clip);
        ::foundation::testing::failNth(::foundation::testing::FileOperation::Write, failingWrite);
        const status result = run();
        ::foundation::testing::clearFailures();
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error().cause, pxo::Cause::Storage);
        EXPECT_EQ(sampleFileSizesOf(*m_clip), sizes);
        return result.error();
    }

    // Events delivered so far, after running the main queue.
    Strings events() {
        pump();
        return m_handler->events();
    }

    void startPlayingAt(WaveDocumentRevisionID revision, Int64 frame) {
        ASSERT_TRUE(m_document->setCursorPositionInFrames(revision, frame));
        m_transport->m_state = TransportState::Playing;
        pump();
        m_handler->clear();
        m_transport->m_calls.clear();
    }
};

} // namespace vesk::test
