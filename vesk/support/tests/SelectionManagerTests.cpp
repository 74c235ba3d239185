/*
 * Exercises a manager that holds selections over a document's channels, plus selected marker ids,
 * a proposed selection and snapshots per revision. replaceSelections and addSelection merge
 * selections into sorted pieces, which depends on the channel count, while setSelection stores its
 * argument unchanged. Results are read back through allSelections, with a limit far beyond the
 * data unless the limit itself is tested. Change notifications wait on the main queue, so the
 * tests pump it before they count them.
 */
#include "vesk/support/SelectionManager.h"

#include "platform/dispatch/Dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>

using vesk::Int64;
using vesk::Selection;
using Selections = std::vector<Selection>;

namespace vesk {
// Has to sit in Selection's namespace, where googletest finds it by argument-dependent lookup when
// a check fails. all(0, 50) prints as "[0, 50) all" and on({0, 1}, 0, 50) as "[0, 50) ch 0 1".
void PrintTo(const Selection& s, std::ostream* os) {
    *os << "[" << s.range.m_begin << ", " << s.range.end() << ")";
    if (s.range.m_validForAllChanels) {
        *os << " all";
        return;
    }
    *os << " ch";
    for (Int64 c : s.range.m_validChannels)
        *os << " " << c;
}
} // namespace vesk

namespace {

// Takes an exclusive end and turns it into the length that Range wants: all(50, 150) becomes begin
// 50, length 100.
Selection all(Int64 begin, Int64 end) {
    return {vesk::Range(begin, end - begin)};
}
Selection on(std::vector<Int64> channels, Int64 begin, Int64 end) {
    return {vesk::Range(begin, end - begin, std::move(channels))};
}

struct UnifyCase {
    const char* name;
    Int64 channelCount;
    Selections input;
    Selections expected;
};

// Drains what is queued on the main queue now, plus anything it queues in turn.
void pumpMainQueue() {
    dispatch::pumpMainQueueUntil([] { return dispatch::drainMainQueue() == 0; }, std::chrono::seconds(1));
}

void expectOk(const vesk::status& result) {
    // The value is asked for only once has_value() has confirmed it, so an error status fails the
    // check like a false one.
    EXPECT_TRUE(result.has_value() && result.value());
}

} // namespace

TEST(SelectionManager, ReplaceSelectionsUnifiesPerChannel) {
    // The expected pieces come from cutting at each begin and end and collecting the channels that
    // cover each piece. For "crossing channels" the cuts are 0, 50, 100 and 150: channel 0 alone,
    // both, then channel 1 alone. A piece that covers the full channel count becomes all, so
    // channels 0 and 1 do so with two channels but not with three. Neighbours with the same
    // channels are joined. A lone selection is kept as given, which is why an empty range survives
    // alone but vanishes in company.
    const std::vector<UnifyCase> cases{
        // Two-channel documents.
        {"overlapping", 2, {all(0, 100), all(50, 150)}, {all(0, 150)}},
        {"touching", 2, {all(0, 100), all(100, 200)}, {all(0, 200)}},
        {"crossing channels",
         2,
         {on({0}, 0, 100), on({1}, 50, 150)},
         {on({0}, 0, 50), all(50, 100), on({1}, 100, 150)}},
        {"all then one channel", 2, {all(0, 100), on({0}, 100, 200)}, {all(0, 100), on({0}, 100, 200)}},
        {"holes",
         2,
         {on({0}, 0, 100), on({1}, 20, 40), on({1}, 60, 80)},
         {on({0}, 0, 20), all(20, 40), on({0}, 40, 60), all(60, 80), on({0}, 80, 100)}},
        {"both channels named", 2, {on({0, 1}, 0, 50), all(100, 150)}, {all(0, 50), all(100, 150)}},
        {"channel beyond the document", 2, {on({2}, 0, 10), on({2}, 5, 20)}, {}},
        {"single kept as it is", 2, {on({2}, 0, 10)}, {on({2}, 0, 10)}},
        {"single empty kept", 2, {all(5, 5)}, {all(5, 5)}},
        {"empties vanish", 2, {all(5, 5), all(9, 9)}, {}},
        {"nested", 2, {all(0, 100), all(10, 20)}, {all(0, 100)}},
        {"negative length read as its span", 2, {{vesk::Range(50, -50)}, all(40, 60)}, {all(0, 60)}},
        // Documents with more channels: every channel takes part, and channels 0 and 1 of a
        // three-channel document are not all of its channels.
        {"two of three named", 3, {on({0, 1}, 0, 50), on({0, 1}, 25, 75)}, {on({0, 1}, 0, 75)}},
        {"two of three crossing",
         3,
         {on({0}, 0, 100), on({1}, 50, 150)},
         {on({0}, 0, 50), on({0, 1}, 50, 100), on({1}, 100, 150)}},
        {"third channel merges", 3, {on({2}, 0, 10), on({2}, 5, 20)}, {on({2}, 0, 20)}},
        {"all three",
         3,
         {on({0, 1}, 0, 100), on({2}, 50, 150)},
         {on({0, 1}, 0, 50), all(50, 100), on({2}, 100, 150)}},
        {"all beside the third", 3, {all(0, 100), on({2}, 100, 200)}, {all(0, 100), on({2}, 100, 200)}},
        {"eight channels",
         8,
         {on({0, 1, 2, 3}, 0, 100), on({4, 5, 6, 7}, 50, 150), on({7}, 150, 160)},
         {on({0, 1, 2, 3}, 0, 50), all(50, 100), on({4, 5, 6, 7}, 100, 150), on({7}, 150, 160)}},
        {"channel 7 beside all", 8, {all(0, 10), on({7}, 5, 30)}, {all(0, 10), on({7}, 10, 30)}},
        {"mono", 1, {on({0}, 0, 10), on({0}, 5, 20)}, {all(0, 20)}},
    };
    for (const auto& c : cases) {
        auto manager = std::make_shared<vesk::SelectionManager>();
        // Has to come before the replace, because the count decides which channels take part and
        // when a piece covers all of them.
        manager->setChannelCount(c.channelCount);
        expectOk(manager->replaceSelections(c.input));
        EXPECT_EQ(manager->allSelections(1000), c.expected) << c.name;
    }
}

TEST(SelectionManager, SetSelectionReplacesWithoutMerging) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    manager->setProposedSelection(all(1, 2));
    EXPECT_TRUE(manager->hasProposedSelection());
    expectOk(manager->setSelection(all(0, 100)));
    // Overlaps the first selection, yet the result is this one alone. It also keeps its list {0,
    // 1} instead of becoming all, since nothing is unified here.
    expectOk(manager->setSelection(on({0, 1}, 50, 150)));
    EXPECT_EQ(manager->allSelections(1000), Selections{on({0, 1}, 50, 150)});
    // Setting a selection withdraws the proposal, but the value last proposed can still be read,
    // so hasProposedSelection has to be asked first.
    EXPECT_FALSE(manager->hasProposedSelection());
    EXPECT_EQ(manager->proposedSelection(), all(1, 2));
}

TEST(SelectionManager, AddSelectionMergesWithWhatIsThereAndWarnsWhenSomethingIs) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    testing::internal::CaptureStderr();
    expectOk(manager->addSelection(on({0}, 0, 100)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    expectOk(manager->addSelection(on({1}, 50, 150)));
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        testing::HasSubstr("[WARN] vesk::status vesk::SelectionManager::addSelection(vesk::Selection) [449] "
                           "{\n\tWarning! Multiple selections adding is not correctly implemented yet!!! "
                           "Overlapping selections will create undefined behavior!!!\n}\n"));
    // 50 to 100 becomes all without a setChannelCount call, so a new manager works with two
    // channels.
    EXPECT_EQ(manager->allSelections(1000), (Selections{on({0}, 0, 50), all(50, 100), on({1}, 100, 150)}));
}

TEST(SelectionManager, AllSelectionsKeepsThoseInsideSortedByBegin) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    // Each reaches 10 past one edge of 0 to 100. Such selections are left out whole, not clipped
    // to the part inside.
    for (const auto& outside : {all(-10, 10), all(90, 110)}) {
        expectOk(manager->setSelection(outside));
        EXPECT_TRUE(manager->allSelections(100).empty());
    }
    expectOk(manager->setSelection(all(0, 100)));
    EXPECT_EQ(manager->allSelections(100), Selections{all(0, 100)});

    expectOk(manager->replaceSelections({all(50, 60), on({1}, 10, 20)}));
    EXPECT_EQ(manager->allSelections(100), (Selections{on({1}, 10, 20), all(50, 60)}));
}

TEST(SelectionManager, RemovesSelectionsThatOverlapOrTouchARange) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    manager->setProposedSelection(all(0, 1));
    expectOk(manager->replaceSelections({all(0, 10), all(40, 120), all(150, 160), all(170, 180)}));
    manager->setProposedSelection(all(0, 1));
    // The arguments are begin and length, so the range is 100 to 150. 40 to 120 overlaps it and
    // 150 to 160 touches its end, so both go.
    expectOk(manager->removeSelectionsOverlappingWithRange(100, 50));
    EXPECT_EQ(manager->allSelections(1000), (Selections{all(0, 10), all(170, 180)}));
    EXPECT_TRUE(manager->hasProposedSelection());

    // A gap of one is enough to stay: 151 does not touch the range's end at 150.
    expectOk(manager->replaceSelections({all(151, 160), all(0, 10)}));
    expectOk(manager->removeSelectionsOverlappingWithRange(100, 50));
    EXPECT_EQ(manager->allSelections(1000), (Selections{all(0, 10), all(151, 160)}));
}

TEST(SelectionManager, MovesOnlySelectionsAtOrAfterTheOffset) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    expectOk(manager->replaceSelections({all(0, 10), all(20, 30), on({1}, 40, 50)}));
    // Selections that begin at 20 or later move by -10: 20 to 30 becomes 10 to 20, and 40 to 50
    // becomes 30 to 40.
    manager->moveSelectionsAfterOffsetByNumSamples(20, -10);
    // The moved selection now touches the first one and merges with it.
    EXPECT_EQ(manager->allSelections(1000), (Selections{all(0, 20), on({1}, 30, 40)}));
}

TEST(SelectionManager, SnapshotsFollowRevisions) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    expectOk(manager->setSelection(all(0, 10)));
    manager->saveCurrentSelectionsForRevisionID(vesk::WaveDocumentRevisionID(1));
    expectOk(manager->setSelection(all(20, 30)));
    manager->saveCurrentSelectionsForRevisionID(vesk::WaveDocumentRevisionID(1)); // replaces
    expectOk(manager->setSelection(all(40, 50)));
    manager->saveCurrentSelectionsForRevisionID(vesk::WaveDocumentRevisionID(2));

    manager->restoreSelectionsForRevisionID(vesk::WaveDocumentRevisionID(1));
    EXPECT_EQ(manager->allSelections(1000), Selections{all(20, 30)});
    manager->restoreSelectionsForRevisionID(vesk::WaveDocumentRevisionID(7)); // never saved
    EXPECT_EQ(manager->allSelections(1000), Selections{all(20, 30)});

    // Drops the snapshots but not the current selection: revision 2 held 40 to 50, and restoring
    // it now changes nothing.
    manager->eraseSelectionsSafe();
    manager->restoreSelectionsForRevisionID(vesk::WaveDocumentRevisionID(2));
    EXPECT_EQ(manager->allSelections(1000), Selections{all(20, 30)});
}

TEST(SelectionManager, MarkerSelectionKeepsOneEntryPerIdInTheGivenOrder) {
    auto manager = std::make_shared<vesk::SelectionManager>();
    manager->addMarkerToSelection(3);
    manager->addMarkerToSelection(1);
    manager->addMarkerToSelection(3);
    EXPECT_EQ(manager->selectedMarkerIDs(), (std::vector<Int64>{3, 1}));

    const std::vector<vesk::Marker> markers{{1, 10, 0, "a"}, {2, 20, 0, "b"}, {3, 30, 0, "c"}};
    // The result follows the order of the markers passed in, 1 then 3, and not the order of
    // selection, 3 then 1.
    const auto selected = manager->selectedMarkers(markers);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].ID, 1);
    EXPECT_EQ(selected[1].ID, 3);

    manager->clearMarkerSelection();
    EXPECT_TRUE(manager->selectedMarkerIDs().empty());
}

TEST(SelectionManager, NotificationsArriveOnTheMainQueueOncePerChange) {
    pumpMainQueue();
    auto manager = std::make_shared<vesk::SelectionManager>();
    int calls = 0;
    bool onMain = true;
    manager->setUpdateCallback([&] {
        ++calls;
        onMain = onMain && dispatch::isMainThread();
    });
    expectOk(manager->setSelection(all(0, 10)));
    // Same content as before and still announced: a notification follows the call, not a
    // difference in the result.
    expectOk(manager->replaceSelections({all(0, 10)}));
    expectOk(manager->addSelection(all(20, 30)));
    expectOk(manager->removeAllSelections());
    manager->saveCurrentSelectionsForRevisionID(vesk::WaveDocumentRevisionID(1));
    manager->restoreSelectionsForRevisionID(vesk::WaveDocumentRevisionID(1));
    manager->restoreSelectionsForRevisionID(vesk::WaveDocumentRevisionID(9)); // no snapshot: silent
    manager->addMarkerToSelection(1);                                         // markers: silent
    EXPECT_EQ(calls, 0) << "notifications must never run synchronously";
    pumpMainQueue();
    EXPECT_EQ(calls, 5);

    // A change made on a worker thread is announced on the main thread.
    std::atomic<bool> done{false};
    dispatch::globalQueue()->async([&] {
        expectOk(manager->setSelection(all(5, 6)));
        done = true;
    });
    // Waits for done as well as the sixth call, because the worker uses locals of this test. The
    // callback runs inside the pump on this thread, so calls need not be atomic.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return done && calls == 6; }));
    EXPECT_TRUE(onMain);
}

TEST(SelectionManager, QueuedNotificationsStopWhenTheCallbackGoesOrTheManagerDies) {
    pumpMainQueue();
    int calls = 0;
    auto manager = std::make_shared<vesk::SelectionManager>();
    manager->setUpdateCallback([&] { ++calls; });

    expectOk(manager->setSelection(all(0, 10)));
    // The change above is already queued, and clearing the callback still silences it, so the
    // callback has to be checked at delivery too.
    manager->setUpdateCallback({});
    expectOk(manager->setSelection(all(0, 20))); // nothing is queued without a callback
    pumpMainQueue();
    EXPECT_EQ(calls, 0);

    manager->setUpdateCallback([&] { ++calls; });
    expectOk(manager->setSelection(all(0, 30)));
    // The notification is still queued when the manager goes, so it must neither keep the manager
    // alive nor reach the callback afterwards.
    manager.reset();
    pumpMainQueue();
    EXPECT_EQ(calls, 0);
}
