/*
 * Writes small .rix bundles to disk, loads them through WaveDocument and compares what comes out
 * with the known sample pattern of the fixtures. The usual path is to build a FixtureBundle,
 * change its plist tree in memory, write it, load it and query the document. Other tests work on
 * the folder itself and check which paths are refused, what read-only and read-write access do to
 * the files, and how readSamples fills a chunk.
 */
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <filesystem>

namespace v1_test {
namespace {

using v1_vesk::BundleAccess;
using v1_vesk::WaveDocument;

class DocumentLoad : public BundleTest {
protected:
    // Returns null when the load is refused, so callers assert on the pointer before they use it.
    // Two bundles in one test need different names to stay apart.
    std::shared_ptr<WaveDocument> load(const FixtureBundle& bundle, const std::string& name = "Old.rix",
                                       BundleAccess access = BundleAccess::ReadOnly) {
        bundle.write(bundlePath(name));
        auto document = WaveDocument::create();
        if (!document->loadFromPath(bundlePath(name), access)) return nullptr;
        return document;
    }
    // Reads the whole document and picks one channel. at() throws when the read gives no list for
    // c, as happens for a document of zero frames.
    static std::vector<float> channel(const WaveDocument& document, int c) {
        v1_vesk::SampleChunk chunk;
        document.readSamples(0, document.lengthInFrames(), chunk);
        return chunk.at(static_cast<size_t>(c));
    }
};

TEST_F(DocumentLoad, ActiveRevisionShowsItsBlocksInListOrderWithMarkersSortedAndMetadata) {
    auto document = load(richBundle());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->activeRevisionUID(), 2);
    EXPECT_EQ(document->lengthInFrames(), 15);
    // Blocks are joined by linearAddress, not by their place in the stored list. The fixture lists
    // addresses 0, 10, 5; the block at 5 starts at byte 40, which is float 10 with value 100, so
    // 100 to 104 come between 4 and 5. Channel 1 adds 1000 to each value.
    std::vector<float> expected;
    for (int i : {0, 1, 2, 3, 4, 100, 101, 102, 103, 104, 5, 6, 7, 8, 9})
        expected.push_back(staircase(i, 1));
    EXPECT_EQ(channel(*document, 1), expected);
    const auto markers = document->markers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].caption, "region");
    EXPECT_EQ(markers[0].length, 4);
    EXPECT_EQ(markers[1].location, 12);
    EXPECT_EQ(document->metadata().genre, "the genre");
    EXPECT_TRUE(document->metadata().partOfCompilation);
    EXPECT_EQ(document->playbackFormat(), (v1_vesk::AudioFormat{100, 2, 4}));
    EXPECT_FALSE(document->changedSinceSave());
}

TEST_F(DocumentLoad, VariantsOfTheFormatLoad) {
    struct Case {
        const char* name;
        std::function<void(FixtureBundle&)> change;
        std::function<void(const WaveDocument&)> check;
    };
    const std::vector<Case> cases{
        {"integer rate", [](FixtureBundle& b) { b.revision(0)["format"] = formatDict(int64_t{22050}, 2); },
         [](const WaveDocument& d) { EXPECT_EQ(d.audioClip()->audioFormat().sampleRate, 22050.0f); }},
        {"mono ignores channel_1",
         [](FixtureBundle& b) {
             // The left-over channel_1 claims 99 samples and a block that starts at 3. With a
             // channel count of 1 it must not be read, or it would clash with the length of 8.
             b.revision(0)["format"] = formatDict(100.0, 1);
             (*b.revision(0)["channels"].dictionary())["channel_1"] =
                 channelDict(99, arrayOf(blockDict(3, 0, 99)));
         },
         [](const WaveDocument& d) {
             EXPECT_EQ(d.audioClip()->audioFormat().channelCount, 1);
             EXPECT_EQ(d.lengthInFrames(), 8);
         }},
        {"playback format of its own",
         [](FixtureBundle& b) { b.rootDictionary()["playbackFormat"] = formatDict(48000.0, 2, 2); },
         [](const WaveDocument& d) {
             EXPECT_EQ(d.playbackFormat(), (v1_vesk::AudioFormat{48000, 2, 2}));
         }},
        {"repeated UID: the later wins",
         [](FixtureBundle& b) {
             // The copy keeps UID 0 and goes to the end of the array, so the label tells which of
             // the two entries survived.
             auto copy = b.revision(0);
             copy["label"] = "later";
             b.rootDictionary()["revisions"].array()->emplace_back(copy);
         },
         [](const WaveDocument& d) {
             EXPECT_EQ(d.allDocumentRevisions().size(), 1u);
             EXPECT_EQ(d.activeDocumentRevision().label, "later");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bundle = simpleBundle(8);
        c.change(bundle);
        // The first four letters of the case name give each case a bundle of its own: inte.rix,
        // mono.rix, play.rix and repe.rix. A new case needs a different start.
        auto document = load(bundle, std::string(c.name).substr(0, 4) + ".rix");
        ASSERT_TRUE(document);
        c.check(*document);
    }
}

TEST_F(DocumentLoad, MissingKeysTakeDefaultsWithOneWarningEachAndNoneForDescription) {
    auto bundle = simpleBundle(8);
    auto& revision = bundle.revision(0);
    for (const char* key : {"label", "description", "flagged", "nextRevisionUID"})
        revision.erase(key);
    // A marker with just a location and metadata with just a title leave their other keys missing
    // in one place each, which is why one warning per key is the exact count below.
    revision["markers"] = arrayOf(Dictionary{{"location", int64_t{2}}});
    revision["metadata"] = Dictionary{{"title", "only a title"}};
    std::shared_ptr<WaveDocument> document;
    const std::string log = capturedLog([&] { document = load(bundle); });
    ASSERT_TRUE(document) << log;
    const auto active = document->activeDocumentRevision();
    EXPECT_EQ(active.label, "");
    EXPECT_EQ(active.description, "");
    EXPECT_FALSE(active.flagged);
    EXPECT_EQ(active.nextRevisionUID, 0); // a missing integer reads as 0
    EXPECT_EQ(active.state.markers.at(0).caption, "");
    EXPECT_EQ(active.state.markers.at(0).ID, 0);
    EXPECT_EQ(active.state.metadata.title, "only a title");
    // The quotes around the key matter: 'ID' does not match inside 'UID', nor 'length' inside
    // 'lengthInFrames'.
    for (const char* key :
         {"label", "flagged", "nextRevisionUID", "ID", "caption", "length", "artist", "partOfCompilation"})
        EXPECT_EQ(occurrences(log, "key '" + std::string(key) + "' is NULL"), 1u) << key << "\n" << log;
    EXPECT_EQ(occurrences(log, "key 'description'"), 0u);
}

TEST_F(DocumentLoad, LiteralXmlBundleLoads) {
    simpleBundle(4).write(bundlePath());
    // Must follow write(), which puts its own metadata.dta here; the sample files it made stay in
    // use.
    TempDir::writeAll(bundlePath() + "/metadata.dta", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>format</key>
	<dict><key>sampleRate</key><real>8000</real><key>channelCount</key><integer>1</integer><key>bytePerSample</key><integer>4</integer></dict>
	<key>state</key>
	<dict><key>activeRevisionUID</key><integer>3</integer><key>nextRevisionUID</key><integer>3</integer></dict>
	<key>revisions</key>
	<array>
		<dict>
			<key>UID</key><integer>3</integer>
			<key>previousRevisionUID</key><integer>-1</integer>
			<key>nextRevisionUID</key><integer>-1</integer>
			<key>label</key><string>Recorded</string>
			<key>flagged</key><true/>
			<key>lengthInFrames</key><integer>3</integer>
			<key>format</key>
			<dict><key>sampleRate</key><real>8000</real><key>channelCount</key><integer>1</integer><key>bytePerSample</key><integer>4</integer></dict>
			<key>channels</key>
			<dict><key>channel_0</key><dict><key>lengthInSamples</key><integer>3</integer><key>blocks</key>
				<array><dict><key>fileOffset</key><integer>4</integer><key>linearAddress</key><integer>0</integer><key>size</key><integer>3</integer></dict></array>
			</dict></dict>
		</dict>
	</array>
</dict>
</plist>
)");
    auto document = WaveDocument::create();
    ASSERT_TRUE(document->loadFromPath(bundlePath(), BundleAccess::ReadOnly));
    EXPECT_TRUE(document->activeDocumentRevision().flagged);
    EXPECT_EQ(document->activeDocumentRevision().previousRevisionUID, -1);
    // The block begins at byte 4, one float into a file that holds 0, 1, 2, 3, so the three frames
    // read as 1, 2, 3.
    EXPECT_EQ(channel(*document, 0), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(document->playbackFormat(), (v1_vesk::AudioFormat{8000, 1, 4}));
}

TEST_F(DocumentLoad, PathChecksComeBeforeReading) {
    simpleBundle(4).write(bundlePath("Caps.RIX"));
    auto document = WaveDocument::create();
    EXPECT_TRUE(document->loadFromPath(bundlePath("Caps.RIX"), BundleAccess::ReadOnly));
    // The document still holds the clip from the load above, so a second load is refused even with
    // a valid path.
    std::string log = capturedLog([&] { EXPECT_FALSE(document->loadFromPath(bundlePath("Caps.RIX"))); });
    EXPECT_NE(log.find("audio clip already exists in document!"), std::string::npos);

    // A complete bundle with another extension: the name alone causes the refusal. The log text in
    // each case shows which check fired.
    simpleBundle(4).write(bundlePath("Other.mrv"));
    log = capturedLog([&] { EXPECT_FALSE(WaveDocument::create()->loadFromPath(bundlePath("Other.mrv"))); });
    EXPECT_NE(log.find("path does not point to .rix document"), std::string::npos);
    log = capturedLog([&] { EXPECT_FALSE(WaveDocument::create()->loadFromPath(bundlePath("Missing.rix"))); });
    EXPECT_NE(log.find("path does not exist"), std::string::npos);
    TempDir::writeAll(bundlePath("File.rix"), "x");
    log = capturedLog([&] { EXPECT_FALSE(WaveDocument::create()->loadFromPath(bundlePath("File.rix"))); });
    EXPECT_NE(log.find("not a directory"), std::string::npos);
}

TEST_F(DocumentLoad, ReadOnlyUseLeavesTheTreeByteIdenticalAlsoWithoutClipFolder) {
    auto bundle = richBundle();
    bundle.write(bundlePath());
    // An extra unsaved tail in the sample file must survive a read-only open and close.
    TempDir::writeAll(bundlePath() + "/clip/channels/0/samples.dta",
                      TempDir::readAll(bundlePath() + "/clip/channels/0/samples.dta") + "tail");
    auto before = snapshotTree(bundlePath());
    {
        // The inner scope destroys the document before the comparison, so whatever closing does to
        // the files is covered too.
        auto document = WaveDocument::create();
        ASSERT_TRUE(document->loadFromPath(bundlePath(), BundleAccess::ReadOnly));
        EXPECT_EQ(document->markers().size(), 2u);
        EXPECT_FALSE(document->v1_save());
        EXPECT_EQ(document->audioClip()->writeSamplesToChannel(0, std::vector<float>(4).data(), 0, 4), 0);
    }
    EXPECT_EQ(snapshotTree(bundlePath()), before);

    auto empty = simpleBundle(0);
    empty.write(bundlePath("Empty.rix"));
    // Without the clip folder a read-only load must still succeed and create nothing; the snapshot
    // lists folders too, so even an empty new one would show.
    std::filesystem::remove_all(bundlePath("Empty.rix") + "/clip");
    before = snapshotTree(bundlePath("Empty.rix"));
    {
        auto document = WaveDocument::create();
        ASSERT_TRUE(document->loadFromPath(bundlePath("Empty.rix"), BundleAccess::ReadOnly));
        EXPECT_EQ(document->lengthInFrames(), 0);
    }
    EXPECT_EQ(snapshotTree(bundlePath("Empty.rix")), before);
}

TEST_F(DocumentLoad, ReadWriteLoadCreatesAMissingClipAndCutsUnsavedTails) {
    auto empty = simpleBundle(0);
    empty.write(bundlePath());
    std::filesystem::remove_all(bundlePath() + "/clip");
    {
        auto document = WaveDocument::create();
        ASSERT_TRUE(document->loadFromPath(bundlePath()));
        const std::vector<float> samples{1, 2, 3};
        // The write succeeds but nothing saves the document. No revision refers to these 12 bytes,
        // so once the document is gone the file is back to 0 bytes.
        EXPECT_EQ(document->audioClip()->writeSamplesToChannel(0, samples.data(), 0, 3), 3);
    }
    EXPECT_EQ(std::filesystem::file_size(bundlePath() + "/clip/channels/0/samples.dta"), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(bundlePath() + "/clip/channels/1"));
}

TEST_F(DocumentLoad, ReadSamplesServesEachChannelWholeOrEmpty) {
    auto document = load(simpleBundle(10));
    ASSERT_TRUE(document);
    v1_vesk::SampleChunk chunk;
    // 8 + 5 passes the end at 10. The read is refused whole rather than cut to two frames, and the
    // chunk still gets one empty list per channel.
    EXPECT_EQ(document->readSamples(8, 5, chunk), 0);
    ASSERT_EQ(chunk.size(), 2u);
    EXPECT_TRUE(chunk[0].empty());
    chunk.clear();
    EXPECT_EQ(document->readSamples(8, 2, chunk), 2);
    EXPECT_EQ(chunk[1], (std::vector<float>{1008, 1009}));
    chunk.clear();
    EXPECT_EQ(document->readSamples(0, 0, chunk), 0);
}

TEST_F(DocumentLoad, ReadSamplesRefillsAChunkThatHoldsAnEarlierRead) {
    auto document = load(simpleBundle(10));
    ASSERT_TRUE(document);
    v1_vesk::SampleChunk chunk;
    ASSERT_EQ(document->readSamples(0, 8, chunk), 8);
    EXPECT_EQ(document->readSamples(8, 2, chunk), 2);
    EXPECT_EQ(chunk, (v1_vesk::SampleChunk{{8, 9}, {1008, 1009}}));
    EXPECT_EQ(document->readSamples(8, 5, chunk), 0); // past the end: every list empty
    EXPECT_EQ(chunk, v1_vesk::SampleChunk(2));
    // A request for zero frames leaves no lists at all, unlike the read past the end, which leaves
    // two empty ones.
    EXPECT_EQ(document->readSamples(0, 0, chunk), 0);
    EXPECT_TRUE(chunk.empty());
}

} // namespace
} // namespace v1_test
