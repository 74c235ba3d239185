/*
 * Keeps a form's message label and its OK button in step, working both out again on each show.
 */
#include "morva/panels/PanelMessageLine.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"

namespace {

// The label keeps its old text when given a null string.
const QString kNoMessage = QStringLiteral("");

} // namespace

PanelMessageLine::PanelMessageLine(NRUILabel& label, NRUIButton* okButton)
    : m_label(label), m_okButton(okButton) {
    m_label.setFontColor(NRUIColor::uiErrorColorWithLevel(0));
    // The button is left as it is until the first show.
    m_label.setTitle(kNoMessage);
}

void PanelMessageLine::show(const QString& message, bool okAllowed) {
    m_message = message;
    m_label.setTitle(message.isEmpty() ? kNoMessage : message);
    if (m_okButton) {
        // Both must hold: show(QString(), false) clears the line yet leaves the button disabled.
        const bool enable = okAllowed && message.isEmpty();
        if (m_okButton->isEnabled() != enable) m_okButton->setEnabled(enable);
    }
}
