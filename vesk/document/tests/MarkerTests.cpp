// Markers and metadata of a revision.
#include "DocumentFixture.h"

#include <functional>

namespace vesk::test {
namespace {

// Keeps the order of the list, so that comparing the result checks the order as well as the
// content.
std::vector<Int64> ids(const std::vector<Marker>& markers) {
    std::vector<Int64> result;
    for (const auto& marker : markers)
        result.push_back(marker.ID);
    return result;
}

// Keeps the list's order too, which is how the tests tell stored order from order by location.
std::vector<Int64> locations(const std::vector<Marker>& markers) {
    std::vector<Int64> result;
    for (const auto& marker : markers)
        result.push_back(marker.location);
    return result;
}

// Gaps are not filled: 3 and 7 give 8, not 4, and the order of the list does not matter. The floor
// of 1 shows with -4, where the highest plus one would be -3, and with an empty list.
TEST(NewMarkerID, IsTheHighestIdPlusOneAndNeverBelowOne) {
    struct Case {
        std::vector<Int64> existing;
        Int64 expected;
    };
    for (const auto& [existing, expected] :
         std::vector<Case>{{{}, 1}, {{3, 7}, 8}, {{7, 3}, 8}, {{-4}, 1}, {{0}, 1}}) {
        std::vector<Marker> markers;
        for (auto id : existing)
            markers.push_back(Marker{id, 0, 0, ""});
        EXPECT_EQ(newMarkerID(markers), expected) << ::testing::PrintToString(existing);
    }
}

// The list is deliberately out of order. From 0 all three markers are later, and the answer is id
// 2 at 100, the nearest one, not id 1, which is stored first.
TEST(FindNextMarker, IsTheFirstStrictlyLaterMarkerOfTheList) {
    const std::vector<Marker> list{{1, 500, 0, "c"}, {2, 100, 0, "a"}, {3, 300, 0, "b"}};
    struct Case {
        Int64 at;
        std::optional<Int64> nextID;
    };
    // Strictly later means that a marker at the same place is skipped: from 100 the next is the
    // one at 300, while 299 still finds it. From 500, the last location, there is none.
    for (const auto& [at, nextID] :
         std::vector<Case>{{300, 1}, {0, 2}, {100, 3}, {299, 3}, {500, {}}, {900, {}}}) {
        // Id 99 is not in the list, so the search can go only by the location of the marker it is
        // given.
        auto next = WaveDocument::findNextMarkerForMarkerInMarkerList(list, Marker{99, at, 0, ""});
        if (nextID) {
            ASSERT_TRUE(next) << at;
            EXPECT_EQ(next.value().ID, *nextID) << at;
        } else {
            EXPECT_FALSE(next) << at;
            // The result has three states: a value, an error, or neither. Reaching the end of the
            // markers is the third, and the error it then hands out has code 0.
            EXPECT_FALSE(next.has_error()) << "no next marker is not an error";
            EXPECT_EQ(next.error().code, 0);
        }
    }
}

class Markers : public DocumentTest {
protected:
    // The base set-up has to run first, as it provides the document and the handler used here. The
    // handler is cleared so that tests see only the events they cause.
    void SetUp() override {
        DocumentTest::SetUp();
        m_session = m_document->beginEditingSession(0, "Markers", false, "test").value();
        m_handler->clear();
    }
    // An editing session begun on revision 0, and writable until a test finishes it.
    WaveDocumentRevisionID m_session;
};

TEST_F(Markers, AddedMarkersGetFreshIdsAndKeepStoredOrder) {
    EXPECT_EQ(m_document->addMarkerForRange(m_session, 500, 0, "c").value(), 1);
    EXPECT_EQ(m_document->addMarkerForRange(m_session, 100, 20, "a").value(), 2);
    // The ids 10 and 11 passed in are not kept: the markers get 3 and 4, continuing from the
    // highest id stored.
    ASSERT_TRUE(m_document->addMarkers(m_session, {{10, 300, 0, "b"}, {11, 50, 5, "d"}}));
    EXPECT_EQ(ids(m_document->markers(m_session)), (std::vector<Int64>{1, 2, 3, 4}));
    EXPECT_EQ(locations(m_document->markers(m_session)), (std::vector<Int64>{500, 100, 300, 50}));
    // The same markers sorted by location, whereas markers() returns them in the order they were
    // added.
    EXPECT_EQ(locations(m_document->allMarkers(m_session)), (std::vector<Int64>{50, 100, 300, 500}));
    EXPECT_EQ(m_document->markers(m_session)[3], (Marker{4, 50, 5, "d"}));
}

TEST_F(Markers, RemovingKeepsTheOrderOfTheRestAndIgnoresUnknownIds) {
    ASSERT_TRUE(m_document->replaceMarkers(
        m_session, {{5, 500, 0, "a"}, {2, 100, 0, "b"}, {9, 300, 0, "c"}, {4, 200, 0, "d"}, {7, 0, 0, "e"}}));
    ASSERT_TRUE(m_document->removeMarkerByID(m_session, 77));
    EXPECT_EQ(ids(m_document->markers(m_session)), (std::vector<Int64>{5, 2, 9, 4, 7}));
    ASSERT_TRUE(m_document->removeMarkerByID(m_session, 2));
    // Known and unknown ids may be mixed: 9 goes, 77 is passed over without an error.
    ASSERT_TRUE(m_document->removeMarkersByID(m_session, {9, 77}));
    ASSERT_TRUE(
        m_document->removeMarkers(m_session, {{7, -1, -1, "fields other than the id do not matter"}}));
    EXPECT_EQ(ids(m_document->markers(m_session)), (std::vector<Int64>{5, 4}));
}

TEST_F(Markers, UpdateReplacesTheMarkerAndLeavesTheListSortedByLocation) {
    ASSERT_TRUE(
        m_document->replaceMarkers(m_session, {{1, 500, 0, "a"}, {2, 100, 0, "b"}, {3, 300, 0, "c"}}));
    ASSERT_TRUE(m_document->updateMarker(m_session, {3, 350, 10, "renamed"}));
    // Not only the changed marker moves: the whole list is now sorted, so id 1, stored first, ends
    // up last.
    EXPECT_EQ(m_document->markers(m_session),
              (std::vector<Marker>{{2, 100, 0, "b"}, {3, 350, 10, "renamed"}, {1, 500, 0, "a"}}));
}

TEST_F(Markers, UpdateOfAnUnknownIdFailsWith57AndKeepsTheOrder) {
    const std::vector<Marker> stored{{1, 500, 0, "a"}, {2, 100, 0, "b"}};
    ASSERT_TRUE(m_document->replaceMarkers(m_session, stored));
    auto result = m_document->updateMarker(m_session, {8, 0, 0, "x"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 57);
    EXPECT_EQ(result.error().description,
              "Marker with given ID doesn't exist in document and can't be replaced!");
    EXPECT_NE(result.error().context.find("updateMarker"), std::string::npos);
    // The sorting belongs to a successful update only; after a failed one, 500 still stands before
    // 100.
    EXPECT_EQ(m_document->markers(m_session), stored);
    pump();
    EXPECT_EQ(m_handler->events(), (std::vector<std::string>{"error(57)"}));
}

TEST_F(Markers, ReplaceStoresDuplicatesAndUpdateChangesTheFirstByLocation) {
    // The list is stored as given: ids are neither renumbered nor made unique, unlike with
    // addMarkers.
    ASSERT_TRUE(m_document->replaceMarkers(m_session, {{4, 900, 0, "late"}, {4, 10, 0, "early"}}));
    EXPECT_EQ(m_document->markers(m_session).size(), 2u);
    // Both markers have id 4, and the one at 10 is changed although the one at 900 is stored
    // first. The choice therefore goes by location, not by stored order.
    ASSERT_TRUE(m_document->updateMarker(m_session, {4, 20, 0, "moved"}));
    EXPECT_EQ(m_document->markers(m_session),
              (std::vector<Marker>{{4, 20, 0, "moved"}, {4, 900, 0, "late"}}));
}

TEST_F(Markers, EveryMutatorRefusesAReadOnlyRevisionWith56) {
    // A second session beside m_session. It gets its markers while still writable, and finishing
    // it makes it read-only.
    auto withMarkers = m_document->beginEditingSession(0, "Markers", false, "test").value();
    const std::vector<Marker> stored{{1, 500, 0, "a"}, {2, 100, 0, "b"}};
    ASSERT_TRUE(m_document->replaceMarkers(withMarkers, stored));
    ASSERT_TRUE(m_document->finishEditingSession(withMarkers, ""));
    pump();
    m_handler->clear();

    using Mutator = std::function<status(WaveDocument&, WaveDocumentRevisionID)>;
    // Each name has to be the method's own, because the error's context is searched for it below.
    // A new method that changes markers needs a row here to be covered.
    const std::vector<std::pair<std::string, Mutator>> mutators{
        {"addMarkerForRange",
         [](WaveDocument& d, WaveDocumentRevisionID r) {
             // This method returns the new id instead of a status, so its result is converted to
             // fit the common signature.
             auto added = d.addMarkerForRange(r, 0, 0, "x");
             return added ? status(true) : status(added.error());
         }},
        {"addMarkers",
         [](WaveDocument& d, WaveDocumentRevisionID r) {
             return d.addMarkers(r, {{0, 1, 0, "x"}});
         }},
        {"removeMarkerByID",
         [](WaveDocument& d, WaveDocumentRevisionID r) { return d.removeMarkerByID(r, 1); }},
        {"removeMarkers",
         [](WaveDocument& d, WaveDocumentRevisionID r) {
             return d.removeMarkers(r, {{1, 0, 0, ""}});
         }},
        {"removeMarkersByID",
         [](WaveDocument& d, WaveDocumentRevisionID r) {
             return d.removeMarkersByID(r, {1, 2});
         }},
        {"updateMarker",
         [](WaveDocument& d, WaveDocumentRevisionID r) {
             return d.updateMarker(r, {1, 7, 0, "y"});
         }},
        {"replaceMarkers", [](WaveDocument& d, WaveDocumentRevisionID r) { return d.replaceMarkers(r, {}); }},
    };
    for (const auto& [name, mutate] : mutators) {
        SCOPED_TRACE(name);
        auto result = mutate(*m_document, withMarkers);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, 56);
        EXPECT_EQ(result.error().description, "Can not write to a read only revision!");
        EXPECT_NE(result.error().context.find(name), std::string::npos) << result.error().context;
        // Checked after every call, so a method that changed the list before refusing would be
        // caught under its own name.
        EXPECT_EQ(m_document->markers(withMarkers), stored);
    }
    pump();
    // One event per refused call: none is silent and none reports twice.
    EXPECT_EQ(m_handler->events(), std::vector<std::string>(mutators.size(), "error(56)"));
}

TEST_F(Markers, MetadataIsACopyAndUpdatesAlsoReachFinishedRevisionsAlone) {
    WaveDocumentMetadata tags;
    tags.title = "Title";
    tags.artist = "Artist";
    tags.album = "Album";
    tags.composer = "Composer";
    tags.copyright = "(c)";
    tags.comments = "Comments";
    tags.trackNumber = "3";
    tags.trackNumberMax = "12";
    tags.year = "1999";
    tags.genre = "Genre";
    tags.tempo = "120";
    tags.partOfCompilation = true;
    ASSERT_TRUE(m_document->finishEditingSession(m_session, ""));
    // Started before the tags are set, so it copies empty metadata; the later update of its stem
    // must not reach it.
    const auto other = m_document->beginEditingSession(m_session, "Other", false, "t").value();

    ASSERT_TRUE(m_document->updateMetadata(m_session, tags)) << "no read-only check for metadata";
    EXPECT_EQ(m_document->metadata(m_session), tags);
    EXPECT_EQ(m_document->metadata(0), WaveDocumentMetadata());
    EXPECT_EQ(m_document->metadata(other), WaveDocumentMetadata()) << "the session copied its stem earlier";

    // A change to the returned value must stay in that value until it is handed to updateMetadata.
    auto copy = m_document->metadata(m_session);
    copy.title = "changed in the copy";
    EXPECT_EQ(m_document->metadata(m_session).title, "Title");
    pump();
    // Only finishing and beginning a session show up: updating metadata sends no event of its own.
    EXPECT_EQ(m_handler->events(), (std::vector<std::string>{"finish(1)", "begin(2,1,shared)"}));
}

} // namespace
} // namespace vesk::test
