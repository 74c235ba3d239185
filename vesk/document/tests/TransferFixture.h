// Fixtures for import and export: target documents in real bundles, sound files written by
// libsndfile and command-line encoders, and a handler that records the transfer events.
#pragma once

#include "AudioDocumentFixture.h"
#include "BundleFixture.h"

#include "vesk/audiofile/tests/AudioFileTestSupport.h"

#include <string>
#include <vector>

namespace vesk::test {

class TransferRecordingHandler : public SaveRecordingHandler {
public:
    void documentDidUpdateImportProgress(std::weak_ptr<WaveDocument>, Float32 progress) override;
    void documentDidFinishImport(std::weak_ptr<WaveDocument>,
                                 pxo::optional<WaveDocumentRevisionID> revision) override;
    void documentDidBeginExport(std::weak_ptr<WaveDocument>, Path path) override;
    void documentDidUpdateExportProgress(std::weak_ptr<WaveDocument>, Float32 progress) override;
    void documentDidFinishExport(std::weak_ptr<WaveDocument>, status result) override;

    std::vector<Float32> progress() const;

private:
    std::vector<Float32> m_progress; // events and the test both run on the main thread
};

// A document with a writable session revision.
struct TransferTarget {
    std::shared_ptr<WaveDocument> document;
    WaveDocumentRevisionID revision;
};

class TransferTest : public BundleTest {
protected:
    void SetUp() override;

    // A new bundle `name` in `format` whose session revision holds `frames` frames of a staircase.
    TransferTarget target(const AudioFormat& format, Int64 frames = 0,
                          const std::string& name = "target.mrv");
    // Writes `chunk` with libsndfile to a file of the fixture's directory; its path.
    std::string soundFile(const std::string& name, int sndfileFormat, int rate, const SampleChunk& chunk);
    // Encodes a 16-bit WAVE file with a shell command ("{in}" and "{out}" stand for the paths).
    std::string encodedFile(const std::string& name, const std::string& command, int rate,
                            const SampleChunk& chunk);
    // Events since the last call, after running the main queue.
    std::vector<std::string> takeEvents();

    std::shared_ptr<TransferRecordingHandler> m_events;
};

// Every frame of a file as libsndfile reads it (float, one list per channel).
SampleChunk readWithLibsndfile(const std::string& path, int* rate = nullptr);
// The frames libsndfile finds in a file; -1 when it cannot open it.
Int64 framesOfFile(const std::string& path);
// Names in the folder that begin with a dot: what a write aside would leave behind.
std::vector<std::string> hiddenEntries(const std::string& folder);

} // namespace vesk::test
