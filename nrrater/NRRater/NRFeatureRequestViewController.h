// The support centre's feature-request form: an urgency and a description, mailed to support.
#pragma once

#include "nrrater/NRRater/NRFeedbackFormViewController.h"

class QComboBox;
class QPlainTextEdit;

class NRFeatureRequestViewController : public NRFeedbackFormViewController {
public:
    explicit NRFeatureRequestViewController(NRRater& rater);

    void submitButton();
    QComboBox* urgencyPopUp() const { return m_urgencyPopUp; }
    QPlainTextEdit* featureDescriptionView() const { return m_featureDescriptionView; }

private:
    QComboBox* m_urgencyPopUp;
    QPlainTextEdit* m_featureDescriptionView;
};
