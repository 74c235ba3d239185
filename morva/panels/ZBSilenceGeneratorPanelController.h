// The floating panel for the silence generator: how long, inserted or written over, and where.
// The effects controller reads silenceDuration and the two modes on Apply and runs the generator.
// Owned by the effects controller until its close callback; main thread only.
#pragma once

#include "morva/panels/GeneratorPanel.h"

class ZBSilenceGeneratorPanelController;

// The effects controller; held weakly by the panel. Every method is required; the show and close
// callbacks carry no panel.
class ZBSilenceGeneratorPanelControllerDelegate {
public:
    virtual ~ZBSilenceGeneratorPanelControllerDelegate() = default;
    virtual void silenceGeneratorPanelControllerDidShowWindow(ZBSilenceGeneratorPanelController* panel) = 0;
    virtual void silenceGeneratorPanelControllerDidCloseWindow(ZBSilenceGeneratorPanelController* panel) = 0;
    virtual void silenceGeneratorPanelControllerDidApply(ZBSilenceGeneratorPanelController* panel) = 0;
    virtual void silenceGeneratorPanelControllerDidCancel(ZBSilenceGeneratorPanelController* panel) = 0;
};

class ZBSilenceGeneratorPanelController : public GeneratorPanel {
public:
    explicit ZBSilenceGeneratorPanelController(foundation::UserDefaults& defaults);

    void setDelegate(std::weak_ptr<ZBSilenceGeneratorPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    float silenceDuration() const { return durationSeconds(); }

    void apply();
    void cancelOperation() override;

protected:
    void windowDidShow() override;
    void windowWillClose() override;

private:
    std::weak_ptr<ZBSilenceGeneratorPanelControllerDelegate> m_delegate;
};
