#pragma once
// The waveform view's two mode numbers, kept apart from each other and from the engine's own
// WaveFormMode: what kind of data draws the visible range, and what the view shows while recording.
// Plain values, any thread.

#include <cstdint>

// What draws the waveform: the peak pyramid, averages fetched per point, or raw samples.
enum class ZBWaveRenderingMode : int32_t { PeakLevels = 0, Averages = 1, RawSamples = 2 };

// Set by the controller with switchMode: normal, recording with the live waveform, or recording
// without it (a banner instead of the waveform, no cursor).
enum class ZBWaveDisplayMode : int32_t { Normal = 0, RecordingLive = 1, RecordingHidden = 2 };

// Raw samples up to four frames per point of `width` (the whole view, scale included), averages up
// to five seconds at `sampleRate`, the pyramid beyond.
ZBWaveRenderingMode ZBWaveRenderingModeFor(int64_t length, double width, double sampleRate);
