/*
 * Builds the errors the project posts when it turns a command down, with a separate function for
 * each kind of refusal. A function puts the refused value into a sentence, and projectError joins
 * that text with a code and the caller's signature. Nothing here checks a value or posts an error:
 * the caller decides that a value is refused, calls the matching function and passes the result
 * on. No state is kept between calls, so they can come in any order.
 */
#include "morva/project/MorvaProjectError.h"

#include <sstream>

namespace morva {
namespace {

// The file and line recorded are those of this helper, because the macros expand here. What tells
// one raising place from another is the signature, so callers pass their own.
pxo::Error projectError(const char* signature, ProjectErrorCode code, const std::string& description) {
    return pxo::Error(static_cast<int32_t>(code), pxo::errorContext(signature, __FILE__, __LINE__),
                      description);
}

// The range is printed half-open, so its end is the first frame outside: frames 100 to 149 on
// channels 0 and 1 read "[100, 150) on channels {0, 1}". An empty channel list prints as "channels
// {}", which keeps it distinct from "all channels".
std::string describe(const vesk::Range& range) {
    std::ostringstream text;
    text << "[" << range.begin() << ", " << range.end() << ") on ";
    if (range.m_validForAllChanels) {
        text << "all channels";
    } else {
        text << "channels {";
        for (size_t i = 0; i < range.m_validChannels.size(); ++i)
            text << (i ? ", " : "") << range.m_validChannels[i];
        text << "}";
    }
    return text.str();
}

} // namespace

pxo::Error unknownRevisionError(const char* signature, vesk::WaveDocumentRevisionID revision) {
    return projectError(signature, ProjectErrorCode::UnknownRevision,
                        "The document has no revision " + std::to_string(revision.value) + "!");
}

pxo::Error busyError(const char* signature, const std::string& command) {
    return projectError(signature, ProjectErrorCode::Busy,
                        "Another long operation is still running; " + command + " has to wait for it!");
}

pxo::Error invalidRangeError(const char* signature, const vesk::Range& range, vesk::Int64 channelCount) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        "The range " + describe(range) + " is not valid in a document of " +
                            std::to_string(channelCount) + " channels!");
}

pxo::Error outsideDocumentError(const char* signature, const std::string& subject, vesk::Int64 location,
                                vesk::Int64 length, vesk::Int64 documentLength) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        subject + " at " + std::to_string(location) + " with length " +
                            std::to_string(length) + " does not lie inside the document's " +
                            std::to_string(documentLength) + " frames!");
}

// Shares the InvalidRange code with the range, crop and generator refusals, so only the text tells
// a duplicate id from those.
pxo::Error duplicateMarkerIDError(const char* signature, vesk::Int64 markerID) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        "Two markers have the id " + std::to_string(markerID) + "!");
}

pxo::Error cropOnSomeChannelsError(const char* signature, const vesk::Range& range) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        "Crop needs a selection on all channels, not " + describe(range) + "!");
}

pxo::Error generatorSpanError(const char* signature, vesk::Int64 start, vesk::Int64 length,
                              vesk::Int64 documentLength) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        "A generator cannot write " + std::to_string(length) + " frames at frame " +
                            std::to_string(start) + " of a document of " + std::to_string(documentLength) +
                            " frames!");
}

pxo::Error generatorTotalError(const char* signature, vesk::Int64 total) {
    return projectError(signature, ProjectErrorCode::InvalidRange,
                        "A generator around the document needs at least 2 frames, not " +
                            std::to_string(total) + "!");
}

// The upper bound follows from whole-byte division: 39 / 8 is still 4 bytes, while 40 / 8 would be
// 5.
pxo::Error bitDepthError(const char* signature, vesk::Int64 bits) {
    return projectError(signature, ProjectErrorCode::InvalidBitDepth,
                        "A bit depth of " + std::to_string(bits) +
                            " bits is not supported (8 to 39: 1 to 4 bytes)!");
}

// A stream prints a whole rate without decimals, 44100 where std::to_string would give
// 44100.000000.
pxo::Error sampleRateError(const char* signature, float rate) {
    std::ostringstream text;
    text << "A sample rate of " << rate << " Hz is not supported (1 to 384000 Hz)!";
    return projectError(signature, ProjectErrorCode::InvalidSampleRate, text.str());
}

pxo::Error parameterError(const char* signature, const std::string& what) {
    return projectError(signature, ProjectErrorCode::InvalidParameter, what + " cannot be applied!");
}

pxo::Error effectFormatError(const char* signature, const std::string& effectName,
                             const vesk::AudioFormat& format, const std::string& reason) {
    // One channel reads "mono", two read "stereo", and another count is spelled out, such as
    // "6-channel".
    const std::string channels = format.channelCount == 1 ? "mono"
                                 : format.channelCount == 2
                                     ? "stereo"
                                     : std::to_string(format.channelCount) + "-channel";
    // The effect's own text stays the description, while the attached cause holds the sentence and
    // the advice meant for the user. The cast drops any fraction of the rate, so 44100.0 prints as
    // 44100.
    return projectError(signature, ProjectErrorCode::EffectFormat, reason)
        .because(pxo::Cause::File,
                 "\u201c" + effectName + "\u201d cannot play the document's sound as it is now (" + channels +
                     ", " + std::to_string(static_cast<long>(format.sampleRate)) +
                     " Hz), so it was taken out of the effects that play.",
                 "To use it again, undo the change and add it in the Effect Rack, or choose an effect "
                 "that takes this sound.");
}

} // namespace morva
