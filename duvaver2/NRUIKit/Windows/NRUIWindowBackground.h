#pragma once
// The view that fills a window's content area with the toolkit's background: a flat theme colour
// inside a 1-point border in the stroke colour, with rounded bottom corners that follow the
// window's, and an optional soft shadow falling from the top edge (under a title bar or toolbar).
// A press on it moves the window and can first take the keyboard focus from the window's fields.
// Its border, corner, shadow settings and colours return to the defaults each time it joins a
// window. Made with uip::View::create<NRUIWindowBackground>(frame, parent); owned by its parent;
// main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/WindowMover.h"

#include <QPointer>

#include <atomic>
#include <optional>

class NRUIWindowBackground : public NRUIView {
public:
    // Sets the border, corner radius, shadow and the three colours to their defaults.
    void initColors();

    bool drawsInnerShadow() const { return m_drawsInnerShadow; }
    void setDrawsInnerShadow(bool draws) { m_drawsInnerShadow = draws; }
    bool strokes() const { return m_strokes; }
    void setStrokes(bool strokes) { m_strokes = strokes; }
    bool discardWindowsFirstResponderOnClick() const { return m_discardWindowsFirstResponderOnClick; }
    void setDiscardWindowsFirstResponderOnClick(bool discard) {
        m_discardWindowsFirstResponderOnClick = discard;
    }
    // Kept only; the drawing does not read it.
    bool drawsOrnaments() const { return m_drawsOrnaments; }
    void setDrawsOrnaments(bool draws) { m_drawsOrnaments = draws; }
    bool drawsWindowBorder() const { return m_drawsWindowBorder; }
    // Also turns the border (strokes) on or off.
    void setDrawsWindowBorder(bool draws);
    double shadowHeight() const { return m_shadowHeight; }
    void setShadowHeight(double height) { m_shadowHeight = height; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }

    bool mouseDownCanMoveWindow() const override { return true; }
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIWindowBackground(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void viewDidMoveToSuperview() override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

    virtual void drawStroke(uip::Canvas& canvas);
    virtual void drawBackground(uip::Canvas& canvas);
    virtual void drawInnerShadow(uip::Canvas& canvas);

private:
    bool m_drawsInnerShadow = false;
    bool m_strokes = true;
    std::atomic<bool> m_discardWindowsFirstResponderOnClick = false;
    std::atomic<bool> m_drawsOrnaments = false;
    bool m_drawsWindowBorder = false;
    double m_shadowHeight = 5;
    double m_cornerRadius = 4;
    // The window the view last joined: joining another one resets the defaults.
    QPointer<QWidget> m_window;
    std::optional<uip::WindowMover> m_mover;
};
