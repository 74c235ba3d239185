// The marker commands of the editor window: when each is enabled, which marker the edit panel
// works on, adding marked regions to the selection, the silence detector's previews, and both
// marker panels closing with their window.
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/project/tests/ScriptedTransport.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/support/SelectionManager.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <set>

using namespace shelltest;

namespace {

// Selectors as the menu items carry them. The validation test compares all seven in every case, so
// a command left out of a case's expected set must be disabled.
const std::vector<std::string> kMarkerActions = {"dropMarker:",
                                                 "deleteMarkers:",
                                                 "deleteAllMarkers:",
                                                 "selectAllMarkedRegions:",
                                                 "selectActiveMarkedRegions:",
                                                 "editSelectedMarker:",
                                                 "showSilenceDetectorPanel:"};
// These need neither a marker nor a selection, yet an open detector, a locked interface and a
// recording still turn them off.
const std::set<std::string> kAlwaysOn = {"dropMarker:", "showSilenceDetectorPanel:"};

// A point marker at 10 and a region over [20, 30) in 100 frames of the staircase.
const std::vector<vesk::Marker> kMarkers = {{0, 10, 0, "Point"}, {0, 20, 10, "Region"}};

// Asks as a menu would: the first responder in the window's chain that answers the action
// validates it. An action that nobody answers counts as disabled.
bool enabled(ZBWaveEditorWindowController& controller, const std::string& action) {
    uip::MenuItemState item{action, {}, 0, false};
    uip::Responder* responder = uip::firstInChainAnswering(controller.window(), action);
    return responder && responder->validateMenuItem(item);
}

// The window's markers by caption.
vesk::Marker marker(OpenWindow& open, const std::string& caption) {
    for (const auto& candidate : open.project().allMarkers())
        if (candidate.caption == caption) return candidate;
    // ADD_FAILURE does not stop the test. The caller goes on with a default marker, and the test
    // stays failed even if a later lookup finds the caption.
    ADD_FAILURE() << "no marker " << caption;
    return {};
}

// The calls add up: the cases with two captions count on the first marker staying selected when
// the second is.
void selectMarkers(OpenWindow& open, const std::vector<std::string>& captions) {
    for (const auto& caption : captions)
        open.project().selectMarker(marker(open, caption).ID, true);
}

// The defaults describe a window with both markers, nothing selected and nothing in the way, so a
// case names just what differs. An empty `enabled` expects every listed command to be disabled.
struct MarkerCase {
    const char* name;
    bool markers = true;
    std::vector<std::string> selected{};
    const char* context = nullptr;
    bool detectorOpen = false, locked = false, recording = false;
    std::set<std::string> enabled{};
};

// With markers: the commands always on, those on all markers, and more.
std::set<std::string> withMarkersAnd(std::set<std::string> more) {
    // The set is taken by value and merged into. Passing {} gives four commands, the two always on
    // and the two on all markers; passing "deleteMarkers:" gives five.
    more.insert(kAlwaysOn.begin(), kAlwaysOn.end());
    more.insert({"selectAllMarkedRegions:", "deleteAllMarkers:"});
    return more;
}

} // namespace

class MarkerMenuValidation : public ::testing::TestWithParam<MarkerCase> {};

// Each case gets a folder, document and window of its own, so no selection, lock or open panel
// carries over to the next.
TEST_P(MarkerMenuValidation, EnablesEachCommandBySelectedAndContextMarkers) {
    const MarkerCase& c = GetParam();
    testsupport::TempDir folder;
    auto transport = std::make_unique<morva::test::ScriptedTransport>();
    // Ownership of the transport moves into the document below. This plain pointer is kept to set
    // its state later and is good while the window holds the document.
    auto* state = transport.get();
    OpenWindow open(staircaseBundle(
        folder / "doc.mrv", 100, c.markers ? kMarkers : std::vector<vesk::Marker>{}, std::move(transport)));
    selectMarkers(open, c.selected);
    if (c.context) open.project().setContextMarker(marker(open, c.context));
    if (c.detectorOpen) open.controller().markerController()->showSilenceDetectorPanel();
    if (c.locked) open.controller().lockUserInterface();
    if (c.recording) state->m_state = vesk::TransportState::Recording;

    // Compares in both directions: a command wrongly enabled fails as much as one wrongly
    // disabled.
    for (const std::string& action : kMarkerActions)
        EXPECT_EQ(enabled(open.controller(), action), c.enabled.count(action) == 1) << action;

    // The close below must succeed with no scripted answer to a question, so the lock and the
    // recording state are undone first.
    if (c.locked) open.controller().unlockUserInterface();
    state->m_state = vesk::TransportState::Idle;
    EXPECT_TRUE(open.close());
}

// Editing needs one marker to work on: a context marker or a single selected one, hence its
// absence from TwoSelected. A selected point does not enable selecting regions, while a context
// marker does even when it is a point.
INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerMenuValidation,
    ::testing::Values(
        MarkerCase{.name = "NoMarkers", .markers = false, .enabled = kAlwaysOn},
        MarkerCase{.name = "NoneSelected", .enabled = withMarkersAnd({})},
        MarkerCase{.name = "OnePointMarkerSelected",
                   .selected = {"Point"},
                   .enabled = withMarkersAnd({"deleteMarkers:", "editSelectedMarker:"})},
        MarkerCase{.name = "OneRegionSelected",
                   .selected = {"Region"},
                   .enabled = withMarkersAnd({"deleteMarkers:", "editSelectedMarker:",
                                              "selectActiveMarkedRegions:"})},
        MarkerCase{.name = "TwoSelected",
                   .selected = {"Point", "Region"},
                   .enabled = withMarkersAnd({"deleteMarkers:", "selectActiveMarkedRegions:"})},
        MarkerCase{.name = "ContextMarkerOnly",
                   .context = "Point",
                   .enabled = withMarkersAnd({"deleteMarkers:", "editSelectedMarker:",
                                              "selectActiveMarkedRegions:"})},
        MarkerCase{.name = "DetectorOpen", .selected = {"Region"}, .detectorOpen = true, .enabled = {}},
        MarkerCase{.name = "Locked", .selected = {"Region"}, .locked = true, .enabled = {}},
        MarkerCase{.name = "Recording", .selected = {"Region"}, .recording = true, .enabled = {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both markers are selected, which alone would leave the rename command disabled, as the
// TwoSelected case shows. So the context marker is what enables it and picks "Region".
TEST(MarkerCommands, RenamingPrefersTheContextMarkerAndItsPanelClosingForgetsIt) {
    testsupport::TempDir folder;
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100, kMarkers));
    selectMarkers(open, {"Point", "Region"});
    open.project().setContextMarker(marker(open, "Region"));
    uip::firstInChainAnswering(open.controller().window(), "editSelectedMarker:")
        ->tryToPerform("editSelectedMarker:", nullptr);
    // The controller exists as soon as the command returns, before it has a window, so it can be
    // fetched here and its window awaited.
    auto* panel = open.controller().markerController()->editMarkerPanelController();
    ASSERT_NE(panel, nullptr);
    // Shown on the next pass of the event loop, floating above the window.
    EXPECT_EQ(panel->window(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return panel->window() && panel->window()->isVisible(); }));
    EXPECT_TRUE(panel->window()->windowFlags() & Qt::Tool);
    EXPECT_EQ(panel->nameTextField()->text(), "Region");
    panel->nameTextField()->setText("Chorus");
    uitest::saveSnapshot(panel->window()->grab().toImage(), "edit-marker-panel-from-window");

    // This applies the name and ends the panel. The `panel` pointer is not used again, since the
    // marker controller has let go of it by the next check.
    panel->ok();
    QCoreApplication::processEvents();
    EXPECT_EQ(open.controller().markerController()->editMarkerPanelController(), nullptr);
    EXPECT_FALSE(open.project().contextMarker());
    // Location 20 is where "Region" lies, so the new name went to the context marker and not to
    // the point at 10.
    ASSERT_TRUE(processEventsUntil([&] { return marker(open, "Chorus").location == 20; }));
    EXPECT_EQ(open.project().allMarkers().size(), 2u);
    EXPECT_FALSE(enabled(open.controller(), "editSelectedMarker:")) << "two selected, no context marker";
    // The rename changed the document, so closing asks about saving. The scripted third button
    // declines, and the object must live until close() has returned.
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

TEST(MarkerCommands, AFurtherRenameBringsTheOnePanelForward) {
    testsupport::TempDir folder;
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100, kMarkers));
    auto* markers = open.controller().markerController();
    // True once a visible panel works on the marker with this caption. Typed text does not alter
    // the panel's marker, so "Cho" in the field does not keep the second wait for "Region" from
    // ending.
    const auto rename = [&](const char* caption) {
        open.project().setContextMarker(marker(open, caption));
        markers->editSelectedMarker();
        return processEventsUntil([&] {
            auto* panel = markers->editMarkerPanelController();
            return panel && panel->window() && panel->window()->isVisible() &&
                   panel->marker().caption == caption;
        });
    };
    // Counts by title among all top-level windows, so a second panel shows up here even if the
    // marker controller no longer knows it.
    const auto shownPanels = [] {
        int shown = 0;
        for (const QWidget* window : QApplication::topLevelWidgets())
            shown += window->isVisible() && window->windowTitle() == "Edit Marker" ? 1 : 0;
        return shown;
    };
    ASSERT_TRUE(rename("Region"));
    auto* first = markers->editMarkerPanelController();
    // The replaced panel's window may be hidden or deleted. A QPointer turns null on deletion,
    // which lets the check further down accept both.
    QPointer<QWidget> firstWindow = first->window();
    first->nameTextField()->setText("Cho");

    // The same marker again: the same panel, with what was typed in it.
    ASSERT_TRUE(rename("Region"));
    EXPECT_EQ(markers->editMarkerPanelController(), first);
    EXPECT_EQ(first->nameTextField()->text(), "Cho");
    EXPECT_EQ(shownPanels(), 1);

    // Another marker: its panel takes the place of the first, which closes as a cancel does.
    ASSERT_TRUE(rename("Point"));
    EXPECT_EQ(markers->editMarkerPanelController()->nameTextField()->text(), "Point");
    EXPECT_TRUE(!firstWindow || !firstWindow->isVisible());
    EXPECT_EQ(shownPanels(), 1);
    EXPECT_EQ(marker(open, "Region").caption, "Region") << "the first panel applied nothing";
    markers->editMarkerPanelController()->cancelOperation();
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

TEST(MarkerCommands, CtrlAloneAddsTheMarkedRegionsAnyOtherModifiersReplaceTheSelection) {
    testsupport::TempDir folder;
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100, kMarkers));
    // Reduces the selections to pairs of begin and length, so {20, 10} stands for the region over
    // [20, 30).
    const auto selectedRanges = [&] {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const auto& selection : open.project().allSelections())
            ranges.emplace_back(selection.range.begin(), selection.range.length());
        return ranges;
    };
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    // The lists are compared whole. With Ctrl the range {0, 5} stays beside {20, 10}; with Ctrl
    // and Shift together it must be gone, so testing for the Ctrl bit alone would fail the third
    // case.
    const struct {
        Qt::KeyboardModifiers modifiers;
        Ranges expected;
    } cases[] = {{Qt::ControlModifier, {{0, 5}, {20, 10}}},
                 {Qt::NoModifier, {{20, 10}}},
                 {Qt::ControlModifier | Qt::ShiftModifier, {{20, 10}}},
                 {Qt::MetaModifier, {{20, 10}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        // Every case starts again from this one range, whatever the case before it left selected.
        open.project().selectRange(vesk::Range(0, 5));
        selectMarkers(open, {"Region"});
        open.controller().markerController()->selectActiveMarkedRegions(c.modifiers);
        EXPECT_EQ(selectedRanges(), c.expected);
    }
    EXPECT_TRUE(open.close());
}

namespace {

// Keeps each list of ranges it is handed, empty ones included. The last entry is therefore what is
// previewed now, and an empty one means that the previews were cleared.
class PreviewDelegate : public ZBMarkerControllerDelegate {
public:
    void markerControllerDidDetectSilentRanges(ZBMarkerController&,
                                               const std::vector<vesk::Range>& ranges) override {
        previews.push_back(ranges);
    }
    std::vector<std::vector<vesk::Range>> previews;
};

} // namespace

TEST(MarkerCommands, SilencesArePreviewedAndApplyMakesThemMarkersInOneStep) {
    testsupport::TempDir folder;
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100));
    auto preview = std::make_shared<PreviewDelegate>();
    // A second marker controller on the window's project, so that the recording delegate can be
    // set without touching the window's own controller.
    auto controller = std::make_shared<ZBMarkerController>(open.controller().project());
    controller->setDelegate(preview);
    const std::vector<vesk::Range> silences = {vesk::Range(10, 5), vesk::Range(60, 20)};

    // Closing comes first because it must leave the document without markers, which could no
    // longer be checked once applying had made two.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "apply" : "close");
        preview->previews.clear();
        controller->showSilenceDetectorPanel();
        auto* panel = controller->silenceDetectorController();
        // A fixed answer replaces the real detection, so the result does not depend on the audio
        // of the staircase document.
        panel->setDetector([&](auto&&...) -> Result<std::vector<vesk::Range>> { return silences; });
        ASSERT_TRUE(processEventsUntil([&] { return panel->window() && panel->window()->isVisible(); }));
        panel->detect();
        // Waits for a list with ranges in it, since an empty list may be reported too and would
        // end the wait early.
        ASSERT_TRUE(processEventsUntil(
            [&] { return !preview->previews.empty() && !preview->previews.back().empty(); }));
        EXPECT_EQ(preview->previews.back(), panel->detectedRanges());
        EXPECT_EQ(preview->previews.back().size(), 2u);
        const auto before = open.project().activeRevisionID();
        if (apply)
            panel->apply();
        else
            panel->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(preview->previews.back().empty()) << "the previews go";
        EXPECT_EQ(controller->silenceDetectorController(), nullptr);
        if (!apply) {
            EXPECT_TRUE(open.project().allMarkers().empty());
            continue;
        }
        ASSERT_TRUE(processEventsUntil([&] { return open.project().allMarkers().size() == 2; }));
        auto document = open.project().document();
        // Undoing once must land on the revision from before apply(). Had each silence been an
        // edit of its own, it would land on the one with a single marker.
        EXPECT_EQ(document->undo(open.project().activeRevisionID()), before) << "one step";
        EXPECT_EQ(document->undoLabel(open.project().activeRevisionID()), "Detect Silence");
    }
    // The controller works on the window's project, so it is taken down before the window closes.
    controller->destroyEverything();
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

TEST(MarkerCommands, BothMarkerPanelsCloseWithTheirWindow) {
    testsupport::TempDir folder;
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100, kMarkers));
    auto* markers = open.controller().markerController();
    open.project().setContextMarker(marker(open, "Point"));
    markers->editSelectedMarker();
    markers->showSilenceDetectorPanel();
    ASSERT_TRUE(processEventsUntil([&] {
        return markers->editMarkerPanelController()->window() &&
               markers->silenceDetectorController()->window() &&
               markers->editMarkerPanelController()->window()->isVisible();
    }));
    // Fetched while the controllers still exist, as both are gone after destroyEverything(). The
    // pointers become null if the windows are deleted.
    QPointer<QWidget> editPanel = markers->editMarkerPanelController()->window();
    QPointer<QWidget> detectorPanel = markers->silenceDetectorController()->window();

    // What the window's closing sends: both panels close (their close callbacks run) at once,
    // while the project still has its document.
    markers->destroyEverything();
    EXPECT_EQ(markers->editMarkerPanelController(), nullptr);
    EXPECT_EQ(markers->silenceDetectorController(), nullptr);
    EXPECT_FALSE(open.project().contextMarker()) << "the edit panel's close callback ran";
    EXPECT_TRUE(!editPanel || !editPanel->isVisible());
    EXPECT_TRUE(!detectorPanel || !detectorPanel->isVisible());
    EXPECT_TRUE(open.close());
}
