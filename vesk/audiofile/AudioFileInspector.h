// The abstract inspector: answers questions about a file (format, length, text metadata) without
// decoding its samples, and never changes the file. Made by its one user, inspected, asked and
// dropped on one thread. Getters answer only after a successful inspectFile; each result holds a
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
    // A new, uninspected inspector chosen by the path's name alone; never null.
    static std::shared_ptr<AudioFileInspector> AudioFileInspectorForFile(const Path& path);

    virtual ~AudioFileInspector() = default;

    virtual status inspectFile(Path path) = 0;

    virtual Optional<std::string> title() = 0;
    virtual Optional<std::string> artist() = 0;
    virtual Optional<std::string> album() = 0;
    virtual Optional<std::string> composer() = 0;
    virtual Optional<std::string> copyright() = 0;
    virtual Optional<std::string> comments() = 0;
    virtual Optional<std::string> tempo() = 0;
    virtual Optional<std::string> trackNumber() = 0;
    virtual Optional<std::string> maxTrackNumber() = 0;
    virtual Optional<std::string> year() = 0;
    virtual Optional<std::string> genre() = 0;

    virtual Optional<double> durationInSeconds() = 0;
    // Frames at the file's own rate.
    virtual Optional<Int64> lengthInFrames() = 0;
    // The length in frames at format's sample rate (only the rate is used).
    virtual Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) = 0;
    virtual Optional<AudioFormat> audioFormat() = 0;
    virtual bool is32BitIEEEFloat() { return false; }

protected:
    Path m_path;
};

} // namespace vesk
