/*
 * Maps named marker actions to calls on the project and runs the two marker panels. A panel
 * reports back through the delegate callbacks: an edited marker goes straight to the project,
 * while detected ranges go first to the window as a preview and reach the project only on apply.
 * Each panel pointer doubles as the "is open" flag: it is set before the panel is shown and
 * cleared by the callback for its closing, and the detector's pointer also switches the menu items
 * off.
 */
#include "morva/shell/ZBMarkerController.h"

#include "morva/project/MorvaProject.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Panels opened from a menu show on the next pass of the event loop, once the menu has gone,
// above the editor window (`over`, the window of this controller's view).
void showOnNextPass(PanelController& panel, QWidget* over) {
    // The panel is the timer's context object, so one destroyed before the next pass is not shown;
    // the QPointer turns null if the window goes first.
    QTimer::singleShot(0, &panel,
                       [panel = &panel, over = QPointer<QWidget>(over ? over->window() : nullptr)] {
                           panel->showWindow(over);
                       });
}

} // namespace

ZBMarkerController::ZBMarkerController(std::shared_ptr<MorvaProject> project)
    : m_project(std::move(project)) {
    respondTo("dropMarker:", [this](QObject*) { m_project->dropMarker(); });
    respondTo("deleteMarkers:", [this](QObject*) { m_project->deleteSelectedMarkers(); });
    respondTo("deleteAllMarkers:", [this](QObject*) { m_project->deleteAllMarkers(); });
    respondTo("selectAllMarkedRegions:", [this](QObject*) { m_project->selectMarkedRanges(); });
    // The action carries no modifiers, so the keyboard's are read as the command runs.
    respondTo("selectActiveMarkedRegions:",
              [this](QObject*) { selectActiveMarkedRegions(QGuiApplication::keyboardModifiers()); });
    respondTo("editSelectedMarker:", [this](QObject*) { editSelectedMarker(); });
    respondTo("showSilenceDetectorPanel:", [this](QObject*) { showSilenceDetectorPanel(); });
}

void ZBMarkerController::selectActiveMarkedRegions(Qt::KeyboardModifiers modifiers) {
    // The argument means "replace", and the comparison is exact: Ctrl gives false and adds, while
    // no modifier or Ctrl+Shift gives true and replaces.
    m_project->selectActiveMarkedRanges(modifiers != Qt::ControlModifier);
}

void ZBMarkerController::editSelectedMarker() {
    const auto selected = m_project->selectedMarkers();
    const auto context = m_project->contextMarker();
    // Without a context marker, an empty selection or one of two markers names no single marker to
    // edit.
    if (!context && selected.size() != 1) return;
    const vesk::Marker marker = context ? context.value() : selected.front();
    // One panel at a time: the one already renaming this marker comes forward with what was typed
    // in it; one renaming another marker gives way to the new one.
    if (const auto open = m_editMarkerPanelController) {
        if (open->marker().ID == marker.ID) return showOnNextPass(*open, view());
        // Its closing forgets the context marker, which the new panel is about.
        open->close();
        // The local copy outlives the close, so it can be put back; when the marker came from the
        // selection there is nothing to restore.
        if (context) m_project->setContextMarker(context);
    }
    m_editMarkerPanelController = std::make_shared<ZBEditMarkerPanelController>(marker);
    m_editMarkerPanelController->setDelegate(weak_from_this());
    showOnNextPass(*m_editMarkerPanelController, view());
}

void ZBMarkerController::showSilenceDetectorPanel() {
    // From this assignment on the marker items validate as off, even before the panel is visible.
    m_silenceDetectorController = std::make_shared<ZBSilenceDetectPanelController>(m_project);
    m_silenceDetectorController->setDelegate(weak_from_this());
    showOnNextPass(*m_silenceDetectorController, view());
}

bool ZBMarkerController::mayPerform(const std::string&) const {
    return m_project->acceptsDocumentCommands();
}

bool ZBMarkerController::validateMenuItem(uip::MenuItemState& item) {
    if (!m_project->acceptsDocumentCommands() || m_silenceDetectorController) return false;

    const std::string& action = item.action;
    const bool hasContextMarker = bool(m_project->contextMarker());
    if (action == "deleteMarkers:") return !m_project->selectedMarkers().empty() || hasContextMarker;
    // The same condition under which editSelectedMarker() goes past its first check.
    if (action == "editSelectedMarker:") return m_project->selectedMarkers().size() == 1 || hasContextMarker;
    if (action == "selectAllMarkedRegions:" || action == "deleteAllMarkers:")
        return !m_project->allMarkers().empty();
    // Selected markers count only if one of them has a length: lengths of 0 and 480 turn the item
    // on, 0 alone does not unless there is a context marker.
    if (action == "selectActiveMarkedRegions:") {
        const auto selected = m_project->selectedMarkers();
        return hasContextMarker || std::any_of(selected.begin(), selected.end(),
                                               [](const vesk::Marker& m) { return m.length > 0; });
    }
    // Dropping a marker and opening the detector need no more than the checks at the top.
    return true;
}

void ZBMarkerController::destroyEverything() {
    // Each close reports back here, which lets go of the panel: keep it until close returns.
    if (auto panel = m_silenceDetectorController) panel->close();
    m_silenceDetectorController.reset();
    if (auto panel = m_editMarkerPanelController) panel->close();
    m_editMarkerPanelController.reset();
}

void ZBMarkerController::editMarkerPanelControllerDidCloseWindow(ZBEditMarkerPanelController*) {
    m_editMarkerPanelController.reset();
    // The context marker goes with the panel; left in place, it would still take precedence over
    // the selection in the next edit.
    m_project->setContextMarker({});
}

void ZBMarkerController::editMarkerPanelControllerDidApply(ZBEditMarkerPanelController* panel) {
    m_project->updateMarker(panel->editedMarker());
}

void ZBMarkerController::silenceDetectorPanelDidCloseWindow(ZBSilenceDetectPanelController*) {
    showPreview({});
    m_silenceDetectorController.reset();
}

void ZBMarkerController::silenceDetectorPanelDidDetectRanges(ZBSilenceDetectPanelController*) {
    showPreview(m_silenceDetectorController ? m_silenceDetectorController->detectedRanges()
                                            : std::vector<vesk::Range>{});
}

void ZBMarkerController::silenceDetectorPanelDidApply(ZBSilenceDetectPanelController* panel) {
    // The preview goes before the real markers come, so that the two do not stand on top of each
    // other.
    showPreview({});
    m_project->addMarkersForRanges(panel->detectedRanges());
}

void ZBMarkerController::showPreview(const std::vector<vesk::Range>& ranges) {
    if (auto delegate = m_delegate.lock()) delegate->markerControllerDidDetectSilentRanges(*this, ranges);
}
