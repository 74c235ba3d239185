// Markers through every edit that changes the length or the layout of the audio: where each kind of
// edit leaves point and region markers around the edited range, that undo and redo bring them back
// exactly, and long random sequences of edits that never leave a marker outside its revision.
#include "ProjectFixture.h"

#include "morva/project/ZBPasteBoardManager.h"
#include "testsupport/Staircase.h"
#include "vesk/document/MarkerLayout.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

namespace morva::test {
namespace {

using vesk::Marker;
using vesk::Range;
using vesk::Selection;
using Doc = vesk::WaveDocument;

// A point and a region before, at the start of (across it), inside, at the end of (across it) and
// around or after the edited range [400, 500) of a 1000-frame document.
const std::vector<Marker> kMarkers{
    {0, 100, 0, "p-before"}, {0, 400, 0, "p-start"},    {0, 450, 0, "p-inside"},  {0, 500, 0, "p-end"},
    {0, 700, 0, "p-after"},  {0, 100, 200, "r-before"}, {0, 350, 100, "r-start"}, {0, 420, 50, "r-inside"},
    {0, 450, 100, "r-end"},  {0, 300, 300, "r-around"}};
// Start and length, not start and end: the last edited frame is 499, and p-end at 500 stands on
// the first frame after the range.
const Range kEdited(400, 100);

// A new generator for each call, so no two edits share one.
std::shared_ptr<vesk::AudioGenerator> silence() {
    return std::make_shared<vesk::generators::SilenceGenerator>();
}

// "caption location+length" of each marker, sorted, so markers at one place compare in one order.
Strings placesOf(const std::vector<Marker>& markers) {
    Strings places;
    for (const Marker& marker : markers)
        places.push_back(marker.caption + " " + std::to_string(marker.location) + "+" +
                         std::to_string(marker.length));
    // Sorted as text, so "p-after" comes before "p-before" whatever their locations. Lists to
    // compare with this have to be sorted the same way.
    std::sort(places.begin(), places.end());
    return places;
}

// Gives each test a 1000-frame staircase revision that carries kMarkers, bound to a project. The
// table test returns to this revision before each case, so the edits branch from it side by side
// and do not build on each other.
class MarkerEdits : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        m_audio = revisionWithAudio(m_initial, 1000, false, kMarkers);
        bind(m_audio);
        // The default manager is shared by the whole process, so a new store keeps audio copied in
        // one test from being pasted in the next.
        ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
    }

    // Hands out a reference; a list that is compared after further edits is copied first, as the
    // test below does with before and after.
    const std::vector<Marker>& markersOf(RevisionID revision) const { return m_document->markers(revision); }
    RevisionID active() const { return m_project->activeRevisionID(); }
    Int64 length() const { return m_document->lengthInFrames(active()); }

    // The copy of a finished 44.1 kHz stereo document of `frames` frames of the staircase, for
    // pastes from another document.
    vesk::WaveDocumentCopyInfo copyOfOtherDocument(Int64 frames) {
        auto other = std::make_shared<Doc>();
        auto created = other->initNewAtPathWithFormat(vesk::Path(m_tempDir / "Other.rix2"),
                                                      vesk::AudioFormat{44100, 2, 4}, {44100, 2, 2});
        EXPECT_TRUE(created);
        auto session = other->beginEditingSession(created.value(), "Audio", true, "test");
        EXPECT_TRUE(other->writeSamples(session.value(), 0, testsupport::staircaseChunk(2, frames, 0)));
        // The session has to be finished before the copy is made. Its id then serves as the id of
        // the finished revision.
        EXPECT_TRUE(other->finishEditingSession(session.value(), ""));
        // The local handle to the other document ends here, so the paste has to manage with what
        // the copy info holds.
        return other->copy(session.value(), Range(0, frames)).value();
    }

    RevisionID m_audio;
};

TEST_F(MarkerEdits, EachEditKindPlacesTheMarkersAndUndoAndRedoBringThemBack) {
    // Puts 100 frames on the pasteboard, the same length as the silence inserted below, so both
    // edits can share one expected list. The cases move the cursor after this, since it is the
    // cursor that says where the paste goes.
    const auto copyFromHere = [&] {
        m_project->selectRange(Range(0, 100));
        m_project->copy();
    };
    struct Case {
        const char* name;
        std::function<void()> edit;
        Strings after;
    };
    // Taking out [400, 500) moves what lies behind it back by 100 and trims regions by the part
    // they lose. r-start 350+100 keeps its first 50 frames, r-end keeps [500, 550) and lands at
    // 400+50, and r-around shrinks from 300 to 200. Markers wholly inside are gone, and so are the
    // points on either edge, p-start at 400 and p-end at 500.
    const Strings removed{"p-after 600+0",    "p-before 100+0", "r-around 300+200",
                          "r-before 100+200", "r-end 400+50",   "r-start 350+50"};
    // 100 frames inserted at 400 push every marker that starts at 400 or later on by 100, p-start
    // included. Regions that begin earlier and reach across 400, r-start and r-around, keep both
    // location and length.
    const Strings inserted{"p-after 800+0",   "p-before 100+0",   "p-end 600+0",      "p-inside 550+0",
                           "p-start 500+0",   "r-around 300+300", "r-before 100+200", "r-end 550+100",
                           "r-inside 520+50", "r-start 350+100"};
    const Strings unchanged = placesOf(kMarkers);
    // Crop keeps [400, 500) and counts from its start: r-end 450+100 is cut off at 500 and becomes
    // 50+50, and r-around fills the result as 0+100. p-end lands on 100, exactly the new length,
    // and stays. Resampling to half the rate halves location and length, so 350+100 becomes
    // 175+50, while relabelling leaves the frames and so the markers alone.
    const std::vector<Case> cases{
        {"delete", [&] { m_project->selectRange(kEdited), m_project->deleteSelected(); }, removed},
        {"cut", [&] { m_project->selectRange(kEdited), m_project->cut(); }, removed},
        {"crop",
         [&] { m_project->selectRange(kEdited), m_project->crop(); },
         {"p-end 100+0", "p-inside 50+0", "p-start 0+0", "r-around 0+100", "r-end 50+50", "r-inside 20+50",
          "r-start 0+50"}},
        {"delete on one channel silences it and moves nothing",
         [&] { m_project->selectRange(Range(400, 100, {0})), m_project->deleteSelected(); }, unchanged},
        {"paste from the same document (no region is stretched)",
         [&] { copyFromHere(), m_project->moveCursorToPosition(400), m_project->paste(); }, inserted},
        {"paste from another document in several chunks",
         [&] {
             // The copy goes straight onto the pasteboard, as the audio comes from a document this
             // project does not have open. Its 600 frames move p-start from 400 to 1000.
             ZBPasteBoardManager::defaultManager().setCopyInfo(copyOfOtherDocument(600));
             m_project->moveCursorToPosition(400);
             m_project->paste();
         },
         {"p-after 1300+0", "p-before 100+0", "p-end 1100+0", "p-inside 1050+0", "p-start 1000+0",
          "r-around 300+300", "r-before 100+200", "r-end 1050+100", "r-inside 1020+50", "r-start 350+100"}},
        {"paste overwrite",
         [&] { copyFromHere(), m_project->moveCursorToPosition(400), m_project->pasteOverwrite(); },
         unchanged},
        {"paste mix", [&] { copyFromHere(), m_project->moveCursorToPosition(400), m_project->pasteMix(); },
         unchanged},
        {"insert silence",
         [&] { m_project->applyGeneratorAtPosition(silence(), 400, 100, Doc::GeneratorWriteModeInsert); },
         inserted},
        {"convert to mono", [&] { m_project->convertToMono(); }, unchanged},
        {"resample to half the rate",
         [&] { m_project->convertSampleRate(22050, true); },
         {"p-after 350+0", "p-before 50+0", "p-end 250+0", "p-inside 225+0", "p-start 200+0",
          "r-around 150+150", "r-before 50+100", "r-end 225+50", "r-inside 210+25", "r-start 175+50"}},
        {"relabel the rate", [&] { m_project->convertSampleRate(22050, false); }, unchanged},
    };
    const std::vector<Marker> before = markersOf(m_audio);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_project->setActiveRevisionID(m_audio);
        pumpMainQueue();
        c.edit();
        // Some edits finish later than their call, so the active revision is read only once the
        // project is idle.
        pumpUntilIdle();
        const RevisionID edited = active();
        // Without this check, the cases that expect unchanged markers would pass even if the edit
        // had done nothing.
        ASSERT_NE(edited, m_audio) << "no edit was made";
        Strings expected = c.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(placesOf(markersOf(edited)), expected);
        EXPECT_TRUE(vesk::markerlayout::fitsLength(markersOf(edited), length()));
        const std::vector<Marker> after = markersOf(edited);

        // One undo has to be enough, so this also checks that each edit, a cut or a paste in
        // several chunks included, is a single step in the history.
        m_project->undo();
        EXPECT_EQ(active(), m_audio);
        EXPECT_EQ(m_project->allMarkers().size(), before.size());
        EXPECT_EQ(markersOf(active()), before);
        m_project->redo();
        EXPECT_EQ(active(), edited);
        EXPECT_EQ(markersOf(active()), after);
    }
    // Code 3 is the error that out-of-range markers raise when the document refuses them, so no
    // edit may have tried to store one.
    EXPECT_EQ(m_listener->count("error(3)"), 0);
}

// Random sequences of every edit on a short document with random markers: no revision ever holds a
// marker outside its audio, a drag of the markers is never refused, and undoing to the start gives
// the first markers back exactly. MORVA_MARKER_SEED repeats a failing sequence.
class RandomMarkerEdits : public ProjectTest {
protected:
    RevisionID active() const { return m_project->activeRevisionID(); }
    Int64 length() const { return m_document->lengthInFrames(active()); }
};

TEST_F(RandomMarkerEdits, NoRevisionEverHoldsAMarkerOutsideItsAudio) {
    // Two fixed seeds give the same ground in each run and a random one adds new ground. The
    // environment variable replaces all three; text that is not a number is read as seed 0.
    std::vector<unsigned> seeds{1, 2};
    if (const char* fixed = std::getenv("MORVA_MARKER_SEED"))
        seeds = {static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))};
    else
        seeds.push_back(std::random_device{}());
    for (const unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (MORVA_MARKER_SEED repeats it)");
        // The engine's numbers are fixed by the standard, but those of the distribution are not,
        // so a seed repeats its sequence reliably only with the same standard library.
        std::mt19937 random(seed);
        // Draws from 0 to bound - 1. A bound of zero or less gives 0, because the distribution
        // needs a range that is not empty.
        const auto below = [&](Int64 bound) {
            return bound <= 0 ? Int64(0) : std::uniform_int_distribution<Int64>(0, bound - 1)(random);
        };
        std::vector<Marker> first;
        // Counts down to and including 0, so there are one to six markers.
        for (int i = below(6); i >= 0; --i) {
            // 2000 is a valid place, the very end of the audio. The length is at most 2000 -
            // location, so no marker starts out beyond the end: at 1990 it is 10 at most, at 2000
            // it is 0.
            const Int64 location = below(2001);
            first.push_back({0, location, below(3) == 0 ? 0 : below(2001 - location), "m"});
        }
        // Each sequence starts a branch of its own from the empty first revision.
        if (m_project) {
            // The old project has to be idle before it is shut down, and shut down before the next
            // one is bound to the document.
            pumpUntilIdle();
            m_project->deinit();
        }
        const RevisionID start = revisionWithAudio(m_initial, 2000, false, first);
        bind(start);
        // An empty pasteboard for each sequence. With audio left over from the previous seed, a
        // seed run on its own would not repeat what it did after another.
        ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
        const std::vector<Marker> startMarkers = m_document->markers(start);

        std::ostringstream history;
        const auto randomRange = [&](Int64 length) {
            const Int64 begin = below(length);
            // The length is at least 1 and at most what is left after begin, capped at 600. With
            // 1000 frames and begin 990 it is 1 to 10.
            return Range(begin, 1 + below(std::max<Int64>(1, std::min<Int64>(length - begin, 600))));
        };
        // The order counts: the loop below picks crop by index 2 and insert silence by index 7, so
        // a new edit belongs at the end unless those are changed too.
        const std::vector<std::pair<const char*, std::function<void(Int64)>>> edits{
            {"delete",
             [&](Int64 n) {
                 std::vector<Selection> selections{{randomRange(n)}, {randomRange(n)}};
                 // One time in three the second selection covers a single channel, so that one
                 // delete mixes a range on all channels with a range on one.
                 if (below(3) == 0)
                     selections.back().range =
                         Range(below(n), 1 + below(100), {below(m_project->workingFormat().channelCount)});
                 m_project->setSelections(selections);
                 m_project->deleteSelected();
             }},
            {"cut", [&](Int64 n) { m_project->selectRange(randomRange(n)), m_project->cut(); }},
            {"crop",
             [&](Int64 n) {
                 if (n < 400) return;
                 // Starts in the first quarter and keeps between half and three quarters, so the
                 // range ends inside the document: with 1000 frames, at 249 + 749 = 998 at the
                 // latest.
                 const Int64 begin = below(n / 4);
                 m_project->selectRange(Range(begin, n / 2 + below(n / 4)));
                 m_project->crop();
             }},
            {"copy", [&](Int64 n) { m_project->selectRange(randomRange(n)), m_project->copy(); }},
            {"paste", [&](Int64 n) { m_project->moveCursorToPosition(below(n + 1)), m_project->paste(); }},
            {"paste overwrite",
             [&](Int64 n) { m_project->moveCursorToPosition(below(n + 1)), m_project->pasteOverwrite(); }},
            {"paste mix",
             [&](Int64 n) { m_project->moveCursorToPosition(below(n + 1)), m_project->pasteMix(); }},
            {"insert silence",
             [&](Int64 n) {
                 // The position can be n itself, so silence is also added at the very end, after
                 // the last frame.
                 m_project->applyGeneratorAtPosition(silence(), below(n + 1), 1 + below(300),
                                                     Doc::GeneratorWriteModeInsert);
             }},
            {"write silence",
             [&](Int64 n) {
                 m_project->applyGeneratorAtPosition(silence(), below(n + 1), 1 + below(300),
                                                     Doc::GeneratorWriteModeOverwrite);
             }},
            {"channels",
             [&](Int64) {
                 if (m_project->workingFormat().channelCount == 2)
                     below(2) ? m_project->convertToMono() : m_project->convertToMonoMixdown();
                 else
                     m_project->convertToStereo();
             }},
            {"rate",
             [&](Int64) {
                 const float rates[] = {22050, 44100, 48000, 32000};
                 // Three times in four the audio is resampled; otherwise the rate is just
                 // relabelled and the markers should keep their frames.
                 m_project->convertSampleRate(rates[below(4)], below(4) != 0);
             }},
            {"drop marker",
             [&](Int64 n) {
                 if (below(2)) {
                     // dropMarker marks the selections when there are any, so they have to go for
                     // it to set a point at the cursor.
                     m_project->deselectAll();
                     m_project->moveCursorToPosition(below(n + 1));
                 } else {
                     m_project->selectRange(randomRange(n));
                 }
                 m_project->dropMarker();
             }},
            {"drag markers",
             [&](Int64 n) {
                 // As the waveform moves them: each stays inside the document.
                 auto markers = m_project->allMarkers();
                 // An empty list has no element to pick, and the index 0 drawn for it would be out
                 // of range.
                 if (markers.empty()) return;
                 Marker& moved = markers[static_cast<size_t>(below(static_cast<Int64>(markers.size())))];
                 // Shifts by -100 to +100 and stops where the region's end meets the end of the
                 // audio: a marker of length 80 in 1000 frames gets to 920 at most. The inner
                 // maximum keeps the upper bound from falling below the lower one, which clamp
                 // does not allow.
                 moved.location = std::clamp<Int64>(moved.location + below(201) - 100, 0,
                                                    std::max<Int64>(0, n - moved.length));
                 m_project->updateMarkers(markers);
             }},
            // Never above the sequence's start: its parent is the empty first revision, and the
            // history from there would no longer lead back to the start.
            {"undo",
             [&](Int64) {
                 if (active() != start) m_project->undo();
             }},
            {"redo", [&](Int64) { m_project->redo(); }},
        };
        for (int step = 0; step < 200; ++step) {
            const Int64 n = length();
            // A document that has dwindled gets audio back, one that has grown loses some.
            size_t kind = static_cast<size_t>(below(static_cast<Int64>(edits.size())));
            // Index 7 is insert silence and index 2 is crop. Below 100 frames the other edits are
            // held back, so randomRange is not asked for a range in an empty document.
            if (n < 100) kind = 7;
            if (n > 40000) kind = 2;
            // Noted before the edit runs, so the message of a failing step names that step as
            // well.
            history << step << ":" << edits[kind].first << " ";
            edits[kind].second(n);
            pumpUntilIdle();
            // Stops at the first bad step, because later edits would build on the misplaced marker
            // and hide where it came from.
            ASSERT_TRUE(vesk::markerlayout::fitsLength(m_project->allMarkers(), length()))
                << "after " << history.str();
        }
        EXPECT_EQ(m_listener->count("error(3)"), 0) << history.str();
        // Goes through all revisions, so branches that were undone and then left behind by a new
        // edit are checked too, each against its own length.
        for (const auto& revision : m_document->allDocumentRevisions())
            EXPECT_TRUE(vesk::markerlayout::fitsLength(revision.state.markers,
                                                       m_document->lengthInFrames(revision.UID)))
                << "revision " << revision.UID.value << " after " << history.str();

        // canUndo ends the loop if the history does not lead back to start; the check after it
        // then fails instead of the test running forever.
        while (active() != start && m_document->canUndo(active()))
            m_project->undo();
        EXPECT_EQ(active(), start);
        EXPECT_EQ(m_document->markers(active()), startMarkers) << history.str();
    }
}

} // namespace
} // namespace morva::test
