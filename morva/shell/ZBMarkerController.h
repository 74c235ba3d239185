#pragma once
// The marker commands of one editor window: drop, delete, select the marked regions, rename a
// marker in the edit-marker panel, and find silences with the silence detector, whose results the
// window previews as temporary markers until the user applies them. While the detector's panel is
// open every marker command is off. Both panels float above the window and close with it.
// Made with std::make_shared (the panels hold it weakly) and placed by the window controller, its
// delegate, which holds it; main thread only.

#include "morva/panels/ZBEditMarkerPanelController.h"
#include "morva/panels/ZBSilenceDetectPanelController.h"
#include "morva/shell/ZBViewlessSubcontroller.h"
#include "vesk/foundation/Types.h"

#include <QtCore/qnamespace.h>

#include <memory>
#include <vector>

class MorvaProject;
class ZBMarkerController;

// The editor window: shows the detector's ranges as preview markers; an empty list removes them.
class ZBMarkerControllerDelegate {
public:
    virtual ~ZBMarkerControllerDelegate() = default;
    virtual void markerControllerDidDetectSilentRanges(ZBMarkerController& controller,
                                                       const std::vector<vesk::Range>& ranges) = 0;
};

class ZBMarkerController : public ZBViewlessSubcontroller,
                           public ZBEditMarkerPanelControllerDelegate,
                           public ZBSilenceDetectorPanelDelegate,
                           public std::enable_shared_from_this<ZBMarkerController> {
public:
    explicit ZBMarkerController(std::shared_ptr<MorvaProject> project);

    void setDelegate(std::weak_ptr<ZBMarkerControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The regions of the selected markers (and of the context marker) become selections: added to
    // the present ones when the modifiers are Ctrl alone, else in their place.
    void selectActiveMarkedRegions(Qt::KeyboardModifiers modifiers);
    // The context marker when there is one, else the one selected marker, in the edit-marker panel.
    void editSelectedMarker();
    void showSilenceDetectorPanel();

    // The open panels, or null.
    ZBEditMarkerPanelController* editMarkerPanelController() const {
        return m_editMarkerPanelController.get();
    }
    ZBSilenceDetectPanelController* silenceDetectorController() const {
        return m_silenceDetectorController.get();
    }

    bool validateMenuItem(uip::MenuItemState& item) override;
    // The project's rule for document commands, whoever sends one (menu, key, the waveform).
    bool mayPerform(const std::string& action) const override;
    // Closes both panels, so that neither reaches a project whose document has gone.
    void destroyEverything() override;

    // ZBEditMarkerPanelControllerDelegate
    void editMarkerPanelControllerDidShowWindow(ZBEditMarkerPanelController*) override {}
    void editMarkerPanelControllerDidCloseWindow(ZBEditMarkerPanelController*) override;
    void editMarkerPanelControllerDidApply(ZBEditMarkerPanelController* panel) override;
    void editMarkerPanelControllerDidCancel(ZBEditMarkerPanelController*) override {}

    // ZBSilenceDetectorPanelDelegate
    void silenceDetectorPanelDidShowWindow(ZBSilenceDetectPanelController*) override {}
    void silenceDetectorPanelDidCloseWindow(ZBSilenceDetectPanelController* panel) override;
    void silenceDetectorPanelDidDetectRanges(ZBSilenceDetectPanelController* panel) override;
    void silenceDetectorPanelDidApply(ZBSilenceDetectPanelController* panel) override;

private:
    void showPreview(const std::vector<vesk::Range>& ranges);

    std::shared_ptr<MorvaProject> m_project;
    std::weak_ptr<ZBMarkerControllerDelegate> m_delegate;
    std::shared_ptr<ZBEditMarkerPanelController> m_editMarkerPanelController;
    std::shared_ptr<ZBSilenceDetectPanelController> m_silenceDetectorController;
};
