// The one message line under a form: it names the first entry that cannot be taken, and the form's
// OK (or Apply) button stays disabled while it shows. Refers to controls its form owns; main thread.
#pragma once

#include <QString>

class NRUIButton;
class NRUILabel;

class PanelMessageLine {
public:
    // `okButton` may be null for forms that save each change at once.
    PanelMessageLine(NRUILabel& label, NRUIButton* okButton);

    // Shows the message, or hides the line when it is empty. OK is enabled only while no message
    // shows and the form's other conditions (`okAllowed`) hold.
    void show(const QString& message, bool okAllowed = true);
    const QString& message() const { return m_message; }
    bool isShowing() const { return !m_message.isEmpty(); }

private:
    NRUILabel& m_label;
    NRUIButton* m_okButton;
    QString m_message;
};
