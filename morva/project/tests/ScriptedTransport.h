// A transport for the project's tests: in the state the test sets, writing down the runs it is
// asked for; pause and stop may fail without posting, as a player that fails to stop does.
#pragma once

#include "ProjectFixture.h"

#include "vesk/document/WaveDocumentTransport.h"

#include <optional>
#include <string>

namespace morva::test {

class ScriptedTransport final : public vesk::WaveDocumentTransport {
public:
    vesk::TransportState state() const override { return m_state; }
    vesk::status pause() override { return halt("pause"); }
    vesk::status stop() override { return halt("stop"); }
    vesk::status playFromSampleOffset(RevisionID, Int64 offset) override {
        return run("play(" + std::to_string(offset) + ")");
    }
    vesk::status playRange(RevisionID, vesk::Range range) override {
        return run("playRange(" + std::to_string(range.begin()) + "," + std::to_string(range.length()) + ")");
    }
    vesk::status recordAtSampleOffset(RevisionID, Int64) override { return true; }
    vesk::status repositionRun(RevisionID, Int64) override { return true; }
    void destroyPlaybackDeviceAndPlayer() override {}
    void destroyRecordingDeviceAndRecorder() override {}
    void applyPlaybackSettings(const vesk::PlaybackSettings&) override {}
    float playbackPeakForChannel(vesk::Int32) const override { return 0; }
    float recordingPeakForChannel(vesk::Int32) const override { return 0; }

    vesk::TransportState m_state = vesk::TransportState::Idle;
    std::optional<pxo::Error> m_haltFailure;
    Strings m_calls;

private:
    vesk::status run(std::string call) {
        m_calls.push_back(std::move(call));
        m_state = vesk::TransportState::Playing;
        return true;
    }
    vesk::status halt(std::string call) {
        m_calls.push_back(std::move(call));
        if (m_haltFailure) return *m_haltFailure;
        m_state = vesk::TransportState::Idle;
        return true;
    }
};

} // namespace morva::test
