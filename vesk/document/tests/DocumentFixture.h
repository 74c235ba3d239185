// A document on a fresh clip in a private temporary directory, a transport that records what the
// document asks of it, and a handler that records the events it receives.
#pragma once

#include "testsupport/Staircase.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace vesk {
inline void PrintTo(const Marker& marker, std::ostream* os) {
    *os << "{" << marker.ID << ", " << marker.location << ", " << marker.length << ", \"" << marker.caption
        << "\"}";
}
} // namespace vesk

namespace vesk::test {

using testsupport::stair;
using testsupport::staircaseChunk;
using testsupport::TempDir;

// Runs every main-queue block that is waiting, and those they queue.
void pumpMainQueue();

class FakeTransport final : public WaveDocumentTransport {
public:
    TransportState state() const override { return m_state; }
    status pause() override;
    status stop() override;
    status playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) override;
    status repositionRun(WaveDocumentRevisionID revision, Int64 frame) override;
    void destroyPlaybackDeviceAndPlayer() override { m_calls.push_back("destroyPlayback"); }
    void destroyRecordingDeviceAndRecorder() override { m_calls.push_back("destroyRecording"); }
    status playRange(WaveDocumentRevisionID, Range) override { return true; }
    status recordAtSampleOffset(WaveDocumentRevisionID, Int64) override { return true; }
    void applyPlaybackSettings(const PlaybackSettings&) override {}
    float playbackPeakForChannel(Int32) const override { return 0.0f; }
    float recordingPeakForChannel(Int32) const override { return 0.0f; }

    TransportState m_state = TransportState::Idle;
    bool m_failReposition = false;
    std::vector<std::string> m_calls;
};

// Records "name(args)" per event; every call must come on the main thread.
class RecordingHandler : public IWaveDocumentEventHandler {
public:
    std::vector<std::string> events() const;
    void clear();
    // The events so far, which are then forgotten.
    std::vector<std::string> take();
    bool allOnMainThread() const { return m_allOnMain; }
    pxo::Error lastError() const;

    void documentDidBeginEditingSession(std::weak_ptr<WaveDocument>, WaveDocumentRevisionID newID,
                                        WaveDocumentRevisionID stemID, bool newClip) override;
    void documentDidDiscardEditingSession(std::weak_ptr<WaveDocument>, WaveDocumentRevisionID discarded,
                                          WaveDocumentRevisionID previous) override;
    void documentDidFinishEditingSession(std::weak_ptr<WaveDocument>,
                                         pxo::optional<WaveDocumentRevisionID> revision) override;
    void documentDidChangeCursorPosition(std::weak_ptr<WaveDocument>, Int64 position) override;
    void documentDidBeginPaste(std::weak_ptr<WaveDocument>) override;
    void documentDidUpdatePasteProgress(std::weak_ptr<WaveDocument>, Float32 progress) override;
    void documentDidUpdateEffectProgress(std::weak_ptr<WaveDocument>, Float32 progress) override;
    void documentDidBeginImport(std::weak_ptr<WaveDocument>, Path path) override;
    void documentDidFinishExport(std::weak_ptr<WaveDocument>, status result) override;
    void documentDidPostError(std::weak_ptr<WaveDocument>, pxo::Error error) override;

protected:
    void record(std::string event);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    pxo::Error m_lastError;
    bool m_allOnMain = true;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a finished revision on `stem` whose audio is `frames` frames of a staircase, at
    // `rate` Hz when given.
    WaveDocumentRevisionID finishedRevisionWithAudio(WaveDocumentRevisionID stem, Int64 frames,
                                                     Float32 rate = 0);
    // Appends frames of the staircase to the revision's clip revision.
    void appendAudio(WaveDocumentRevisionID revision, Int64 frames);
    void pump() { pumpMainQueue(); }

    TempDir m_tempDir;
    std::string m_directory;
    std::shared_ptr<AudioClip> m_clip;
    std::shared_ptr<WaveDocument> m_document;
    FakeTransport* m_transport = nullptr;
    std::shared_ptr<RecordingHandler> m_handler;
};

} // namespace vesk::test
