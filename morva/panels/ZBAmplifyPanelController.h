// The floating panel that asks for the gain of an amplification and can preview it by setting the
// document's playback volume. Every way the window closes (Apply, Cancel, the close box) gives the
// document back the volume it had, so a preview of up to +40 dB never outlives the panel. The
// gain itself reaches the audio only through the effect the delegate applies.
// Owned by the effects controller until its close callback; main thread only.
#pragma once

#include "morva/panels/DecibelLevelPanel.h"

#include <memory>

class MorvaProject;
class NRUICheckbox;
class ZBAmplifyPanelController;

// The effects controller; held weakly by the panel. Every method is required.
class ZBAmplifyPanelControllerDelegate {
public:
    virtual ~ZBAmplifyPanelControllerDelegate() = default;
    virtual void amplifyPanelControllerDidShowWindow(ZBAmplifyPanelController* panel) = 0;
    virtual void amplifyPanelControllerDidCloseWindow(ZBAmplifyPanelController* panel) = 0;
    virtual void amplifyPanelControllerDidApply(ZBAmplifyPanelController* panel) = 0;
    virtual void amplifyPanelControllerDidCancel(ZBAmplifyPanelController* panel) = 0;
};

class ZBAmplifyPanelController : public DecibelLevelPanel {
public:
    ZBAmplifyPanelController(std::shared_ptr<MorvaProject> project, foundation::UserDefaults& defaults);

    void setDelegate(std::weak_ptr<ZBAmplifyPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // Takes the document's playback volume as the one to give back.
    void configureWithDocument();

    float gainDb() const;
    float gainLinear() const;

    void previewDidChange();
    void apply();
    void cancelOperation() override;

    NRUICheckbox* previewCheckbox() const { return m_previewCheckbox; }

protected:
    float linearLevel() const override { return gainLinear(); }
    void levelDidChange() override;
    void loadContent(QWidget& content) override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    void setPlaybackVolume(float volume) const;
    float playbackVolume() const;

    std::shared_ptr<MorvaProject> m_project;
    std::weak_ptr<ZBAmplifyPanelControllerDelegate> m_delegate;
    NRUICheckbox* m_previewCheckbox = nullptr;
    float m_oldDocumentPlaybackGain = 1.0f;
};
