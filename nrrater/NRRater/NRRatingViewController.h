// The support centre's rating form: stars and a review. Good ratings go to the store's product page
// (the review copied to the clipboard first); lower ones go to the maker, through the feedback
// endpoint or, when that cannot take them, through the user's mail program.
#pragma once

#include "nrrater/NRRater/NRFeedbackFormViewController.h"

class QPlainTextEdit;
class NRStarView;

class NRRatingViewController : public NRFeedbackFormViewController {
public:
    explicit NRRatingViewController(NRRater& rater);

    void submitButton();
    int rating() const { return m_rating; }
    QString review() const;
    void doSubmit();
    bool writeToPasteBoard(const QString& text);
    void sendFeedbackWithRating(int rating, const QString& message);

    NRStarView* starView() const { return m_starView; }
    QPlainTextEdit* textView() const { return m_textView; }

private:
    int m_rating = 0;
    NRStarView* m_starView;
    QPlainTextEdit* m_textView;
};
