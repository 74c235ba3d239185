/*
 * Wraps one lazily created Qt colour dialog, reading and writing its current colour and forwarding
 * its change signal as a notification.
 */
#include "platform/ui/ColorPanel.h"

#include "platform/foundation/NotificationCenter.h"

#include <QColorDialog>

namespace uip {

ColorPanel& ColorPanel::shared() {
    // Never destroyed: widgets must not outlive the application object at exit.
    static ColorPanel* panel = new ColorPanel;
    return *panel;
}

ColorPanel::ColorPanel() : m_dialog(new QColorDialog) {
    // Without OK and Cancel buttons there is no accept step; the change signal reports each
    // choice.
    m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel);
    m_dialog->setModal(false);
    QObject::connect(m_dialog, &QColorDialog::currentColorChanged, m_dialog, [this] {
        foundation::NotificationCenter::defaultCenter().post(colorDidChangeNotification, this);
    });
}

Color ColorPanel::color() const {
    return Color::fromQColor(m_dialog->currentColor());
}

void ColorPanel::setColor(const Color& color) {
    // The colour passes through QColor, so color() may return slightly rounded components and
    // never the clear flag.
    m_dialog->setCurrentColor(color.toQColor());
}

void ColorPanel::orderFront() {
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColorPanel::close() {
    // Only hidden, so the dialog keeps its colour for the next orderFront().
    m_dialog->hide();
}

bool ColorPanel::isVisible() const {
    return m_dialog->isVisible();
}

} // namespace uip
