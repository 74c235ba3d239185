// The floating panel that picks a document's bit depth (its playback and export width) from a
// fixed list, the current depth preselected. The effects controller reads adjustedBitDepth on
// Apply. Stores nothing. Owned by the effects controller until its close callback; main thread only.
#pragma once

#include "morva/panels/PanelController.h"

#include <cstdint>
#include <memory>
#include <vector>

class NRUIPopupButton;
class ZBBitDepthAdjustmentPanelController;

// The effects controller; held weakly by the panel. Every method is required.
class ZBBitDepthAdjustmentPanelControllerDelegate {
public:
    virtual ~ZBBitDepthAdjustmentPanelControllerDelegate() = default;
    virtual void
    bitDepthAdjustmentPanelControllerDidShowWindow(ZBBitDepthAdjustmentPanelController* panel) = 0;
    virtual void
    bitDepthAdjustmentPanelControllerDidCloseWindow(ZBBitDepthAdjustmentPanelController* panel) = 0;
    virtual void bitDepthAdjustmentPanelControllerDidApply(ZBBitDepthAdjustmentPanelController* panel) = 0;
    virtual void bitDepthAdjustmentPanelControllerDidCancel(ZBBitDepthAdjustmentPanelController* panel) = 0;
};

class ZBBitDepthAdjustmentPanelController : public PanelController {
public:
    explicit ZBBitDepthAdjustmentPanelController(int64_t currentBitDepth);

    void setDelegate(std::weak_ptr<ZBBitDepthAdjustmentPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    int64_t adjustedBitDepth() const;

    void apply();
    void cancelOperation() override;

    NRUIPopupButton* bitDepthButton() const { return m_bitDepthButton; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    std::vector<int64_t> m_bitDepths;
    int64_t m_currentDocumentBitDepth;
    std::weak_ptr<ZBBitDepthAdjustmentPanelControllerDelegate> m_delegate;
    NRUIPopupButton* m_bitDepthButton = nullptr;
};
