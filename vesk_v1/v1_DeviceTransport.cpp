/*
 * Runs a document's playback and recording as a small state machine: a run starts only from Idle,
 * and stop returns there. A player or recorder is built on its device, and the device from the
 * clip's format, each step giving up with an empty pointer when the one below fails. Position and
 * level queries use the same getters, so even a question can open a device. The volume and the two
 * chains are kept here, so they outlast the devices and players that receive them.
 */
#include "vesk_v1/v1_DeviceTransport.h"

#include "vesk_v1/v1_AudioPlayer.h"
#include "vesk_v1/v1_AudioRecorder.h"
#include "vesk_v1/v1_PlaybackDevice.h"
#include "vesk_v1/v1_RecordingDevice.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

namespace v1_vesk {

namespace {
// 0 names the system's default device.
constexpr vesk::devices::AudioDeviceID kDefaultDevice = 0;
} // namespace

DeviceTransport::DeviceTransport(WaveDocument& document) : m_document(document) {}

DeviceTransport::~DeviceTransport() {
    destroyPlaybackDeviceAndPlayer();
    destroyRecordingDeviceAndRecorder();
}

// The member is filled only after every step has succeeded, so a failed attempt leaves it empty
// and the next call tries again from the start.
std::shared_ptr<PlaybackDevice> DeviceTransport::playbackDevice() {
    if (m_playbackDevice) return m_playbackDevice;
    const auto clip = m_document.audioClip();
    if (!clip) return nullptr;
    auto device = std::make_shared<PlaybackDevice>();
    if (!device->initWithPlaybackDeviceDescription(PlaybackDeviceDescription::playbackDevice(
            clip->audioFormat(), m_document.playbackFormat(), kDefaultDevice)))
        return nullptr;
    // Both chains go in before the start, so the device does not begin running without the effects
    // and probes already chosen.
    device->setEffectChain(m_dspChain);
    device->setProbeChain(m_probeChain);
    if (!device->start()) {
        VESK_WARN("can't start playback device!");
        return nullptr;
    }
    m_playbackDevice = std::move(device);
    return m_playbackDevice;
}

std::shared_ptr<RecordingDevice> DeviceTransport::recordingDevice() {
    if (m_recordingDevice) return m_recordingDevice;
    const auto clip = m_document.audioClip();
    if (!clip) return nullptr;
    auto device = std::make_shared<RecordingDevice>();
    if (!device->initWithRecordingDeviceDescription(
            RecordingDeviceDescription::recordingDevice(clip->audioFormat(), kDefaultDevice)))
        return nullptr;
    // This device gets probes but no effects, and unlike the playback device it is not started
    // here.
    device->setProbeChain(m_probeChain);
    m_recordingDevice = std::move(device);
    return m_recordingDevice;
}

std::shared_ptr<AudioPlayer> DeviceTransport::audioPlayer() {
    if (m_audioPlayer) return m_audioPlayer;
    const auto device = playbackDevice();
    if (!device) {
        VESK_WARN("No valid playback device found. Can't create player!");
        return nullptr;
    }
    auto player = std::make_shared<AudioPlayer>();
    if (!player->initWithDeviceAndAudioSource(device, m_document.audioClip())) {
        VESK_WARN("Couldn't initialize audio player");
        return nullptr;
    }
    // The reports arrive on the main queue and find the document gone or still there.
    const std::weak_ptr<WaveDocument> document = m_document.weak_from_this();
    // The lambdas capture a weak pointer because the document owns this transport and, through it,
    // the player: a strong capture would close a cycle that keeps them all alive. If no shared_ptr
    // owns the document, the pointer is empty and the reports do nothing.
    player->OnPlaybackDidReachEnd([document] {
        if (const auto alive = document.lock()) alive->stop();
    });
    player->OnPlaybackPositionDidChange([document] {
        if (const auto alive = document.lock())
            alive->performEventCallback(alive->m_onPlaybackPositionDidChange);
    });
    m_audioPlayer = std::move(player);
    return m_audioPlayer;
}

std::shared_ptr<AudioRecorder> DeviceTransport::audioRecorder() {
    if (m_audioRecorder) return m_audioRecorder;
    const auto device = recordingDevice();
    auto recorder = std::make_shared<AudioRecorder>();
    if (!device || !recorder->initWithDeviceAndAudioSource(device, m_document.audioClip())) {
        VESK_WARN("couldn't create audio device");
        return nullptr;
    }
    const std::weak_ptr<WaveDocument> document = m_document.weak_from_this();
    recorder->OnRecordingPositionDidChange([document] {
        if (const auto alive = document.lock())
            alive->performEventCallback(alive->m_onRecordingPositionDidChange);
    });
    m_audioRecorder = std::move(recorder);
    return m_audioRecorder;
}

void DeviceTransport::playFromSampleOffset(Int64 offset) {
    if (m_transportState != State::Idle) {
        VESK_WARN("can not play!");
        return;
    }
    // An offset equal to the length leaves nothing to play and is refused, so an empty clip cannot
    // be played even from 0.
    if (offset >= m_document.lengthInFrames()) {
        VESK_WARN("play position out of bounds!");
        return;
    }
    // A fresh pair picks up the current clip and playback formats, and drops any range an earlier
    // playRange set on the old player.
    destroyPlaybackDeviceAndPlayer();
    const auto player = audioPlayer();
    if (!player) return;
    player->setPlaybackPositionInFrames(offset);
    player->setVolume(m_playbackVolume);
    // The state changes before the player starts and the callback runs, so a handler that asks for
    // it does not find Idle left over from before.
    m_transportState = State::Playing;
    player->play(offset);
    m_document.performEventCallback(m_document.m_onPlaybackStarted);
}

void DeviceTransport::playRange(Int64 begin, Int64 length, Int64 startPosition) {
    if (m_transportState != State::Idle) {
        VESK_WARN("already playing or recording");
        return;
    }
    // The range may touch the end of the clip but not pass it: in 1000 frames, begin 900 with
    // length 100 fits, length 101 does not.
    if (begin < 0 || length < 0 || begin + length > m_document.lengthInFrames()) {
        VESK_WARN("play position out of bounds!");
        return;
    }
    if (length == 0) {
        VESK_WARN("playback range may not be zero!");
        return;
    }
    // An existing player is reused here, unlike in playFromSampleOffset, so range and volume are
    // set again on each run. The player takes a begin and an end: begin 900 with length 100
    // becomes 900 and 1000.
    const auto player = audioPlayer();
    if (!player) return;
    player->setPlaybackRange(begin, begin + length);
    player->setVolume(m_playbackVolume);
    m_transportState = State::Playing;
    player->playRange(startPosition);
    m_document.performEventCallback(m_document.m_onPlaybackStarted);
}

void DeviceTransport::recordAtSampleOffset(Int64 offset) {
    if (m_transportState != State::Idle) {
        VESK_WARN("can not record because already playing or recording!");
        return;
    }
    // An offset equal to the length is allowed, unlike for playback, so a recording can begin
    // right behind the last frame.
    if (offset > m_document.lengthInFrames()) {
        VESK_WARN("record position out of bounds!");
        return;
    }
    const auto recorder = audioRecorder();
    if (!recorder) return;
    recorder->setRecordingPositionInFrames(offset);
    m_transportState = State::Recording;
    recorder->startRecording();
    m_document.performEventCallback(m_document.m_onRecordingStarted);
}

void DeviceTransport::stop() {
    // Idle is set before anything else, so a stop called again from a callback finds nothing to
    // do; the old state, kept aside, picks the branch.
    const State was = m_transportState;
    m_transportState = State::Idle;
    if (was == State::Recording) {
        // Everything captured is in the clip when the recorder's stop returns.
        if (m_audioRecorder) m_audioRecorder->stopRecording();
        // The revision must follow stopRecording, or the last captured frames could be missing
        // from it. The recorder is destroyed last, so the stopped callback can still read its
        // position.
        m_document.saveRevision("Recording");
        m_document.performEventCallback(m_document.m_onRecordingStopped);
        destroyRecordingDeviceAndRecorder();
    } else if (was == State::Playing) {
        if (m_audioPlayer) m_audioPlayer->stop();
        m_document.performEventCallback(m_document.m_onPlaybackStopped);
    }
}

// Makes the player, and with it a started device, when there is none; 0 can also mean that no
// player could be made.
Int64 DeviceTransport::playbackPositionInFrames() {
    const auto player = audioPlayer();
    return player ? player->playbackPositionInFrames() : 0;
}

double DeviceTransport::playbackPositionInSeconds() {
    const auto player = audioPlayer();
    if (!player) return 0;
    // Dividing as double keeps parts of a second: 66150 frames at 44100 Hz give 1.5.
    return static_cast<double>(player->playbackPositionInFrames()) /
           static_cast<double>(m_document.audioClip()->audioFormat().sampleRate);
}

void DeviceTransport::setPlaybackPositionInFrames(Int64 position) {
    if (position > m_document.lengthInFrames()) return;
    if (const auto player = audioPlayer()) player->setPlaybackPositionInFrames(position);
}

Int64 DeviceTransport::recordingPositionInFrames() {
    const auto recorder = audioRecorder();
    return recorder ? recorder->recordingPositionInFrames() : 0;
}

double DeviceTransport::recordingPositionInSeconds() {
    const auto recorder = audioRecorder();
    if (!recorder) return 0;
    return static_cast<double>(recorder->recordingPositionInFrames()) /
           static_cast<double>(recorder->sink()->audioFormat().sampleRate);
}

void DeviceTransport::setRecordingPositionInFrames(Int64 position) {
    if (const auto recorder = audioRecorder()) recorder->setRecordingPositionInFrames(position);
}

// The level and peak getters ask the device, not the player or recorder, and read 0 when it cannot
// be made.
float DeviceTransport::playbackLevelForChannel(Int32 channel) {
    const auto device = playbackDevice();
    return device ? device->levelForChannel(channel) : 0.0f;
}

float DeviceTransport::playbackPeakForChannel(Int32 channel) {
    const auto device = playbackDevice();
    return device ? device->peakForChannel(channel) : 0.0f;
}

float DeviceTransport::recordingLevelForchannel(Int32 channel) {
    const auto device = recordingDevice();
    return device ? device->levelForChannel(channel) : 0.0f;
}

float DeviceTransport::recordingPeakForchannel(Int32 channel) {
    const auto device = recordingDevice();
    return device ? device->peakForChannel(channel) : 0.0f;
}

// A live player's own volume wins and is copied into the member, which answers once the player is
// gone and sets the volume of the next run.
float DeviceTransport::playbackVolume() {
    if (m_audioPlayer) m_playbackVolume = m_audioPlayer->volume();
    return m_playbackVolume;
}

void DeviceTransport::setPlaybackVolume(float volume) {
    if (m_audioPlayer) m_audioPlayer->setVolume(volume);
    m_playbackVolume = volume;
}

void DeviceTransport::addEffectToDSPChain(const std::shared_ptr<AudioEffect>& effect) {
    if (!effect) return;
    if (m_transportState == State::Recording) {
        VESK_WARN("can't add an effect to dsp chain when recording!");
        return;
    }
    // The effect stays in the chain even when no device can be made; the next playback device
    // receives it on creation.
    m_dspChain.push_back(effect);
    if (const auto device = playbackDevice()) device->setEffectChain(m_dspChain);
}

void DeviceTransport::removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>& effect) {
    if (!effect) return;
    // Every entry equal to this effect goes, so one call undoes repeated adds.
    std::erase(m_dspChain, effect);
    if (const auto device = playbackDevice()) device->setEffectChain(m_dspChain);
}

void DeviceTransport::emptyDSPChain() {
    m_dspChain.clear();
    if (const auto device = playbackDevice()) device->setEffectChain(m_dspChain);
}

void DeviceTransport::addAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe) {
    m_probeChain.push_back(probe);
    handProbeChainToDevices();
}

void DeviceTransport::removeAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe) {
    std::erase(m_probeChain, probe);
    handProbeChainToDevices();
}

void DeviceTransport::emptyProbeChain() {
    m_probeChain.clear();
    handProbeChainToDevices();
}

// The whole chain is sent again after each change, because the devices hold copies. Absent devices
// are made on the way, so changing probes can open both and start the playback one.
void DeviceTransport::handProbeChainToDevices() {
    if (const auto device = recordingDevice()) device->setProbeChain(m_probeChain);
    if (const auto device = playbackDevice()) device->setProbeChain(m_probeChain);
}

// Only this object's references are dropped: a device or player that a caller still holds lives
// until that caller lets go.
void DeviceTransport::destroyPlaybackDeviceAndPlayer() {
    m_audioPlayer.reset();
    m_playbackDevice.reset();
}

void DeviceTransport::destroyRecordingDeviceAndRecorder() {
    m_audioRecorder.reset();
    m_recordingDevice.reset();
}

} // namespace v1_vesk
