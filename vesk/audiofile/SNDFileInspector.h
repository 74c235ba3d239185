// Answers for Ogg Vorbis, Ogg Opus and FLAC files through libsndfile: format and length from the library's
// file information, text metadata from its string fields. Made, used and dropped by one user on one thread;
// the library file stays open as long as this object lives.
#pragma once

#include "vesk/audiofile/AudioFileInspector.h"

#include "vesk/audiofile/SNDFileHandle.h"
#include <memory>

namespace vesk {

class SNDFileInspector : public AudioFileInspector {
public:
    ~SNDFileInspector() override = default;

    status inspectFile(Path path) override;

    Optional<std::string> trackNumber() override;
    Optional<std::string> maxTrackNumber() override;

    Optional<double> durationInSeconds() override;
    // Nothing for a FLAC file that states no length (one written to a pipe).
    Optional<Int64> lengthInFrames() override;
    Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) override;
    Optional<AudioFormat> audioFormat() override;
    bool isOpus() override;

protected:
    Optional<std::string> textForKey(TextKey key) override;

private:
    status inspectWithLibrary(const Path& path);
    bool lengthUnstated() const;

    std::shared_ptr<SNDFileHandle> m_handle;
};

} // namespace vesk
