#pragma once
// Where an NRUIWindow puts its title bar container and its title bar buttons, as pure functions of
// the window's frame, the container and the buttons' current frames. All rectangles are in the
// window's y-up coordinates; button sizes never change.

#include <QRectF>
#include <QSizeF>

struct NRUITrafficLightOptions {
    bool centered = true;
    bool vertical = false;
    double leftMargin = 0;
    double topMargin = 0;
    double separation = 0;
};

struct NRUITrafficLightFrames {
    QRectF close, minimize, zoom;
};

// The full-width strip of titleBarHeight at the top of a window of frameSize.
QRectF NRUITitlebarContainerFrame(const QSizeF& frameSize, double titleBarHeight);

// The window's parts are laid out for at least its minimum size: a window the server makes
// smaller (a tiling manager, a program) clips them at its right and bottom edges, keeping their top
// left corner, and never squeezes them.
QSizeF NRUIWindowLayoutSize(const QSizeF& frameSize, const QSizeF& minSize);
// The area below the title bar of a window of frameSize laid out at layoutSize.
QRectF NRUIContentViewFrame(const QSizeF& frameSize, const QSizeF& layoutSize, double titleBarHeight);

// A row from the left margin (close, minimise, zoom), or a column with close on top and the
// buttons separation - 2 apart; centred vertically in the container or the top margin below its
// top. A missing button counts as a zero frame.
NRUITrafficLightFrames NRUILayoutTrafficLights(const QRectF& container, const NRUITrafficLightFrames& current,
                                               const NRUITrafficLightOptions& options);

// The full-screen button rightMargin from the container's right edge, centred vertically
// (rounded down) or topMargin below the container's top.
QRectF NRUIFullScreenButtonFrame(const QRectF& container, const QRectF& button, double rightMargin,
                                 double topMargin, bool centered);
