/*
 * Passes playback, recording and device control on to the transport, and keeps the document's own
 * playback settings and loop flag. Setting changes go through changePlaybackSettings(), which
 * edits the stored settings under m_settingsLock and hands the transport a copy once the lock is
 * released; the matching getters read the stored settings, not the transport. When an audio device
 * changes, the run using it is stopped before its device objects are destroyed, and interrupted
 * playback starts again from where it was.
 */
#include "vesk/document/WaveDocument.h"

#include <algorithm>
#include <cmath>

namespace vesk {

status WaveDocument::playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) {
    return m_transport->playFromSampleOffset(revision, offset);
}

status WaveDocument::playRange(WaveDocumentRevisionID revision, Range range, Int64) {
    return m_transport->playRange(revision, std::move(range));
}

status WaveDocument::recordAtSampleOffset(WaveDocumentRevisionID revision, Int64 offset) {
    return m_transport->recordAtSampleOffset(revision, offset);
}

void WaveDocument::keepInputReady(WaveDocumentRevisionID revision, bool ready) {
    m_transport->keepInputReady(revision, ready);
}

bool WaveDocument::isInputReady() const {
    return m_transport->isInputReady();
}

status WaveDocument::pause() {
    return m_transport->pause();
}

status WaveDocument::pause(std::chrono::steady_clock::time_point pressed) {
    return m_transport->pauseAt(pressed);
}

status WaveDocument::stop() {
    return m_transport->stop();
}

// The event goes out last, so a listener that calls looping() already reads the new value.
void WaveDocument::setLooping(bool looping) {
    m_looping = looping;
    m_transport->applyLooping(looping);
    dispatchEvent(EventTypeVoid::DidChangeLoopStatus);
}

bool WaveDocument::looping() const {
    return m_looping.load();
}

PlaybackSettings WaveDocument::playbackSettings() const {
    std::lock_guard lock(m_settingsLock);
    return m_playbackSettings;
}

// The change runs once and with m_settingsLock held, so it must not call playbackSettings() or
// another setter here: they take the same lock. The transport is called after the lock is
// released.
void WaveDocument::changePlaybackSettings(const std::function<void(PlaybackSettings&)>& change) {
    PlaybackSettings settings;
    {
        std::lock_guard lock(m_settingsLock);
        change(m_playbackSettings);
        settings = m_playbackSettings;
    }
    m_transport->applyPlaybackSettings(settings);
}

void WaveDocument::setPlaybackVolume(float volume) {
    changePlaybackSettings([&](PlaybackSettings& settings) { settings.volume = volume; });
}

float WaveDocument::playbackVolume() const {
    return playbackSettings().volume;
}

void WaveDocument::setPlaybackRate(float rate) {
    changePlaybackSettings([&](PlaybackSettings& settings) { settings.rate = rate; });
}

float WaveDocument::playbackRate() const {
    return playbackSettings().rate;
}

void WaveDocument::setChannelMuted(Int64 channel, bool muted) {
    changePlaybackSettings([&](PlaybackSettings& settings) { settings.mutes[channel] = muted; });
}

bool WaveDocument::isChannelMuted(Int64 channel) const {
    std::lock_guard lock(m_settingsLock);
    // Looked up with find, so asking adds no entry: a channel that was never muted or unmuted has
    // none and reads as not muted.
    const auto mute = m_playbackSettings.mutes.find(channel);
    return mute != m_playbackSettings.mutes.end() && mute->second;
}

float WaveDocument::playbackPeakForChannel(Int32 channel) const {
    return m_transport->playbackPeakForChannel(channel);
}

float WaveDocument::recordingPeakForchannel(Int32 channel) const {
    return m_transport->recordingPeakForChannel(channel);
}

void WaveDocument::inputDeviceDidChange(WaveDocumentRevisionID) {
    if (m_transport->state() == TransportState::Recording) (void)m_transport->stop();
    destroyRecordingDeviceAndRecorder();
}

// The format stored in the revision's state, which can differ from the format of its audio given
// by clipFormat().
AudioFormat WaveDocument::playbackFormat(WaveDocumentRevisionID revision) const {
    return documentStateByID(revision).playbackFormat;
}

void WaveDocument::outputDeviceDidChange(WaveDocumentRevisionID revision) {
    const bool wasPlaying = m_transport->state() == TransportState::Playing;
    Int64 cursor = 0;
    double seconds = 0;
    if (wasPlaying) {
        // The position is taken before the run is stopped and the player destroyed. It is clamped
        // to the length, so playback that had reached the end (cursor 1000 of 1000 frames) is not
        // started again, while 999 is.
        cursor = cursorPositionInFrames(revision);
        seconds = convertFromFramesToSeconds(revision, cursor);
        (void)m_transport->stop();
    }
    // Catches the runs that were not playing, such as a recording, so that the player is not
    // destroyed under an active transport.
    if (m_transport->state() != TransportState::Idle) (void)m_transport->stop();
    destroyPlaybackDeviceAndPlayer();
    // Rounded: the way through seconds must not land a frame before the one it left.
    if (wasPlaying && cursor < lengthInFrames(revision))
        (void)m_transport->playFromSampleOffset(
            revision, std::llround(seconds * static_cast<double>(clipFormat(revision).sampleRate)));
}

void WaveDocument::addEffectToDSPChain(std::shared_ptr<AudioEffect> effect) {
    if (!effect) return;
    changePlaybackSettings([&](PlaybackSettings& settings) { settings.effectChain.push_back(effect); });
}

void WaveDocument::removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>& effect) {
    if (!effect) return;
    // Compares pointers, not settings: each entry for this same object goes, and another effect
    // set up alike stays.
    changePlaybackSettings([&](PlaybackSettings& settings) { std::erase(settings.effectChain, effect); });
}

void WaveDocument::clearDSPChain() {
    changePlaybackSettings([](PlaybackSettings& settings) { settings.effectChain.clear(); });
}

// Swaps the chain in one change, so the transport is not handed a half-built chain as it would be
// by clearing and adding one by one.
void WaveDocument::updateDSPChain(std::vector<std::shared_ptr<AudioEffect>> chain) {
    changePlaybackSettings([&](PlaybackSettings& settings) { settings.effectChain = std::move(chain); });
}

// The list is a copy, but its pointers share the effects with the document.
std::vector<std::shared_ptr<AudioEffect>> WaveDocument::dspChain() const {
    return playbackSettings().effectChain;
}

} // namespace vesk
