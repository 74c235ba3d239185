#pragma once
// Shows one proportion as a ring that fills clockwise from twelve o'clock, with a title below it
// and, inside, a value and optionally the proportion as a percentage. Value and proportion can be
// animated. Only the value and the proportion redraw when set; the other properties take effect at
// the next redraw. Made with uip::View::create<NRUIPieChart>(frame, parent); owned by its parent
// widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Font.h"

#include <QString>

#include <optional>

class NRUIPieChart : public NRUIView {
public:
    // The font and colour of the texts inside the ring.
    struct TextAttributes {
        uip::Font font;
        uip::Color color;
    };

    const uip::Color& color() const { return m_color; }
    void setColor(const uip::Color& color) { m_color = color; }
    const QString& unit() const { return m_unit; }
    void setUnit(const QString& unit) { m_unit = unit; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }
    bool showsDecimalPlaces() const { return m_showsDecimalPlaces; }
    void setShowsDecimalPlaces(bool shows) { m_showsDecimalPlaces = shows; }
    bool showsPercentageUnderValue() const { return m_showsPercentageUnderValue; }
    void setShowsPercentageUnderValue(bool shows) { m_showsPercentageUnderValue = shows; }
    bool shouldShowCurrencySymbol() const { return m_shouldShowCurrencySymbol; }
    void setShouldShowCurrencySymbol(bool shows) { m_shouldShowCurrencySymbol = shows; }

    double numericValue() const { return m_numericValue; }
    void setNumericValue(double value);
    // The proportion, 0 to 1; more fills the whole ring.
    double circleFillPercentage() const { return m_circleFillPercentage; }
    void setCircleFillPercentage(double proportion);
    // Animate from the value shown now: the proportion over 0.35 s, the value over 0.45 s.
    void animateCircleToValue(double proportion);
    void animateNumericToValue(double value);

    // The ring's square: centred across, touching the top, the title below it.
    QRectF ringRect() const;
    // The texts: the proportion in per cent, the small value under it, and the value alone, which
    // always puts the unit first.
    QString comparisionValueString() const;
    QString valueString() const;
    QString valueAloneString() const;
    const TextAttributes& textAttributesWithTextSize(double size);
    uip::Path ringFillPath() const;

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIPieChart(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

private:
    QString formattedValue() const;
    void drawRingBackground(uip::Canvas& canvas);
    void drawRingFill(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);
    // Draws the text centred on the ring in a band of the height the previous text left, moved up
    // by `lift` and, below its band, down by its own height and 4 more.
    void drawTextInBand(uip::Canvas& canvas, const QString& text, double size, double lift,
                        bool belowItsBand = false);
    void drawValueString(uip::Canvas& canvas);
    void drawComparisionValue(uip::Canvas& canvas);
    void drawValueAlone(uip::Canvas& canvas);

    std::optional<TextAttributes> m_textAttributes;
    double m_textHeight = 0;
    double m_margin = 7;
    double m_animStartValueCircle = 0;
    double m_animStartValueNumeric = 0;
    uip::Color m_backgroundColor;
    bool m_showsDecimalPlaces = false;
    bool m_showsPercentageUnderValue = false;
    bool m_shouldShowCurrencySymbol = false;
    uip::Color m_color;
    QString m_unit = QStringLiteral("%");
    QString m_title = QStringLiteral("Percentage");
    double m_numericValue = 0;
    double m_circleFillPercentage = 0;
    double m_fontSize = 24;
};
