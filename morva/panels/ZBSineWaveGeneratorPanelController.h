// The floating panel for the sine generator: length, frequency and amplitude of the tone, inserted
// or written over, and where. The effects controller reads duration, frequency, amplitude (linear)
// and the two modes on Apply. Frequencies above half the working rate would alias, so the panel
// takes them no more than durations of 0 or beyond a day.
// Owned by the effects controller until its close callback; main thread only.
#pragma once

#include "morva/panels/GeneratorPanel.h"

class ZBSineWaveGeneratorPanelController;

// The effects controller; held weakly by the panel. Every method is required; the show and close
// callbacks carry no panel.
class ZBSineWaveGeneratorPanelControllerDelegate {
public:
    virtual ~ZBSineWaveGeneratorPanelControllerDelegate() = default;
    virtual void sinewaveGeneratorPanelControllerDidShowWindow(ZBSineWaveGeneratorPanelController* panel) = 0;
    virtual void
    sinewaveGeneratorPanelControllerDidCloseWindow(ZBSineWaveGeneratorPanelController* panel) = 0;
    virtual void sinewaveGeneratorPanelControllerDidApply(ZBSineWaveGeneratorPanelController* panel) = 0;
    virtual void sinewaveGeneratorPanelControllerDidCancel(ZBSineWaveGeneratorPanelController* panel) = 0;
};

class ZBSineWaveGeneratorPanelController : public GeneratorPanel {
public:
    // `workingSampleRate`: the document's rate, which bounds the frequency.
    ZBSineWaveGeneratorPanelController(foundation::UserDefaults& defaults, double workingSampleRate);

    void setDelegate(std::weak_ptr<ZBSineWaveGeneratorPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    float duration() const { return durationSeconds(); }
    float frequency() const;
    // The amplitude field's dB as a linear factor.
    float amplitude() const;

    void apply();
    void cancelOperation() override;

    NRUITextField* frequencyTextField() const { return m_frequencyTextField; }
    NRUITextField* amplitudeTextField() const { return m_amplitudeTextField; }
    FieldStepper* frequencyStepper() const { return m_frequencyStepper; }
    FieldStepper* amplitudeStepper() const { return m_amplitudeStepper; }

protected:
    void loadParameterFields(QWidget& content) override;
    void loadParameterDefaults() override;
    void saveParameterDefaults() override;
    QString parameterMessage() const override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    double m_workingSampleRate;
    std::weak_ptr<ZBSineWaveGeneratorPanelControllerDelegate> m_delegate;
    NRUITextField* m_frequencyTextField = nullptr;
    NRUITextField* m_amplitudeTextField = nullptr;
    FieldStepper* m_frequencyStepper = nullptr;
    FieldStepper* m_amplitudeStepper = nullptr;
};
