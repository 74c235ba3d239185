/*
 * Paints a title bar from settings that the owning NRUIWindow holds: drawContent asks the window
 * for its state, lets the window's drawing block take over if it has one, and otherwise layers the
 * image, the title and the separator in that order. Coordinates run Y up, so top() of a QRectF is
 * the lower edge on screen and bottom() the upper one. Outside an NRUIWindow, titlebarWindow
 * answers null and the drawing methods return at once.
 */
#include "duvaver2/NRUIKit/Windows/NRUITitlebarView.h"

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Canvas.h"

#include <QFontMetricsF>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// The title never starts left of this, and stops as far before the right edge.
constexpr double kTitleSideInset = 70;
constexpr double kCornerRadius = 4;
constexpr int kNoiseSide = 124;

// Filled with random samples on the first call and kept from then on, so the pattern stays still
// from one redraw to the next.
const QImage& noiseImage() {
    static const QImage noise = [] {
        QImage image(kNoiseSide, kNoiseSide, QImage::Format_Grayscale8);
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < kNoiseSide; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < kNoiseSide; ++x)
                line[x] = static_cast<uchar>(random->bounded(256));
        }
        return image;
    }();
    return noise;
}

// The bounds with their top corners rounded.
uip::Path clippingPath(const QRectF& b) {
    // Runs from the lower left corner up the left side, round both upper corners and down the
    // right side; the lower corners stay square.
    uip::Path path;
    path.moveTo({b.left(), b.top()});
    path.lineTo({b.left(), b.bottom() - kCornerRadius});
    path.appendArc({b.left() + kCornerRadius, b.bottom() - kCornerRadius}, kCornerRadius, 180, 90, true);
    path.lineTo({b.right() - kCornerRadius, b.bottom()});
    path.appendArc({b.right() - kCornerRadius, b.bottom() - kCornerRadius}, kCornerRadius, 90, 0, true);
    path.lineTo({b.right(), b.top()});
    path.closePath();
    return path;
}

} // namespace

QRectF NRUITitlebarView::titleRectForBounds(const QRectF& bounds, const QSizeF& textSize, double xOffset,
                                            double yOffset) {
    // Only the origin is centred; the size stays that of the bounds. In bounds of 400 by 22, a
    // text of 100 by 16 starts at (150, 3); one 300 wide would start at 50, so it moves to 70 and
    // the width becomes 400 - 140 = 260.
    QRectF rect(bounds.width() / 2 - textSize.width() / 2 + xOffset,
                bounds.height() / 2 - textSize.height() / 2 + yOffset, bounds.width(), bounds.height());
    if (rect.x() < kTitleSideInset) {
        rect.moveLeft(kTitleSideInset);
        // A window narrower than both insets has no room for the title at all.
        rect.setWidth(std::max(0.0, bounds.width() - 2 * kTitleSideInset));
    }
    return rect;
}

NRUIWindow* NRUITitlebarView::titlebarWindow() const {
    return dynamic_cast<NRUIWindow*>(window());
}

void NRUITitlebarView::drawContent(uip::Canvas& canvas) {
    NRUIWindow* nrWindow = titlebarWindow();
    if (!nrWindow) return;
    const QRectF b = bounds();
    const uip::Path clip = clippingPath(b);
    const bool drawnAsMain = nrWindow->isDrawnAsMain();
    // A drawing block replaces everything below, title and separator included, and is handed the
    // clip path without it being applied.
    if (const auto& block = nrWindow->titleBarDrawingBlock()) return block(canvas, drawnAsMain, b, clip);

    const bool fullScreen = nrWindow->inFullScreen();
    // Painted before the clip is set, so the black also fills the rounded corners.
    if (fullScreen) canvas.fillRect(b, uip::Color::rgb(0, 0, 0));
    canvas.clip(clip);
    if (!(fullScreen && nrWindow->hideTitleBarInFullScreen()))
        NRUIDrawThreePartImage(canvas, nrWindow->titleBarImageThreepart(), b);
    if (!(fullScreen && !nrWindow->showsTitleInFullscreen())) drawTitle(canvas, *nrWindow, drawnAsMain);
    if (nrWindow->showsBaselineSeparator()) {
        const auto& color =
            drawnAsMain ? nrWindow->baselineSeparatorColor() : nrWindow->inactiveBaselineSeparatorColor();
        // The separator colours have no default: without one there is nothing to draw.
        if (color) canvas.fillRect({0, b.top(), b.width(), 1}, *color);
    }
}

void NRUITitlebarView::drawTitle(uip::Canvas& canvas, NRUIWindow& window, bool drawnAsMain) {
    const NRUITitleShadow shadow =
        window.titleTextShadow().value_or(NRUITitleShadow{uip::Color::rgb(0, 0, 0), QSizeF(0, 1)});
    const auto& chosen = drawnAsMain ? window.titleTextColor() : window.inactiveTitleTextColor();
    const uip::Color color = chosen.value_or(uip::Color::white(2.0f / 3.0f));
    QFont font = window.titleFont().value_or(uip::Font::systemFont(13)).qFont();
    // The spacing has to be in the font before the measuring below, or the title would be centred
    // by the wrong width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, window.titleTextKerning());
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    const QString title = window.title();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());

    const QRectF rect = canvas.centerScanRect(
        titleRectForBounds(bounds(), size, window.titleTextXOffset(), window.titleTextYOffset()));
    if (rect.width() <= 0) return;
    canvas.saveGraphicsState();
    // Cuts a title that is too long at the rectangle's right edge; restoring the state lifts this
    // clip again.
    canvas.clipToRect(rect);
    // The text stands on the rectangle's bottom edge, as a string drawn at its origin does.
    canvas.drawUpright(
        {rect.x(), rect.y(), size.width(), size.height()}, [&](QPainter& painter, const QRectF&) {
            painter.setFont(font);
            // The shadow goes first, so that the title covers it.
            if (window.drawsTitleTextFontShadow()) {
                painter.setPen(shadow.color.toQColor());
                // Y up: a positive shadow offset lifts the shadow.
                painter.drawText(QPointF(shadow.offset.width(), metrics.ascent() - shadow.offset.height()),
                                 title);
            }
            painter.setPen(color.toQColor());
            painter.drawText(QPointF(0, metrics.ascent()), title);
        });
    canvas.restoreGraphicsState();
}

void NRUITitlebarView::drawNoiseWithOpacity(uip::Canvas& canvas, double opacity) {
    NRUIWindow* nrWindow = titlebarWindow();
    if (!nrWindow || !nrWindow->drawsTitleBarNoise()) return;
    const double scale = canvas.devicePixelRatio();
    QPainter& painter = canvas.painter();
    painter.save();
    // Multiplied into the opacity already set, so an outer fade still counts.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    // One noise sample per device pixel.
    QBrush brush(noiseImage());
    // At a pixel ratio of 2, the 124 samples of a tile span 62 points.
    brush.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    painter.fillRect(QRectF(0, 0, width(), height()), brush);
    painter.restore();
}

void NRUITitlebarView::mouseDown(const uip::Event& event) {
    // Acts on the double click's press: its release goes to the container, which takes the press
    // on to move the window.
    if (event.clickCount == 2 &&
        foundation::UserDefaults::standard().boolForKey("AppleMiniaturizeOnDoubleClick"))
        window()->showMinimized();
    // Runs after a minimising double click too, so the container gets that press as well.
    uip::View::mouseDown(event);
}
