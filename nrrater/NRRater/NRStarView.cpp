/*
 * Keeps a raw rating and repaints from it: a release beyond the row's edges can store a value
 * outside 1 to 5, which the form clamps on submit.
 */
#include "nrrater/NRRater/NRStarView.h"

#include "nrrater/NRRater/NRStarImages.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

NRStarView::NRStarView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void NRStarView::setRating(int rating) {
    m_rating = rating;
    update();
}

int NRStarView::ratingForMouseLocation(const QPointF& location) const {
    return static_cast<int>(location.x() / width() * 5 + 1);
}

void NRStarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    nrrater::drawStarRow(painter, area, nrrater::StarRow::Grey);
    QRectF filled = area;
    // In a view 160 wide a rating of 3 gives 96, three cells of 32; the lower bound keeps a
    // negative rating from giving a negative width.
    filled.setWidth(std::max(0.0, area.width() * m_rating / 5.0));
    painter.setClipRect(filled);
    nrrater::drawStarRow(painter, area, nrrater::StarRow::Filled);
}

void NRStarView::mouseReleaseEvent(QMouseEvent* event) {
    setRating(ratingForMouseLocation(event->position()));
}
