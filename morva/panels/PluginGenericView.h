// The view of a plug-in's controls for plug-ins without a user interface we can embed: the name
// and maker, then one row per control input in port order (those marked not for panels left out)
// and one read-only row per control output. A switch is a check box, a control with named values
// a pop-up of them, any other a slider with a field and its unit. Changes go to the effect at
// once; a typed value outside the range shows "Enter a value from %g to %g." and keeps the old one.
// Below them, one row per parameter the plug-in takes or reports by message: a file with a Choose
// button that opens a file dialog, a number in a field. Each shows what the plug-in holds; a chosen
// file is loaded off the main thread and shown once the plug-in holds it. Meanwhile the message
// tells how long it has been loading and its row's button, Stop, gives the load up; the other
// Choose buttons wait.
// Inside a scroll area, the mouse wheel over a control scrolls the rows unless the control has been
// clicked (has the keyboard), so scrolling through a long list never changes a value by the way.
// Owned by its parent widget; main thread only.
#pragma once

#include "morva/panels/PluginControlScale.h"
#include "platform/plugins/PluginPorts.h"
#include "platform/ui/Responder.h"

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NRUIButton;
class NRUICheckbox;
class NRUILabel;
class NRUIPopupButton;
class NRUISlider;
class NRUITextField;

namespace vesk::effects {
class AUEffect;
class AUParameterObserver;
} // namespace vesk::effects

class PluginGenericView : public QWidget, public uip::Responder {
public:
    struct Row {
        plugins::PortInfo port;
        PluginControlScale scale;
        NRUICheckbox* checkbox = nullptr; // switches
        NRUIPopupButton* popup = nullptr; // controls with named values
        NRUISlider* slider = nullptr;     // the others, with the field
        NRUITextField* field = nullptr;
    };

    struct ParameterRow {
        plugins::ParameterInfo parameter;
        NRUITextField* field = nullptr;
        NRUIButton* choose = nullptr; // files only
    };
    // Answers the file chosen in a dialog of that title; none when the user cancelled.
    using FileChooser = std::function<std::optional<std::string>(const QString& title)>;

    explicit PluginGenericView(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget* parent = nullptr);
    // Files are chosen in the platform's open dialog, starting in that folder (else the home
    // folder), unless another chooser is set.
    void setFileChooser(FileChooser chooseFile) { m_chooseFile = std::move(chooseFile); }
    void setStartFolder(QString folder) { m_startFolder = std::move(folder); }
    ~PluginGenericView() override;

    // The size the rows need; the view starts at it.
    QSize naturalSize() const { return m_naturalSize; }
    const std::vector<Row>& rows() const { return m_rows; }
    // Shows the effect's present values in every row the user is not dragging.
    void refreshValues();
    // Takes the text of a row's field as its new value, or shows why it cannot.
    void takeTypedValue(size_t row);
    const std::vector<ParameterRow>& parameterRows() const { return m_parameterRows; }
    // Asks for a file for a file row and gives it to the effect, which takes it on its own queue.
    void chooseFile(size_t parameterRow);
    // Gives up the file being loaded; the effect keeps what it held.
    void stopLoading();
    // Takes the text of a number row's field as the parameter's new value, or shows why it cannot.
    void takeTypedParameter(size_t parameterRow);
    const QString& message() const { return m_message; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addRow(const plugins::PortInfo& port, double y);
    void addParameterRow(const plugins::ParameterInfo& parameter, double y);
    // Gives the effect a parameter's value on its own queue; the row follows once it is taken.
    void giveParameter(const plugins::ParameterInfo& parameter, plugins::ParameterValue value);
    void showParameterValues();
    void showValue(Row& row, float value);
    Row* rowOf(QObject* control);
    void setValue(Row& row, float value);
    void showMessage(const QString& message);
    void showLoadingTime();

    std::shared_ptr<vesk::effects::AUEffect> m_effect;
    std::shared_ptr<vesk::effects::AUParameterObserver> m_observer;
    std::vector<Row> m_rows;
    std::vector<ParameterRow> m_parameterRows;
    FileChooser m_chooseFile;
    QString m_startFolder;
    NRUILabel* m_messageLabel = nullptr;
    QString m_message;
    // The file row whose file is loading, from the choice until the effect answers.
    std::optional<size_t> m_loadingRow;
    QString m_loadingName;
    QElapsedTimer m_loadingSince;
    QTimer m_loadingClock;
    bool m_loadStopped = false;
    QSize m_naturalSize;
};
