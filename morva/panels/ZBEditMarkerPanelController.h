// The floating panel in which the user renames one marker. The marker controller makes it with a
// copy of the marker, becomes its delegate and shows it; on Apply it stores editedMarker through
// the project. The panel knows no project or document. OK and Cancel close the window, so the
// close callback follows them; the close box sends it alone. An empty caption is accepted.
// Owned by the marker controller until its close callback; main thread only.
#pragma once

#include "morva/panels/PanelController.h"
#include "vesk/foundation/Types.h"

#include <memory>
#include <string>

class NRUITextField;
class ZBEditMarkerPanelController;

// The marker controller; held weakly by the panel. Every method is required.
class ZBEditMarkerPanelControllerDelegate {
public:
    virtual ~ZBEditMarkerPanelControllerDelegate() = default;
    // The show and close callbacks carry no panel.
    virtual void editMarkerPanelControllerDidShowWindow(ZBEditMarkerPanelController* panel) = 0;
    virtual void editMarkerPanelControllerDidCloseWindow(ZBEditMarkerPanelController* panel) = 0;
    virtual void editMarkerPanelControllerDidApply(ZBEditMarkerPanelController* panel) = 0;
    virtual void editMarkerPanelControllerDidCancel(ZBEditMarkerPanelController* panel) = 0;
};

class ZBEditMarkerPanelController : public PanelController {
public:
    explicit ZBEditMarkerPanelController(vesk::Marker marker);

    void setDelegate(std::weak_ptr<ZBEditMarkerPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    void ok();
    void cancelOperation() override;
    // The marker given, its caption replaced by the name field's text; id, location and length kept.
    vesk::Marker editedMarker() const;
    // The name field's text as UTF-8; empty before the form is loaded.
    std::string newMarkerCaption() const;

    NRUITextField* nameTextField() const { return m_nameTextField; }
    // The marker as it was given: the one this panel renames.
    const vesk::Marker& marker() const { return m_marker; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    vesk::Marker m_marker;
    std::weak_ptr<ZBEditMarkerPanelControllerDelegate> m_delegate;
    NRUITextField* m_nameTextField = nullptr;
};
