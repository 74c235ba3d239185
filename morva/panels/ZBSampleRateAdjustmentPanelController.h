// The floating panel that picks a document's new sample rate from a fixed list, the current rate
// preselected, and whether the audio is resampled or only relabelled. The effects controller reads
// adjustedSampleRate and resample on Apply. Stores nothing.
// Owned by the effects controller until its close callback; main thread only.
#pragma once

#include "morva/panels/PanelController.h"

#include <memory>
#include <vector>

class NRUICheckbox;
class NRUIPopupButton;
class ZBSampleRateAdjustmentPanelController;

// The effects controller; held weakly by the panel. Every method is required.
class ZBSampleRateAdjustmentPanelControllerDelegate {
public:
    virtual ~ZBSampleRateAdjustmentPanelControllerDelegate() = default;
    virtual void
    sampleRateAdjustmentPanelControllerDidShowWindow(ZBSampleRateAdjustmentPanelController* panel) = 0;
    virtual void
    sampleRateAdjustmentPanelControllerDidCloseWindow(ZBSampleRateAdjustmentPanelController* panel) = 0;
    virtual void
    sampleRateAdjustmentPanelControllerDidApply(ZBSampleRateAdjustmentPanelController* panel) = 0;
    virtual void
    sampleRateAdjustmentPanelControllerDidCancel(ZBSampleRateAdjustmentPanelController* panel) = 0;
};

class ZBSampleRateAdjustmentPanelController : public PanelController {
public:
    explicit ZBSampleRateAdjustmentPanelController(float currentSampleRate);

    void setDelegate(std::weak_ptr<ZBSampleRateAdjustmentPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    float adjustedSampleRate() const;
    bool resample() const;

    void apply();
    void cancelOperation() override;

    NRUIPopupButton* sampleRateButton() const { return m_sampleRateButton; }
    NRUICheckbox* resampleCheckbox() const { return m_resampleCheckbox; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    std::vector<float> m_sampleRates;
    float m_currentDocumentSampleRate;
    std::weak_ptr<ZBSampleRateAdjustmentPanelControllerDelegate> m_delegate;
    NRUIPopupButton* m_sampleRateButton = nullptr;
    NRUICheckbox* m_resampleCheckbox = nullptr;
};
