// What the four support-centre forms share: the rater whose address and names they use, the mail
// composition and the closing of their window.
#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;
class NRRater;

// Owned by its NRFeedbackWindowController; main thread only.
class NRFeedbackFormViewController : public QWidget {
public:
    explicit NRFeedbackFormViewController(NRRater& rater);

    // Hands the mail to the mail program; when that fails, says so and offers the text, and the
    // caller keeps the form open. False then.
    bool precomposeEmailTo(const QString& recipient, const QString& subject, const QString& body);
    // Closes the window that shows the form.
    void cancelButton();

protected:
    NRRater& rater() const { return m_rater; }
    // Adds the Cancel and submit buttons under the form's fields.
    void addButtonRow(QBoxLayout& layout, const QString& submitTitle, std::function<void()> submit);
    // The mail forms' layout: one labelled field, the text below it, then the buttons.
    void layOutMailForm(const QString& fieldLabel, QWidget* field, QWidget* text, const QString& submitTitle,
                        std::function<void()> submit);

private:
    NRRater& m_rater;
};
