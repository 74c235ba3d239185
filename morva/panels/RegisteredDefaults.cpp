/*
 * Builds the table of fallback settings afresh on each call and returns it by value, keeping no
 * state. Three small helpers fix the kind of each number or flag before it goes into the
 * dictionary, so the kind is readable at the entry itself.
 */
#include "morva/panels/RegisteredDefaults.h"

#include "morva/panels/MorvaDefaultsKeys.h"

#include <cstdint>

foundation::PlistValue::Dictionary morvaRegisteredDefaults() {
    using namespace MorvaDefaultsKeys;
    // Float settings are registered as reals, integer settings as integers: each reader uses the
    // accessor of its own type, so a value stored later as the other kind still reads right.
    const auto real = [](double value) { return foundation::PlistValue(value); };
    // The parameter type does the work: a plain 0 arrives here as a 64-bit integer, while the same
    // 0 given to the helper above would be stored as a real.
    const auto integer = [](int64_t value) { return foundation::PlistValue(value); };
    const auto boolean = [](bool value) { return foundation::PlistValue(value); };
    // A new entry needs the helper that matches its reader, not the look of its number: the sine
    // frequency 50.0 is a real although it is whole, the sample rate 44100 an integer.
    return {
        {kSilenceGeneratorDuration, real(1.0)},
        {kSilenceGeneratorWriteMode, integer(0)},
        {kSilenceGeneratorLocationMode, integer(0)},
        {kSineGeneratorDuration, real(1.0)},
        {kSineGeneratorFrequency, real(50.0)},
        {kSineGeneratorAmplitude, real(-3.0)},
        {kSineGeneratorWriteMode, integer(0)},
        {kSineGeneratorLocationMode, integer(0)},
        {kOutputMixerGain, real(1.0)},
        {kNormalizeLevel, real(0.0)},
        {kAmplifyGain, real(0.0)},
        {kColorSchemeName, foundation::PlistValue("Default")},
        {kExportMetadata, boolean(true)},
        {kExportShowFileInFinder, boolean(true)},
        {kExportIncludeTrackNumbers, boolean(true)},
        {kDocumentSampleRate, integer(44100)},
        {kDocumentBitDepth, integer(16)},
        {kDocumentChannelCount, integer(2)},
        {kCustomDocumentSampleRate, integer(44100)},
        {kCustomDocumentBitDepth, integer(16)},
        {kCustomDocumentChannelCount, integer(2)},
        {kShowFeedbackButton, boolean(true)},
        {kWaveViewRefreshInterval, integer(60)},
        {kWaveViewUpdateDuringRecording, boolean(true)},
        {kLocationSeconds, integer(0)},
        {kLocationFormatIndex, integer(0)},
        {kRangeBeginSeconds, integer(0)},
        {kRangeBeginFormatIndex, integer(0)},
        {kRangeEndSeconds, integer(0)},
        {kRangeEndFormatIndex, integer(0)},
        {kShowSplashScreen, boolean(true)},
    };
}
