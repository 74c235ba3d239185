// The one shared colour panel: a non-modal colour dialog. Every change of its colour, by the user
// or by setColor, is announced as colorDidChangeNotification on the default notification centre
// with the panel as object. Main thread only; the panel lives until the process ends.
#pragma once

#include "platform/ui/Color.h"

class QColorDialog;

namespace uip {

class ColorPanel {
public:
    static constexpr const char* colorDidChangeNotification = "ColorPanelColorDidChange";

    static ColorPanel& shared();

    Color color() const;
    void setColor(const Color& color);
    // Shows the panel without blocking and brings it to the front.
    void orderFront();
    void close();
    bool isVisible() const;

    QColorDialog& dialog() { return *m_dialog; }

private:
    ColorPanel();

    QColorDialog* m_dialog;
};

} // namespace uip
