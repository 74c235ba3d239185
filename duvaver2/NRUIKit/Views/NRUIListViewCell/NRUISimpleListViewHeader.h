#pragma once
// A themed header bar above a list: one title, upper-cased by default, highlight lines at the top
// and above the bottom line, and an optional shadow band along the top edge. A view of its own,
// not a list cell. Made with uip::View::create; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"

class NRUISimpleListViewHeader : public NRUIView {
public:
    explicit NRUISimpleListViewHeader(const QRectF& frame = {}, QWidget* parent = nullptr);

    bool highlight() const { return m_highlight; }
    void setHighlight(bool highlight) { m_highlight = highlight; }
    bool forceUppercase() const { return m_forceUppercase; }
    void setForceUppercase(bool force) { m_forceUppercase = force; }
    bool innerShadow() const { return m_innerShadow; }
    void setInnerShadow(bool innerShadow) { m_innerShadow = innerShadow; }
    double innerShadowHeight() const { return m_innerShadowHeight; }
    void setInnerShadowHeight(double height) { m_innerShadowHeight = height; }
    double innerShadowOpacity() const { return m_innerShadowOpacity; }
    void setInnerShadowOpacity(double opacity) { m_innerShadowOpacity = opacity; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    double titleXMargin() const { return m_titleXMargin; }
    void setTitleXMargin(double margin) { m_titleXMargin = margin; }

    // The text colour also becomes the title's colour.
    void setColorForKey(const uip::Color& color, const QString& key) override;
    void setBrightness(int64_t level) override;
    uip::Path bezierPathForKey(const QString& key) const override;
    // Where drawTitle puts the title, in bounds coordinates.
    QRectF titleRect() const;

    void drawContent(uip::Canvas& canvas) override;
    void drawBackground(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);

private:
    uip::AttributedString displayedTitle() const;

    uip::AttributedString m_titleAttributes;
    bool m_highlight = true;
    bool m_forceUppercase = true;
    bool m_innerShadow = false;
    double m_innerShadowHeight = 3.0;
    double m_innerShadowOpacity = static_cast<float>(0.1);
    QString m_title = QStringLiteral("Header Title");
    double m_titleXMargin = 9.0;
};
