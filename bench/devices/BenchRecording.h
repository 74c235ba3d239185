// A recording as a document makes one: a clip in a temporary folder, a recording device on the
// input and a recorder between them. Everything, the folder too, goes with the object. And the
// counters of the waits a recording benchmark measures.
#pragma once

#include "vesk/devices/AudioRecorder.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

struct BenchRecording {
    BenchRecording(const vesk::AudioFormat& format, vesk::devices::AudioDeviceID input)
        : folder(vesk::utils::fs::tempFilePathWithFileExtension("recordingbench")) {
        vesk::utils::fs::createDir(folder);
        pxo::Error error;
        prepared = clip->createAtPath(folder.pathByAppendingPathComponent("clip"), format) &&
                   device->initWithRecordingDeviceDescription(
                       vesk::RecordingDeviceDescription::recordingDevice(format, input)) &&
                   recorder->initWithDeviceAndAudioSource(device, clip, 0, error);
    }
    ~BenchRecording() {
        recorder.reset();
        device.reset();
        clip.reset();
        vesk::utils::fs::deleteItemAtPath(folder);
    }
    BenchRecording(const BenchRecording&) = delete;
    BenchRecording& operator=(const BenchRecording&) = delete;

    vesk::Path folder;
    std::shared_ptr<vesk::AudioClip> clip = std::make_shared<vesk::AudioClip>();
    std::shared_ptr<vesk::RecordingDevice> device = std::make_shared<vesk::RecordingDevice>();
    std::shared_ptr<vesk::AudioRecorder> recorder = std::make_shared<vesk::AudioRecorder>();
    bool prepared = false; // the clip, the device and the recorder were made
};

// "mean_ms" and "max_ms" of the waits, in ms; nothing when there are none.
inline void reportWaits(benchmark::State& state, const std::vector<double>& waits) {
    if (waits.empty()) return;
    double sum = 0;
    for (double wait : waits)
        sum += wait;
    state.counters["mean_ms"] = sum / static_cast<double>(waits.size());
    state.counters["max_ms"] = *std::max_element(waits.begin(), waits.end());
}
