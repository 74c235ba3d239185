// Creating and opening bundles: the round trip of the history, the stored file's types, damaged
// bundles, the refusals of open and create, read-only opening, and sound-file metadata.
#include "BundleFixture.h"
#include "testsupport/TaggedSoundFile.h"

#include "platform/foundation/PropertyList.h"
#include "vesk/foundation/Utils.h"

#include <plist/plist.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace vesk::test {
namespace {

using ID = WaveDocumentRevisionID;
using foundation::PlistValue;

// The writer's name is not stored: a loaded revision has the record's default.
std::vector<WaveDocumentRevision> asStored(std::vector<WaveDocumentRevision> revisions) {
    // The parameter is a copy, so resetting the writer here leaves the document under test as it
    // was.
    for (auto& revision : revisions)
        revision.writer = WaveDocumentRevision().writer;
    return revisions;
}

// Creating a bundle makes its folders at once, while metadata.plist appears only with a save. The
// test pins both halves: the folders exist, the history file does not, and opening the bundle in
// between fails with code 40, the code the damaged-history cases below expect too.
TEST_F(BundleTest, CreateGivesTheFirstRevisionAndNoHistoryFileUntilTheFirstSave) {
    auto document = createdDocument("New.mrv");
    const auto& first = document->documentRevisionByID(0);
    EXPECT_EQ(first.label, "Initial Revision You will never see this!");
    EXPECT_EQ(first.description, "A newly created rix document.");
    EXPECT_TRUE(first.readonly);
    // -1 is the value for "no link" in both directions. The loader relies on it as the end of a
    // chain, so id 0 stays usable as a real revision.
    EXPECT_EQ(first.previousRevisionUID, ID(-1));
    EXPECT_EQ(first.nextRevisionUID, ID(-1));
    EXPECT_EQ(first.state.audioClipRevisionID, AudioClipRevisionID(0));
    EXPECT_EQ(first.state.playbackFormat, (AudioFormat{44100, 2, 2}));
    EXPECT_EQ(document->allDocumentRevisions().size(), 1u);
    EXPECT_FALSE(document->changedSinceSave());
    EXPECT_EQ(document->path(), bundlePath("New.mrv"));

    EXPECT_TRUE(utils::fs::isDirectory(bundlePath("New.mrv/clip")));
    EXPECT_TRUE(utils::fs::isDirectory(bundlePath("New.mrv/peaks")));
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("New.mrv/metadata.plist")));
    auto early =
        newDocument()->initWithDataAtPath(bundlePath("New.mrv"), false, WaveDocument::BundleAccess::ReadOnly);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().code, 40);

    // Revision 0 is read-only, so editing starts by opening a session on it. Ids count up from 0,
    // hence the first session gets 1.
    auto session = document->beginEditingSession(0, "Edit", true, "test");
    ASSERT_TRUE(session);
    EXPECT_EQ(session.value(), ID(1));
}

// The history built here has four revisions: 0 (created), 1 (300 frames), 2 (markers and metadata,
// no new audio) and 3 (40 more frames, never finished). It is saved at revision 2, so the test
// also shows that an open session later than the saved revision is written out and comes back.
TEST_F(BundleTest, SavedHistoryReopensWithEveryFieldAndTheOpenSessionWritable) {
    auto document = createdDocument("Trip.mrv");
    const ID first = editedRevision(*document, 0, 300);
    // Passing false leaves the session open. The markers and metadata below need that, since they
    // are added before finishEditingSession closes the revision.
    const ID withMarkers = editedRevision(*document, first, 0, false);
    ASSERT_TRUE(document->addMarkerForRange(withMarkers, 10, 0, "Anfang").has_value());
    // The non-ASCII caption and tags check that text survives the XML round trip byte for byte.
    ASSERT_TRUE(document->addMarkerForRange(withMarkers, 100, 50, "Größe – 音").has_value());
    WaveDocumentMetadata metadata;
    metadata.title = "Ça va — ñandú";
    metadata.artist = "Ørjan";
    metadata.album = "アルバム";
    metadata.trackNumber = "3";
    metadata.trackNumberMax = "12";
    metadata.tempo = "120";
    metadata.partOfCompilation = true;
    ASSERT_TRUE(document->updateMetadata(withMarkers, metadata));
    ASSERT_TRUE(document->finishEditingSession(withMarkers, "Markers"));
    const ID open = editedRevision(*document, withMarkers, 40, false);
    ASSERT_EQ(open, ID(3));
    pump();

    ASSERT_TRUE(document->save(withMarkers));
    // Taken from the live document as a whole, so the comparison after reopening covers each
    // stored field of each revision, links and markers included.
    const auto expected = asStored(document->allDocumentRevisions());
    const auto openSamples = channelSamples(*document, open, 1);
    // 300 frames from revision 1, none from revision 2 and 40 from revision 3.
    ASSERT_EQ(openSamples.size(), 340u);

    auto reopened = newDocument();
    // The first document is still alive and holds the same bundle, so the second one opens it
    // read-only.
    auto loaded =
        reopened->initWithDataAtPath(bundlePath("Trip.mrv"), false, WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(loaded) << loaded.error().description;
    // Opening returns the revision that was passed to save, not the newest one: 2 here, although 3
    // exists.
    EXPECT_EQ(loaded.value(), withMarkers);
    EXPECT_EQ(reopened->allDocumentRevisions(), expected);
    EXPECT_EQ(reopened->metadata(withMarkers), metadata);
    EXPECT_EQ(reopened->initialDocumentRevisionID(), withMarkers);
    EXPECT_EQ(reopened->playbackSourceRevision(), withMarkers);
    EXPECT_FALSE(reopened->changedSinceSave());
    EXPECT_EQ(reopened->cursorPositionInFrames(withMarkers), 0);
    EXPECT_EQ(channelSamples(*reopened, open, 1), openSamples);

    // The open session comes back writable and can be finished; new ids continue after it.
    EXPECT_FALSE(reopened->documentRevisionByID(open).readonly);
    // Read-only access protects the bundle on disk. Sessions can still be changed in memory, which
    // is what the next lines rely on.
    EXPECT_TRUE(reopened->addMarkerForRange(open, 5, 0, "later").has_value());
    EXPECT_TRUE(reopened->finishEditingSession(open, ""));
    auto next = reopened->beginEditingSession(open, "Next", false, "test");
    ASSERT_TRUE(next);
    // The highest loaded id is 3, so the counter has to resume at 4. Starting again from a lower
    // number would collide with a stored revision.
    EXPECT_EQ(next.value(), ID(4));
}

// Reads the written file with libplist itself, so our own reader cannot hide a wrong type.
TEST_F(BundleTest, HistoryFileStoresEveryKeyWithItsPropertyListType) {
    // One finished session with one marker gives each nested container, the markers array
    // included, at least one entry whose types can be checked.
    auto document = createdDocument("Schema.mrv");
    const ID revision = editedRevision(*document, 0, 10, false);
    ASSERT_TRUE(document->addMarkerForRange(revision, 1, 2, "m").has_value());
    ASSERT_TRUE(document->finishEditingSession(revision, ""));
    ASSERT_TRUE(document->save(revision));

    std::ifstream in(bundlePath("Schema.mrv/metadata.plist").m_value, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pins the XML form of the file; a binary property list has no such declaration.
    ASSERT_NE(xml.find("<?xml"), std::string::npos);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    ASSERT_NE(root, nullptr);
    // Frees the whole tree, also when an ASSERT below returns early. The nodes fetched further
    // down belong to this root and must not be freed on their own.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);

    // A missing key reports PLIST_NONE, so it shows up as a type mismatch that names the key.
    auto type = [](plist_t dict, const char* key) {
        plist_t node = plist_dict_get_item(dict, key);
        return node ? plist_get_node_type(node) : PLIST_NONE;
    };
    // The value is read unsigned and cast back: a stored -1 arrives as 18446744073709551615 and
    // becomes -1 again.
    auto integer = [](plist_t dict, const char* key) {
        uint64_t value = 0; // signed integers travel as their two's complement
        plist_get_uint_val(plist_dict_get_item(dict, key), &value);
        return static_cast<int64_t>(value);
    };
    // libplist reports integer nodes as PLIST_UINT whatever their sign, so the type checks here
    // say "integer" and no more. The sign is checked separately through the value.
    EXPECT_EQ(type(root, "initialRevisionUID"), PLIST_UINT);
    EXPECT_EQ(integer(root, "initialRevisionUID"), 1);
    plist_t revisions = plist_dict_get_item(root, "revisions");
    ASSERT_EQ(plist_get_node_type(revisions), PLIST_ARRAY);
    // Revision 0 and the one edited revision.
    ASSERT_EQ(plist_array_get_size(revisions), 2u);

    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("revision " + std::to_string(i));
        plist_t entry = plist_array_get_item(revisions, i);
        ASSERT_EQ(plist_get_node_type(entry), PLIST_DICT);
        EXPECT_EQ(integer(entry, "UID"), static_cast<int64_t>(i)); // ascending order
        for (const char* key : {"UID", "previousRevisionUID", "nextRevisionUID"})
            EXPECT_EQ(type(entry, key), PLIST_UINT) << key;
        for (const char* key : {"label", "description"})
            EXPECT_EQ(type(entry, key), PLIST_STRING) << key;
        for (const char* key : {"flagged", "readonly"})
            EXPECT_EQ(type(entry, key), PLIST_BOOLEAN) << key;
        plist_t state = plist_dict_get_item(entry, "state");
        ASSERT_EQ(type(entry, "state"), PLIST_DICT);
        EXPECT_EQ(type(state, "audioClipRevisionID"), PLIST_UINT);
        EXPECT_EQ(type(state, "markers"), PLIST_ARRAY);
        plist_t meta = plist_dict_get_item(state, "metadata");
        ASSERT_EQ(type(state, "metadata"), PLIST_DICT);
        // The eleven strings and one boolean checked below. The count makes a key that is added to
        // the file fail here until it is listed as well.
        EXPECT_EQ(plist_dict_get_size(meta), 12u);
        for (const char* key : {"title", "artist", "album", "composer", "copyright", "comments",
                                "trackNumber", "trackNumberMax", "year", "genre", "tempo"})
            EXPECT_EQ(type(meta, key), PLIST_STRING) << key;
        EXPECT_EQ(type(meta, "partOfCompilation"), PLIST_BOOLEAN);
        plist_t format = plist_dict_get_item(state, "playbackFormat");
        ASSERT_EQ(type(state, "playbackFormat"), PLIST_DICT);
        // The rate is a real even when its value is whole, while the two counts beside it are
        // integers.
        EXPECT_EQ(type(format, "sampleRate"), PLIST_REAL);
        EXPECT_EQ(type(format, "channelCount"), PLIST_UINT);
        EXPECT_EQ(type(format, "bytePerSample"), PLIST_UINT);
    }
    plist_t first = plist_array_get_item(revisions, 0);
    EXPECT_EQ(integer(first, "previousRevisionUID"), -1); // a negative integer, not a string or unsigned
    plist_t markers =
        plist_dict_get_item(plist_dict_get_item(plist_array_get_item(revisions, 1), "state"), "markers");
    ASSERT_EQ(plist_array_get_size(markers), 1u);
    plist_t marker = plist_array_get_item(markers, 0);
    for (const char* key : {"ID", "location", "length"})
        EXPECT_EQ(type(marker, key), PLIST_UINT) << key;
    EXPECT_EQ(type(marker, "caption"), PLIST_STRING);
}

// A saved bundle (revisions 0 and 1, clip revisions 0 and 1) whose history is then replaced.
class DamagedBundleTest : public BundleTest {
protected:
    // The document lives only inside this function, so no object holds the bundle any more when a
    // test starts to rewrite its files. The saved revision 1 has 20 frames, a number the marker
    // tests rely on.
    void SetUp() override {
        BundleTest::SetUp();
        auto document = createdDocument("Damaged.mrv");
        ASSERT_TRUE(document->save(editedRevision(*document, 0, 20)));
    }

    // Builds the least a history entry needs: its links, the readonly flag and the clip revision
    // it names. Label, description, markers, metadata and playback format are left out and load as
    // defaults, so a case built on this helper fails only through the one thing it changes.
    static PlistValue::Dictionary revision(Int64 id, Int64 previous, Int64 next, Int64 clipRevision) {
        return {{"UID", id},
                {"previousRevisionUID", previous},
                {"nextRevisionUID", next},
                {"readonly", true},
                {"state", PlistValue::Dictionary{{"audioClipRevisionID", clipRevision}}}};
    }
    // An unfinished session: not read-only, and with no next link. Its base is not expected to
    // link forward to it, since such a link is itself refused (see the case "next link to an open
    // session").
    static PlistValue::Dictionary openRevision(Int64 id, Int64 previous, Int64 clipRevision) {
        auto open = revision(id, previous, -1, clipRevision);
        open["readonly"] = false;
        return open;
    }
    // A failed ASSERT returns from this helper only. The calling test goes on, but the failure is
    // still recorded.
    void writeHistory(const PlistValue& root) {
        ASSERT_TRUE(
            foundation::writePropertyListAtomically(root, bundlePath("Damaged.mrv/metadata.plist").m_value));
    }
    // The initial id is passed apart from the list, so a case can make it point at a revision that
    // is not there.
    void writeHistory(PlistValue::Array revisions, Int64 initial) {
        writeHistory(
            PlistValue::Dictionary{{"revisions", std::move(revisions)}, {"initialRevisionUID", initial}});
    }
    // Replaces the file's whole content without checking it, which lets a case write broken text.
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // bundle is opened. It does not create missing folders.
    void writeFile(const std::string& relative, const std::string& text) {
        std::ofstream(bundlePath("Damaged.mrv/" + relative).m_value, std::ios::trunc) << text;
    }
};

// Runs a table of damages against one bundle. Each round puts the intact files back, applies one
// damage, tries a writable open and then checks three things: the error's code and wording, that
// the disk is unchanged, and that the document object is still empty. Code 40 goes with faults
// found through the history file, 31 with faults in the clip's own files.
TEST_F(DamagedBundleTest, DamagedBundlesAreRefusedAndLeaveTheDocumentWithoutABundle) {
    struct Case {
        std::string what;
        std::function<void()> damage;
        // 0 marks the control case, which has to open. It proves that the restored bundle is
        // sound, so the other refusals come from their damage.
        int code;
        // A phrase the error description must contain, so that a case cannot pass by failing for
        // some other reason.
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"intact", [] {}, 0, ""},
        {"not a property list", [&] { writeFile("metadata.plist", "this is not a property list"); }, 40, ""},
        {"root not a dictionary",
         [&] {
             writeHistory(PlistValue(PlistValue::Array{1, 2}));
         },
         40, ""},
        {"revisions not an array",
         [&] {
             writeHistory(PlistValue::Dictionary{{"revisions", "none"}});
         },
         40, "revisions"},
        {"revision not a dictionary", [&] { writeHistory({PlistValue(5)}, 0); }, 40, "not a dictionary"},
        {"no revisions", [&] { writeHistory({}, 0); }, 40, "initial revision"},
        {"dangling initial revision",
         [&] {
             // The two revisions are well linked to each other; only the initial id 7 matches
             // neither.
             writeHistory({revision(0, -1, 1, 0), revision(1, 0, -1, 1)}, 7);
         },
         40, "initial revision 7"},
        {"self-linked revision 0",
         [&] {
             // Revision 0 names itself as its predecessor, so a walk backwards would never reach
             // -1.
             writeHistory({revision(0, 0, 1, 0), revision(1, 0, -1, 1)}, 1);
         },
         40, "loop"},
        {"cycle of next links",
         [&] {
             // Going forward, 0 leads to 1, 1 to 2 and 2 back to 1. The previous links are in
             // order, so only a check of the next links finds this.
             writeHistory({revision(0, -1, 1, 0), revision(1, 0, 2, 1), revision(2, 1, 1, 1)}, 1);
         },
         40, "loop"},
        {"cycle of previous links",
         [&] {
             // The counterpart for the other direction: 1 and 2 name each other as predecessor,
             // while their next links end properly.
             writeHistory({revision(0, -1, 1, 0), revision(1, 2, -1, 1), revision(2, 1, -1, 1)}, 1);
         },
         40, "loop"},
        {"link to a missing revision",
         [&] {
             writeHistory({revision(0, -1, 5, 0), revision(1, 0, -1, 1)}, 1);
         },
         40, "revision 5"},
        {"next link to an open session",
         [&] {
             // The initial revision is the finished 0, so the refusal has to come from the link
             // and not from where the document would open.
             writeHistory({revision(0, -1, 1, 0), openRevision(1, 0, 1)}, 0);
         },
         40, "revision 0 links to revision 1, whose editing session is still open"},
        {"session based on an open session",
         [&] {
             // Revision 1 may be open and based on 0; the fault is that revision 2 already builds
             // on it. An open session can still change, so nothing may depend on it yet.
             writeHistory({revision(0, -1, -1, 0), openRevision(1, 0, 1), revision(2, 1, -1, 1)}, 0);
         },
         40, "revision 2 links to revision 1, whose editing session is still open"},
        {"highest possible revision id",
         [&] {
             // The next session would need this id plus one, which does not fit in an Int64.
             writeHistory({revision(0, -1, -1, 0), revision(std::numeric_limits<Int64>::max(), 0, -1, 1)}, 0);
         },
         40, "9223372036854775807"},
        {"a revision id the next sessions cannot count up from",
         [&] {
             // One below the maximum still leaves room for a single id, but that id is the one the
             // case above refuses. The limit therefore lies lower than the type's own; the test of
             // the largest storable id below uses half the maximum.
             writeHistory({revision(0, -1, -1, 0), revision(std::numeric_limits<Int64>::max() - 1, 0, -1, 1)},
                          0);
         },
         40, "9223372036854775806"},
        {"negative revision id",
         [&] {
             // -1 means "no link", and other negative values are no ids either.
             writeHistory({revision(0, -1, -1, 0), revision(-4, -1, -1, 0)}, 0);
         },
         40, "-4"},
        {"clip revision missing from the clip",
         [&] {
             // The links are correct, but the saved clip has only revisions 0 and 1.
             writeHistory({revision(0, -1, 1, 0), revision(1, 0, -1, 9)}, 1);
         },
         40, "clip revision 9"},
        {"markers not an array",
         [&] {
             auto broken = revision(1, 0, -1, 1);
             // Replaces the whole state, so the clip revision has to be given again. Otherwise the
             // case would change two things at once.
             broken["state"] = PlistValue::Dictionary{{"audioClipRevisionID", 1}, {"markers", 3}};
             writeHistory({revision(0, -1, 1, 0), broken}, 1);
         },
         40, "markers"},
        {"damaged slot index", [&] { writeFile("clip/channels/0/index.plist", "<plist><dict>"); }, 31,
         "clip"},
        {"a value of the wrong kind, named by its key",
         [&] {
             auto broken = revision(1, 0, -1, 1);
             broken["label"] = 7;
             writeHistory({revision(0, -1, 1, 0), broken}, 1);
         },
         40, "key 'label' is not a string"},
        {"a marker whose end overflows",
         [&] {
             // The location alone is a valid Int64, but location plus length is two past the
             // maximum. This differs from a marker that merely lies beyond the audio, which opens
             // clipped (see the next test).
             auto broken = revision(1, 0, -1, 1);
             broken["state"] = PlistValue::Dictionary{
                 {"audioClipRevisionID", 1},
                 {"markers",
                  PlistValue::Array{PlistValue::Dictionary{
                      {"ID", 1}, {"location", std::numeric_limits<Int64>::max()}, {"length", 2}}}}};
             writeHistory({revision(0, -1, 1, 0), broken}, 1);
         },
         40, "marker 1"},
        {"a playback rate that is not finite",
         [&] {
             // A rate left out loads as 0 and is accepted, so the check has to reject infinity
             // without demanding a usable rate.
             auto broken = revision(1, 0, -1, 1);
             broken["state"] = PlistValue::Dictionary{
                 {"audioClipRevisionID", 1},
                 {"playbackFormat",
                  PlistValue::Dictionary{{"sampleRate", std::numeric_limits<double>::infinity()}}}};
             writeHistory({revision(0, -1, 1, 0), broken}, 1);
         },
         40, "playback format"},
        {"a clip rate no device has",
         [&] {
             // Edits the XML as text: it finds the first real after the first sampleRate key and
             // replaces the opening tag and number, keeping the closing tag. 3e38 still fits in a
             // float, so a test for finiteness alone would let it pass.
             auto state = TempDir::readAll(bundlePath("Damaged.mrv/clip/state.plist").m_value);
             const auto at = state.find("<real>", state.find("sampleRate"));
             state.replace(at, state.find("</real>", at) - at, "<real>3e38");
             writeFile("clip/state.plist", state);
         },
         31, "clip/state.plist"},
        {"blocks that claim 2^60 frames",
         [&] {
             // A single one-sample block placed at offset 2^60 makes the channel claim 2^60 frames
             // before it and one more after. Such a claim must be refused on its numbers, before
             // memory or file positions are worked out from it.
             const PlistValue index = PlistValue::Dictionary{
                 {"revisions", PlistValue::Array{PlistValue::Dictionary{
                                   {"ID", 0},
                                   {"state", PlistValue::Dictionary{
                                                 {"blocks", PlistValue::Array{PlistValue::Dictionary{
                                                                {"linearOffsetInSamples", Int64(1) << 60},
                                                                {"sizeInSamples", 1},
                                                                {"fileOffsetInItems", 0}}}}}}}}}};
             ASSERT_TRUE(foundation::writePropertyListAtomically(
                 index, bundlePath("Damaged.mrv/clip/channels/5/index.plist").m_value));
         },
         31, "channels/5/index.plist"},
        {"a history nested deeper than any save writes",
         [&] {
             // A reader that calls itself once per level could run out of stack here. The case
             // expects the ordinary error for an unreadable history instead.
             std::string text = "<plist><dict><key>revisions</key>";
             for (int i = 0; i < 100000; ++i)
                 text += "<array>";
             writeFile("metadata.plist", text);
         },
         40, ""},
        {"a clip revision of no channels",
         [&] {
             // Sets the channelCount to 0 wherever the key occurs in the clip's state. The
             // expected code is 40 and not 31, so the fault is reported through the history that
             // names such a clip revision.
             auto state = TempDir::readAll(bundlePath("Damaged.mrv/clip/state.plist").m_value);
             for (size_t at = state.find("channelCount"); at != std::string::npos;
                  at = state.find("channelCount", at + 1)) {
                 // 9 is the length of "<integer>", which puts the position on the first digit.
                 const auto value = state.find("<integer>", at) + 9;
                 state.replace(value, state.find("</integer>", value) - value, "0");
             }
             writeFile("clip/state.plist", state);
         },
         40, "audio of 0 channels"},
        {"missing sample file",
         [&] { std::filesystem::remove(bundlePath("Damaged.mrv/clip/channels/1/samples.float32").m_value); },
         31, "samples.float32"},
        {"missing peaks folder and a dangling initial revision",
         [&] {
             // Two faults together: a writable open normally makes a missing peaks folder again,
             // but this one must fail on its history first. The comparison of the disk below would
             // show a folder created too early.
             std::filesystem::remove_all(bundlePath("Damaged.mrv/peaks").m_value);
             writeHistory({revision(0, -1, 1, 0), revision(1, 0, -1, 1)}, 7);
         },
         40, "initial revision 7"},
        {"missing clip state",
         [&] { std::filesystem::remove(bundlePath("Damaged.mrv/clip/state.plist").m_value); }, 31, ""},
        {"missing history",
         [&] { std::filesystem::remove(bundlePath("Damaged.mrv/metadata.plist").m_value); }, 40, ""},
    };
    // Listed once, before any damage, and used to restore the bundle in each round.
    const auto intact = contentsOf(bundlePath("Damaged.mrv"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Entries ending in a slash are folders. They must come before the files inside them,
        // because writeFile creates no folders. Only the paths in this listing are put back, so a
        // file that a case adds under a new path would remain for the cases after it.
        for (const auto& [relative, bytes] : intact)
            if (relative.back() == '/')
                std::filesystem::create_directories(bundlePath("Damaged.mrv/" + relative).m_value);
            else
                writeFile(relative, bytes);
        c.damage();
        // Taken after the damage, so that the comparison below shows only what the open itself
        // did.
        const auto damaged = contentsOf(bundlePath("Damaged.mrv"));
        auto document = newDocument();
        auto opened = document->initWithDataAtPath(bundlePath("Damaged.mrv"), false);
        if (c.code == 0) {
            ASSERT_TRUE(opened) << opened.error().description;
            continue;
        }
        ASSERT_FALSE(opened);
        // A refused open changes nothing on disk, though it asked to edit.
        EXPECT_EQ(changesSince(damaged, bundlePath("Damaged.mrv")), std::vector<std::string>());
        EXPECT_EQ(opened.error().code, c.code);
        EXPECT_NE(opened.error().description.find(c.mentions), std::string::npos)
            << opened.error().description;
        // Broken text, a wrong root, excessive nesting and a missing file all give this one
        // message, which is compared in full.
        if (c.code == 40 && c.mentions.empty()) { // a file that does not read as a dictionary
            EXPECT_EQ(opened.error().description, "couldn't load revision state file located at: " +
                                                      bundlePath("Damaged.mrv/metadata.plist").m_value);
        }
        // A failed open must not leave half a document behind: no clip, no path and no revisions.
        EXPECT_EQ(document->audioClip(), nullptr);
        EXPECT_TRUE(document->path().empty());
        EXPECT_TRUE(document->allDocumentRevisions().empty());
    }
}

// Histories saved before every edit kept its markers on the audio may hold markers beyond it (here
// 20 frames): they open clipped to the audio with a log line, neither overflowing nor wrapping.
TEST_F(DamagedBundleTest, StoredMarkersOutsideTheAudioOpenClippedToItWithALogLine) {
    // The largest Int64 serves as a marker id, and one less as a location. Both make careless
    // arithmetic, such as "highest id plus one", overflow.
    constexpr Int64 kLargest = std::numeric_limits<Int64>::max();
    using Dict = PlistValue::Dictionary;
    auto stored = revision(1, 0, -1, 1);
    // Against 20 frames of audio: the first marker starts far outside and moves to 20 with length
    // 0, the second at 5 fits, and the third covers 8 to 48 and is cut to 8 to 20, so its length
    // becomes 12. Two of the three are changed, which is the number the log line gives.
    stored["state"] = Dict{{"audioClipRevisionID", 1},
                           {"markers", PlistValue::Array{Dict{{"ID", kLargest}, {"location", kLargest - 1}},
                                                         Dict{{"ID", 1}, {"location", 5}},
                                                         Dict{{"ID", 7}, {"location", 8}, {"length", 40}}}}};
    writeHistory({revision(0, -1, 1, 0), stored}, 1);
    auto document = newDocument();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(document->initWithDataAtPath(bundlePath("Damaged.mrv"), false));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WARN] "), std::string::npos);
    EXPECT_NE(log.find("2 marker(s) of revision 1"), std::string::npos) << log;
    // The clipped markers keep their ids and their stored order; they are not sorted by place.
    EXPECT_EQ(document->markers(1),
              (std::vector<Marker>{{kLargest, 20, 0, ""}, {1, 5, 0, ""}, {7, 8, 12, ""}}));

    auto session = document->beginEditingSession(1, "Edit", true, "test");
    ASSERT_TRUE(session);
    // The ids 1, 7 and the maximum are taken. Counting up from the highest would overflow, so the
    // gap at 2 is used.
    EXPECT_EQ(document->addMarkerForRange(session.value(), 3, 0, "new").value(), 2) << "the smallest free id";
    // Ten frames inserted at the start move each marker by ten: 3 becomes 13, 5 becomes 15, 8
    // becomes 18 with its length of 12 kept, and 20 becomes 30, the new end of the audio.
    ASSERT_TRUE(document->insertSamples(session.value(), 0, SampleChunk(2, std::vector<float>(10, 0.5f))));
    std::vector<std::pair<Int64, Int64>> places;
    for (const auto& marker : document->allMarkers(session.value()))
        places.emplace_back(marker.location, marker.length);
    // Sorted so that the check does not depend on the order in which allMarkers returns them.
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::pair<Int64, Int64>>{{13, 0}, {15, 0}, {18, 12}, {30, 0}}));
}

TEST_F(DamagedBundleTest, MissingKeysReadAsDefaultsAndALaterDuplicateWins) {
    auto replaced = revision(1, 0, -1, 1);
    replaced["label"] = "second";
    // Two entries carry the id 1. They count as one revision, and the later one supplies its
    // fields.
    writeHistory({revision(0, -1, 1, 0), revision(1, 0, -1, 1), replaced}, 1);
    auto document = newDocument();
    auto opened = document->initWithDataAtPath(bundlePath("Damaged.mrv"), false);
    ASSERT_TRUE(opened) << opened.error().description;
    const auto& loaded = document->documentRevisionByID(1);
    EXPECT_EQ(loaded.label, "second");
    EXPECT_EQ(loaded.description, "");
    // A missing playback format stays zero; it is not filled in from the clip.
    EXPECT_EQ(loaded.state.playbackFormat, (AudioFormat{0, 0, 0}));
    EXPECT_EQ(loaded.state.metadata, WaveDocumentMetadata{});
    EXPECT_TRUE(loaded.state.markers.empty());
    EXPECT_EQ(document->allDocumentRevisions().size(), 2u);
}

// A history whose ids reach the top of what a bundle stores takes no further edit: one more id
// would make the saved bundle unreadable. The edit is refused in words and the bundle still saves
// and opens; the last storable id is still given.
TEST_F(DamagedBundleTest, AnEditPastTheLargestStorableRevisionIDIsRefusedAndTheBundleStillOpens) {
    // 4611686018427387903. It is the highest id a bundle stores, for document revisions and clip
    // revisions alike.
    constexpr Int64 kTop = std::numeric_limits<Int64>::max() / 2;
    struct Case {
        std::string what;
        Int64 documentID;
        Int64 clipID;
        bool editable;
    };
    // Two limits in two positions. With the id at the top no session can begin. With the id one
    // below, exactly one session succeeds and takes the top id itself.
    for (const Case& c : std::vector<Case>{{"document id at the top", kTop, 1, false},
                                           {"document id below the top", kTop - 1, 1, true},
                                           {"clip id at the top", 1, kTop, false},
                                           {"clip id below the top", 1, kTop - 1, true}}) {
        SCOPED_TRACE(c.what);
        // Creating over the same path replaces the bundle of the previous row, so each row starts
        // fresh with 20 frames in revision 1.
        auto made = createdDocument("Damaged.mrv");
        ASSERT_TRUE(made->save(editedRevision(*made, 0, 20)));
        // Closes the document before its files are rewritten by hand.
        made.reset();
        // The clip revision the edited one names takes the case's id.
        const std::string clipState = bundlePath("Damaged.mrv/clip/state.plist").m_value;
        auto state = foundation::readPropertyList(clipState);
        ASSERT_TRUE(state && state->dictionary());
        // The entries are changed in place through references, so the state written back below
        // holds the new id. In the rows where the clip id is 1 this changes nothing.
        for (auto& entry : *(*state->dictionary())["revisions"].array())
            if (auto& id = (*entry.dictionary())["ID"]; id == PlistValue(Int64(1))) id = c.clipID;
        ASSERT_TRUE(foundation::writePropertyListAtomically(*state, clipState));
        // Both places must agree: the clip's state now calls its second revision by the case's id,
        // and the history has to name the same one, or the open would fail on a missing clip
        // revision.
        writeHistory({revision(0, -1, c.documentID, 0), revision(c.documentID, 0, -1, c.clipID)},
                     c.documentID);

        auto document = newDocument();
        auto opened = document->initWithDataAtPath(bundlePath("Damaged.mrv"), false);
        ASSERT_TRUE(opened) << opened.error().description;
        auto begun = document->beginEditingSession(c.documentID, "Edit", true, "test");
        ASSERT_EQ(bool(begun), c.editable);
        // The revision to save and reopen at: the new one if a session could begin, otherwise the
        // loaded one.
        ID shown = c.documentID;
        if (c.editable) {
            ASSERT_TRUE(document->finishEditingSession(begun.value(), "Edit"));
            shown = begun.value();
        } else {
            EXPECT_EQ(begun.error().cause, pxo::Cause::File);
            EXPECT_NE(begun.error().happened.find("cannot take another edit"), std::string::npos)
                << begun.error().happened;
            // The refusal leaves no half-made revision behind: still 0 and the loaded one.
            EXPECT_EQ(document->allDocumentRevisions().size(), 2u);
        }
        // Saving has to work in both outcomes. After a refusal it writes the history unchanged,
        // after an edit it writes the top id, which must still be readable.
        ASSERT_TRUE(document->save(shown));
        document.reset();
        auto reopened = newDocument();
        auto again = reopened->initWithDataAtPath(bundlePath("Damaged.mrv"), false);
        ASSERT_TRUE(again) << again.error().description;
        EXPECT_EQ(reopened->initialDocumentRevisionID(), shown);
        // The last id is spent: the reopened document refuses the next edit.
        EXPECT_FALSE(reopened->beginEditingSession(shown, "Edit", true, "test"));
    }
}

// Clip revisions are discarded only when no other revision names them, however a loaded history
// links its open sessions.
TEST_F(DamagedBundleTest, DiscardingALoadedOpenSessionKeepsAudioThatOtherRevisionsName) {
    // Revision 2 is an open session on 0 but names clip revision 1, which the finished revision 1
    // uses too. Revision 3 is open, has no base at all, and shares clip revision 0 with revision
    // 0. Discarding by links alone would delete audio that is still in use.
    writeHistory(
        {revision(0, -1, 1, 0), revision(1, 0, -1, 1), openRevision(2, 0, 1), openRevision(3, -1, 0)}, 1);
    auto document = newDocument();
    auto opened = document->initWithDataAtPath(bundlePath("Damaged.mrv"), false);
    ASSERT_TRUE(opened) << opened.error().description;

    auto discarded = document->discardEditingSession(2);
    ASSERT_TRUE(discarded);
    // Discarding returns the session's base, which is revision 0 here.
    EXPECT_EQ(discarded.value(), ID(0));
    EXPECT_EQ(channelSamples(*document, 1, 1).size(), 20u);
    ASSERT_TRUE(document->discardEditingSession(3));
    // Clip revision 0 is the empty one a new document starts with, so its length is 0; the point
    // is that it can still be asked for.
    EXPECT_EQ(document->lengthInFrames(0), 0);
    // Both clip revisions survive, since 0 and 1 still name them.
    EXPECT_EQ(document->audioClip()->revisionIDs().size(), 2u);

    ASSERT_TRUE(document->save(1));
    auto reopened = newDocument();
    ASSERT_TRUE(
        reopened->initWithDataAtPath(bundlePath("Damaged.mrv"), false, WaveDocument::BundleAccess::ReadOnly));
    EXPECT_EQ(channelSamples(*reopened, 1, 1), channelSamples(*document, 1, 1));
}

// The checks run in a fixed order: empty path, type, existence, then folder. Force skips only the
// type check, which is why a sound file opened with force gets past code 2 and still fails with 4.
TEST_F(BundleTest, OpenRefusesWhatIsNotAnUnopenedDocumentBundle) {
    auto saved = createdDocument("Good.mrv");
    ASSERT_TRUE(saved->save(0));
    // A complete bundle under a foreign extension, so that force alone decides between refusal and
    // success.
    std::filesystem::copy(bundlePath("Good.mrv").m_value, bundlePath("Named.wav").m_value,
                          std::filesystem::copy_options::recursive);
    std::ofstream(bundlePath("Plain.mrv").m_value) << "not a bundle";
    std::ofstream(bundlePath("Sound.wav").m_value) << "RIFF";

    struct Case {
        std::string what;
        std::string path;
        bool force;
        int code;                // 0: opens
        std::string description; // followed by the path, except for the empty one
    };
    const std::vector<Case> cases = {
        {"empty path", "", false, 1, "Path Length is 0"},
        {"other type, not forced", "Named.wav", false, 2, "Path does not point to a valid document: "},
        {"other type, forced", "Named.wav", true, 0, ""},
        {"missing path", "Missing.mrv", false, 3, "Path does not exist: "},
        {"plain file", "Plain.mrv", false, 4, "Path does not point to a bundle directory: "},
        {"sound file, forced", "Sound.wav", true, 4, "Path does not point to a bundle directory: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = newDocument();
        auto opened = document->initWithDataAtPath(c.path.empty() ? Path() : bundlePath(c.path), c.force);
        // The handler's events are read after the pump, so that posted ones have had the chance to
        // arrive.
        pump();
        if (c.code == 0) {
            EXPECT_TRUE(opened) << opened.error().description;
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().code, c.code);
            EXPECT_EQ(opened.error().description,
                      c.description + (c.path.empty() ? "" : bundlePath(c.path).m_value));
        }
        EXPECT_TRUE(m_handler->events().empty()); // only a second open posts its error
    }

    auto twice = newDocument();
    // Releases the first document before the same bundle is opened for writing.
    saved.reset();
    ASSERT_TRUE(twice->initWithDataAtPath(bundlePath("Good.mrv"), false));
    auto again = twice->initWithDataAtPath(bundlePath("Good.mrv"), false);
    ASSERT_FALSE(again);
    // An empty path gives code 1 as well, so only the description tells the two apart.
    EXPECT_EQ(again.error().code, 1);
    EXPECT_EQ(again.error().description, "An audio clip exists already!");
    pump();
    EXPECT_EQ(m_handler->events(), std::vector<std::string>{"error(1)"});
}

// The values are nine and 64 channels, rates that are too low and too high, and a rate that is not
// a number. The last one needs its own case because comparisons with it are false, so a plain
// "below or above the limits" check would accept it.
TEST_F(BundleTest, CreateRefusesFormatsAClipCannotHoldAndCreatesNothing) {
    for (const AudioFormat format :
         {AudioFormat{44100, 9, 4}, AudioFormat{44100, 64, 4}, AudioFormat{0.5f, 2, 4},
          AudioFormat{800000, 2, 4}, AudioFormat{std::nanf(""), 2, 4}}) {
        SCOPED_TRACE(format.to_string());
        // Work and playback format are the same, so the rule about a lower work depth cannot be
        // what refuses these.
        auto created = newDocument()->initNewAtPathWithFormat(bundlePath("Wide.mrv"), format, format);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().code, 4);
        // The format has to be checked before any folder is made.
        EXPECT_FALSE(utils::fs::pathExists(bundlePath("Wide.mrv")));
    }
}

TEST_F(BundleTest, CreateRefusesNarrowWorkFormatsAndOtherTypesAndReplacesAnOldBundle) {
    // Two bytes per sample in the work format are too few. The path has a wrong extension as well,
    // yet the error is 19 and not 5, so the depth is checked before the type.
    auto narrow = newDocument()->initNewAtPathWithFormat(bundlePath("Narrow.wav"), AudioFormat{44100, 2, 2},
                                                         AudioFormat{44100, 2, 2});
    ASSERT_FALSE(narrow);
    EXPECT_EQ(narrow.error().code, 19);
    EXPECT_NE(narrow.error().description.find("lower bit depth"), std::string::npos);

    auto wrongType = newDocument()->initNewAtPathWithFormat(
        bundlePath("Song.wav"), formats::k44Khz32BitStereo, formats::k44Khz32BitStereo);
    ASSERT_FALSE(wrongType);
    EXPECT_EQ(wrongType.error().code, 5);
    EXPECT_EQ(wrongType.error().description,
              "Path does not point to a valid document: " + bundlePath("Song.wav").m_value);
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("Song.wav")));

    auto twice = createdDocument("Twice.mrv");
    // The document already holds a clip, so it is refused even though the new path is valid. The
    // wording differs slightly from the one that open uses, and both are compared exactly.
    auto again = twice->initNewAtPathWithFormat(bundlePath("Other.mrv"), formats::k44Khz32BitStereo,
                                                formats::k44Khz32BitStereo);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, 1);
    EXPECT_EQ(again.error().description, "Audio Clip exists already!");

    auto old = createdDocument("Replaced.mrv");
    // The save gives the old bundle a history file. It must be gone after the new creation, or the
    // fresh document would sit beside the history of the old one.
    ASSERT_TRUE(old->save(editedRevision(*old, 0, 10)));
    old.reset();
    auto fresh = createdDocument("Replaced.mrv");
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("Replaced.mrv/metadata.plist")));
    EXPECT_EQ(fresh->allDocumentRevisions().size(), 1u);
}

// Two documents share one bundle: a writer with unsaved work and a read-only reader. The reader
// may neither change a byte while it is open nor harm the writer's files when it closes.
TEST_F(BundleTest, ReadOnlyOpenLeavesTheBundleOfAnotherDocumentUntouched) {
    auto writer = createdDocument("Shared.mrv");
    const ID saved = editedRevision(*writer, 0, 100);
    ASSERT_TRUE(writer->save(saved));
    // Unsaved samples, already in the sample files, and no peaks directory.
    const ID unsaved = editedRevision(*writer, saved, 50, false);
    // The sample files now hold 150 frames, while the saved history accounts for only 100. A
    // reader that tidied up the surplus would destroy the writer's unsaved work.
    writer->audioClip()->flushBuffersToDisk();
    // With the folder gone, a reader that made it again would show up in the comparison below.
    std::filesystem::remove_all(bundlePath("Shared.mrv/peaks").m_value);
    const auto before = contentsOf(bundlePath("Shared.mrv"));

    {
        // The inner scope ends the reader before the checks that follow, so that its destruction
        // is part of the test.
        auto reader = newDocument();
        auto opened =
            reader->initWithDataAtPath(bundlePath("Shared.mrv"), true, WaveDocument::BundleAccess::ReadOnly);
        ASSERT_TRUE(opened) << opened.error().description;
        EXPECT_EQ(opened.value(), saved);
        EXPECT_EQ(channelSamples(*reader, saved, 0), channelSamples(*writer, saved, 0));
        auto refused = reader->save(saved);
        ASSERT_FALSE(refused);
        // Saving is refused in place and also to another path, and the second attempt must leave
        // no copy behind.
        EXPECT_EQ(refused.error().code, 25);
        EXPECT_FALSE(reader->saveToPath(bundlePath("Copy.mrv"), saved));
        EXPECT_FALSE(utils::fs::pathExists(bundlePath("Copy.mrv")));
        // An edit in the reader cannot write into the bundle either.
        const ID edit = reader->beginEditingSession(saved, "Edit", true, "test").value();
        const auto clipRevision = reader->audioClipRevisionIDByDocumentRevisionID(edit);
        auto written = reader->audioClip()->writeSamples(clipRevision, 0, SampleChunk{{1.0f}, {1.0f}});
        // Accepts an error as well as a count of zero; what matters is that no frame was written.
        EXPECT_EQ(written.value_or(0), 0);
        // Must come before the writer adds its samples below, which change the same files.
        EXPECT_EQ(changesSince(before, bundlePath("Shared.mrv")), std::vector<std::string>{});

        // The writer goes on recording while the reader is open; the reader's end must not cut it.
        const auto clip = writer->audioClip();
        const auto writerRevision = writer->audioClipRevisionIDByDocumentRevisionID(unsaved);
        // Appends at frame 150, the end of the unsaved revision, while the reader is still alive.
        ASSERT_EQ(
            clip->writeSamples(writerRevision, 150, SampleChunk{{7.0f, 8.0f}, {9.0f, 10.0f}}).value_or(0), 2);
        clip->flushBuffersToDisk();
    }
    pump();

    // The writer still saves its unsaved samples whole.
    const auto samples = channelSamples(*writer, unsaved, 1);
    // 100 saved, 50 unsaved and 2 written while the reader was open. The last sample of the second
    // channel is the 10.0 from that write.
    ASSERT_EQ(samples.size(), 152u);
    EXPECT_EQ(samples.back(), 10.0f);
    ASSERT_TRUE(writer->finishEditingSession(unsaved, ""));
    ASSERT_TRUE(writer->save(unsaved));
    // Closes the writer first, since the bundle is now opened for writing.
    writer.reset();
    auto reopened = newDocument();
    ASSERT_TRUE(reopened->initWithDataAtPath(bundlePath("Shared.mrv"), false));
    // The revision that was unsaved at the start now comes from the disk alone and matches what
    // the writer held.
    EXPECT_EQ(channelSamples(*reopened, unsaved, 1), samples);
    EXPECT_TRUE(utils::fs::isDirectory(bundlePath("Shared.mrv/peaks"))); // a writable open makes it again
}

TEST_F(BundleTest, MetadataOfASoundFileComesFromItsTags) {
    const Path tagged = bundlePath("Tagged.flac");
    // Only title, artist and genre are set. The album, the track count and the compilation flag
    // stay unset, to check how absent tags read.
    testsupport::writeTaggedSoundFile(tagged.string(), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000,
                                      {std::vector<float>(16, 0.0f)},
                                      {.title = "Título", .artist = "Artist", .genre = "Ambient"});

    auto metadata = metadataForAudioFile(tagged);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata.value().title, "Título");
    EXPECT_EQ(metadata.value().artist, "Artist");
    EXPECT_EQ(metadata.value().genre, "Ambient");
    // An absent tag reads as an empty string or false and is not an error.
    EXPECT_EQ(metadata.value().album, "");
    EXPECT_EQ(metadata.value().trackNumberMax, "");
    EXPECT_FALSE(metadata.value().partOfCompilation);

    // The result has three states: metadata, an error, or neither. A file that gives no metadata
    // is the third, so callers must test for a value before using it and cannot take a missing
    // error as success.
    for (const char* name : {"Missing.flac", "Unknown.xyz"}) {
        auto none = metadataForAudioFile(bundlePath(name));
        EXPECT_FALSE(none.has_value()) << name;
        EXPECT_FALSE(none.has_error()) << name;
    }
}

} // namespace
} // namespace vesk::test
