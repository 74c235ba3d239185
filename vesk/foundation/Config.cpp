#include "vesk/foundation/Config.h"

#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/Log.h"

namespace vesk::cfg {

SysConfig g_syscfg;

SysConfig::SysConfig(SysConfig&& other) noexcept
    : waveDocumentFileExtensions(std::move(other.waveDocumentFileExtensions)),
      waveDocumentHumanReadableName(std::move(other.waveDocumentHumanReadableName)),
      multiTrackProjectFileExtension(std::move(other.multiTrackProjectFileExtension)),
      multiTrackProjectHumanReadableName(std::move(other.multiTrackProjectHumanReadableName)),
      inputAudioDeviceID(other.inputAudioDeviceID.load()),
      outputAudioDeviceID(other.outputAudioDeviceID.load()),
      supportEmailAddress(std::move(other.supportEmailAddress)) {}

SysConfig& SysConfig::operator=(SysConfig&& other) noexcept {
    waveDocumentFileExtensions = std::move(other.waveDocumentFileExtensions);
    waveDocumentHumanReadableName = std::move(other.waveDocumentHumanReadableName);
    multiTrackProjectFileExtension = std::move(other.multiTrackProjectFileExtension);
    multiTrackProjectHumanReadableName = std::move(other.multiTrackProjectHumanReadableName);
    inputAudioDeviceID = other.inputAudioDeviceID.load();
    outputAudioDeviceID = other.outputAudioDeviceID.load();
    supportEmailAddress = std::move(other.supportEmailAddress);
    return *this;
}

namespace {

// A device id is kept only while its device exists; a failure records "none".
bool chooseDevice(devices::AudioDeviceID id, bool (*create)(devices::AudioDeviceID, pxo::Error&),
                  std::atomic<devices::AudioDeviceID>& stored, pxo::Error& error) {
    if (create(id, error)) {
        stored = id;
        return true;
    }
    stored = devices::kNoAudioDevice;
    return false;
}

} // namespace

bool init(pxo::Error& error) {
    g_syscfg = SysConfig();
    setWaveDocumentFileExtensions({Path("rix2")});
    setWaveDocumentHumanReadableName("Vesk Audio File Version 2 (.rix2)");
    setMultiTrackProjectFileExtension(Path("zolp"));
    setMultiTrackProjectHumanReadableName("Vesk Multi Track Project (.zolp)");

    const devices::AudioDeviceID input = devices::defaultInputDeviceID();
    if (!chooseDevice(input, devices::createInputDevice, g_syscfg.inputAudioDeviceID, error))
        VESK_WARN("couldn't create input device with id %i", static_cast<int>(input));
    const devices::AudioDeviceID output = devices::defaultOutputDeviceID();
    if (!chooseDevice(output, devices::createOutputDevice, g_syscfg.outputAudioDeviceID, error))
        VESK_WARN("couldn't create output device with id %i", static_cast<int>(output));

    g_AUCache = std::make_shared<AUCache>();
    return true;
}

void setWaveDocumentFileExtensions(std::vector<Path> extensions) {
    g_syscfg.waveDocumentFileExtensions = std::move(extensions);
}
std::vector<Path> waveDocumentFileExtensions() {
    return g_syscfg.waveDocumentFileExtensions;
}

void setWaveDocumentHumanReadableName(std::string name) {
    g_syscfg.waveDocumentHumanReadableName = std::move(name);
}
std::string waveDocumentHumanReadableName() {
    return g_syscfg.waveDocumentHumanReadableName;
}

void setMultiTrackProjectFileExtension(Path extension) {
    g_syscfg.multiTrackProjectFileExtension = std::move(extension);
}
Path multiTrackProjectFileExtension() {
    return g_syscfg.multiTrackProjectFileExtension;
}

void setMultiTrackProjectHumanReadableName(std::string name) {
    g_syscfg.multiTrackProjectHumanReadableName = std::move(name);
}
std::string multiTrackProjectHumanReadableName() {
    return g_syscfg.multiTrackProjectHumanReadableName;
}

bool setInputAudioDevice(devices::AudioDeviceID id, pxo::Error& error) {
    if (id == g_syscfg.inputAudioDeviceID && (devices::g_inputDevice || id == devices::kNoAudioDevice))
        return true;
    return chooseDevice(id, devices::createInputDevice, g_syscfg.inputAudioDeviceID, error);
}

bool setOutputAudioDevice(devices::AudioDeviceID id, pxo::Error& error) {
    if (id == g_syscfg.outputAudioDeviceID && (devices::g_outputDevice || id == devices::kNoAudioDevice))
        return true;
    return chooseDevice(id, devices::createOutputDevice, g_syscfg.outputAudioDeviceID, error);
}

devices::AudioDeviceID inputAudioDeviceID() {
    return g_syscfg.inputAudioDeviceID;
}
devices::AudioDeviceID outputAudioDeviceID() {
    return g_syscfg.outputAudioDeviceID;
}
bool hasInputAudioDevice() {
    return g_syscfg.inputAudioDeviceID != devices::kNoAudioDevice;
}
bool hasOutputAudioDevice() {
    return g_syscfg.outputAudioDeviceID != devices::kNoAudioDevice;
}

void setSupportEmailAddress(std::string address) {
    g_syscfg.supportEmailAddress = std::move(address);
}
std::string supportEmailAddress() {
    return g_syscfg.supportEmailAddress;
}

} // namespace vesk::cfg
