// The names of the application's registered user defaults, for every panel and controller that
// reads or writes one. RegisteredDefaults.cpp gives each its type and value.
#pragma once

namespace MorvaDefaultsKeys {

// The quoted text, not the constant's name, is the key under which a value is stored. A constant
// can be renamed freely, but after a change to its string, values saved earlier are no longer
// found. The prefixes follow no single scheme, so copy a string exactly as it stands and don't
// tidy it.
inline constexpr const char* kSilenceGeneratorDuration = "ZBSilenceGeneratorPanelController.duration";
inline constexpr const char* kSilenceGeneratorWriteMode = "ZBSilenceGeneratorPanelController.writeMode";
inline constexpr const char* kSilenceGeneratorLocationMode = "ZBSilenceGeneratorPanelController.locationMode";
inline constexpr const char* kSineGeneratorDuration = "ZBSineWaveGeneratorPanelController.duration";
inline constexpr const char* kSineGeneratorFrequency = "ZBSineWaveGeneratorPanelController.frequency";
inline constexpr const char* kSineGeneratorAmplitude = "ZBSineWaveGeneratorPanelController.amplitude";
inline constexpr const char* kSineGeneratorWriteMode = "ZBSineWaveGeneratorPanelController.writeMode";
inline constexpr const char* kSineGeneratorLocationMode = "ZBSineWaveGeneratorPanelController.locationMode";
inline constexpr const char* kOutputMixerGain = "OutputMixer.gain";
// The UIDs of the chosen devices; not registered: none chosen means the system's default.
inline constexpr const char* kInputDeviceUID = "InputDevice.UID";
inline constexpr const char* kOutputDeviceUID = "OutputDevice.UID";
// The part before the dot belongs to the key itself and stays as written even if the class it
// resembles is renamed.
inline constexpr const char* kNormalizeLevel = "ZBNormalizePanel.level";
inline constexpr const char* kAmplifyGain = "ZBAmplifyPanel.gain";
inline constexpr const char* kColorSchemeName = "ColorSchemeName";
// The last_ in these three strings is absent from the constants' names, so searching for the
// constant's wording won't find the stored key.
inline constexpr const char* kExportMetadata = "export.last_export_metadata";
inline constexpr const char* kExportShowFileInFinder = "export.last_show_file_in_finder";
inline constexpr const char* kExportIncludeTrackNumbers = "export.last_include_track_numbers";
inline constexpr const char* kDocumentSampleRate = "documentFormat.sampleRate";
inline constexpr const char* kDocumentBitDepth = "documentFormat.bitDepth";
inline constexpr const char* kDocumentChannelCount = "documentFormat.channelCount";
// These three differ from the documentFormat keys above only by the custom_ prefix. They are
// separate entries, so writing one set leaves the other unchanged.
inline constexpr const char* kCustomDocumentSampleRate = "custom_documentFormat.sampleRate";
inline constexpr const char* kCustomDocumentBitDepth = "custom_documentFormat.bitDepth";
inline constexpr const char* kCustomDocumentChannelCount = "custom_documentFormat.channelCount";
inline constexpr const char* kShowFeedbackButton = "showFeedbackButton";
inline constexpr const char* kWaveViewRefreshInterval = "waveView.refreshInterval";
inline constexpr const char* kWaveViewUpdateDuringRecording = "waveViewUpdateDuringRecording";
// For this key and the five after it, Seconds in the name stands for timeval in the string, and
// FormatIndex for idx.
inline constexpr const char* kLocationSeconds = "customLocationPanel_timeval";
inline constexpr const char* kLocationFormatIndex = "customLocationPanel_idx";
inline constexpr const char* kRangeBeginSeconds = "customRangePanel_begin_timeval";
inline constexpr const char* kRangeBeginFormatIndex = "customRangePanel_begin_idx";
// The range's begin and end have separate entries for both value and format index, so each end can
// keep its own format.
inline constexpr const char* kRangeEndSeconds = "customRangePanel_end_timeval";
inline constexpr const char* kRangeEndFormatIndex = "customRangePanel_end_idx";
inline constexpr const char* kShowSplashScreen = "ShowSplashScreen";

} // namespace MorvaDefaultsKeys
