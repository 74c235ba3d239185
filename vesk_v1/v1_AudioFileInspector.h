// The older generation's inspector frame: each getter fills its out-parameter and answers true when
// it did. One thread at a time.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <memory>
#include <string>

namespace v1_vesk {

enum AudioFileInspectorKind : int {
    InspectorKindPlatform = 0,
    InspectorKindSoundFileLibrary = 1,
    InspectorKindRIXDocument = 2,
};

// Ogg and FLAC go to libsndfile, ".rix" bundles to the document inspector, the rest to the platform.
AudioFileInspectorKind fileInspectorTypeForFileType(int type);

class AudioFileInspector {
public:
    // A new, uninspected inspector chosen by the path's name; never null.
    static std::shared_ptr<AudioFileInspector> AudioFileInspectorForFile(const std::string& path);

    virtual ~AudioFileInspector() = default;
    virtual bool inspectFile(const std::string& path) = 0;
    virtual bool getTitle(std::string& title) = 0;
    virtual bool getArtist(std::string& artist) = 0;
    virtual bool getAlbum(std::string& album) = 0;
    virtual bool getTrackNumber(std::string& trackNumber) = 0;
    virtual bool getYear(std::string& year) = 0;
    virtual bool getGenre(std::string& genre) = 0;
    virtual bool getDurationInSeconds(double& seconds) = 0;
    virtual bool getLengthInFrames(Int64& frames) = 0;
    virtual bool getLengthInFramesUsingAudioFormat(const AudioFormat& format, Int64& frames) = 0;
    virtual bool getAudioFormat(AudioFormat& format) = 0;

protected:
    std::string m_path;
};

// Frames at another rate: the length scaled by the rate ratio, rounded to the nearest frame, as a
// reader converting to that rate delivers it.
Int64 lengthAtRate(Int64 frames, float fromRate, float toRate);

} // namespace v1_vesk
