/*
 * Chooses by visible length: at width 800 and 48000 Hz, raw to 3200 frames, averages to 240000.
 */
#include "morva/waveform/ZBWaveModes.h"

ZBWaveRenderingMode ZBWaveRenderingModeFor(int64_t length, double width, double sampleRate) {
    const double frames = static_cast<double>(length);
    if (frames <= 4.0 * width) return ZBWaveRenderingMode::RawSamples;
    if (frames <= 5.0 * sampleRate) return ZBWaveRenderingMode::Averages;
    return ZBWaveRenderingMode::PeakLevels;
}
