// The editor window's sub-controller for everything that changes the sound of a document: the
// Effects menu's built-in effects and processes, the channel, rate and depth conversions, amplify
// and normalize, and the two generators. It turns a command into an engine object, asks for its
// parameters in a floating panel where there are any, and hands the result to the window's
// project, which runs the edit as one editing session off the main thread. A command whose panel
// is open brings that panel forward: there is never a second panel of one kind.
// The shell routes the menu commands here through the responder chain (respondTo) and asks
// validateAction whether each is enabled. Made with std::make_shared (the panels hold it weakly);
// owned by the editor window controller; main thread only.
#pragma once

#include "morva/panels/ZBAmplifyPanelController.h"
#include "morva/panels/ZBBitDepthAdjustmentPanelController.h"
#include "morva/panels/ZBNormalizePanelController.h"
#include "morva/panels/ZBSampleRateAdjustmentPanelController.h"
#include "morva/panels/ZBSilenceGeneratorPanelController.h"
#include "morva/panels/ZBSineWaveGeneratorPanelController.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/WaveEditorSubcontroller.h"
#include "platform/ui/Responder.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class ZBEffectsController : public QObject,
                            public uip::Responder,
                            public WaveEditorSubcontroller,
                            public ZBSilenceGeneratorPanelControllerDelegate,
                            public ZBAmplifyPanelControllerDelegate,
                            public ZBNormalizePanelControllerDelegate,
                            public ZBSampleRateAdjustmentPanelControllerDelegate,
                            public ZBBitDepthAdjustmentPanelControllerDelegate,
                            public ZBSineWaveGeneratorPanelControllerDelegate,
                            public std::enable_shared_from_this<ZBEffectsController> {
public:
    // `window`: the editor window the panels float above. `beep` sounds a refusal.
    ZBEffectsController(std::shared_ptr<MorvaProject> project, QWidget* window,
                        foundation::UserDefaults& defaults, std::function<void()> beep);
    ~ZBEffectsController() override;

    // Whether the menu command (an action name such as "amplify:", and the item's tag) is enabled.
    bool validateAction(const std::string& action, int tag = 0) const;

    void swapChannels();
    void reverse();
    void fadeInSelection();
    void fadeOutSelection();
    void silenceSelection();
    void invertSamples();
    void convertToMono();
    void convertToMonoMixdown();
    void convertToStereo();
    void changeSampleRate();
    void changeBitDepth();
    void amplify();
    void normalize();
    void generateSineWave();
    void insertSilence();

    // The open panels, or null.
    ZBSampleRateAdjustmentPanelController* sampleRatePanelController() const {
        return m_sampleRatePanel.get();
    }
    ZBBitDepthAdjustmentPanelController* bitDepthPanelController() const { return m_bitDepthPanel.get(); }
    ZBAmplifyPanelController* amplifyPanelController() const { return m_amplifyPanel.get(); }
    ZBNormalizePanelController* normalizePanelController() const { return m_normalizePanel.get(); }
    ZBSineWaveGeneratorPanelController* sineGeneratorController() const { return m_sinePanel.get(); }
    ZBSilenceGeneratorPanelController* silenceGeneratorController() const { return m_silencePanel.get(); }

    // WaveEditorSubcontroller
    void configureWithNewDocument() override {}
    void destroyEverything() override;
    void lockUserInterface() override {}
    void unlockUserInterface() override {}
    void switchColorScheme(const std::string&) override {}

    // The panels' delegate protocols: Apply runs the edit, a close empties the panel's slot.
    void sampleRateAdjustmentPanelControllerDidShowWindow(ZBSampleRateAdjustmentPanelController*) override {}
    void sampleRateAdjustmentPanelControllerDidCloseWindow(ZBSampleRateAdjustmentPanelController*) override;
    void sampleRateAdjustmentPanelControllerDidApply(ZBSampleRateAdjustmentPanelController* panel) override;
    void sampleRateAdjustmentPanelControllerDidCancel(ZBSampleRateAdjustmentPanelController*) override {}
    void bitDepthAdjustmentPanelControllerDidShowWindow(ZBBitDepthAdjustmentPanelController*) override {}
    void bitDepthAdjustmentPanelControllerDidCloseWindow(ZBBitDepthAdjustmentPanelController*) override;
    void bitDepthAdjustmentPanelControllerDidApply(ZBBitDepthAdjustmentPanelController* panel) override;
    void bitDepthAdjustmentPanelControllerDidCancel(ZBBitDepthAdjustmentPanelController*) override {}
    void amplifyPanelControllerDidShowWindow(ZBAmplifyPanelController*) override {}
    void amplifyPanelControllerDidCloseWindow(ZBAmplifyPanelController*) override;
    void amplifyPanelControllerDidApply(ZBAmplifyPanelController* panel) override;
    void amplifyPanelControllerDidCancel(ZBAmplifyPanelController*) override {}
    void normalizePanelControllerDidShowWindow(ZBNormalizePanelController*) override {}
    void normalizePanelControllerDidCloseWindow(ZBNormalizePanelController*) override;
    void normalizePanelControllerDidApply(ZBNormalizePanelController* panel) override;
    void normalizePanelControllerDidCancel(ZBNormalizePanelController*) override {}
    void sinewaveGeneratorPanelControllerDidShowWindow(ZBSineWaveGeneratorPanelController*) override {}
    void sinewaveGeneratorPanelControllerDidCloseWindow(ZBSineWaveGeneratorPanelController*) override;
    void sinewaveGeneratorPanelControllerDidApply(ZBSineWaveGeneratorPanelController* panel) override;
    void sinewaveGeneratorPanelControllerDidCancel(ZBSineWaveGeneratorPanelController*) override {}
    void silenceGeneratorPanelControllerDidShowWindow(ZBSilenceGeneratorPanelController*) override {}
    void silenceGeneratorPanelControllerDidCloseWindow(ZBSilenceGeneratorPanelController*) override;
    void silenceGeneratorPanelControllerDidApply(ZBSilenceGeneratorPanelController* panel) override;
    void silenceGeneratorPanelControllerDidCancel(ZBSilenceGeneratorPanelController*) override {}

private:
    template <typename Panel, typename Make> void openPanel(std::unique_ptr<Panel>& slot, Make make);
    void applyEffectOnSelectedRanges(std::shared_ptr<vesk::AudioEffect> effect);
    void applyFade(float startGain, float endGain);
    // Places `length` frames of the generator's audio where the location mode says.
    void applyGenerator(std::shared_ptr<vesk::AudioGenerator> generator, vesk::Int64 length,
                        int32_t writeMode, int32_t locationMode);
    vesk::Int64 framesForSeconds(float seconds) const;

    std::shared_ptr<MorvaProject> m_project;
    QPointer<QWidget> m_window;
    foundation::UserDefaults& m_defaults;
    std::function<void()> m_beep;
    std::unique_ptr<ZBSampleRateAdjustmentPanelController> m_sampleRatePanel;
    std::unique_ptr<ZBBitDepthAdjustmentPanelController> m_bitDepthPanel;
    std::unique_ptr<ZBAmplifyPanelController> m_amplifyPanel;
    std::unique_ptr<ZBNormalizePanelController> m_normalizePanel;
    std::unique_ptr<ZBSineWaveGeneratorPanelController> m_sinePanel;
    std::unique_ptr<ZBSilenceGeneratorPanelController> m_silencePanel;
};
