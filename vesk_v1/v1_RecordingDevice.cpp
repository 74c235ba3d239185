/*
 * Adds the older meters and probes to the engine's recording device, which captures and converts.
 * The device calls back through the tap at two points: captured() passes the blocks to the probes
 * as they arrive, and converted() measures them after conversion. The levels therefore describe
 * the converted audio, not what the probes see.
 */
#include "vesk_v1/v1_RecordingDevice.h"

#include "vesk_v1/v1_Utils.h"

namespace v1_vesk {

RecordingDevice::RecordingDevice() : m_device(kRingWrites) {}

RecordingDevice::~RecordingDevice() {
    // The capture thread and the conversion leave before the tap goes.
    if (m_device.isRunning()) (void)m_device.stop();
    m_device.setCaptureTap(nullptr);
}

bool RecordingDevice::initWithRecordingDeviceDescription(const RecordingDeviceDescription& description) {
    // No tap is registered while the device is set up and the meters are cleared; a failure
    // returns with it still detached.
    m_device.setCaptureTap(nullptr);
    if (!m_device.initWithRecordingDeviceDescription(description)) {
        const auto error = m_device.lastError();
        VESK_WARN("couldn't create input audio unit! (%s)", error.description.c_str());
        utils::os::deviceErrorBox("RecordingDevice", error);
        return false;
    }
    m_meters.reset();
    utils::log::log("trying %lu conv_buffer size in samples ...\n",
                    static_cast<unsigned long>(m_device.convertedRingCapacity()));
    utils::log::log("got %lu conv_buffer size in samples ...\n",
                    static_cast<unsigned long>(m_device.rawRingCapacity()));
    m_device.setCaptureTap(this);
    return true;
}

void RecordingDevice::start() {
    // No result reaches the caller: a stream that does not start shows only in the warning.
    if (!m_device.start())
        VESK_WARN("Error: %s (%s)", m_device.lastError().description.c_str(), "AudioOutputUnitStart failed");
}

void RecordingDevice::stop() {
    if (!m_device.stop())
        VESK_WARN("Error: %s (%s)", m_device.lastError().description.c_str(), "AudioOutputUnitStop failed");
}

void RecordingDevice::OnNewDataReady(NewDataCallback callback) {
    m_device.OnNewDataReady(std::move(callback));
}

void RecordingDevice::setProbeChain(const ProbeChain& chain) {
    m_probes.set(chain);
}

float RecordingDevice::levelForChannel(Int32 channel) const {
    // The meters have 32 slots whatever the device has, so a channel beyond the device's count
    // reads 0; a negative one passes this test and is turned away by the meters.
    return channel < channelCount() ? m_meters.level(channel) : 0.0f;
}

float RecordingDevice::peakForChannel(Int32 channel) const {
    return channel < channelCount() ? m_meters.peak(channel) : 0.0f;
}

void RecordingDevice::captured(const float* const* channels, Int32 channelCount, uint32_t frames) {
    m_probes.feed(channels, channelCount, frames);
}

// Conversion queue: the meters follow each converted block.
void RecordingDevice::converted(const SampleChunk& block) {
    // Each list is measured over its own length; an empty one leaves that channel's last reading
    // in place.
    for (size_t c = 0; c < block.size(); ++c)
        m_meters.measure(static_cast<Int32>(c), block[c].data(), static_cast<Int64>(block[c].size()));
}

} // namespace v1_vesk
