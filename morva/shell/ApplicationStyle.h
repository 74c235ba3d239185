#pragma once
// The application's style: the platform's own, except that the menu bar's overflow icon is read
// from its files only when it is first drawn. Reading an image file asks every image-format
// plug-in whether it can, which loads them all (and their libraries) while the first window is
// built; the overflow button shows only in a window too narrow for its menus.
// Made once on the main thread and handed to QApplication::setStyle, which owns it.

#include <QProxyStyle>

class ApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override;
};
