#include "vesk/document/DeviceTransport.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/AudioPlayer.h"
#include "vesk/devices/AudioRecorder.h"
#include "vesk/devices/DeviceRelease.h"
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
#include <utility>

namespace vesk {

namespace {

// Initialises the device on the chosen id or, when that fails, on the system's default device.
// False when neither works, with the chosen device's error, or the missing-device error when the
// system has no default and the chosen device's error does not say why (a server gone or silent
// leaves no default either, and is the better reason).
template <typename Device, typename Description>
bool initOnChosenOrDefaultDevice(Device& device, bool (Device::*init)(const Description&),
                                 Description description, devices::AudioDeviceID (*defaultDeviceID)(),
                                 pxo::Error (*noDeviceError)(), const char* role, const char* direction,
                                 pxo::Error& error) {
    if ((device.*init)(description)) return true;
    error = device.lastError();
    VESK_TRACE("couldn't create %s device. trying default device as fallback ...", role);
    description.deviceID = defaultDeviceID();
    if (description.deviceID == devices::kNoAudioDevice) {
        if (!error.causedOutsideProgram()) error = noDeviceError();
        VESK_TRACE("default device fallback failed!");
        return false;
    }
    if (!(device.*init)(description)) {
        VESK_TRACE("default device fallback failed!");
        return false;
    }
    VESK_TRACE("ok, using default device as %s!", direction);
    return true;
}

// Finds and opens the run's playback device; touches no transport or document state, so it may run
// on any thread. Empty with `error` set when it cannot.
std::shared_ptr<PlaybackDevice> openPlaybackDevice(const PlaybackDeviceDescription& description,
                                                   const PlaybackDevice::EffectChain& effectChain,
                                                   PlaybackDevice::LossCallback lost, pxo::Error& error) {
    auto device = std::make_shared<PlaybackDevice>();
    if (!initOnChosenOrDefaultDevice(*device, &PlaybackDevice::initWithPlaybackDeviceDescription, description,
                                     devices::defaultOutputDeviceID, devices::noOutputDeviceError, "playback",
                                     "output", error))
        return nullptr;
    device->OnStreamLost(std::move(lost));
    device->setEffectChain(effectChain);
    (void)device->setPlaybackRate(1.0f);
    return device;
}

// Finds and opens the run's recording device; any thread, as above.
std::shared_ptr<RecordingDevice> openRecordingDevice(const RecordingDeviceDescription& description,
                                                     pxo::Error& error) {
    auto device = std::make_shared<RecordingDevice>();
    if (!initOnChosenOrDefaultDevice(*device, &RecordingDevice::initWithRecordingDeviceDescription,
                                     description, devices::defaultInputDeviceID, devices::noInputDeviceError,
                                     "recording", "input", error))
        return nullptr;
    return device;
}

// A recorder on the device, into the clip revision from `position`; any thread, as above.
std::shared_ptr<AudioRecorder> makeRecorder(const std::shared_ptr<RecordingDevice>& device,
                                            const std::shared_ptr<AudioClip>& clip,
                                            AudioClipRevisionID clipRevision, pxo::Error& error) {
    auto recorder = std::make_shared<AudioRecorder>();
    if (!recorder->initWithDeviceAndAudioSource(device, clip, clipRevision, error)) return nullptr;
    return recorder;
}

// The run's volume, rate and channel mutes on its player; any thread that owns the player.
void applyToPlayer(AudioPlayer& player, const PlaybackSettings& settings) {
    (void)player.setVolume(settings.volume);
    (void)player.setPlaybackRate(settings.rate);
    for (const auto& [channel, muted] : settings.mutes)
        player.setChannelMuted(channel, muted);
}

// Counts a start as over, and wakes a worker waiting for it, when its last step on the main queue
// has run, whatever it found.
struct StartInFlight {
    explicit StartInFlight(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
    ~StartInFlight() {
        count->fetch_sub(1);
        count->notify_all();
    }
    std::shared_ptr<std::atomic<int>> count;
};

} // namespace

// What starting a playback run needs from the document, read on the main thread at the press.
struct DeviceTransport::PlaybackPlan {
    WaveDocumentRevisionID revision{0};
    Range range;
    PlaybackDeviceDescription description;
    PlaybackSettings settings;
    bool looping = false;
    std::shared_ptr<AudioClip> clip;
    AudioClipRevisionID clipRevision{0};
    Int64 length = 0;
    std::function<std::shared_ptr<WaveDocument>()> current;
    std::function<void(const pxo::Error&)> lost;
};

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
    m_standby.reset();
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

template <typename Open, typename Begin, typename Drop>
void DeviceTransport::startElsewhere(Open open, Begin begin, Drop drop) {
    m_holdsRun = true;
    m_starting = true;
    dispatch::globalQueue()->async(
        [this, current = currentRun(), inFlight = startInFlight(), open, begin, drop] {
            pxo::Error error;
            auto started = open(error);
            dispatch::mainQueue()->async(
                [this, current, inFlight, started = std::move(started), error, begin, drop] {
                    const StartInFlight ends(inFlight);
                    // A run paused, stopped or torn down meanwhile is gone: so is what was opened for it.
                    if (!current()) {
                        drop(started);
                        return;
                    }
                    m_starting = false;
                    begin(started, error);
                });
        });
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
    if (!devices::openingDevicesMayWait()) {
        pxo::Error error;
        auto started = startPlayback(playbackPlan(revision, range), error);
        return beginPlayback(range, std::move(started), std::move(error));
    }
    m_lastPlayedRange = range;
    m_state = TransportState::Playing;
    startElsewhere([this, plan = playbackPlan(revision, range)](
                       pxo::Error& error) { return startPlayback(plan, error); },
                   [this, range](const StartedPlayback& started, const pxo::Error& error) {
                       (void)beginPlayback(range, started, error);
                       // Settings changed while the device was opened elsewhere reach the run now.
                       applyPlaybackSettings(m_document.playbackSettings());
                       applyLooping(m_document.looping());
                   },
                   [](const StartedPlayback& started) {
                       if (started.device) started.device->stop();
                   });
    return true;
}

DeviceTransport::PlaybackPlan DeviceTransport::playbackPlan(WaveDocumentRevisionID revision, Range range) {
    PlaybackPlan plan;
    plan.revision = revision;
    plan.range = range;
    plan.description = playbackDescription(revision);
    plan.settings = m_document.playbackSettings();
    plan.looping = m_document.looping();
    plan.clip = m_document.audioClip();
    plan.clipRevision = m_document.audioClipRevisionIDByDocumentRevisionID(revision);
    plan.length = m_document.lengthInFrames(revision);
    plan.current = currentRun();
    plan.lost = playbackLossHandler();
    return plan;
}

DeviceTransport::StartedPlayback DeviceTransport::startPlayback(const PlaybackPlan& plan, pxo::Error& error) {
    auto device = openPlaybackDevice(plan.description, plan.settings.effectChain, plan.lost, error);
    if (!device) return {};
    auto player = std::make_shared<AudioPlayer>();
    if (!player->initWithDeviceAndAudioSource(device, plan.clip, plan.clipRevision, error)) return {};
    player->OnPlaybackDidReachEnd([this, current = plan.current, revision = plan.revision] {
        if (auto owner = current()) playerDidReachEnd(revision);
    });
    player->OnPlaybackPositionDidChange([this, current = plan.current, length = plan.length](Int64 position) {
        if (auto owner = current()) playerDidChangePosition(position, length);
    });
    applyToPlayer(*player, plan.settings);
    player->setLooping(plan.looping);
    if (!player->play(plan.range, error)) return {std::move(device), std::move(player), false};
    if (!device->start()) {
        VESK_WARN("can't start playback device!");
        error = device->lastError(); // the start failure, never an empty error
        return {};
    }
    return {std::move(device), std::move(player), true};
}

status DeviceTransport::beginPlayback(Range range, StartedPlayback started, pxo::Error error) {
    if (!started.player) {
        m_state = TransportState::Idle;
        m_holdsRun = false;
        return m_document.postError(error);
    }
    m_playbackDevice = std::move(started.device);
    m_player = std::move(started.player);
    m_holdsRun = true;
    m_lastPlayedRange = range;
    m_state = TransportState::Playing;
    // A player that refused to play keeps the run until pause or stop ends it.
    if (!started.playing) return m_document.postError(error);
    m_document.dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPlayback);
    return true;
}

status DeviceTransport::pause() {
    return pauseAt(std::chrono::steady_clock::now());
}

status DeviceTransport::pauseAt(std::chrono::steady_clock::time_point pressed) {
    const status paused = onMainThread([&] { return pause_main(pressed); });
    waitForAStartInFlight();
    return paused;
}

// A worker that ends the run (before it restructures the audio) finds it over on return: a
// recording that was still starting ends on the main queue once it has begun, so the worker
// waits for that here. The main thread never waits.
void DeviceTransport::waitForAStartInFlight() const {
    if (dispatch::isMainThread()) return;
    for (int inFlight = m_startsInFlight->load(); inFlight > 0; inFlight = m_startsInFlight->load())
        m_startsInFlight->wait(inFlight);
}

std::shared_ptr<std::atomic<int>> DeviceTransport::startInFlight() {
    m_startsInFlight->fetch_add(1);
    return m_startsInFlight;
}

status DeviceTransport::pause_main(std::chrono::steady_clock::time_point pressed) {
    if (m_state.load() == TransportState::Recording) return endRecording(pressed);
    if (m_starting) {
        // A playback run that has not begun ends without a word; its device is dropped once opened.
        m_starting = false;
        m_state = TransportState::Idle;
        destroyPlaybackDeviceAndPlayer();
        return true;
    }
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
    const status stopped = onMainThread([&]() -> status {
        if (m_starting && m_state.load() == TransportState::Recording) {
            m_pendingEnd = PendingEnd::Stop;
            return true;
        }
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
    waitForAStartInFlight();
    return stopped;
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
        if (m_starting && m_state.load() == TransportState::Playing) {
            m_starting = false;
            m_state = TransportState::Idle;
        }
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
        // A recording being started ends, and is released, once it has begun.
        if (m_starting && m_state.load() == TransportState::Recording) {
            if (m_pendingEnd == PendingEnd::None) m_pendingEnd = PendingEnd::Pause;
            return;
        }
        // A playback run is not the recorder's: dropping the recorder (a change of the input while
        // playing, or while a playback is starting) must not end the playback or drop its start.
        if (m_state.load() != TransportState::Playing) m_run.fetch_add(1);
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
    // An input standing by for this recording's device and format has its server reached: the
    // take begins at once, without waiting for the server.
    if (m_standby && m_standby->isStandingBy() && *m_standbyFor == recordingDescription(revision)) {
        pxo::Error error;
        auto device = std::exchange(m_standby, nullptr);
        m_standbyFor.reset();
        auto recorder = makeRecorder(device, m_document.audioClip(),
                                     m_document.audioClipRevisionIDByDocumentRevisionID(revision), error);
        if (recorder) {
            recorder->setRecordingPositionInFrames(position);
            reportFromRecorder(*recorder);
            m_recordingDevice = device;
            m_recorder = recorder;
            m_state = TransportState::Recording;
            m_recordingTarget = revision;
            m_holdsRun = true;
            const bool started = recorder->startRecording(error);
            return beginRecording(revision, {device, started ? recorder : nullptr}, std::move(error));
        }
    }
    if (!devices::openingDevicesMayWait()) {
        pxo::Error error;
        auto recorder = audioRecorder(revision, error);
        if (!recorder) return m_document.postError(error);
        recorder->setRecordingPositionInFrames(position);
        m_state = TransportState::Recording;
        m_recordingTarget = revision;
        const bool started = recorder->startRecording(error);
        return beginRecording(revision, {m_recordingDevice, started ? recorder : nullptr}, std::move(error));
    }
    m_state = TransportState::Recording;
    m_recordingTarget = revision;
    m_pendingEnd = PendingEnd::None;
    startElsewhere(
        [position, description = recordingDescription(revision), clip = m_document.audioClip(),
         clipRevision = m_document.audioClipRevisionIDByDocumentRevisionID(revision)](pxo::Error& error) {
            StartedRecording started;
            started.device = openRecordingDevice(description, error);
            auto recorder =
                started.device ? makeRecorder(started.device, clip, clipRevision, error) : nullptr;
            if (recorder) {
                recorder->setRecordingPositionInFrames(position);
                if (recorder->startRecording(error)) started.recorder = std::move(recorder);
            }
            return started;
        },
        [this, revision](const StartedRecording& started, const pxo::Error& error) {
            (void)beginRecording(revision, started, error);
        },
        [](const StartedRecording& started) {
            if (started.recorder) started.recorder->pauseRecording();
        });
    return true;
}

status DeviceTransport::beginRecording(WaveDocumentRevisionID revision, StartedRecording started,
                                       pxo::Error error) {
    if (!started.recorder) {
        // Made here but not started: the run stays until pause or stop ends it.
        if (m_recorder) return m_document.postError(error);
        // Accepted, then failed elsewhere: the run ends with its error, so whoever began
        // something for it hears that it is over.
        m_state = TransportState::Idle;
        m_holdsRun = false;
        m_pendingEnd = PendingEnd::None;
        const status failed = m_document.postError(error);
        m_document.dispatchEvent(WaveDocument::EventTypeOptDocRevID::DidEndRecording,
                                 pxo::optional<WaveDocumentRevisionID>(revision));
        return failed;
    }
    if (!m_recorder) {
        m_recordingDevice = started.device;
        m_recorder = started.recorder;
        reportFromRecorder(*m_recorder);
    }
    m_document.dispatchEvent(WaveDocument::EventTypeOptDocRevID::DidBeginRecording,
                             pxo::optional<WaveDocumentRevisionID>(revision));
    const PendingEnd pending = std::exchange(m_pendingEnd, PendingEnd::None);
    if (pending == PendingEnd::Pause) return pause_main();
    if (pending == PendingEnd::Stop) return stop();
    return true;
}

// A recorder that fails to stop does not keep the document recording.
status DeviceTransport::endRecording(std::chrono::steady_clock::time_point pressed) {
    if (m_starting) {
        // The run is being started: it ends once it has begun.
        if (m_pendingEnd == PendingEnd::None) m_pendingEnd = PendingEnd::Pause;
        return true;
    }
    pxo::Error error;
    auto recorder = audioRecorder(m_recordingTarget, error);
    if (!recorder) return m_document.postError(error);
    if (!recorder->stopRecording(error, pressed))
        utils::os::messageBox("Couldn't stop recording:", error.description);
    m_state = TransportState::Idle;
    m_document.m_cursor = recorder->recordingPosition();
    m_document.dispatchEvent(WaveDocument::EventTypeOptDocRevID::DidEndRecording,
                             pxo::optional<WaveDocumentRevisionID>(m_recordingTarget));
    destroyRecordingDeviceAndRecorder();
    refreshStandby();
    return true;
}

void DeviceTransport::applyPlaybackSettings(const PlaybackSettings& settings) {
    onMainThread([&] {
        if (m_player) applyToPlayer(*m_player, settings);
        if (m_playbackDevice) m_playbackDevice->setEffectChain(settings.effectChain);
    });
}

void DeviceTransport::keepInputReady(WaveDocumentRevisionID revision, bool ready) {
    m_standbyWanted = ready;
    m_standbyRevision = revision;
    refreshStandby();
}

bool DeviceTransport::isInputReady() const {
    return m_standby && m_standby->isStandingBy();
}

// Let go elsewhere: a new revision's format (an undo of a conversion) drops the input while the
// window waits to show the change, and the program's end waits for the release.
void DeviceTransport::dropStandby() {
    m_standbyFor.reset();
    devices::stopAndReleaseElsewhere(std::exchange(m_standby, nullptr));
}

void DeviceTransport::refreshStandby() {
    // A recording holds the input, and makes the standby again when it ends.
    if (m_state.load() == TransportState::Recording) return;
    // A choice of devices under way would keep this thread waiting: again once it has ended.
    if (cfg::deviceChoiceUnderWay()) {
        dispatch::globalQueue()->async([this, document = m_document.weak_from_this()] {
            cfg::waitForDeviceChoices();
            dispatch::mainQueue()->async([this, document] {
                const auto owner = document.lock();
                if (owner && owner->m_transport.get() == this) refreshStandby();
            });
        });
        return;
    }
    if (!m_standbyWanted) {
        ++m_standbyRequests; // a start under way is dropped when it ends
        dropStandby();
        return;
    }
    RecordingDeviceDescription wanted;
    try {
        wanted = recordingDescription(m_standbyRevision);
    } catch (const std::out_of_range&) {
        return; // a revision that has gone: the next wish names another
    }
    // The same input, standing by or being started, stays; one the server lost is made again.
    if (m_standbyFor && *m_standbyFor == wanted && (!m_standby || m_standby->isStandingBy())) return;
    dropStandby();
    if (wanted.deviceID == devices::kNoAudioDevice) return;
    const uint64_t request = ++m_standbyRequests;
    m_standbyFor = std::make_unique<RecordingDeviceDescription>(wanted);
    // Opening the input and reaching its server may wait for the sound server.
    dispatch::globalQueue()->async([this, wanted, request, document = m_document.weak_from_this()] {
        pxo::Error error;
        auto device = openRecordingDevice(wanted, error);
        if (device && !device->startStandby()) device = nullptr;
        // Moved: the main queue may be the last to hold it, and hands it on to be let go.
        dispatch::mainQueue()->async([this, device = std::move(device), request, document]() mutable {
            const auto owner = document.lock();
            if (owner && owner->m_transport.get() == this && request == m_standbyRequests) {
                if (device && m_state.load() != TransportState::Recording) {
                    m_standby = device;
                    return;
                }
                m_standbyFor.reset();
            }
            devices::stopAndReleaseElsewhere(std::move(device));
        });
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

RecordingDeviceDescription DeviceTransport::recordingDescription(WaveDocumentRevisionID revision) const {
    return RecordingDeviceDescription::recordingDevice(
        m_document.audioClip()->audioFormat(m_document.audioClipRevisionIDByDocumentRevisionID(revision)),
        cfg::inputAudioDeviceID());
}

PlaybackDeviceDescription DeviceTransport::playbackDescription(WaveDocumentRevisionID revision) const {
    const AudioClipRevisionID clipRevision = m_document.audioClipRevisionIDByDocumentRevisionID(revision);
    return PlaybackDeviceDescription::playbackDevice(m_document.audioClip()->audioFormat(clipRevision),
                                                     m_document.documentStateByID(revision).playbackFormat,
                                                     cfg::outputAudioDeviceID());
}

std::shared_ptr<RecordingDevice> DeviceTransport::recordingDevice(WaveDocumentRevisionID revision,
                                                                  pxo::Error& error) {
    if (m_recordingDevice) return m_recordingDevice;
    auto device = openRecordingDevice(recordingDescription(revision), error);
    if (device) m_recordingDevice = device;
    return device;
}

std::shared_ptr<AudioRecorder> DeviceTransport::audioRecorder(WaveDocumentRevisionID revision,
                                                              pxo::Error& error) {
    if (m_recorder) return m_recorder;
    auto device = recordingDevice(revision, error);
    if (!device) return nullptr;
    auto recorder = makeRecorder(device, m_document.audioClip(),
                                 m_document.audioClipRevisionIDByDocumentRevisionID(revision), error);
    if (!recorder) return nullptr;
    reportFromRecorder(*recorder);
    m_recorder = recorder;
    return recorder;
}

void DeviceTransport::reportFromRecorder(AudioRecorder& recorder) {
    auto current = currentRun();
    recorder.OnRecordingPositionDidChange([this, current](Int64 position) {
        if (auto owner = current()) {
            m_document.m_cursor = position;
            m_document.dispatchEvent(WaveDocument::EventTypeInt64::DidChangeRecordingPosition, position);
        }
    });
    // A full disk or a lost input ends the run as pause does; what was written stays.
    recorder.OnRecordingDidFail([this, current](const pxo::Error& failure) {
        if (auto owner = current()) {
            (void)pause_main();
            m_document.postError(failure);
        }
    });
}

// A lost output ends the run as pause does, with the reason shown.
std::function<void(const pxo::Error&)> DeviceTransport::playbackLossHandler() {
    return [this, current = currentRun()](const pxo::Error& failure) {
        dispatch::mainQueue()->async([this, current, failure] {
            if (auto owner = current()) {
                (void)pause_main();
                m_document.postError(failure);
            }
        });
    };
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
