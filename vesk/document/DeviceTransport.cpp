#include "vesk/document/DeviceTransport.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioPlayer.h"
#include "vesk/devices/AudioRecorder.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/document/WaveDocument+Operations.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Devices.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <stdexcept>

namespace vesk {

namespace {

// Initialises the device on the chosen id or, when that fails, on the system's default device.
// False when neither works, with the chosen device's error, or the missing-device error when the
// system has no default.
template <typename Device, typename Description>
bool initOnChosenOrDefaultDevice(Device& device, bool (Device::*init)(const Description&),
                                 Description description, devices::AudioDeviceID (*defaultDeviceID)(),
                                 pxo::Error (*noDeviceError)(), const char* role, const char* direction,
                                 pxo::Error& error) {
    if ((device.*init)(description)) return true;
    error = device.lastError();
    VESK_WARN("couldn't create %s device. trying default device as fallback ...", role);
    description.deviceID = defaultDeviceID();
    if (description.deviceID == devices::kNoAudioDevice) {
        error = noDeviceError();
        VESK_WARN("default device fallback failed!");
        return false;
    }
    if (!(device.*init)(description)) {
        VESK_WARN("default device fallback failed!");
        return false;
    }
    VESK_WARN("ok, using default device as %s!", direction);
    return true;
}

} // namespace

DeviceTransport::DeviceTransport(WaveDocument& document) : m_document(document) {}

DeviceTransport::~DeviceTransport() {
    // The document is going: tear down here, whichever thread lets it go.
    m_run.fetch_add(1);
    if (m_playbackDevice) m_playbackDevice->stop();
    m_player.reset();
    m_playbackDevice.reset();
    if (m_recorder) m_recorder->pauseRecording();
    m_recorder.reset();
    m_recordingDevice.reset();
}

template <typename Call> auto DeviceTransport::onMainThread(Call call) {
    // Without a device or player there is nothing the main thread owns, and a worker must not
    // wait for a main thread that may be waiting for it.
    if (dispatch::isMainThread() || !m_holdsRun.load()) return call();
    if constexpr (std::is_void_v<decltype(call())>) {
        dispatch::mainQueue()->sync(call);
    } else {
        decltype(call()) result;
        dispatch::mainQueue()->sync([&] { result = call(); });
        return result;
    }
}

status DeviceTransport::playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) {
    Range range;
    range.setBeginEnd(offset, m_document.lengthInFrames(revision));
    return playRange(revision, range);
}

status DeviceTransport::playRange(WaveDocumentRevisionID revision, Range range) {
    return onMainThread([&] { return playRange_main(revision, range); });
}

status DeviceTransport::playRange_main(WaveDocumentRevisionID revision, Range range) {
    const Int64 length = m_document.lengthInFrames(revision);
    if (range.m_begin >= length || range.m_begin < 0) range.m_begin = 0;
    if (range.m_begin + range.m_length > length) {
        range.m_begin = 0;
        range.m_length = length;
    }
    switch (m_state.load()) {
    case TransportState::Recording:
        return m_document.postError(
            PXO_ERROR(kBusyError, "can not start playback because we're playing or recording already!"));
    case TransportState::Playing:
        (void)m_document.setCursorPositionInFrames(revision, range.begin());
        return true;
    case TransportState::Idle:
        break;
    }
    destroyPlaybackDeviceAndPlayer();
    m_document.setPlaybackSourceRevision(revision);
    pxo::Error error;
    auto player = audioPlayer(revision, error);
    if (!player) return m_document.postError(error);
    m_lastPlayedRange = range;
    m_state = TransportState::Playing;
    m_holdsRun = true;
    player->setLooping(m_document.looping());
    if (!player->play(range, error)) return m_document.postError(error);
    m_document.dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPlayback);
    return true;
}

status DeviceTransport::pause() {
    return onMainThread([&] { return pause_main(); });
}

status DeviceTransport::pause_main() {
    if (m_state.load() == TransportState::Recording) return endRecording();
    if (m_state.load() != TransportState::Playing) {
        m_state = TransportState::Idle;
        return true;
    }
    if (m_player) {
        pxo::Error error;
        if (!m_player->stop(error)) return error;
        m_document.m_cursor = m_player->playbackPositionInFrames();
    }
    m_state = TransportState::Idle;
    m_document.dispatchEvent(WaveDocument::EventTypeVoid::DidEndPlayback);
    destroyPlaybackDeviceAndPlayer();
    return true;
}

status DeviceTransport::stop() {
    return onMainThread([&]() -> status {
        const WaveDocumentRevisionID revision = m_state.load() == TransportState::Recording
                                                    ? m_recordingTarget
                                                    : m_document.playbackSourceRevision();
        auto paused = pause_main();
        if (!paused) return paused;
        try {
            (void)m_document.setCursorPositionInFrames(revision, 0);
        } catch (const std::out_of_range&) {
            // A document without revisions has no cursor to move.
        }
        return true;
    });
}

status DeviceTransport::repositionRun(WaveDocumentRevisionID, Int64 frame) {
    return onMainThread([&]() -> status {
        if (m_player) m_player->setPlaybackPositionInFrames(frame);
        if (m_recorder) m_recorder->setRecordingPositionInFrames(frame);
        return true;
    });
}

void DeviceTransport::destroyPlaybackDeviceAndPlayer() {
    onMainThread([&] {
        // A recording's run is not the player's: dropping the player (a switch of the playback
        // source while recording) must not silence the recorder's reports.
        if (m_state.load() != TransportState::Recording) m_run.fetch_add(1);
        if (m_playbackDevice) {
            m_playbackDevice->stop();
            m_playbackDevice->OnNeedsNewData(nullptr);
            m_playbackDevice->OnDidPlayFrames(nullptr);
            m_playbackDevice->OnStreamLost(nullptr);
        }
        if (m_player) {
            m_player->OnPlaybackDidReachEnd(nullptr);
            m_player->OnPlaybackPositionDidChange(nullptr);
        }
        m_player.reset();
        m_playbackDevice.reset();
        m_holdsRun = m_state.load() != TransportState::Idle;
    });
}

void DeviceTransport::destroyRecordingDeviceAndRecorder() {
    onMainThread([&] {
        m_run.fetch_add(1);
        // Stopping the recorder stops its device and copies what it holds before both go.
        if (m_recorder) {
            m_recorder->pauseRecording();
            m_recorder->OnRecordingPositionDidChange(nullptr);
            m_recorder->OnRecordingDidFail(nullptr);
        }
        if (m_recordingDevice) {
            (void)m_recordingDevice->stop();
            m_recordingDevice->OnNewDataReady(nullptr);
        }
        m_recorder.reset();
        m_recordingDevice.reset();
    });
}

status DeviceTransport::recordAtSampleOffset(WaveDocumentRevisionID revision, Int64 offset) {
    return onMainThread([&] { return recordAtSampleOffset_main(revision, offset); });
}

status DeviceTransport::recordAtSampleOffset_main(WaveDocumentRevisionID revision, Int64 offset) {
    if (m_state.load() != TransportState::Idle)
        return m_document.postError(PXO_ERROR(
            kRecordingBusyError, "Recording Error: can not record because already playing or recording!"));
    const Int64 length = m_document.lengthInFrames(revision);
    if (m_document.documentRevisionByID(revision).readonly)
        return m_document.postError(PXO_ERROR(kReadOnlyError, operations::kReadOnlyRevisionMessage));
    const Int64 position = std::clamp<Int64>(offset, 0, length);
    destroyRecordingDeviceAndRecorder();
    pxo::Error error;
    auto recorder = audioRecorder(revision, error);
    if (!recorder) return m_document.postError(error);
    recorder->setRecordingPositionInFrames(position);
    m_state = TransportState::Recording;
    m_recordingTarget = revision;
    if (!recorder->startRecording(error)) return m_document.postError(error);
    m_document.dispatchEvent(WaveDocument::EventTypeOptDocRevID::DidBeginRecording,
                             pxo::optional<WaveDocumentRevisionID>(revision));
    return true;
}

// A recorder that fails to stop does not keep the document recording.
status DeviceTransport::endRecording() {
    pxo::Error error;
    auto recorder = audioRecorder(m_recordingTarget, error);
    if (!recorder) return m_document.postError(error);
    if (!recorder->stopRecording(error)) utils::os::messageBox("Couldn't stop recording:", error.description);
    m_state = TransportState::Idle;
    m_document.m_cursor = recorder->recordingPosition();
    m_document.dispatchEvent(WaveDocument::EventTypeOptDocRevID::DidEndRecording,
                             pxo::optional<WaveDocumentRevisionID>(m_recordingTarget));
    destroyRecordingDeviceAndRecorder();
    return true;
}

void DeviceTransport::applyPlaybackSettings(const PlaybackSettings& settings) {
    onMainThread([&] {
        if (m_player) {
            (void)m_player->setVolume(settings.volume);
            (void)m_player->setPlaybackRate(settings.rate);
            for (const auto& [channel, muted] : settings.mutes)
                m_player->setChannelMuted(channel, muted);
        }
        if (m_playbackDevice) m_playbackDevice->setEffectChain(settings.effectChain);
    });
}

void DeviceTransport::applyLooping(bool looping) {
    onMainThread([&] {
        if (m_player) m_player->setLooping(looping);
    });
}

float DeviceTransport::playbackPeakForChannel(Int32 channel) const {
    const auto device = m_playbackDevice;
    return device ? device->peakForChannel(channel) : 0.0f;
}

float DeviceTransport::recordingPeakForChannel(Int32 channel) const {
    const auto device = m_recordingDevice;
    return device ? device->peakForChannel(channel) : 0.0f;
}

std::function<std::shared_ptr<WaveDocument>()> DeviceTransport::currentRun() {
    const uint64_t run = m_run.load();
    const std::weak_ptr<WaveDocument> document = m_document.weak_from_this();
    return [this, document, run]() -> std::shared_ptr<WaveDocument> {
        auto owner = document.lock();
        return owner && owner->m_transport.get() == this && m_run.load() == run ? owner : nullptr;
    };
}

std::shared_ptr<RecordingDevice> DeviceTransport::recordingDevice(WaveDocumentRevisionID revision,
                                                                  pxo::Error& error) {
    if (m_recordingDevice) return m_recordingDevice;
    auto description = RecordingDeviceDescription::recordingDevice(
        m_document.audioClip()->audioFormat(m_document.audioClipRevisionIDByDocumentRevisionID(revision)),
        cfg::inputAudioDeviceID());
    auto device = std::make_shared<RecordingDevice>();
    if (!initOnChosenOrDefaultDevice(*device, &RecordingDevice::initWithRecordingDeviceDescription,
                                     description, devices::defaultInputDeviceID, devices::noInputDeviceError,
                                     "recording", "input", error))
        return nullptr;
    m_recordingDevice = device;
    return device;
}

std::shared_ptr<AudioRecorder> DeviceTransport::audioRecorder(WaveDocumentRevisionID revision,
                                                              pxo::Error& error) {
    if (m_recorder) return m_recorder;
    auto device = recordingDevice(revision, error);
    if (!device) return nullptr;
    auto recorder = std::make_shared<AudioRecorder>();
    if (!recorder->initWithDeviceAndAudioSource(device, m_document.audioClip(),
                                                m_document.audioClipRevisionIDByDocumentRevisionID(revision),
                                                error))
        return nullptr;
    auto current = currentRun();
    recorder->OnRecordingPositionDidChange([this, current](Int64 position) {
        if (auto owner = current()) {
            m_document.m_cursor = position;
            m_document.dispatchEvent(WaveDocument::EventTypeInt64::DidChangeRecordingPosition, position);
        }
    });
    // A full disk or a lost input ends the run as pause does; what was written stays.
    recorder->OnRecordingDidFail([this, current](const pxo::Error& failure) {
        if (auto owner = current()) {
            (void)pause_main();
            m_document.postError(failure);
        }
    });
    m_recorder = recorder;
    return recorder;
}

std::shared_ptr<PlaybackDevice> DeviceTransport::playbackDevice(WaveDocumentRevisionID revision,
                                                                pxo::Error& error) {
    if (m_playbackDevice) return m_playbackDevice;
    const AudioClipRevisionID clipRevision = m_document.audioClipRevisionIDByDocumentRevisionID(revision);
    auto description = PlaybackDeviceDescription::playbackDevice(
        m_document.audioClip()->audioFormat(clipRevision),
        m_document.documentStateByID(revision).playbackFormat, cfg::outputAudioDeviceID());
    auto device = std::make_shared<PlaybackDevice>();
    if (!initOnChosenOrDefaultDevice(*device, &PlaybackDevice::initWithPlaybackDeviceDescription, description,
                                     devices::defaultOutputDeviceID, devices::noOutputDeviceError, "playback",
                                     "output", error))
        return nullptr;
    // A lost output ends the run as pause does, with the reason shown.
    device->OnStreamLost([this, current = currentRun()](const pxo::Error& failure) {
        dispatch::mainQueue()->async([this, current, failure] {
            if (auto owner = current()) {
                (void)pause_main();
                m_document.postError(failure);
            }
        });
    });
    device->setEffectChain(m_document.playbackSettings().effectChain);
    (void)device->setPlaybackRate(1.0f);
    if (!device->start()) {
        VESK_WARN("can't start playback device!");
        error = device->lastError(); // the start failure, never an empty error
        return nullptr;
    }
    m_playbackDevice = device;
    m_holdsRun = true;
    return device;
}

std::shared_ptr<AudioPlayer> DeviceTransport::audioPlayer(WaveDocumentRevisionID revision,
                                                          pxo::Error& error) {
    if (m_player) return m_player;
    auto device = playbackDevice(revision, error);
    if (!device) return nullptr;
    auto player = std::make_shared<AudioPlayer>();
    if (!player->initWithDeviceAndAudioSource(device, m_document.audioClip(),
                                              m_document.audioClipRevisionIDByDocumentRevisionID(revision),
                                              error))
        return nullptr;

    auto current = currentRun();
    player->OnPlaybackDidReachEnd([this, current, revision] {
        if (auto owner = current()) playerDidReachEnd(revision);
    });
    const Int64 length = m_document.lengthInFrames(revision);
    player->OnPlaybackPositionDidChange([this, current, length](Int64 position) {
        if (auto owner = current()) playerDidChangePosition(position, length);
    });
    m_player = player;
    const PlaybackSettings settings = m_document.playbackSettings();
    (void)player->setVolume(settings.volume);
    (void)player->setPlaybackRate(settings.rate);
    for (Int32 channel = 0; channel < device->deviceDescription().inputFormat.channelCount; ++channel)
        player->setChannelMuted(channel, m_document.isChannelMuted(channel));
    return player;
}

// A looping player wraps by itself; the range is played again here only when looping was turned
// on too late for the player to wrap.
void DeviceTransport::playerDidReachEnd(WaveDocumentRevisionID revision) {
    if (m_document.looping())
        (void)playFromSampleOffset(revision, m_lastPlayedRange.begin());
    else
        (void)pause_main();
}

void DeviceTransport::playerDidChangePosition(Int64 position, Int64 length) {
    const Int64 clamped = std::clamp<Int64>(position, 0, length);
    m_document.m_cursor = clamped;
    m_document.dispatchEvent(WaveDocument::EventTypeInt64::DidChangePlaybackPosition, clamped);
}

} // namespace vesk
