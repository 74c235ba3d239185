// The panel of one plug-in effect while it sits in the document's playback chain: the plug-in's
// view (its own X11 interface where one embeds, else the generic view of its controls), its presets, a bypass
// switch, play and loop switches that follow the document's transport, and Apply and Cancel (one effect on
// its own) or Close (an effect of the rack). The effects controller makes it, becomes its delegate and owns
// it until its close callback; the panel never edits the document itself. The last preset chosen for an
// effect of a name is remembered in the user defaults.
// Main thread only.
#pragma once

#include "morva/panels/EffectTransportSwitches.h"
#include "morva/panels/PanelController.h"
#include "vesk/dsp/AUEffect.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class MorvaProject;
class MorvaProjectEventListener;
class NRUIButton;
class NRUILabel;
class NRUIPopupButton;
class NRUITransportButton;
class PluginGenericView;
class PluginUIView;
class QScrollBar;
class ZBAUEffectPanelController;
class ZBAUHostView;
namespace foundation {
class UserDefaults;
}

// The effects controller; held weakly by the panel. Every method is required.
class ZBAUEffectPanelControllerDelegate {
public:
    virtual ~ZBAUEffectPanelControllerDelegate() = default;
    virtual void effectPanelControllerDidShowWindow(ZBAUEffectPanelController* panel) = 0;
    virtual void effectPanelControllerDidCloseWindow(ZBAUEffectPanelController* panel) = 0;
    virtual void effectPanelControllerDidApply(ZBAUEffectPanelController* panel) = 0;
    virtual void effectPanelControllerDidCancel(ZBAUEffectPanelController* panel) = 0;
    virtual void effectPanelDidToggleEffectBytpass(ZBAUEffectPanelController* panel) = 0;
};

class ZBAUEffectPanelController : public PanelController {
public:
    // Where the panel's content and the host view go for a plug-in view of that size whose frame
    // starts at `viewX`: at least 480 x 320, with 46 points for the panel's controls below and
    // above the view, a smaller view centred.
    struct Frames {
        QSizeF content;
        QRectF hostView;
    };
    static Frames fittedFrames(const QSizeF& viewSize, double viewX);

    ZBAUEffectPanelController(std::shared_ptr<MorvaProject> project,
                              std::shared_ptr<vesk::effects::AUEffect> effect,
                              foundation::UserDefaults& defaults);
    ~ZBAUEffectPanelController() override;

    void setDelegate(std::weak_ptr<ZBAUEffectPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    // Set by the creator before the form loads.
    void setSingleEffectMode(bool single) { m_isSingleEffectMode = single; }
    bool isSingleEffectMode() const { return m_isSingleEffectMode; }
    const std::shared_ptr<vesk::effects::AUEffect>& effect() const { return m_effect; }

    // Applies once the plug-in holds what it is loading; a plug-in that cannot do its work here,
    // or lacks the file or preset it reads, is not applied: a message box says why and what to do,
    // and the panel stays open.
    void apply();
    void cancelOperation() override;
    void justClose();
    void toggleBypass();
    // Sets the preset the pop-up shows, remembering its index once it took.
    void presetBoxDidChangeIndex();
    void fillPresetBoxWithPresets(const std::vector<vesk::effects::AUEffectPreset>& presets);
    // Fits window and host view to the plug-in's view.
    void fixFrame();
    void updateTransportState();

    PluginGenericView* genericView() const { return m_genericView; }
    PluginUIView* pluginUIView() const { return m_pluginUIView; }
    QWidget* auView() const { return m_auView; }
    ZBAUHostView* auHostView() const { return m_auHostView; }
    NRUIPopupButton* presetButton() const { return m_presetButton; }
    // Beside the presets, what keeps the plug-in from being applied here; hidden when nothing does.
    NRUILabel* limitNote() const { return m_limitNote; }
    NRUITransportButton* bypassButton() const { return m_switches.bypass; }
    NRUITransportButton* playButton() const { return m_switches.play; }
    NRUITransportButton* loopButton() const { return m_switches.loop; }
    NRUIButton* closeButton() const { return m_closeButton; }
    NRUIButton* cancelButton() const { return m_cancelButton; }
    NRUIButton* applyButton() const { return m_applyButton; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;
    void windowWillShow() override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    void initAUView();
    // The plug-in's own interface, else the generic view.
    void embedPluginUI();
    void showGenericView();
    // The height the plug-in's view may take for the panel to fit the screen's available height.
    int tallestView() const;
    // Shows the note when the plug-in cannot do its work here.
    void showLimitNote();
    // The switches, the pop-up and the window's buttons, in the bands above and below the view.
    void placeWindowControls(const QSizeF& content);
    std::string rememberedPresetKey() const;

    std::shared_ptr<MorvaProject> m_project;
    std::shared_ptr<vesk::effects::AUEffect> m_effect;
    foundation::UserDefaults& m_defaults;
    std::shared_ptr<MorvaProjectEventListener> m_listener;
    std::weak_ptr<ZBAUEffectPanelControllerDelegate> m_delegate;
    bool m_isSingleEffectMode = true;
    bool m_applyWaiting = false; // for a file or preset the plug-in is still loading

    QWidget* m_auView = nullptr;
    PluginGenericView* m_genericView = nullptr;
    PluginUIView* m_pluginUIView = nullptr;
    QWidget* m_pluginFrame = nullptr;       // holds the interface's view, as tall as fits
    QScrollBar* m_pluginScroller = nullptr; // moves a view taller than that
    bool m_embedsOnShow = false;
    ZBAUHostView* m_auHostView = nullptr;
    NRUIPopupButton* m_presetButton = nullptr;
    NRUILabel* m_limitNote = nullptr;
    EffectTransportSwitches m_switches;
    NRUIButton* m_closeButton = nullptr;
    NRUIButton* m_cancelButton = nullptr;
    NRUIButton* m_applyButton = nullptr;
};
