// Answers questions about a sound file (format, length, text metadata) without decoding its
// samples, and never changes the file. Made by its one user, pointed at the file, asked and dropped
// on one thread. Getters answer only once the file has been read successfully; each result holds a
// value, an error, or nothing when the file simply lacks that field.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>
#include <string>

namespace vesk {

class AudioFileInspector {
public:
    // A new one, not yet pointed at the file, chosen by the path's name alone; never null.
    static std::shared_ptr<AudioFileInspector> AudioFileInspectorForFile(const Path& path);

    virtual ~AudioFileInspector() = default;

    virtual status inspectFile(Path path) = 0;

    // The text fields a file may carry; `track` holds the track text as stored ("3" or "3/12").
    enum class TextKey { title, artist, album, composer, copyright, comments, tempo, track, year, genre };

    Optional<std::string> title() { return textForKey(TextKey::title); }
    Optional<std::string> artist() { return textForKey(TextKey::artist); }
    Optional<std::string> album() { return textForKey(TextKey::album); }
    Optional<std::string> composer() { return textForKey(TextKey::composer); }
    Optional<std::string> copyright() { return textForKey(TextKey::copyright); }
    Optional<std::string> comments() { return textForKey(TextKey::comments); }
    Optional<std::string> tempo() { return textForKey(TextKey::tempo); }
    Optional<std::string> genre() { return textForKey(TextKey::genre); }
    // Formats differ in how they store the track count and the date: these three take the stored
    // text as it stands unless a backend knows better.
    virtual Optional<std::string> trackNumber() { return textForKey(TextKey::track); }
    virtual Optional<std::string> maxTrackNumber() { return {}; }
    virtual Optional<std::string> year() { return textForKey(TextKey::year); }

    virtual Optional<double> durationInSeconds() = 0;
    // Frames at the file's own rate.
    virtual Optional<Int64> lengthInFrames() = 0;
    // The length in frames at format's sample rate (only the rate is used).
    virtual Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) = 0;
    virtual Optional<AudioFormat> audioFormat() = 0;
    virtual bool is32BitIEEEFloat() { return false; }
    // An MPEG-4 file whose audio is Apple Lossless rather than AAC.
    virtual bool isAppleLossless() { return false; }
    // An AIFF file of the compressed kind (AIFF-C), whatever its extension.
    virtual bool isAIFFC() { return false; }
    // An Ogg file whose stream is Opus rather than Vorbis.
    virtual bool isOpus() { return false; }

protected:
    // The field's stored text, nothing when the file lacks it, an error when it cannot be asked.
    virtual Optional<std::string> textForKey(TextKey key) = 0;

    Path m_path;
};

} // namespace vesk
