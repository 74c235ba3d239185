// The rating form's row of five stars: a click sets the rating from where it lands, and the
// rating's share of the row is drawn filled.
#pragma once

#include <QWidget>

// Owned by its form; main thread only.
class NRStarView : public QWidget {
public:
    explicit NRStarView(QWidget* parent = nullptr);

    int rating() const { return m_rating; }
    void setRating(int rating);
    // The integer part of x / width x 5 + 1; not clamped, so the right edge gives 6.
    int ratingForMouseLocation(const QPointF& location) const;

    QSize sizeHint() const override { return {160, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_rating = 0;
};
