/*
 * Computes title bar, content and button rectangles from sizes and margins alone, keeping no
 * state. Since y points up, a distance from the top is subtracted from the upper edge, and columns
 * are built from the bottom.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindowLayout.h"

#include <cmath>

QRectF NRUITitlebarContainerFrame(const QSizeF& frameSize, double titleBarHeight) {
    return {0, frameSize.height() - titleBarHeight, frameSize.width(), titleBarHeight};
}

QSizeF NRUIWindowLayoutSize(const QSizeF& frameSize, const QSizeF& minSize) {
    return frameSize.expandedTo(minSize);
}

QRectF NRUIContentViewFrame(const QSizeF& frameSize, const QSizeF& layoutSize, double titleBarHeight) {
    // y-up: the content hangs from the title bar; what does not fit lies below the window's bottom.
    const double height = layoutSize.height() - titleBarHeight;
    // With a frame 300 high, a layout 400 high and a 40-point title bar, the height is 360 and y
    // is -100: the lowest 100 points are clipped.
    return {0, frameSize.height() - titleBarHeight - height, layoutSize.width(), height};
}

NRUITrafficLightFrames NRUILayoutTrafficLights(const QRectF& container, const NRUITrafficLightFrames& current,
                                               const NRUITrafficLightOptions& options) {
    NRUITrafficLightFrames frames = current;
    QRectF& close = frames.close;
    QRectF& minimize = frames.minimize;
    QRectF& zoom = frames.zoom;
    const double top = container.y() + container.height();
    if (!options.vertical) {
        // The close button's height sets y for the whole row, so the three share a bottom edge
        // even if their heights differ.
        const double y = options.centered
                             ? std::round(container.y() + container.height() / 2 - close.height() / 2)
                             : top - close.height() - options.topMargin;
        close.moveTo(options.leftMargin, y);
        minimize.moveTo(close.x() + close.width() + options.separation, y);
        zoom.moveTo(minimize.x() + minimize.width() + options.separation, y);
        return frames;
    }
    // In a column the buttons stand two points closer than in a row.
    const double gap = options.separation - 2;
    // Three buttons 14 high with separation 8 give gap 6 and total 54. Centred in a container from
    // y 0 to 100, zoom lands at 23, minimize at 43 and close at 63. A zero frame still takes up
    // its gap.
    const double total = close.height() + minimize.height() + zoom.height() + 2 * gap;
    const double bottom = options.centered ? std::round(container.y() + container.height() / 2 - total / 2)
                                           : top - total - options.topMargin;
    zoom.moveTo(options.leftMargin, bottom);
    minimize.moveTo(options.leftMargin, zoom.y() + zoom.height() + gap);
    close.moveTo(options.leftMargin, minimize.y() + minimize.height() + gap);
    return frames;
}

QRectF NRUIFullScreenButtonFrame(const QRectF& container, const QRectF& button, double rightMargin,
                                 double topMargin, bool centered) {
    const double y = centered ? std::floor(container.y() + container.height() / 2 - button.height() / 2)
                              : container.y() + container.height() - button.height() - topMargin;
    // Only the container's width enters x, so the container must start at x 0, as
    // NRUITitlebarContainerFrame makes it.
    return {container.width() - button.width() - rightMargin, y, button.width(), button.height()};
}
