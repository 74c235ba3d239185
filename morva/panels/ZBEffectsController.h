// The editor window's sub-controller for everything that changes the sound of a document: the
// Effects menu's built-in effects and processes, the channel, rate and depth conversions, amplify
// and normalize, the two generators, the seventeen fixed plug-in items, every installed plug-in
// of the Audio Units menu and the effect rack. It turns a command into an engine object, asks for
// its parameters in a floating panel where there are any, and hands the result to the window's
// project, which runs the edit as one editing session off the main thread. A command whose panel
// is open brings that panel forward: there is never a second panel of one kind.
// A plug-in is heard live: it sits in the document's playback chain while its panel is open. With
// no rack open its panel applies or cancels that one effect; with the rack open it joins the
// rack's chain and its panel only closes.
// The shell routes the menu commands here through the responder chain (respondTo) and asks
// validateMenuItem (validateAction) whether each is enabled. Made with std::make_shared (the
// panels hold it weakly); owned by the editor window controller; main thread only.
#pragma once

#include "morva/panels/PluginLookingPanel.h"
#include "morva/panels/ZBAUEffectPanelController.h"
#include "morva/panels/ZBAmplifyPanelController.h"
#include "morva/panels/ZBBitDepthAdjustmentPanelController.h"
#include "morva/panels/ZBEffectRackPanelController.h"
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
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class ZBEffectsController : public QObject,
                            public uip::Responder,
                            public WaveEditorSubcontroller,
                            public ZBAUEffectPanelControllerDelegate,
                            public ZBSilenceGeneratorPanelControllerDelegate,
                            public ZBAmplifyPanelControllerDelegate,
                            public ZBNormalizePanelControllerDelegate,
                            public ZBSampleRateAdjustmentPanelControllerDelegate,
                            public ZBBitDepthAdjustmentPanelControllerDelegate,
                            public ZBSineWaveGeneratorPanelControllerDelegate,
                            public ZBEffectRackPanelControllerDelegate,
                            public std::enable_shared_from_this<ZBEffectsController> {
public:
    // `window`: the editor window the panels float above. `beep` sounds a refusal.
    ZBEffectsController(std::shared_ptr<MorvaProject> project, QWidget* window,
                        foundation::UserDefaults& defaults, std::function<void()> beep);
    ~ZBEffectsController() override;

    // Whether the menu command (an action name such as "amplify:", and the item's tag) is enabled.
    bool validateAction(const std::string& action, int tag = 0) const;
    bool validateMenuItem(uip::MenuItemState& item) override;
    // The project's rule for document commands, whoever sends one (menu, toolbar, key).
    bool mayPerform(const std::string& action) const override;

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
    // A fixed plug-in item: its tag picks the plug-in, its title names the effect and its step.
    void performAUEffect(int64_t tag, const std::string& title);
    // An Audio Units menu item: its tag is the uid of an entry of the installed plug-ins.
    void perform3rdPartyAUEffect(int64_t uid);
    void showEffectRack();
    // Whether a plug-in a command asked for is still being made.
    bool makingPluginEffects() const { return !m_picks.empty(); }
    // The panels that say a plug-in is being looked for, oldest first.
    std::vector<PluginLookingPanel*> pluginLookingPanels() const;

    // No rack is open: a plug-in panel opened now offers Apply and Cancel.
    bool isSingleEffectMode() const { return !m_effectRack; }
    // `uri`: the plug-in a menu command made the effect of, so the command finds the panel again.
    void showAUEffectPanelForEffect(std::shared_ptr<vesk::effects::AUEffect> effect, bool singleEffectMode,
                                    std::string uri = {});

    // The open panels, or null.
    ZBSampleRateAdjustmentPanelController* sampleRatePanelController() const {
        return m_sampleRatePanel.get();
    }
    ZBBitDepthAdjustmentPanelController* bitDepthPanelController() const { return m_bitDepthPanel.get(); }
    ZBAmplifyPanelController* amplifyPanelController() const { return m_amplifyPanel.get(); }
    ZBNormalizePanelController* normalizePanelController() const { return m_normalizePanel.get(); }
    ZBSineWaveGeneratorPanelController* sineGeneratorController() const { return m_sinePanel.get(); }
    ZBSilenceGeneratorPanelController* silenceGeneratorController() const { return m_silencePanel.get(); }
    ZBEffectRackPanelController* effectRackController() const { return m_effectRack.get(); }
    // Every open plug-in panel, oldest first.
    std::vector<ZBAUEffectPanelController*> auEffectPanelControllers() const;

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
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

    // A plug-in panel: in single-effect mode Apply renders the effect and any close takes it out
    // of the chain; the rack, when open, shows the chain afresh.
    void effectPanelControllerDidShowWindow(ZBAUEffectPanelController*) override {}
    void effectPanelControllerDidCloseWindow(ZBAUEffectPanelController* panel) override;
    void effectPanelControllerDidApply(ZBAUEffectPanelController* panel) override;
    void effectPanelControllerDidCancel(ZBAUEffectPanelController* panel) override;
    void effectPanelDidToggleEffectBytpass(ZBAUEffectPanelController* panel) override;

    // The rack: its members' panels open and close with it.
    void effectRackControllerDidShowWindow(ZBEffectRackPanelController*) override {}
    void effectRackControllerDidCloseWindow(ZBEffectRackPanelController* rack) override;
    void effectRackControllerDidToggleEffectBytpass(ZBEffectRackPanelController* rack) override;
    void effectRackControllerDidAddEffectToChain(ZBEffectRackPanelController*,
                                                 std::shared_ptr<vesk::AudioEffect>) override {}
    void effectRackControllerDidRemoveEffectFromChain(ZBEffectRackPanelController* rack,
                                                      std::shared_ptr<vesk::AudioEffect> effect) override;
    void effectRackControllerDidRemoveEffectsFromChain(
        ZBEffectRackPanelController* rack, std::vector<std::shared_ptr<vesk::AudioEffect>> effects) override;
    void effectRackControllerWantsToShowPannelForEffect(std::shared_ptr<vesk::AudioEffect> effect) override;

private:
    template <typename Panel, typename Make> void openPanel(std::unique_ptr<Panel>& slot, Make make);
    void applyEffectOnSelectedRanges(std::shared_ptr<vesk::AudioEffect> effect);
    void applyFade(float startGain, float endGain);
    // Places `length` frames of the generator's audio where the location mode says.
    void applyGenerator(std::shared_ptr<vesk::AudioGenerator> generator, vesk::Int64 length,
                        int32_t writeMode, int32_t locationMode);
    vesk::Int64 framesForSeconds(float seconds) const;

    // An open plug-in panel and the plug-in a menu command made it for (empty when the rack asked).
    struct EffectPanel {
        std::unique_ptr<ZBAUEffectPanelController> panel;
        std::string uri;
    };
    // A plug-in a command asked for, from the command until its effect is made or the user gives
    // it up: what stops its making, and the panel that says it is looked for while the plug-in
    // scanner holds it up.
    struct PluginPick {
        QString name;
        std::stop_source stop;
        std::unique_ptr<PluginLookingPanel> looking;
    };
    std::shared_ptr<PluginPick> beginPick(const std::string& name);
    // Whether the pick is still wanted: neither ended nor given up.
    bool isPicking(const std::shared_ptr<PluginPick>& pick) const;
    // Told from the queue that looks for the plug-in; says so until the pick ends.
    void showLooking(const std::weak_ptr<PluginPick>& pick);
    // Forgets the pick, and closes its looking panel; given up, its making is stopped too.
    void endPick(const PluginPick* pick, bool givenUp);
    void giveUpPicks();
    void respondToPluginCommands();
    bool isOpen(const ZBAUEffectPanelController* panel) const;
    void closeAUEffectPanel(ZBAUEffectPanelController* panel);
    void closeAUEffectPanels();
    // Brings the open panel of that plug-in forward, or makes the effect at the working format
    // (named `title` when given), adds it to the chain and opens its panel. A plug-in that cannot
    // run shows the error box, then beeps.
    // `pick`: the command's, where it began one (to look the plug-in up, or to name it); else one
    // is begun under the title.
    void performPluginCommand(const vesk::AudioComponentDescription& description,
                              const std::optional<std::string>& title,
                              std::shared_ptr<PluginPick> pick = nullptr);
    // The rest of a plug-in command once its effect is made, or failed to be.
    void pluginEffectMade(const std::shared_ptr<PluginPick>& pick,
                          const std::shared_ptr<vesk::effects::AUEffect>& effect,
                          const vesk::AudioComponentDescription& description,
                          const std::optional<std::string>& title, bool made);
    ZBAUEffectPanelController* panelShowing(const vesk::AudioEffect* effect) const;
    void closePanelsShowing(const vesk::AudioEffect* effect, bool allOfThem);
    void removeFromChain(const std::shared_ptr<vesk::effects::AUEffect>& effect);
    void reloadRack();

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
    std::vector<EffectPanel> m_auEffectPanels;
    // The files last given to a plug-in a menu command opened, by its URI: the next panel the menu
    // opens for it starts with them.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> m_chosenFiles;
    std::unique_ptr<ZBEffectRackPanelController> m_effectRack;
    std::vector<std::shared_ptr<PluginPick>> m_picks;
};
