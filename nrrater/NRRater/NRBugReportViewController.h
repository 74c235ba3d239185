// The support centre's bug-report form: a severity and a description, mailed to support with the
// system's version.
#pragma once

#include "nrrater/NRRater/NRFeedbackFormViewController.h"

class QComboBox;
class QPlainTextEdit;

class NRBugReportViewController : public NRFeedbackFormViewController {
public:
    explicit NRBugReportViewController(NRRater& rater);

    void submitButton();
    QComboBox* bugSeverityPopUp() const { return m_bugSeverityPopUp; }
    QPlainTextEdit* bugDescriptionTextView() const { return m_bugDescriptionTextView; }

private:
    QComboBox* m_bugSeverityPopUp;
    QPlainTextEdit* m_bugDescriptionTextView;
};
