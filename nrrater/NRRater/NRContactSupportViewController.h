// The support centre's contact form: a subject and a message, mailed to support with the system's
// version.
#pragma once

#include "nrrater/NRRater/NRFeedbackFormViewController.h"

class QLineEdit;
class QPlainTextEdit;

class NRContactSupportViewController : public NRFeedbackFormViewController {
public:
    explicit NRContactSupportViewController(NRRater& rater);

    void submitButton();
    QLineEdit* subjectTextField() const { return m_subjectTextField; }
    QPlainTextEdit* messageTextView() const { return m_messageTextView; }

private:
    QLineEdit* m_subjectTextField;
    QPlainTextEdit* m_messageTextView;
};
