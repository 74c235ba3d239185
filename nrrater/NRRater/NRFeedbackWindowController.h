// The support centre: one window with a category pop-up above the form of that category (feature
// request, bug report, rating, contact support). A form is made fresh whenever the category
// changes. Owned by NRRater, which makes a new one for every dialog it opens; main thread only.
#pragma once

#include "nrrater/NRRater/NRBugReportViewController.h"
#include "nrrater/NRRater/NRContactSupportViewController.h"
#include "nrrater/NRRater/NRFeatureRequestViewController.h"
#include "nrrater/NRRater/NRRatingViewController.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class NRRater;

class NRFeedbackWindowController : public QWidget {
public:
    enum Category { FeatureRequest = 0, BugReport = 1, Rating = 2, ContactSupport = 3 };

    explicit NRFeedbackWindowController(NRRater& rater);

    void showWindow();
    void categorySelectionDidChange();
    void activateRatingView() { activate(Rating); }
    void activateBugReportView() { activate(BugReport); }
    void activateFeatureRequestView() { activate(FeatureRequest); }
    void activateContactSupportView() { activate(ContactSupport); }
    void showRatingView();
    void showBugReportView();
    void showFeatureRequestView();
    void showContactSupportView();
    void removeCurrentSubview();
    void cancelButton() { close(); }

    QComboBox* categorySelectPopUp() const { return m_categorySelectPopUp; }
    QWidget* subviewContainer() const { return m_subviewContainer; }
    NRFeatureRequestViewController* featureRequestViewController() const {
        return m_featureReuquestViewController;
    }
    NRBugReportViewController* bugReportViewController() const { return m_bugReportViewController; }
    NRRatingViewController* ratingViewController() const { return m_ratingViewController; }
    NRContactSupportViewController* contactSupportViewController() const {
        return m_contactSupportViewController;
    }

protected:
    // Escape closes the window, as it closes the program's panels.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate(Category category);
    // Replaces the held form of that kind with a new one and puts it in the container.
    template <typename Form> void showForm(QPointer<Form>& held);

    NRRater& m_rater;
    QComboBox* m_categorySelectPopUp;
    QWidget* m_subviewContainer;
    QPointer<NRRatingViewController> m_ratingViewController;
    QPointer<NRBugReportViewController> m_bugReportViewController;
    QPointer<NRContactSupportViewController> m_contactSupportViewController;
    QPointer<NRFeatureRequestViewController> m_featureReuquestViewController;
    bool m_placed = false; // over the window it was asked from, at its first showing
};
