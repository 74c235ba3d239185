#pragma once
// How a toolkit text field looks: the themed bezel (a one-point stroke line around a one-point ring
// and the face), the text line centred vertically within it, the theme's text colour, and the
// placeholder and selection colours of the theme at the cell's brightness.
// Owned by its NRUITextField; main thread only.

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QRectF>
#include <QString>

#include <cstdint>

class NRUITextFieldCell {
public:
    enum class BezelStyle { Square = 0, Rounded = 1 };

    NRUITextFieldCell();

    const uip::Font& font() const { return m_font; }
    void setFont(const uip::Font& font) { m_font = font; }
    const uip::Color& textColor() const { return m_textColor; }
    const uip::Color& backgroundColor() const { return m_backgroundColor; }

    const QString& placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const QString& placeholder) { m_placeholder = placeholder; }
    // The label colour at half opacity, readable on the face in both styles.
    uip::Color placeholderColor() const;
    uip::Color selectedTextBackgroundColor() const;
    uip::Color selectedTextColor() const;

    // None of these setters redraws.
    BezelStyle bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(BezelStyle style) { m_bezelStyle = style; }
    bool smoothText() const { return m_smoothText; }
    void setSmoothText(bool smooth) { m_smoothText = smooth; }
    bool drawsBezel() const { return m_drawsBezel; }
    void setDrawsBezel(bool draws) { m_drawsBezel = draws; }
    bool hasFocus() const { return m_hasFocus; }
    void setHasFocus(bool focus) { m_hasFocus = focus; }
    // Shows focus in the ring between the outline and the face; off unless set.
    bool hasFocusRing() const { return m_hasFocusRing; }
    void setHasFocusRing(bool ring) { m_hasFocusRing = ring; }
    int64_t brightness() const { return m_brightness; }
    void setBrightness(int64_t level) { m_brightness = level; }

    // 10 for the rounded style, 1 for every other.
    double cornerRadius() const;
    // Frames are y-up, in the field's bounds.
    void drawBezelWithFrame(uip::Canvas& canvas, const QRectF& frame) const;
    // The text line centred vertically in the frame (a frame lower than the line is kept) and inset
    // from the sides by the corner. While editing with a 10-point font the line lies 1 point higher.
    QRectF centeredTextRectInFrame(const QRectF& frame, bool editingOrSelecting) const;

private:
    uip::Font m_font;
    uip::Color m_textColor;
    uip::Color m_backgroundColor;
    QString m_placeholder;
    BezelStyle m_bezelStyle = BezelStyle::Square;
    bool m_hasFocusRing = false;
    bool m_smoothText = true;
    bool m_drawsBezel = true;
    bool m_hasFocus = false;
    int64_t m_brightness = 0;
};
