#pragma once
// Helpers for user-interface tests: paint into an offscreen image, sample its pixels in y-up
// coordinates, find its ink and keep a PNG of it under the build folder for a person to look at.

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "testsupport/PrivateDisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>

// The folder this test program's snapshots go to (morva_build_paths).
extern const char kSnapshotFolder[];

// Real-window tests run on the X11 platform of the run's own virtual X server, which ctest gives
// them; elsewhere (by hand, offscreen, or on a desktop's display) they skip.
#define MORVA_REQUIRE_PRIVATE_X_SERVER()                                                                     \
    do {                                                                                                     \
        if (QGuiApplication::platformName() != "xcb") MORVA_SKIP_MISSING("an X server (run through ctest)"); \
        MORVA_REQUIRE_PRIVATE_DISPLAY();                                                                     \
    } while (false)

namespace uitest {

// dispatch::kStateWaitLimit in the milliseconds Qt's waits take.
constexpr int kStateWaitMs = static_cast<int>(
    std::chrono::duration_cast<std::chrono::milliseconds>(dispatch::kStateWaitLimit).count());

// Lets the window system and the main queue answer: true once `done` holds, false when it has not
// within the state wait limit.
inline bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kStateWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (dispatch::drainMainQueue() > 0) {
        }
    }
    return true;
}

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

// Ink: the pixels that differ from a background by more than `tolerance` in red, green or blue.
// Areas are in the image's logical points, y-up like views' frames, and are cut to the image.
namespace detail {
// The device pixels an area covers: [left, right) x [bottom, top), counted from the bottom-left.
inline QRect devicePixelsYUp(const QImage& image, const QRectF& area) {
    const double scale = image.devicePixelRatio();
    const int left = std::max(0, static_cast<int>(std::floor(area.left() * scale + 1e-6)));
    const int bottom = std::max(0, static_cast<int>(std::floor(area.top() * scale + 1e-6)));
    const int right = std::min(image.width(), static_cast<int>(std::ceil(area.right() * scale - 1e-6)));
    const int top = std::min(image.height(), static_cast<int>(std::ceil(area.bottom() * scale - 1e-6)));
    return QRect(QPoint(left, bottom), QPoint(right - 1, top - 1));
}
inline bool within(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
} // namespace detail

inline int inkCount(const QImage& image, const QRectF& area, const QColor& background, int tolerance = 40) {
    const QRect pixels = detail::devicePixelsYUp(image, area);
    int count = 0;
    for (int x = pixels.left(); x <= pixels.right(); ++x)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            count += !detail::within(pixelYUp(image, x, y), background, tolerance);
    return count;
}

// The smallest rectangle (logical points, y-up) holding the area's ink; null when there is none.
inline QRectF inkBounds(const QImage& image, const QRectF& area, const QColor& background,
                        int tolerance = 40) {
    const QRect pixels = detail::devicePixelsYUp(image, area);
    QRect ink;
    for (int x = pixels.left(); x <= pixels.right(); ++x)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            if (!detail::within(pixelYUp(image, x, y), background, tolerance)) ink |= QRect(x, y, 1, 1);
    const double scale = image.devicePixelRatio();
    return ink.isNull() ? QRectF()
                        : QRectF(ink.x() / scale, ink.y() / scale, ink.width() / scale, ink.height() / scale);
}

// How many pixels of the area lie within `tolerance` of `colour` in each of red, green and blue.
inline int colourCount(const QImage& image, const QRectF& area, const QColor& colour, int tolerance = 8) {
    const QRect pixels = detail::devicePixelsYUp(image, area);
    int count = 0;
    for (int x = pixels.left(); x <= pixels.right(); ++x)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            count += detail::within(pixelYUp(image, x, y), colour, tolerance);
    return count;
}

// How many pixels of the area are `colour` laid over `background` at a third or more of full cover,
// as antialiased text and thin lines are: each pixel on the way from one colour to the other,
// within `tolerance`. Text in another colour, or none, counts nothing.
inline int inkOfColour(const QImage& image, const QRectF& area, const QColor& background,
                       const QColor& colour, int tolerance = 12) {
    const QRect pixels = detail::devicePixelsYUp(image, area);
    const double c[3] = {double(colour.red() - background.red()), double(colour.green() - background.green()),
                         double(colour.blue() - background.blue())};
    const double length = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (length < 1) return 0;
    int count = 0;
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const QColor p = pixelYUp(image, x, y);
            const double d[3] = {double(p.red() - background.red()), double(p.green() - background.green()),
                                 double(p.blue() - background.blue())};
            const double t = (d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / length;
            if (t < 1.0 / 3 || t > 1.1) continue;
            count += std::abs(d[0] - t * c[0]) <= tolerance && std::abs(d[1] - t * c[1]) <= tolerance &&
                     std::abs(d[2] - t * c[2]) <= tolerance;
        }
    }
    return count;
}

// The colour most of the image's pixels in `pixels` (device pixels, y down as the image stores them)
// show: the background of a stretch, whatever text or lines cross it.
inline QColor mostCommonColour(const QImage& image, const QRect& pixels) {
    QHash<QRgb, int> counts;
    const QRect inside = pixels & image.rect();
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) best = it.key(), most = it.value();
    return QColor::fromRgba(best);
}

// Writes the image to <build>/snapshots/<name>.png; the test fails when it is not written, since a
// person looks at the file, not at the test's result.
inline void saveSnapshot(const QImage& image, const QString& name) {
    const QString directory = QString::fromUtf8(kSnapshotFolder);
    const QString path = directory + '/' + name + QStringLiteral(".png");
    if (!QDir().mkpath(directory) || !image.save(path))
        ADD_FAILURE() << "the snapshot could not be written: " << path.toStdString();
}

} // namespace uitest
