// The base of the go-to and range panels: one or more time-position fields, each with its format
// pop-up, a message line and OK and Cancel. OK is enabled while every field holds only digits,
// colons and points (and, where the panel asks for it, is not empty), no clock time fails to read
// and no sample count is past the largest position. OK stores each field's seconds and format and ends with
// -1002; Cancel stores nothing. Owned by the controller that opened it; main thread only.
#pragma once

#include "morva/panels/PanelController.h"
#include "morva/panels/TimePositionField.h"
#include "platform/foundation/UserDefaults.h"

#include <memory>
#include <vector>

class NRUIButton;
class PanelMessageLine;

class TimePositionPanel : public PanelController {
public:
    ~TimePositionPanel() override;

    // The rate the samples format counts in; 1.0 until set.
    void setSampleRate(double sampleRate) { m_sampleRate = sampleRate; }
    double sampleRate() const { return m_sampleRate; }

    // A format pop-up's item chose a format: converts that pop-up's field.
    void formatterDidChange(QObject* sender);
    // After every edit of a field: the message line and OK.
    void controlTextDidChange();
    void ok();

    NRUIButton* okButton() const { return m_okButton; }
    const PanelMessageLine& messageLine() const { return *m_messageLine; }

protected:
    struct Row {
        QString label;
        TimePositionField::Keys keys;
    };

    TimePositionPanel(QString title, std::vector<Row> rows, bool emptyFieldPasses,
                      foundation::UserDefaults& defaults);

    TimePositionField& fieldAt(size_t index) { return m_fields.at(index); }
    const TimePositionField& fieldAt(size_t index) const { return m_fields.at(index); }
    // The field's text read in its format; 0 before the form is loaded.
    double secondsOfField(size_t index) const;

    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

private:
    foundation::UserDefaults& m_defaults;
    std::vector<Row> m_rows;
    bool m_emptyFieldPasses;
    double m_sampleRate = 1.0;
    std::vector<TimePositionField> m_fields;
    NRUIButton* m_okButton = nullptr;
    std::unique_ptr<PanelMessageLine> m_messageLine;
};
