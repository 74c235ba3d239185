/*
 * Backs the bundle tests with a fixture that makes documents in a temporary directory, a handler
 * that turns save events into short strings, and a snapshot and compare pair for directory trees.
 * SetUp narrows the configured document extensions to "mrv" for the length of a test and TearDown
 * puts the earlier list back. A test usually goes from createdDocument to editedRevision, saves,
 * and then checks the recorded events, the samples or the files on disk.
 */
#include "BundleFixture.h"

#include "platform/foundation/File.h"
#include "vesk/foundation/Config.h"

#include <filesystem>

namespace vesk::test {

void SaveRecordingHandler::documentDidBeginSaveOperation(std::weak_ptr<WaveDocument>, Path path) {
    // Only the last path component is recorded, so expected events don't depend on where the
    // temporary directory is.
    record("beginSave(" + std::filesystem::path(path.m_value).filename().string() + ")");
}

void SaveRecordingHandler::documentDidUpdateSaveProgress(std::weak_ptr<WaveDocument>, Float32 progress) {
    // The text is cut, not rounded: 0.25 becomes "0.250000" and is recorded as "0.2", and 1 as
    // "1.0".
    record("saveProgress(" + std::to_string(progress).substr(0, 3) + ")");
}

void SaveRecordingHandler::documentDidFinishSaveOperation(std::weak_ptr<WaveDocument>, status result) {
    record("finishSave(" + (result ? std::string("ok") : std::to_string(result.error().code)) + ")");
}

void SaveRecordingHandler::documentDidRebase(std::weak_ptr<WaveDocument>) {
    record("rebase");
}

DirectoryContents contentsOf(const Path& directory) {
    DirectoryContents contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory.m_value)) {
        const auto relative = std::filesystem::relative(entry.path(), directory.m_value).string();
        if (entry.is_directory()) {
            // The trailing slash makes empty folders part of the snapshot, and a file replaced by
            // a folder of the same name shows up as one removal and one addition.
            contents[relative + "/"] = "";
            continue;
        }
        contents[relative] = TempDir::readAll(entry.path().string());
    }
    return contents;
}

// An empty result means both trees hold the same names and bytes. Removals and changes come first
// in name order, then additions, because the two maps are walked one after the other.
std::vector<std::string> changesSince(const DirectoryContents& before, const Path& directory) {
    const auto after = contentsOf(directory);
    std::vector<std::string> changes;
    for (const auto& [name, bytes] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            changes.push_back("removed " + name);
        else if (found->second != bytes)
            changes.push_back("changed " + name);
    }
    for (const auto& [name, bytes] : after)
        if (!before.contains(name)) changes.push_back("added " + name);
    return changes;
}

void BundleTest::SetUp() {
    ASSERT_FALSE(m_tempDir.path().empty());
    m_directory = m_tempDir.path();
    m_savedExtensions = cfg::waveDocumentFileExtensions();
    cfg::setWaveDocumentFileExtensions({Path("mrv")});
    foundation::testing::clearFailures();
}

void BundleTest::TearDown() {
    foundation::testing::clearFailures();
    pump();
    cfg::setWaveDocumentFileExtensions(m_savedExtensions);
}

Path BundleTest::bundlePath(const std::string& name) const {
    return Path(m_directory).pathByAppendingPathComponent(name);
}

std::shared_ptr<WaveDocument> BundleTest::newDocument() {
    auto document = std::make_shared<WaveDocument>();
    auto transport = std::make_unique<FakeTransport>();
    // The raw pointer is taken before the move because the document owns the transport afterwards.
    // A later call points m_transport and m_handler at the newest document's objects.
    m_transport = transport.get();
    document->setTransport(std::move(transport));
    m_handler = std::make_shared<SaveRecordingHandler>();
    document->setEventHandler(m_handler);
    return document;
}

std::shared_ptr<WaveDocument> BundleTest::createdDocument(const std::string& name) {
    auto document = newDocument();
    auto created = document->initNewAtPathWithFormat(bundlePath(name), formats::k44Khz32BitStereo,
                                                     AudioFormat{44100, 2, 2});
    // An ASSERT can't be used in a function that returns a value, so the document is returned even
    // when creation failed.
    EXPECT_TRUE(created) << created.error().description;
    return document;
}

WaveDocumentRevisionID BundleTest::editedRevision(WaveDocument& document, WaveDocumentRevisionID stem,
                                                  Int64 frames, bool finish) {
    auto session = document.beginEditingSession(stem, "Edit", true, "test");
    EXPECT_TRUE(session);
    const auto id = session.value();
    if (frames > 0) {
        auto clip = document.audioClip();
        const auto clipRevision = document.audioClipRevisionIDByDocumentRevisionID(id);
        // Writing at the current length appends. On a stem of 1000 frames, 500 more go to frames
        // 1000 to 1499, and the chunk is built for that same offset.
        const Int64 offset = clip->lengthInFrames(clipRevision);
        const auto channels = static_cast<size_t>(clip->audioFormat(clipRevision).channelCount);
        auto written = clip->writeSamples(clipRevision, offset, staircaseChunk(channels, frames, offset));
        EXPECT_TRUE(written && written.value() == frames);
    }
    // With finish false the session stays open, so the caller can still add markers to it or keep
    // its samples unsaved.
    if (finish) {
        EXPECT_TRUE(document.finishEditingSession(id, ""));
    }
    pump();
    return id;
}

std::vector<float> BundleTest::channelSamples(WaveDocument& document, WaveDocumentRevisionID revision,
                                              int channel) {
    std::vector<float> samples;
    (void)document.audioClip()->readSamplesFromChannel(
        document.audioClipRevisionIDByDocumentRevisionID(revision), channel, 0,
        document.lengthInFrames(revision), samples);
    return samples;
}

} // namespace vesk::test
