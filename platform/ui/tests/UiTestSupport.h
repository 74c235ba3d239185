#pragma once
// Helpers for user-interface tests: paint into an offscreen image, sample its pixels in y-up
// coordinates and keep a PNG of it under the build folder for a person to look at.

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace uitest {

// A white image of width x height logical pixels at `scale`, painted by `draw` in y-up coordinates.
inline QImage paint(int width, int height, const std::function<void(uip::Canvas&)>& draw,
                    double scale = 1.0) {
    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    uip::Canvas canvas(painter, height);
    draw(canvas);
    return image;
}

// The view as it appears on screen, over white, at `scale`.
inline QImage display(uip::View& view, double scale = 1.0) {
    QImage image(static_cast<int>(view.width() * scale), static_cast<int>(view.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.displayInto(painter);
    return image;
}

// The device pixel whose lower-left corner is (x, y) counted from the image's bottom-left corner.
inline QColor pixelYUp(const QImage& image, int x, int y) {
    return image.pixelColor(x, image.height() - 1 - y);
}

inline bool isDark(const QColor& color) {
    return color.lightness() < 64;
}
inline bool isWhite(const QColor& color) {
    return color.lightness() > 240 && color.alpha() == 255;
}

// The screen as the windows would show on it, each drawn at its place in the given order (later
// ones above), over a dark grey desktop: where windows appear, for a person to look at.
inline QImage screenPicture(std::initializer_list<QWidget*> windows, QRect screen = {}) {
    if (screen.isNull()) {
        for (QWidget* window : windows)
            if (window && window->screen()) screen = window->screen()->geometry();
    }
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(60, 60, 60));
    QPainter painter(&image);
    for (QWidget* window : windows)
        if (window && window->isVisible())
            painter.drawPixmap(window->geometry().topLeft() - screen.topLeft(), window->grab());
    return image;
}

// Writes the image to <build>/snapshots/<name>.png; the test fails when it is not written, since a
// person looks at the file, not at the test's result.
inline void saveSnapshot(const QImage& image, const QString& name) {
    const QString directory = QStringLiteral(MORVA_SNAPSHOT_DIR);
    const QString path = directory + '/' + name + QStringLiteral(".png");
    if (!QDir().mkpath(directory) || !image.save(path))
        ADD_FAILURE() << "the snapshot could not be written: " << path.toStdString();
}

} // namespace uitest
