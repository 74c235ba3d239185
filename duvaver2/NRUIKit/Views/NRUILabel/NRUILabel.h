#pragma once
// The toolkit's drawn text: a line of attributed text in the theme's colours with a disabled look,
// an optional one-point drop shadow and an animated title change in which the new title rises in
// from below while the old one rises out above. Made with uip::View::create<NRUILabel>(frame,
// parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <utility>

class NRUILabel : public NRUIView {
public:
    enum Alignment : unsigned { Left = 0, Right = 1, Center = 2 };

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    unsigned alignment() const { return m_alignment; }
    void setAlignment(unsigned alignment);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    const std::optional<uip::Font>& font() const { return m_font; }
    // Resized to fontSize unless that is 0.
    void setFont(const uip::Font& font);
    void setFontColor(const uip::Color& color);
    void setDisabledFontColor(const uip::Color& color);
    void setShadowColor(const uip::Color& color);
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow);
    virtual bool isEnabled() const { return m_isEnabled; }
    virtual void setEnabled(bool enabled);
    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    QPointF titleOffset() const { return m_titleOffset; }
    void setTitleOffset(const QPointF& offset);

    // Slides the new title in over 0.25 s; the same title changes nothing.
    void animateToNewTitle(const QString& title);
    const std::optional<uip::AttributedString>& attributedTitleString() const {
        return m_attributedTitleString;
    }
    // Where the new and the old title are drawn at animation value v during a change.
    std::pair<QRectF, QRectF> changingTitleRects(double v) const;

    void setBrightness(int64_t level) override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUILabel(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    virtual void updateTitleString();
    // The colour the text is drawn in now.
    virtual uip::Color currentTextColor() const;
    virtual void drawTitle(uip::Canvas& canvas);
    void updateTitleStringWhenReady();
    bool hasColor(const char* key) const { return m_colorDictionary.contains(key); }
    void updateShadow();

private:
    double m_animationDuration = 0.25;
    bool m_isEnabled = true;
    bool m_hasShadow = false;
    QString m_title;
    unsigned m_alignment = Left;
    double m_fontSize = 0;
    std::optional<uip::Font> m_font;
    double m_animationValue = 1;
    std::optional<uip::AttributedString> m_attributedTitleString;
    std::optional<uip::AttributedString> m_oldAttributedTitleString;
    QPointF m_titleOffset;
};
