// The form both generator panels share: a duration in seconds, where the audio goes (insert or
// overwrite; cursor, start, end or around) and any parameters of their own, remembered in user
// defaults on Apply. An entry that cannot be generated shows a message and disables Apply; the
// project's own refusals stay behind this. Owned by the effects controller until its close
// callback; main thread only.
#pragma once

#include "morva/panels/FieldStepper.h"
#include "morva/panels/PanelController.h"
#include "morva/panels/PanelMessageLine.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class NRUIButton;
class NRUIPopupButton;
class NRUITextField;

namespace foundation {
class UserDefaults;
}

class GeneratorPanel : public PanelController {
public:
    struct Keys {
        const char* duration;
        const char* writeMode;
        const char* locationMode;
    };
    struct Warnings {
        const char* writeMode;
        const char* locationMode;
    };

    void loadDefaults();
    void saveDefaults();

    int32_t generatorWriteMode() const;
    int32_t generatorLocationMode() const;

    NRUITextField* durationTextField() const { return m_durationTextField; }
    FieldStepper* durationStepper() const { return m_durationStepper; }
    NRUIPopupButton* writeModePopUp() const { return m_writeModePopUp; }
    NRUIPopupButton* locationModePopUp() const { return m_locationModePopUp; }
    NRUIButton* applyButton() const { return m_applyButton; }
    const PanelMessageLine* messageLine() const { return m_messageLine.get(); }

    // Shows the message of the first entry that cannot be taken, or none.
    void updateMessageLine();

protected:
    GeneratorPanel(QString title, int parameterRows, foundation::UserDefaults& defaults, Keys keys,
                   Warnings warnings);
    ~GeneratorPanel() override;

    // The duration field's value; a text that is no number reads as 0.
    float durationSeconds() const;
    struct ParameterField {
        NRUITextField* textField;
        FieldStepper* stepper;
    };
    // Adds a labelled field with its stepper on the form's parameter row `row` (0 is the topmost).
    ParameterField addParameterField(QWidget& content, int row, const QString& label, const QString& unit,
                                     FieldStepper::Range steps);
    // The panel's own fields: built, loaded, saved and checked after the shared ones.
    virtual void loadParameterFields(QWidget&) {}
    virtual void loadParameterDefaults() {}
    virtual void saveParameterDefaults() {}
    virtual QString parameterMessage() const { return QString(); }
    bool canApply() const;

    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

    foundation::UserDefaults& m_defaults;

private:
    int m_parameterRows;
    Keys m_keys;
    Warnings m_warnings;
    NRUITextField* m_durationTextField = nullptr;
    FieldStepper* m_durationStepper = nullptr;
    std::vector<FieldStepper*> m_steppers;
    NRUIPopupButton* m_writeModePopUp = nullptr;
    NRUIPopupButton* m_locationModePopUp = nullptr;
    NRUIButton* m_applyButton = nullptr;
    std::unique_ptr<PanelMessageLine> m_messageLine;
};

// Reads a field's float the way the panels store it: a text that is no number reads as 0.
float fieldFloat(const NRUITextField* field);
