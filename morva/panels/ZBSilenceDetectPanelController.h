// The floating panel in which the user finds the silent stretches of a document and turns them
// into markers. Each detection runs off the main thread on the window's document and hands its
// result to the delegate as a preview; Apply makes the markers from the current result. Detections
// are numbered: a result that finishes after a newer detection was started is dropped, so the
// preview and Apply always show the newest one. While the document records, Detect, Apply and
// the mode switches are off.
// Owned by the marker controller until its close callback; main thread only.
#pragma once

#include "morva/panels/PanelController.h"
#include "morva/project/MorvaProject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class NRUIButton;
class NRUISlider;
class ZBSilenceDetectPanelController;

// The marker controller; held weakly by the panel. Every method is required. There is no cancel
// callback: Cancel only closes.
class ZBSilenceDetectorPanelDelegate {
public:
    virtual ~ZBSilenceDetectorPanelDelegate() = default;
    virtual void silenceDetectorPanelDidShowWindow(ZBSilenceDetectPanelController* panel) = 0;
    virtual void silenceDetectorPanelDidCloseWindow(ZBSilenceDetectPanelController* panel) = 0;
    // A detection finished; the delegate reads detectedRanges.
    virtual void silenceDetectorPanelDidDetectRanges(ZBSilenceDetectPanelController* panel) = 0;
    virtual void silenceDetectorPanelDidApply(ZBSilenceDetectPanelController* panel) = 0;
};

class ZBSilenceDetectPanelController : public PanelController {
public:
    // Runs one detection; called off the main thread. The document's own detectSilence unless a
    // test puts another in.
    using Detector = std::function<Result<std::vector<vesk::Range>>(
        const std::shared_ptr<const vesk::WaveDocument>& document, vesk::WaveDocumentRevisionID revision,
        double threshold, double minimumSeconds)>;

    explicit ZBSilenceDetectPanelController(std::shared_ptr<MorvaProject> project);
    ~ZBSilenceDetectPanelController() override;

    void setDelegate(std::weak_ptr<ZBSilenceDetectorPanelDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    void setDetector(Detector detector) { m_detector = std::move(detector); }

    void detect();
    // Makes `button` the only mode switch on, then detects again.
    void detectModeDidChange(NRUIButton* button);
    int32_t detectionMode() const;
    // The newest result, transformed by the mode.
    std::vector<vesk::Range> detectedRanges() const;
    void setDetectedRanges(std::vector<vesk::Range> ranges) { m_detectedRanges = std::move(ranges); }

    void apply();
    void lockUI();
    void unlockUI();

    NRUIButton* modeMarkButton() const { return m_modeMarkButton; }
    NRUIButton* modeInvertButton() const { return m_modeInvertButton; }
    NRUIButton* modeDropButton() const { return m_modeDropButton; }
    NRUISlider* thresholdSlider() const { return m_thresholdSlider; }
    NRUISlider* timeSlider() const { return m_timeSlider; }
    NRUIButton* detectButton() const { return m_detectButton; }
    NRUIButton* applyButton() const { return m_applyButton; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    class RecordingListener;

    bool isRecording() const;
    void detectionDidFinish(uint64_t generation, std::vector<vesk::Range> ranges);

    std::shared_ptr<MorvaProject> m_project;
    std::shared_ptr<RecordingListener> m_listener;
    std::weak_ptr<ZBSilenceDetectorPanelDelegate> m_delegate;
    Detector m_detector;
    uint64_t m_newestGeneration = 0;
    std::vector<vesk::Range> m_detectedRanges;
    NRUIButton* m_modeMarkButton = nullptr;
    NRUIButton* m_modeInvertButton = nullptr;
    NRUIButton* m_modeDropButton = nullptr;
    NRUISlider* m_thresholdSlider = nullptr;
    NRUISlider* m_timeSlider = nullptr;
    NRUIButton* m_detectButton = nullptr;
    NRUIButton* m_cancelButton = nullptr;
    NRUIButton* m_applyButton = nullptr;
};
