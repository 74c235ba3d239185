// The floating panel that asks for the peak ceiling of a normalization. The effects controller
// makes it, becomes its delegate and reads linearCeiling on Apply. The field takes up to +-40 dB
// but the ceiling itself is at most 0 dB. Owned by the effects controller until its close
// callback; main thread only.
#pragma once

#include "morva/panels/DecibelLevelPanel.h"

#include <memory>

class ZBNormalizePanelController;

// The effects controller; held weakly by the panel. Every method is required.
class ZBNormalizePanelControllerDelegate {
public:
    virtual ~ZBNormalizePanelControllerDelegate() = default;
    virtual void normalizePanelControllerDidShowWindow(ZBNormalizePanelController* panel) = 0;
    virtual void normalizePanelControllerDidCloseWindow(ZBNormalizePanelController* panel) = 0;
    virtual void normalizePanelControllerDidApply(ZBNormalizePanelController* panel) = 0;
    virtual void normalizePanelControllerDidCancel(ZBNormalizePanelController* panel) = 0;
};

class ZBNormalizePanelController : public DecibelLevelPanel {
public:
    explicit ZBNormalizePanelController(foundation::UserDefaults& defaults);

    void setDelegate(std::weak_ptr<ZBNormalizePanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    float dbCeiling() const;
    float linearCeiling() const;

    void apply();
    void cancelOperation() override;

protected:
    float linearLevel() const override { return linearCeiling(); }
    void windowDidShow() override;
    void windowWillClose() override;

private:
    std::weak_ptr<ZBNormalizePanelControllerDelegate> m_delegate;
};
