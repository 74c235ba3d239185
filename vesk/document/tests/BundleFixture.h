// Documents in bundles under a private temporary directory, with a handler that also records the
// save events, and helpers that write audio, edit histories and compare bundles byte by byte.
#pragma once

#include "DocumentFixture.h"

#include "vesk/document/WaveDocumentBundle.h"

#include <map>
#include <string>
#include <vector>

namespace vesk::test {

class SaveRecordingHandler : public RecordingHandler {
public:
    void documentDidBeginSaveOperation(std::weak_ptr<WaveDocument>, Path path) override;
    void documentDidUpdateSaveProgress(std::weak_ptr<WaveDocument>, Float32 progress) override;
    void documentDidFinishSaveOperation(std::weak_ptr<WaveDocument>, status result) override;
    void documentDidRebase(std::weak_ptr<WaveDocument>) override;
};

// Every file below a directory (relative path to contents; folders end in "/").
using DirectoryContents = std::map<std::string, std::string>;
DirectoryContents contentsOf(const Path& directory);
// The files and folders added, removed or changed since `before` was taken.
std::vector<std::string> changesSince(const DirectoryContents& before, const Path& directory);

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Path bundlePath(const std::string& name) const;
    // A fresh document object with a recording transport and handler (kept in m_transports and
    // m_handler for the last one made).
    std::shared_ptr<WaveDocument> newDocument();
    // A new bundle at name: 44.1 kHz stereo work format, 16-bit playback format.
    std::shared_ptr<WaveDocument> createdDocument(const std::string& name);
    // Begins a session on stem, appends frames of a staircase (when not 0) and, when `finish`,
    // finishes it.
    WaveDocumentRevisionID editedRevision(WaveDocument& document, WaveDocumentRevisionID stem, Int64 frames,
                                          bool finish = true);
    std::vector<float> channelSamples(WaveDocument& document, WaveDocumentRevisionID revision, int channel);
    void pump() { pumpMainQueue(); }

    TempDir m_tempDir;
    std::string m_directory;
    std::vector<Path> m_savedExtensions;
    FakeTransport* m_transport = nullptr;
    std::shared_ptr<SaveRecordingHandler> m_handler;
};

} // namespace vesk::test
