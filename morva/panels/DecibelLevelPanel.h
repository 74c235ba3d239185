// The form both level panels share: a slider, a text field in dB with one decimal and a label with
// the level as a percentage of full scale, kept in step; the last applied level in a user default.
// Typed text is clamped to +-40 dB; text that is no number shows a message and disables Apply.
// Owned by the effects controller until its close callback; main thread only.
#pragma once

#include "morva/panels/PanelController.h"
#include "morva/panels/PanelMessageLine.h"

#include <memory>
#include <string>

class NRUIButton;
class NRUILabel;
class NRUISlider;
class NRUITextField;

namespace foundation {
class UserDefaults;
}

class DecibelLevelPanel : public PanelController {
public:
    struct Range {
        float lowestDb;
        float highestDb;
    };

    void loadDefaults();
    void saveDefaults();

    // Follows typing: waits on "-" and on a trailing "." or ",", clamps to +-40 dB otherwise.
    void controlTextDidChange();
    // The slider's action.
    void sliderDidChange();

    NRUISlider* slider() const { return m_slider; }
    NRUITextField* dbTextField() const { return m_dbTextField; }
    NRUILabel* percLabel() const { return m_percLabel; }
    NRUIButton* applyButton() const { return m_applyButton; }
    const PanelMessageLine* messageLine() const { return m_messageLine.get(); }

protected:
    DecibelLevelPanel(QString title, foundation::UserDefaults& defaults, std::string key, Range sliderRange);
    ~DecibelLevelPanel() override;

    // The field's value clamped to the panel's range; a text that is no number reads as 0.
    float clampedFieldDb(Range range) const;
    // The level the panel stands for, linear.
    virtual float linearLevel() const = 0;
    // After the field, slider and label have taken a new level.
    virtual void levelDidChange() {}
    // Apply runs only while no message shows.
    bool canApply() const;

    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

    static constexpr float kTypingLimitDb = 40.0f;

private:
    void showLevel();

    foundation::UserDefaults& m_defaults;
    std::string m_key;
    Range m_sliderRange;
    NRUISlider* m_slider = nullptr;
    NRUITextField* m_dbTextField = nullptr;
    NRUILabel* m_percLabel = nullptr;
    NRUIButton* m_applyButton = nullptr;
    std::unique_ptr<PanelMessageLine> m_messageLine;
};
