/*
 * Judges an audio format against three related rules and words the refusal. Documents and exports
 * share one test of channel count and sample rate, to which an export adds its list of sample
 * widths, while opening a bundle tests the rate and then the width. The two optional-returning
 * checks answer nothing for an acceptable format and otherwise an error carrying the caller's code
 * and source location.
 */
#include "vesk/document/DocumentFormatLimits.h"

#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk/storage/AudioClip.h"

#include <cstdio>
#include <string>

namespace vesk {

namespace {

// Gives for example "48000 Hz, 9 channels, 4 bytes per sample"; snprintf cuts the text at the
// buffer's end rather than overrunning it.
std::string describe(const AudioFormat& format) {
    char text[128];
    std::snprintf(text, sizeof text, "%.10g Hz, %d channels, %d bytes per sample",
                  static_cast<double>(format.sampleRate), format.channelCount, format.bytePerSample);
    return text;
}

// The messages below spell these limits out in words, so a change here needs the same change
// there.
bool withinDocumentLimits(const AudioFormat& format) {
    return format.channelCount >= 1 && format.channelCount <= kAudioClipChannelSlots &&
           isReadableFileSampleRate(format.sampleRate);
}

} // namespace

std::optional<pxo::Error> documentFormatProblem(const AudioFormat& format, Int32 code,
                                                std::source_location where) {
    // The sample width plays no part in this decision, though the error text still mentions it.
    if (withinDocumentLimits(format)) return std::nullopt;
    // Such a format only ever comes from a file: the program makes none.
    char shape[96];
    std::snprintf(shape, sizeof shape, "%d channels at %.10g Hz", format.channelCount,
                  static_cast<double>(format.sampleRate));
    return pxo::Error(code, pxo::errorContext(where),
                      "The audio format " + describe(format) +
                          " is not supported: a document holds 1 to 8 channels at 1 Hz to 768 kHz.")
        .because(pxo::Cause::File,
                 std::string("The audio has ") + shape +
                     ", but a Morva document holds 1 to 8 channels at "
                     "1 Hz to 768 kHz.",
                 "Convert it to fewer channels or another rate in another program, then open the copy.");
}

status checkBundleAudioFormat(const AudioFormat& format, const Path& path) {
    // The rate is tested first, so a bundle wrong in both respects reports its rate.
    if (auto rate = checkFileSampleRate(format.sampleRate, path.string()); !rate) return rate;
    if (format.bytePerSample != 4)
        return PXO_ERROR(kBundleSampleWidthError, "The document at '" + path.string() + "' stores " +
                                                      std::to_string(format.bytePerSample) +
                                                      " bytes per sample; a document stores 4.");
    return true;
}

// Works by code alone, so a new refusal in checkBundleAudioFormat needs its code added here too.
bool isBundleFormatRefusal(const pxo::Error& error) {
    return error.code == kUnreadableSampleRateError || error.code == kBundleSampleWidthError;
}

std::optional<pxo::Error> exportFormatProblem(const AudioFormat& format, Int32 code,
                                              std::source_location where) {
    const Int32 width = format.bytePerSample;
    // A width of 3 passes and 5 is refused, even when channels and rate are within limits.
    const bool knownWidth = width == 1 || width == 2 || width == 3 || width == 4 || width == 8;
    if (knownWidth && withinDocumentLimits(format)) return std::nullopt;
    return pxo::Error(code, pxo::errorContext(where),
                      "Can not export in the audio format " + describe(format) +
                          ": a sound file is written with 1 to 8 channels at 1 Hz to 768 kHz and 1, 2, 3, 4 "
                          "or 8 bytes per sample.");
}

} // namespace vesk
