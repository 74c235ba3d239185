// Inspects a ".rix" bundle by loading it read-only: format and length of its active revision.
// Owns the document it loaded; one thread at a time.
#pragma once

#include "vesk_v1/v1_AudioFileInspector.h"

#include <memory>

namespace v1_vesk {

class WaveDocument;

class RIXFileInspector final : public AudioFileInspector {
public:
    RIXFileInspector();
    ~RIXFileInspector() override;

    // False for a bundle the older reader refuses too; problem() then says why.
    bool inspectFile(const std::string& path) override;
    const std::string& problem() const { return m_problem; }
    // The bundle carries no tags the older engine reads: these answer false.
    bool getTitle(std::string& title) override;
    bool getArtist(std::string& artist) override;
    bool getAlbum(std::string& album) override;
    bool getTrackNumber(std::string& trackNumber) override;
    bool getYear(std::string& year) override;
    bool getGenre(std::string& genre) override;
    // False until an inspectFile() succeeded.
    bool getDurationInSeconds(double& seconds) override;
    bool getLengthInFrames(Int64& frames) override;
    bool getLengthInFramesUsingAudioFormat(const AudioFormat& format, Int64& frames) override;
    bool getAudioFormat(AudioFormat& format) override;

private:
    std::shared_ptr<WaveDocument> m_document;
    std::string m_problem;
};

} // namespace v1_vesk
