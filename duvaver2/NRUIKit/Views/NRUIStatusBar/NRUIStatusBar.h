#pragma once
// A low strip with one line of status text centred in the toolkit's default font: a gradient body
// with rounded bottom corners inside an optional 1-point border, either sunk into its surroundings
// (an inlay, with a shadow along its top edge) or raised (a highlight line along its top edge).
// Made with uip::View::create<NRUIStatusBar>(frame, parent); owned by its parent; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"

class NRUIStatusBar : public NRUIView {
public:
    const QString& statusText() const { return m_statusText; }
    // Rebuilds the drawn text in the current text colour and the default font, then redraws.
    void setStatusText(const QString& text);
    const uip::AttributedString& title() const { return m_title; }

    bool strokes() const { return m_strokes; }
    // Takes effect at the next redraw.
    void setStrokes(bool strokes) { m_strokes = strokes; }
    bool isInlay() const { return m_isInlay; }
    // Sets the body and text colours for the look; takes effect at the next redraw.
    virtual void setIsInlay(bool inlay);

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIStatusBar(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawBackground(uip::Canvas& canvas);
    // The inlay's top shadow or the raised look's highlight line.
    void drawTopEdge(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);
    // The bounds inset by the border when there is one.
    QRectF contentRect() const;

private:
    uip::AttributedString m_title;
    bool m_strokes = true;
    bool m_isInlay = true;
    QString m_statusText;
};
