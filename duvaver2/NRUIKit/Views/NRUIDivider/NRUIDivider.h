#pragma once
// A one-point separator line across the view, horizontal when the view is wider than high and
// vertical otherwise; a horizontal one may carry a title set into the line at the left, the line
// stopping just before it. NRUIAdvancedDivider fades the line in from both ends. Made with
// uip::View::create<T>(frame, parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"

#include <QString>

#include <optional>

class NRUIDivider : public NRUIView {
public:
    bool isHorizontal() const;

    // None of these setters redraws.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    bool showsTitle() const { return m_showsTitle; }
    void setShowsTitle(bool shows) { m_showsTitle = shows; }
    double margin() const { return m_margin; }
    void setMargin(double margin) { m_margin = margin; }
    double titleMargin() const { return m_titleMargin; }
    void setTitleMargin(double margin) { m_titleMargin = margin; }

    // The title in the small system font and the title colour.
    uip::AttributedString attributedTitle() const;
    const std::optional<uip::AttributedString>& titleString() const { return m_titleString; }
    // Where the title goes; the zero rectangle when none is shown.
    QRectF titleRect() const;

    // Also re-colours the title when the title colour changes.
    void setColorForKey(const uip::Color& color, const QString& key) override;
    // kNRUIBackgroundPath: the line, with a gap for a shown title.
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIDivider(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawBackground(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);

private:
    std::optional<uip::AttributedString> m_titleString;
    bool m_showsTitle = false;
    QString m_title;
    double m_margin = 1;
    double m_titleMargin = 11;
};

class NRUIAdvancedDivider : public NRUIDivider {
protected:
    using NRUIDivider::NRUIDivider;
    friend class uip::View;

    void drawBackground(uip::Canvas& canvas) override;
};
