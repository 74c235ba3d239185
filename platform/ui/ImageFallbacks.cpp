/*
 * Draws a small set of images from paths, chosen by name. Names with the traffic prefix are split
 * into a light and a state and share one drawing routine; the others are black template shapes.
 * Coordinates are y-up, and an unknown name gives a null image.
 */
#include "platform/ui/ImageFallbacks.h"

#include "platform/ui/Canvas.h"

#include <QStringList>

namespace uip {

namespace {

// Drawn at twice the size so they stay sharp on high-density screens.
constexpr double kFallbackScale = 2.0;

Image trafficLight(const Color& fill, const QString& state, const QString& glyph) {
    return Image::render({14, 14}, kFallbackScale, [&](Canvas& canvas) {
        // The pressed state mixes 30 percent black into the fill, and the rim is darkened from
        // that result, so it follows the state.
        const Color body = state == "down" ? fill.blended(0.3f, Color::rgb(0, 0, 0)) : fill;
        canvas.fill(Path::oval({0.5, 0.5, 13, 13}), body);
        Path rim = Path::oval({0.5, 0.5, 13, 13});
        rim.setLineWidth(0.5);
        canvas.stroke(rim, body.blended(0.35f, Color::rgb(0, 0, 0)));
        const Color mark = Color::rgb(0, 0, 0, 0.55f);
        // The dot is drawn in any state, even the empty one; the other symbols appear only on
        // hover or press, because the next test returns when there is no state.
        if (glyph == "dot") {
            canvas.fill(Path::oval({4.5, 4.5, 5, 5}), mark);
            return;
        }
        if (state.isEmpty()) return;
        Path symbol;
        symbol.setLineWidth(1.2);
        if (glyph == "close") {
            symbol.moveTo({4.5, 4.5}), symbol.lineTo({9.5, 9.5});
            symbol.moveTo({4.5, 9.5}), symbol.lineTo({9.5, 4.5});
        } else if (glyph == "minimise") {
            symbol.moveTo({3.5, 7}), symbol.lineTo({10.5, 7});
        } else if (glyph == "zoom") {
            symbol.moveTo({7, 3.5}), symbol.lineTo({7, 10.5});
            symbol.moveTo({3.5, 7}), symbol.lineTo({10.5, 7});
        }
        canvas.stroke(symbol, mark);
    });
}

Image trafficLightNamed(const QString& name) {
    // "traffic-<light>[-hover|-down]", or the two stateless greys.
    if (name == "traffic-disabled") return trafficLight(Color::white(0.8f), {}, {});
    if (name == "traffic-graphite") return trafficLight(Color::rgb(0.55f, 0.58f, 0.64f), {}, {});
    // The state is taken off the end and the rest joined again, since a light's name may hold a
    // dash itself: "traffic-close-unsaved-hover" gives the state "hover" and the light
    // "close-unsaved".
    QStringList parts = name.mid(QStringLiteral("traffic-").size()).split('-');
    QString state;
    if (parts.size() > 1 && (parts.last() == "hover" || parts.last() == "down")) state = parts.takeLast();
    const QString light = parts.join('-');
    if (light == "close") return trafficLight(Color::rgb(0.99f, 0.37f, 0.34f), state, "close");
    if (light == "close-unsaved") return trafficLight(Color::rgb(0.99f, 0.37f, 0.34f), state, "dot");
    if (light == "minimise") return trafficLight(Color::rgb(0.99f, 0.74f, 0.18f), state, "minimise");
    if (light == "zoom") return trafficLight(Color::rgb(0.16f, 0.79f, 0.25f), state, "zoom");
    return {};
}

} // namespace

Image drawnFallbackImage(const QString& name) {
    if (name.startsWith(QStringLiteral("traffic-"))) return trafficLightNamed(name);
    // Templates are black shapes on transparency; the toolkit tints them.
    const Color ink = Color::rgb(0, 0, 0);
    if (name == "checkmark") {
        return Image::render({16, 16}, kFallbackScale, [&](Canvas& canvas) {
            Path check;
            check.setLineWidth(2.5);
            // With y up, the stroke first runs down to its low point at 4.5 and then up to the
            // right.
            check.moveTo({3, 8.5});
            check.lineTo({6.5, 4.5});
            check.lineTo({13, 12.5});
            canvas.stroke(check, ink);
        });
    }
    if (name == "dropdownicon") {
        return Image::render({8, 8}, kFallbackScale, [&](Canvas& canvas) {
            Path triangle;
            // The flat side lies at y 6 and the tip at y 2, so the triangle points down.
            triangle.moveTo({0.5, 6});
            triangle.lineTo({7.5, 6});
            triangle.lineTo({4, 2});
            triangle.closePath();
            canvas.fill(triangle, ink);
        });
    }
    if (name == "infosign") {
        return Image::render({16, 16}, kFallbackScale, [&](Canvas& canvas) {
            Path sign = Path::oval({0, 0, 16, 16});
            // Appended in reverse, the dot and the stem below it cancel the disc's winding and
            // stay clear, so a tint colours just the disc around them.
            sign.appendReversed(Path::oval({7, 10.5, 2, 2}));
            sign.appendReversed(Path::rect({7, 3, 2, 6}));
            canvas.fill(sign, ink);
        });
    }
    return {};
}

} // namespace uip
