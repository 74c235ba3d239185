// Importing document bundles: the saved audio of the editor's own bundles and of older "Norvan 2"
// bundles, their markers moved by the offset, and bundles that stay exactly as they were, also when
// a window has them open with unsaved samples or the importer is reading its own bundle.
#include "TransferFixture.h"

#include "vesk_v1/tests/v1_FixtureBundle.h"

#include <filesystem>

namespace vesk::test {
namespace {

using Strings = std::vector<std::string>;

// Nothing is sorted here: the expected lists below rely on the order in which allMarkers returns
// the markers.
std::vector<Marker> sortedMarkers(const WaveDocument& document, WaveDocumentRevisionID revision) {
    return document.allMarkers(revision);
}

// Adds a source bundle that is already saved to the transfer fixture, so each test can compare
// what an import brings with what was on disk.
class BundleImportTest : public TransferTest {
protected:
    // A saved bundle whose revision holds `frames` staircase frames and the given markers.
    std::shared_ptr<WaveDocument> savedSource(const std::string& name, Int64 frames,
                                              const std::vector<Marker>& markers) {
        auto document = createdDocument(name);
        // The session is left open because the markers have to go into the same revision before it
        // is finished and saved.
        const auto revision = editedRevision(*document, 0, frames, false);
        // Only location, length and caption are passed on. The id in each given marker is ignored,
        // which is why the tests write 0 there.
        for (const auto& marker : markers)
            EXPECT_TRUE(
                document->addMarkerForRange(revision, marker.location, marker.length, marker.caption));
        EXPECT_TRUE(document->finishEditingSession(revision, ""));
        EXPECT_TRUE(document->save(revision));
        pump();
        // Kept in a member because the function returns only the document, while the tests need
        // the revision both to read the saved audio and as the stem of further edits.
        m_savedSourceRevision = revision;
        return document;
    }

    WaveDocumentRevisionID m_savedSourceRevision;
};

TEST_F(BundleImportTest, ABundleBringsItsSavedAudioAndMarkersMovedByTheOffset) {
    auto source = savedSource("Source.mrv", 1000, {{0, 100, 0, "A"}, {0, 500, 200, "B"}});
    const SampleChunk saved = allSamples(*source, m_savedSourceRevision);
    // The source stays open in its window with unsaved samples after the saved ones.
    const auto unsaved = editedRevision(*source, m_savedSourceRevision, 500, false);
    const SampleChunk unsavedAudio = allSamples(*source, unsaved);
    // Taken after the unsaved edit, so whatever that session has already put in the bundle belongs
    // to the baseline and only changes made from here on are reported.
    const auto sourceBefore = contentsOf(bundlePath("Source.mrv"));

    auto target = this->target(formats::k44Khz32BitStereo, 600);
    ASSERT_TRUE(target.document->addMarkerForRange(target.revision, 50, 0, "own"));
    const SampleChunk before = allSamples(*target.document, target.revision);
    // Drops the events of the setup, so the next call returns those of the import alone.
    takeEvents();

    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, bundlePath("Source.mrv"), 300, {}));

    EXPECT_EQ(takeEvents(),
              (Strings{"beginImport(" + bundlePath("Source.mrv").m_value + ")", "importProgress",
                       "finishImport(" + std::to_string(target.revision.value) + ")"}));
    const SampleChunk after = allSamples(*target.document, target.revision);
    for (size_t c = 0; c < 2; ++c) {
        // The target's 600 frames keep their first 300, and the 1000 saved frames follow,
        // replacing the old tail and extending the revision to 1300. The vectors are compared
        // whole, so any of the source's 500 unsaved frames would show as extra length.
        std::vector<float> expected(before[c].begin(), before[c].begin() + 300);
        expected.insert(expected.end(), saved[c].begin(), saved[c].end());
        EXPECT_EQ(after[c], expected) << "channel " << c;
    }
    // The imported ids 1 and 2 were taken by then: each gets the next free one.
    EXPECT_EQ(sortedMarkers(*target.document, target.revision),
              (std::vector<Marker>{{1, 50, 0, "own"}, {2, 400, 0, "A"}, {3, 800, 200, "B"}}));
    // The import must leave both sides of the open source alone: its files on disk and the samples
    // of its unfinished session.
    EXPECT_EQ(changesSince(sourceBefore, bundlePath("Source.mrv")), Strings{});
    EXPECT_EQ(allSamples(*source, unsaved), unsavedAudio);
}

// The document is source and target at once: its session holds 700 saved and 300 unsaved frames,
// and the import must add the saved 700 without losing the 300.
TEST_F(BundleImportTest, ADocumentImportingItsOwnBundleKeepsItsUnsavedSamples) {
    auto document = savedSource("Own.mrv", 700, {{0, 10, 0, "saved"}});
    const auto session = editedRevision(*document, m_savedSourceRevision, 300, false);
    const SampleChunk before = allSamples(*document, session);
    const SampleChunk saved = allSamples(*document, m_savedSourceRevision);
    m_events = std::make_shared<TransferRecordingHandler>();
    document->setEventHandler(m_events);

    ASSERT_TRUE(document->importFileAtOffset(session, bundlePath("Own.mrv"), 1000, {}));

    const SampleChunk after = allSamples(*document, session);
    for (size_t c = 0; c < 2; ++c) {
        // Offset 1000 is exactly the session's end, so nothing is overwritten and the result is
        // the 1000 old frames followed by the 700 saved ones.
        std::vector<float> expected = before[c];
        expected.insert(expected.end(), saved[c].begin(), saved[c].end());
        EXPECT_EQ(after[c], expected) << "channel " << c;
    }
    // The session already has marker 1 from its stem. The imported copy of the same marker gets
    // the free id 2 and moves from 10 to 1010.
    EXPECT_EQ(sortedMarkers(*document, session),
              (std::vector<Marker>{{1, 10, 0, "saved"}, {2, 1010, 0, "saved"}}));
    // Saved and reopened, the bundle holds all of it.
    ASSERT_TRUE(document->finishEditingSession(session, ""));
    ASSERT_TRUE(document->save(session));
    // The test lets go of the first document before opening the bundle again, so the comparison
    // below rests on what was saved and not on samples held in memory.
    document.reset();
    pump();
    auto reopened = newDocument();
    auto opened = reopened->initWithDataAtPath(bundlePath("Own.mrv"), false);
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(allSamples(*reopened, opened.value()), after);
}

TEST_F(BundleImportTest, AnOlderBundleBringsItsAudioAndMarkersMovedByTheOffset) {
    const std::string path = m_directory + "/Old.rix";
    auto older = v1_test::simpleBundle(44200, 44100, 2);
    older.revision(0)["markers"] =
        v1_test::arrayOf(v1_test::markerDict(1, "start", 0, 0), v1_test::markerDict(2, "second", 44100, 0));
    older.write(path);
    const auto olderBefore = v1_test::snapshotTree(path);
    // The target is 88200 frames long and the import starts at its end, so the older bundle's
    // 44200 frames land at 88200 to 132399 and its marker at 44100 moves to 132300.
    auto target = this->target(formats::k44Khz32BitStereo, 88200);
    ASSERT_TRUE(target.document->addMarkerForRange(target.revision, 5, 0, "own"));
    takeEvents();

    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 88200, {}));

    EXPECT_EQ(takeEvents(), (Strings{"beginImport(" + path + ")", "importProgress",
                                     "finishImport(" + std::to_string(target.revision.value) + ")"}));
    EXPECT_EQ(sortedMarkers(*target.document, target.revision),
              (std::vector<Marker>{{1, 5, 0, "own"}, {2, 88200, 0, "start"}, {3, 132300, 0, "second"}}));
    SampleChunk imported;
    // The frame count is asserted before the loop, which indexes the chunk up to the last imported
    // frame.
    ASSERT_EQ(target.document->readSamples(target.revision, Range(88200, 44200), imported), 44200);
    // A stride of 1009 frames checks 44 positions per channel across the whole import, and the
    // ASSERT stops at the first mismatch instead of reporting each one.
    for (int c = 0; c < 2; ++c)
        for (Int64 i = 0; i < 44200; i += 1009)
            ASSERT_EQ(imported[c][i], v1_test::staircase(i, c)) << "frame " << i << " channel " << c;
    EXPECT_EQ(v1_test::snapshotTree(path), olderBefore);
}

// Covers two kinds of damage: a plain file where a bundle folder is expected, and an older bundle
// whose metadata can't be parsed. Both must return the reader's own code and text.
TEST_F(BundleImportTest, ADamagedBundleFinishesTheImportWithTheReadersError) {
    const std::string notBundle = bundlePath("Plain.mrv").m_value;
    TempDir::writeAll(notBundle, "not a folder");
    const std::string damagedOlder = m_directory + "/Damaged.rix";
    std::filesystem::create_directories(damagedOlder);
    TempDir::writeAll(damagedOlder + "/metadata.dta", "<plist>broken");
    struct Case {
        std::string path;
        Int32 code;
        std::string text;
    };
    // Both cases import into the same target and session, so the first failed import has to leave
    // them usable for the second.
    auto target = this->target(formats::k44Khz32BitStereo);
    for (const Case& c :
         {Case{notBundle, 44, "Could not open file for reading: " + notBundle},
          Case{damagedOlder, 1,
               "Can not open file for reading: " + damagedOlder +
                   ": couldn't load from path: " + damagedOlder + "/metadata.dta: a value was expected"}}) {
        SCOPED_TRACE(c.path);
        auto imported = target.document->importFileAtOffset(target.revision, Path(c.path), 0, {});
        // Asserted because the error may only be read from a failed result.
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, c.code);
        EXPECT_EQ(imported.error().description, c.text);
        const auto code = std::to_string(c.code);
        // A failed import still pairs its begin with a finish that carries the code, then reports
        // the same code as an error. No progress event comes in between.
        EXPECT_EQ(takeEvents(), (Strings{"beginImport(" + c.path + ")", "finishImport(error " + code + ")",
                                         "error(" + code + ")"}));
    }
}

} // namespace
} // namespace vesk::test
