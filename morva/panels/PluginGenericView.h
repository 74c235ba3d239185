// The view of a plug-in's controls for plug-ins without a user interface we can embed: the name
// and maker, then one row per control input in port order (those marked not for panels left out)
// and one read-only row per control output. A switch is a check box, a control with named values
// a pop-up of them, any other a slider with a field and its unit. Changes go to the effect at
// once; a typed value outside the range shows "Enter a value from %g to %g." and keeps the old one.
// Owned by its parent widget; main thread only.
#pragma once

#include "morva/panels/PluginControlScale.h"
#include "platform/plugins/PluginPorts.h"
#include "platform/ui/Responder.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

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

    explicit PluginGenericView(std::shared_ptr<vesk::effects::AUEffect> effect, QWidget* parent = nullptr);
    ~PluginGenericView() override;

    // The size the rows need; the view starts at it.
    QSize naturalSize() const { return m_naturalSize; }
    const std::vector<Row>& rows() const { return m_rows; }
    // Shows the effect's present values in every row the user is not dragging.
    void refreshValues();
    // Takes the text of a row's field as its new value, or shows why it cannot.
    void takeTypedValue(size_t row);
    const QString& message() const { return m_message; }

private:
    void addRow(const plugins::PortInfo& port, double y);
    void showValue(Row& row, float value);
    Row* rowOf(QObject* control);
    void setValue(Row& row, float value);
    void showMessage(const QString& message);

    std::shared_ptr<vesk::effects::AUEffect> m_effect;
    std::shared_ptr<vesk::effects::AUParameterObserver> m_observer;
    std::vector<Row> m_rows;
    NRUILabel* m_messageLabel = nullptr;
    QString m_message;
    QSize m_naturalSize;
};
