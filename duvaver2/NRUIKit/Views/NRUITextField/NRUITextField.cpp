/*
 * A QLineEdit that takes its look from a cell object. The cell supplies font, colours, placeholder
 * and the text line's place; applyCell copies them into the line edit, so it has to run after a
 * change to the cell. Editing, caret and selection stay with QLineEdit, and painting puts the
 * cell's bezel and the focus ring beneath its text. The margins depend on size and focus, so they
 * are worked out again whenever either changes.
 */
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cmath>

NRUITextField::NRUITextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    configure();
}

NRUITextField::~NRUITextField() = default;

void NRUITextField::configure() {
    // Read before the cell is replaced, because applyCell writes the new cell's placeholder back
    // to the line edit and the current one would be lost.
    const QString placeholder = placeholderText();
    m_cell = std::make_unique<NRUITextFieldCell>();
    m_cell->setBrightness(m_brightness);
    m_cell->setPlaceholderString(placeholder);
    applyCell();
}

void NRUITextField::applyCell() {
    QFont font = m_cell->font().qFont();
    font.setStyleStrategy(m_cell->smoothText() ? QFont::PreferDefault : QFont::NoSubpixelAntialias);
    setFont(font);
    QPalette colors = palette();
    // A transparent base lets the bezel show through; an opaque one would be painted over it when
    // QLineEdit draws itself.
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, m_cell->textColor().toQColor());
    colors.setColor(QPalette::PlaceholderText, m_cell->placeholderColor().toQColor());
    colors.setColor(QPalette::Highlight, m_cell->selectedTextBackgroundColor().toQColor());
    colors.setColor(QPalette::HighlightedText, m_cell->selectedTextColor().toQColor());
    setPalette(colors);
    setPlaceholderText(m_cell->placeholderString());
    updateTextMargins();
    update();
}

void NRUITextField::setPlaceholderString(const QString& placeholder) {
    m_cell->setPlaceholderString(placeholder);
    applyCell();
}

bool NRUITextField::isTextFieldInFocus() const {
    return hasFocus() && window()->isActiveWindow();
}

void NRUITextField::setBrightness(int64_t level) {
    // Kept here as well as in the cell, so that configure can hand the level to a new cell.
    m_brightness = level;
    m_cell->setBrightness(level);
    applyCell();
}

uip::Path NRUITextField::bezierPathForKey(const QString&) const {
    return uip::Path::rect(QRectF(QPointF(0, 0), size()));
}

uip::Color NRUITextField::colorForKey(const QString&) const {
    // The real colours reach the line edit through its palette, so no key is known here and each
    // one gives the error colour.
    return NRUIColor::uiErrorColorWithLevel(m_brightness);
}

void NRUITextField::updateTextMargins() {
    // The cell's line in y-up bounds, turned into the line edit's top and bottom margins.
    const QRectF frame(QPointF(0, 0), size());
    const QRectF line = m_cell->centeredTextRectInFrame(frame, hasFocus());
    // The line edit keeps a pixel of its own above and below the text and clips the text to what
    // is left: without giving those pixels back, the line's bottom row (underscores, descenders)
    // was cut off.
    constexpr int kLineEditVerticalMargin = 1;
    const auto vertical = [](double margin) {
        return std::max(static_cast<int>(std::round(margin)) - kLineEditVerticalMargin, 0);
    };
    // In a frame 22 high, a line at y = 4 with height 15 has 22 - 4 - 15 = 3 points above it and 4
    // below, which become margins of 2 and 3. A result below 0 is raised to 0.
    const QMargins margins(static_cast<int>(std::round(line.left())),
                           vertical(frame.height() - line.y() - line.height()),
                           static_cast<int>(std::round(frame.width() - line.right())), vertical(line.y()));
    // Spares the line edit a new layout when a focus change or resize leaves the line where it
    // was.
    if (margins != textMargins()) setTextMargins(margins);
}

void NRUITextField::paintEvent(QPaintEvent* event) {
    // The cell learns the focus state before it draws, so the bezel and the ring below go by the
    // same state.
    m_cell->setHasFocus(isTextFieldInFocus());
    if (m_cell->drawsBezel()) {
        QPainter painter(this);
        uip::Canvas canvas(painter, height());
        m_cell->drawBezelWithFrame(canvas, QRectF(QPointF(0, 0), size()));
        if (isTextFieldInFocus()) drawFocusRing(canvas);
    }
    // Comes last so that text, selection and caret lie on top of the bezel and the ring.
    QLineEdit::paintEvent(event);
}

void NRUITextField::drawFocusRing(uip::Canvas& canvas) const {
    // The platform's keyboard-focus ring, over the bezel's outer two points: a widget draws
    // nothing outside itself.
    const QRectF outer(QPointF(0, 0), size());
    const double radius = std::max(m_cell->cornerRadius() - 1, 0.0);
    // The inner outline runs the opposite way, so the fill leaves it open and colours just the
    // band between the two. A corner radius of 4 gives 3 outside and, with a ring 2 wide, 1
    // inside; the limits at 0 keep square corners valid.
    uip::Path ring = uip::Path::roundedRect(outer, radius, radius);
    ring.appendReversed(uip::Path::roundedRect(
        outer.adjusted(kFocusRingWidth, kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth),
        std::max(radius - kFocusRingWidth, 0.0), std::max(radius - kFocusRingWidth, 0.0)));
    canvas.setAntialiasing(true);
    // This palette entry is the cell's selection background, set in applyCell, so the ring matches
    // selected text.
    canvas.fill(ring, uip::Color::fromQColor(palette().color(QPalette::Active, QPalette::Highlight)));
}

void NRUITextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The cell's text line may differ with focus, and hasFocus() is passed on when it is asked
    // for.
    updateTextMargins();
    // After the click that gave the focus has placed the caret.
    if (m_selectTextOnFocus) QTimer::singleShot(0, this, [this] { selectAll(); });
}

void NRUITextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    updateTextMargins();
}

void NRUITextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    updateTextMargins();
}
