// The older document's playback and recording calls, served by its transport.
#include "vesk_v1/v1_DeviceTransport.h"
#include "vesk_v1/v1_WaveDocument.h"

namespace v1_vesk {

// Replaces the transport, falling back to a DeviceTransport on this document when given null.
// Together with the constructor this keeps m_transport filled, which the calls below rely on: they
// use it without a check. The previous transport is destroyed by the assignment, so anything it
// was doing should be stopped first.
void WaveDocument::setTransport(std::unique_ptr<WaveDocumentTransport> transport) {
    m_transport = transport ? std::move(transport) : std::make_unique<DeviceTransport>(*this);
}

// This and the calls that follow hand their arguments on unchanged; range checks and the meaning
// of a position are up to the transport in use.
void WaveDocument::playFromSampleOffset(Int64 offset) {
    m_transport->playFromSampleOffset(offset);
}
void WaveDocument::playRange(Int64 begin, Int64 length, Int64 startPosition) {
    m_transport->playRange(begin, length, startPosition);
}
void WaveDocument::recordAtSampleOffset(Int64 offset) {
    m_transport->recordAtSampleOffset(offset);
}
void WaveDocument::stop() {
    m_transport->stop();
}

Int64 WaveDocument::playbackPositionInFrames() {
    return m_transport->playbackPositionInFrames();
}
double WaveDocument::playbackPositionInSeconds() {
    return m_transport->playbackPositionInSeconds();
}
void WaveDocument::setPlaybackPositionInFrames(Int64 position) {
    m_transport->setPlaybackPositionInFrames(position);
}
Int64 WaveDocument::recordingPositionInFrames() {
    return m_transport->recordingPositionInFrames();
}
double WaveDocument::recordingPositionInSeconds() {
    return m_transport->recordingPositionInSeconds();
}
void WaveDocument::setRecordingPositionInFrames(Int64 position) {
    m_transport->setRecordingPositionInFrames(position);
}

float WaveDocument::playbackLevelForChannel(Int32 channel) {
    return m_transport->playbackLevelForChannel(channel);
}
float WaveDocument::playbackPeakForChannel(Int32 channel) {
    return m_transport->playbackPeakForChannel(channel);
}
float WaveDocument::recordingLevelForchannel(Int32 channel) {
    return m_transport->recordingLevelForchannel(channel);
}
float WaveDocument::recordingPeakForchannel(Int32 channel) {
    return m_transport->recordingPeakForchannel(channel);
}
float WaveDocument::playbackVolume() {
    return m_transport->playbackVolume();
}
void WaveDocument::setPlaybackVolume(float volume) {
    m_transport->setPlaybackVolume(volume);
}

// The devices, player and recorder belong to the transport's side, so a pointer kept by a caller
// may refer to an object the document has since let go, for instance after restoreRevision changed
// the audio.
std::shared_ptr<PlaybackDevice> WaveDocument::playbackDevice() {
    return m_transport->playbackDevice();
}
std::shared_ptr<RecordingDevice> WaveDocument::recordingDevice() {
    return m_transport->recordingDevice();
}
std::shared_ptr<AudioPlayer> WaveDocument::audioPlayer() {
    return m_transport->audioPlayer();
}
std::shared_ptr<AudioRecorder> WaveDocument::audioRecorder() {
    return m_transport->audioRecorder();
}

void WaveDocument::addEffectToDSPChain(const std::shared_ptr<AudioEffect>& effect) {
    m_transport->addEffectToDSPChain(effect);
}
void WaveDocument::removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>& effect) {
    m_transport->removeEffectFromDSPChain(effect);
}
void WaveDocument::emptyDSPChain() {
    m_transport->emptyDSPChain();
}
void WaveDocument::addAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe) {
    m_transport->addAnalyzerProbe(probe);
}
void WaveDocument::removeAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe) {
    m_transport->removeAnalyzerProbe(probe);
}
void WaveDocument::emptyProbeChain() {
    m_transport->emptyProbeChain();
}

// Stops first and drops the device and player before the new format is stored, so none built for
// the old format stays in use.
void WaveDocument::setPlaybackFormat(const AudioFormat& format) {
    stop();
    destroyPlaybackDeviceAndPlayer();
    m_playbackFormat = format;
    // The playback format is not part of a revision, so the active id does not move; this flag is
    // what lets changedSinceSave report the change.
    m_modified = true;
}

// Also called by restoreRevision before it swaps the clip's state, and by the destructor, so a
// transport must accept the call when nothing is playing.
void WaveDocument::destroyPlaybackDeviceAndPlayer() {
    m_transport->destroyPlaybackDeviceAndPlayer();
}
void WaveDocument::destroyRecordingDeviceAndRecorder() {
    m_transport->destroyRecordingDeviceAndRecorder();
}

} // namespace v1_vesk
