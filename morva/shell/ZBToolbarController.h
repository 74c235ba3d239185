#pragma once
// Keeps an editor window's edit toolbar in step with its document: which buttons are enabled and
// what their tool tips say (from the length, the selections, the channel count, the clipboard and
// the history), and the label with the selection or the length, refreshed ten times a second but
// rewritten only when what it shows has changed. Whenever the project refuses document commands
// (MorvaProject::acceptsDocumentCommands: a recording, a long command, a locked window) every
// command button is disabled, and the label counts the length up while a recording runs. The label's timer
// rests while nothing it shows can change; a recording or a drag's new proposed selection wakes it.
// Made with create() by the window controller, which places it and holds it; it holds the project
// and listens to it. Main thread only.

#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "morva/shell/ZBToolbarView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/RefreshTimer.h"
#include "vesk/foundation/Types.h"

#include <QPointer>
#include <QString>

#include <memory>

class MorvaProject;
class NRUIButton;

class ZBToolbarController : public ZBPlacedSubcontroller,
                            public MorvaProjectEventListener,
                            public std::enable_shared_from_this<ZBToolbarController> {
public:
    // Registers with the project as a listener.
    static std::shared_ptr<ZBToolbarController> create(std::shared_ptr<MorvaProject> project);
    ~ZBToolbarController() override;

    QWidget* view() const override;
    ZBToolbarView* toolbarView() const { return m_view; }

    bool isAnythingSelected() const;
    void updateScrollVisibleButton();
    void updateToolbarEnabledState();
    void updateInfoLabel();
    void updateInfoLabelWithSelection(const vesk::Selection& selection);
    void updateInfoLabelWithDocumentLength();

    // The label's timer: present from configuration to destroyEverything.
    const uip::RefreshTimer* labelUpdateTimer() const { return m_labelUpdateTimer.get(); }
    void tick() { updateInfoLabel(); }

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string&) override {}

    // MorvaProjectEventListener
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID revision, RevisionID previous) override;
    void projectDidUpdateSelections(ProjectRef) override;
    void projectDidBeginRecording(ProjectRef) override;
    void projectDidFinishRecording(ProjectRef) override;
    void projectDidFinishPlayback(ProjectRef) override;
    void projectDidFinishImport(ProjectRef, vesk::Path) override;
    void projectDidChangeCommandAcceptance(ProjectRef) override;

private:
    explicit ZBToolbarController(std::shared_ptr<MorvaProject> project);

    void disableButton(NRUIButton* button);
    void enableButton(NRUIButton* button);
    void setButtonEnabled(NRUIButton* button, bool enabled);
    void setProcessToolTips(bool forSelection);
    bool isRecording() const;

    std::shared_ptr<MorvaProject> m_project;
    QPointer<ZBToolbarView> m_view;
    std::unique_ptr<uip::RefreshTimer> m_labelUpdateTimer;
    // What the label shows now: a length of -1 after configuration and 0 after a selection change
    // force the next length text; a selection begin of -666 forces the next selection text.
    vesk::Int64 m_cachedDocLength = -1;
    vesk::Selection m_cachedSelection;
    foundation::NotificationCenter::Observer m_pasteBoardObserver;
    foundation::NotificationCenter::Observer m_proposedSelectionObserver;
};
