/*
 * Opens a sound file through the platform audio-file layer and answers questions about its format,
 * tags and length. inspectFile has to succeed first: it opens the file, takes its stream
 * description, checks the sample rate and loads the tag dictionary last, so a filled m_info means
 * that m_file is open and described. The tag, format and length answers give an error while m_info
 * is empty. Track number and year are cut out of the raw tag text that textForKey finds. isAIFFC
 * stands apart and reads the header bytes from the path itself.
 */
#include "vesk/audiofile/CoreAudioFileInspector.h"

#include "platform/foundation/File.h"
#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <cstdlib>
#include <cstring>
#include <source_location>
#include <vector>

namespace vesk {

namespace {

// Every field between slashes, empty ones included ("3/" gives "3" and "").
std::vector<std::string> components(const std::string& text, char separator) {
    // Starts with one empty field, so even an empty text gives one field and callers may read
    // fields[0] unchecked.
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == separator)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The default argument is evaluated at the call, so the error names the method that asked and not
// this helper.
pxo::Error noInfo(const std::source_location& where = std::source_location::current()) {
    return pxo::Error(1, pxo::errorContext(where), "No Audio File Info Dict!");
}

// Only "~" alone or a leading "~/" is replaced: with HOME=/home/x, "~/a.wav" gives
// "/home/x/a.wav". A form such as "~name/a.wav", or an unset HOME, leaves the path as it is.
std::string expandTilde(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home && (path == "~" || path.rfind("~/", 0) == 0)) return home + path.substr(1);
    return path;
}

// Compressed streams state no bits per channel; Apple Lossless still has a width of its own that a
// save must keep, so it is told from the source flag. Lossy streams have none.
Int32 storedBytePerSample(const audiofile::StreamDescription& d) {
    // Whole bytes: 24 bits give 3, and a stream that states 0 bits gives 0.
    if (d.formatID != audiofile::kFormatAppleLossless) return static_cast<Int32>(d.bitsPerChannel / 8);
    switch (d.formatFlags) {
    case audiofile::kAppleLossless32BitSource:
        return 4;
    case audiofile::kAppleLossless24BitSource:
    case audiofile::kAppleLossless20BitSource:
        return 3;
    default:
        // Takes the 16-bit source flag and any flag not listed above. A 20-bit source needs 3
        // bytes, as 2 would cut it.
        return 2;
    }
}

} // namespace

CoreAudioFileInspector::CoreAudioFileInspector() = default;
CoreAudioFileInspector::~CoreAudioFileInspector() = default;

status CoreAudioFileInspector::inspectFile(Path path) {
    if (!utils::fs::pathExists(path)) return PXO_ERROR(1, "File at path does not exist: " + path.string());
    // Cleared before the open, so that a failure below leaves m_info empty and the tag and length
    // answers give an error, not the last file's values.
    m_file.reset();
    m_info.reset();
    m_path = path;
    const std::string local = expandTilde(path.string());
    audiofile::Status s = audiofile::ExtAudioFile::openURL(local, m_file);
    // A failed open is tried once more with the same path; the status of the second try is the one
    // that counts.
    if (s != audiofile::kNoErr) s = audiofile::ExtAudioFile::openURL(local, m_file);
    if (s != audiofile::kNoErr) {
        const std::string description =
            "The file couldn't be opened as audio (status " + audiofile::statusText(s) + ").";
        // The caller tells the user; the log has it for a developer.
        utils::log::log("Error: %s", description.c_str());
        // With an empty path isAIFFC answers false for the refused file.
        m_path = Path();
        return PXO_ERROR(2, "AudioFileOpenURL Error: " + description);
    }
    m_description = m_file->fileDataFormat();
    if (status rate = checkFileSampleRate(m_description.sampleRate, path.string()); !rate) {
        m_file.reset();
        m_path = Path();
        return rate;
    }
    // Set only after the open and the rate check have passed; the other methods take it as the
    // sign that m_file can be used.
    m_info = m_file->infoDictionary();
    m_format =
        AudioFormat{static_cast<Float32>(m_description.sampleRate),
                    static_cast<Int32>(m_description.channelsPerFrame), storedBytePerSample(m_description)};
    return true;
}

Optional<std::string> CoreAudioFileInspector::textForKey(TextKey key) {
    if (!m_info) return noInfo();
    const char* name = "";
    switch (key) {
    case TextKey::title:
        name = "title";
        break;
    case TextKey::artist:
        name = "artist";
        break;
    case TextKey::album:
        name = "album";
        break;
    case TextKey::composer:
        name = "composer";
        break;
    case TextKey::copyright:
        name = "copyright";
        break;
    case TextKey::comments:
        name = "comments";
        break;
    case TextKey::tempo:
        name = "tempo";
        break;
    case TextKey::track:
        name = "track number";
        break;
    case TextKey::year:
        name = "year";
        break;
    case TextKey::genre:
        name = "genre";
        break;
    }
    const auto found = m_info->find(name);
    // An absent tag is an empty result, unlike the error given when no file was inspected.
    if (found == m_info->end()) return {};
    return found->second;
}

// "3/12" gives 3; a text without "/" or of another shape ("/12", "1/2/3") stays whole.
Optional<std::string> CoreAudioFileInspector::trackNumber() {
    Optional<std::string> text = textForKey(TextKey::track);
    // An empty tag text becomes "no value", while a missing value or an error passes through
    // unchanged.
    if (!text || text.value().empty()) return text ? Optional<std::string>() : text;
    const auto fields = components(text.value(), '/');
    if (fields.size() == 2 && !fields[0].empty()) return fields[0];
    return text;
}

// "3/12" gives "12"; "3", "3/" and "1/2/3" give no value, since exactly two fields with a filled
// second one are needed.
Optional<std::string> CoreAudioFileInspector::maxTrackNumber() {
    Optional<std::string> text = textForKey(TextKey::track);
    if (!text) return text;
    const auto fields = components(text.value(), '/');
    if (fields.size() == 2 && !fields[1].empty()) return fields[1];
    return {};
}

// A timestamp such as 2014-05-01T09:00:00Z gives its year; any other text stays whole.
Optional<std::string> CoreAudioFileInspector::year() {
    Optional<std::string> text = textForKey(TextKey::year);
    if (!text) return text;
    const std::string& t = text.value();
    // Both marks are needed, so a plain date such as "2014-05-01" stays whole. A text that begins
    // with "-" has an empty first field and stays whole too.
    if (t.find('Z') != std::string::npos && t.find('-') != std::string::npos) {
        const auto fields = components(t, '-');
        if (!fields[0].empty()) return fields[0];
    }
    return text;
}

Optional<double> CoreAudioFileInspector::durationInSeconds() {
    if (!m_info) return noInfo();
    return m_file->estimatedDuration();
}

Optional<Int64> CoreAudioFileInspector::lengthInFrames() {
    Optional<AudioFormat> format = audioFormat();
    if (!format) return format.error();
    return lengthInFramesUsingAudioFormat(format.value());
}

Optional<Int64> CoreAudioFileInspector::lengthInFramesUsingAudioFormat(AudioFormat format) {
    if (!m_info) return noInfo();
    int64_t frames = 0;
    if (const audiofile::Status s = m_file->fileLengthFrames(frames))
        return PXO_ERROR(3, "ExtAudioFileGetProperty Error: " + std::to_string(s));
    // A negative count must not reach the scaling, where it would come out as a negative length.
    if (frames < 0) return PXO_ERROR(5, "length is below zero: " + std::to_string(frames));
    // The count the reader delivers at that rate, in integers for whole-number rates.
    return audiofile::scaleFrames(frames, m_description.sampleRate, format.sampleRate);
}

Optional<AudioFormat> CoreAudioFileInspector::audioFormat() {
    if (!m_info) return noInfo();
    return m_format;
}

bool CoreAudioFileInspector::is32BitIEEEFloat() {
    return (m_description.formatFlags & audiofile::kFormatFlagIsFloat) != 0;
}

bool CoreAudioFileInspector::isAppleLossless() {
    return m_description.formatID == audiofile::kFormatAppleLossless;
}

// Needs a path but not m_info, and opens its own handle. Bytes 0 to 3 must be "FORM" and bytes 8
// to 11 "AIFC"; the size between them is not looked at. A file shorter than 12 bytes gives false.
bool CoreAudioFileInspector::isAIFFC() {
    foundation::File file;
    char header[12] = {};
    if (m_path.empty() || !file.open(expandTilde(m_path.string()), foundation::File::Mode::Read) ||
        file.readAt(0, header, sizeof header) != static_cast<ssize_t>(sizeof header))
        return false;
    return std::memcmp(header, "FORM", 4) == 0 && std::memcmp(header + 8, "AIFC", 4) == 0;
}

} // namespace vesk
