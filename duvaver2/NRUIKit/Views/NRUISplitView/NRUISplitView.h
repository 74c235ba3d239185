#pragma once
// The toolkit's split view: a QSplitter whose thick dividers are painted in theme colours with a
// three-line grip, and whose thin dividers are a plain line in the separator colour. It answers the
// theming protocol with fixed theme colours of its own (the background follows its brightness)
// and keeps no colour dictionary. Owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUserInterface.h"

#include <QSplitter>

class NRUISplitView : public QSplitter, public NRUserInterface {
public:
    // Divider thicknesses: thick 9 points, thin 1, pane splitter 10.
    enum DividerStyle { Thick = 1, Thin = 2, PaneSplitter = 3 };

    // Qt::Horizontal lays the panes side by side (vertical dividers).
    explicit NRUISplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    DividerStyle dividerStyle() const { return m_dividerStyle; }
    void setDividerStyle(DividerStyle style);
    // Panes side by side, with vertical dividers.
    bool isVertical() const { return orientation() == Qt::Horizontal; }
    uip::Color dividerColor() const;
    // Paints the divider filling rect (in the divider's y-up coordinates).
    void drawDividerInRect(uip::Canvas& canvas, const QRectF& rect) const;

    int64_t brightness() const override { return m_brightness; }
    // Stores without redrawing.
    void setBrightness(int64_t level) override { m_brightness = level; }
    void drawContent(uip::Canvas& /*canvas*/) override {}
    // The bounds rectangle whatever the key.
    uip::Path bezierPathForKey(const QString& key) const override;
    QStringList allColorKeys() const override { return {}; }
    // Ignored: the colours follow only the interface style and the brightness.
    void setColorForKey(const uip::Color& /*color*/, const QString& /*key*/) override {}
    uip::Color colorForKey(const QString& key) const override;

protected:
    QSplitterHandle* createHandle() override;

private:
    int64_t m_brightness = 0;
    DividerStyle m_dividerStyle = Thick;
};
