// The theme: the process-wide style, the brightness-level shift and the role colours of each style.
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <QColor>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Written once at launch and read while drawing; relaxed is enough for a lone integer.
std::atomic<int64_t> uiStyle{0};

// The level shift of an HSB colour; products in single precision, sums in double, each result
// rounded to single precision before it is clamped or wrapped.
uip::Color shifted(double hue, double saturation, double brightness, double alpha, int64_t level) {
    // The step grows with the hue itself, unlike the fixed step in NRUIColor::colorWithLevel, so a
    // hue of 0 stays put at every level.
    float hueStep = static_cast<float>(hue / 15);
    const float saturationStep = static_cast<float>(saturation / 6);
    const float brightnessStep = static_cast<float>(brightness / 6);
    if (hue > 0.25 && hue < 0.75) hueStep = -hueStep;
    const float steps = static_cast<float>(level);
    // Brightness 0.6 has a step of 0.1: level 2 gives 0.8, and level 5 gives 1.1, clamped to 1. A
    // brightness of 0 has a step of 0, so black stays black at every level.
    const double newBrightness = NRUIClamf(static_cast<float>(brightness + brightnessStep * steps), 0, 1);
    // Saturation moves against brightness; a saturation of 0 has no step, so greys stay grey.
    const double newSaturation = NRUIClamf(static_cast<float>(saturation - saturationStep * steps), 0, 1);
    const double newHue = NRUIRollOverf(static_cast<float>(hue + hueStep * steps), 0, 1);
    return uip::Color::hsb(static_cast<float>(newHue), static_cast<float>(newSaturation),
                           static_cast<float>(newBrightness), static_cast<float>(alpha));
}

using RoleMethod = uip::Color (*)(int64_t);

// One style's definition of a role: an HSB colour at alpha 1 that follows the level or ignores
// it, or another role asked with the same level.
struct Entry {
    double hue = 0, saturation = 0, brightness = 0;
    // Read only when sameAs is null, because build follows a borrowed role first.
    bool followsLevel = true;
    RoleMethod sameAs = nullptr;
};

constexpr Entry hsb(double hue, double saturation, double brightness) {
    return {hue, saturation, brightness, true, nullptr};
}
constexpr Entry unshifted(double hue, double saturation, double brightness) {
    return {hue, saturation, brightness, false, nullptr};
}
// The zeros are placeholders that build does not read. Borrowed roles must not lead back to the
// role that borrows them, or build would recurse without end.
constexpr Entry sameAs(RoleMethod role) {
    return {0, 0, 0, true, role};
}

uip::Color build(const Entry& entry, int64_t level) {
    // The borrowed role picks its own entry for the current style and applies the level itself, so
    // the level must not be applied here as well.
    if (entry.sameAs) return entry.sameAs(level);
    // At level 0 the steps are multiplied by zero, so shifted returns the entry's own colour.
    if (!entry.followsLevel) level = 0;
    return shifted(entry.hue, entry.saturation, entry.brightness, 1, level);
}

uip::Color role(const Entry& dark, const Entry& light, int64_t level) {
    // Testing for light makes every stored style other than 1 use the dark entry.
    return build(NRUIColor::isLightUIStyle() ? light : dark, level);
}

// Each stop is built on its own, so one can follow the level while the other ignores it.
uip::Gradient gradient(const Entry& start, const Entry& end, int64_t level) {
    return uip::Gradient(build(start, level), build(end, level));
}

uip::Gradient gradientRole(const Entry& darkStart, const Entry& darkEnd, const Entry& lightStart,
                           const Entry& lightEnd, int64_t level) {
    // The style is read once for both stops, so a switch in between cannot mix a dark start with a
    // light end.
    return NRUIColor::isLightUIStyle() ? gradient(lightStart, lightEnd, level)
                                       : gradient(darkStart, darkEnd, level);
}

} // namespace

void NRUIColor::switchUIStyle(int64_t style) {
    uiStyle.store(style, std::memory_order_relaxed);
}

bool NRUIColor::isDarkUIStyle() {
    return uiStyle.load(std::memory_order_relaxed) == 0;
}

bool NRUIColor::isLightUIStyle() {
    return uiStyle.load(std::memory_order_relaxed) == 1;
}

uip::Color NRUIColor::nsColorWithLevel(const uip::Color& color, int64_t level) {
    // The early return also spares the colour a trip through HSB and single precision, which could
    // alter its components slightly.
    if (level == 0 || color.isClear()) return color;
    return shifted(color.hueComponent(), color.saturationComponent(), color.brightnessComponent(),
                   color.alphaComponent(), level);
}

uip::Color NRUIColor::stateColorBlend(const uip::Color& normal, uip::Color (*colorWithLevel)(int64_t),
                                      int64_t level) {
    const uip::Color blend = normal.blended(0.5f, colorWithLevel(level));
    // Compared as 8-bit RGBA, so a difference too small to change any channel also counts as no
    // change.
    if (!isLightUIStyle() || blend.toQColor().rgba() != normal.toQColor().rgba()) return blend;
    // With a white normal colour, level 2 blends to white again; level -2 has brightness 0.667,
    // and halfway to it is about 0.83.
    return normal.blended(0.5f, colorWithLevel(-level));
}

uip::Color NRUIColor::disabledTextColor(const uip::Color& normal, uip::Color (*colorWithLevel)(int64_t),
                                        int64_t level) {
    // The level and its function are not used in this style. The existing opacity is scaled, not
    // replaced: 0.8 becomes 0.4.
    if (isLightUIStyle()) return normal.withAlphaComponent(normal.alphaComponent() * 0.5f);
    return normal.blended(0.5f, colorWithLevel(level));
}

// The result does not depend on the order of the two colours, and alpha is ignored, so a
// translucent colour counts as if opaque.
double NRUIColor::contrastRatio(const uip::Color& a, const uip::Color& b) {
    const auto luminance = [](const uip::Color& color) {
        const auto linear = [](double c) {
            // Undoes the sRGB transfer curve, because the luminance weights apply to linear light.
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const QColor q = color.toQColor();
        return 0.2126 * linear(q.redF()) + 0.7152 * linear(q.greenF()) + 0.0722 * linear(q.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21, the
    // highest ratio, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uip::Color NRUIColor::readableColorWithLevel(const std::function<uip::Color(int64_t)>& colorWithLevel,
                                             int64_t level, const uip::Color& backdrop) {
    constexpr double kReadableContrast = 3;
    // A level moves brightness by a sixth of the colour's own: a hundred levels take any colour
    // but the very darkest to full brightness, and every colour to black.
    constexpr int64_t kFarthestStep = 100;
    // A brightness below about 0.057 does not reach 1 within these steps: 0.016 gets to about
    // 0.28.
    for (int64_t step = 0; step <= kFarthestStep; ++step) {
        // The search widens from the requested level: for level 1 it tries 1, then 2 and 0, then 3
        // and -1. Putting the plus side first is what lets the lighter level win a tie.
        for (const int64_t candidate : {level + step, level - step}) {
            const uip::Color color = colorWithLevel(candidate);
            if (contrastRatio(color, backdrop) >= kReadableContrast) return color;
        }
    }
    return colorWithLevel(level);
}

// Role colours: the dark entry, then the light one.

uip::Color NRUIColor::uiLabelFontColorWithLevel(int64_t level) {
    // The light entry is black and stays black at every level, so readableColorWithLevel cannot
    // find a lighter one on a dark backdrop.
    return role(hsb(0.206, 0.436, 0.377), hsb(0, 0, 0), level);
}
uip::Color NRUIColor::uiLinkNormalColorWithLevel(int64_t level) {
    // All four link roles share one light entry, so in the light style they differ only if callers
    // pass different levels.
    return role(hsb(0.11, 0.474, 0.827), hsb(0.579, 0.933, 0.79), level);
}
uip::Color NRUIColor::uiLinkHoverColorWithLevel(int64_t level) {
    return role(hsb(0.164, 0.577, 0.871), hsb(0.579, 0.933, 0.79), level);
}
uip::Color NRUIColor::uiLinkActiveColorWithLevel(int64_t level) {
    return role(hsb(0.106, 0.718, 0.784), hsb(0.579, 0.933, 0.79), level);
}
uip::Color NRUIColor::uiLinkDisabledColorWithLevel(int64_t level) {
    return role(hsb(0.114, 0.419, 0.593), hsb(0.579, 0.933, 0.79), level);
}
uip::Color NRUIColor::uiBackgroundColorWithLevel(int64_t level) {
    // The light entry has saturation 0, so its hue does not show. Level 1 already takes it past 1,
    // to plain white.
    return role(hsb(0.496, 0.053, 0.106), hsb(0.906, 0, 0.913), level);
}
uip::Color NRUIColor::uiStrokeColorWithLevel(int64_t level) {
    return role(hsb(0.497, 0.078, 0.106), hsb(0.829, 0.026, 0.629), level);
}
uip::Color NRUIColor::uiTextFieldColorWithLevel(int64_t level) {
    // The light entry has brightness 0, so the level has no visible effect in that style.
    return role(hsb(0.233, 0.28, 0.407), hsb(0.89, 0, 0), level);
}
uip::Color NRUIColor::uiControlIconColorWithLevel(int64_t level) {
    return role(hsb(0.457, 0.871, 0.596), hsb(0.906, 0, 0.365), level);
}
uip::Color NRUIColor::uiShadowColorWithLevel(int64_t level) {
    return role(hsb(0.496, 0.053, 0.016), hsb(0.906, 0, 0.64), level);
}
uip::Color NRUIColor::uiLightBorderColorWithLevel(int64_t level) {
    // The dark entry borrows a role that is the same in both styles, so changing
    // uiWhiteColorWithLevel changes this border too.
    return role(sameAs(uiWhiteColorWithLevel), hsb(0.906, 0, 0.791), level);
}
uip::Color NRUIColor::uiBorderColorWithLevel(int64_t level) {
    return role(sameAs(uiGreyColorWithLevel), hsb(0.906, 0, 0.491), level);
}
uip::Color NRUIColor::uiActiveColorWithLevel(int64_t level) {
    // The dark values equal those of uiControlActiveColorWithLevel, but here they follow the
    // level.
    return role(hsb(0.562, 0.816, 0.673), hsb(0.618, 0.974, 0.826), level);
}
uip::Color NRUIColor::uiWindowActiveTitleFontColorWithLevel(int64_t level) {
    return role(hsb(0.197, 0.143, 0.584), hsb(0.829, 0.047, 0.243), level);
}
uip::Color NRUIColor::uiWindowInactiveTitleFontColorWithLevel(int64_t level) {
    return role(hsb(0.202, 0.32, 0.383), hsb(0.993, 0.049, 0.651), level);
}
uip::Color NRUIColor::uiWindowTitlebarHighlightColorWithLevel(int64_t level) {
    return role(hsb(0.463, 0.272, 0.347), hsb(0.829, 0.013, 0.937), level);
}
uip::Color NRUIColor::uiWindowTitlebarBaseSeperatorColor(int64_t level) {
    return role(hsb(0.497, 0.095, 0.082), hsb(0.829, 0.026, 0.629), level);
}
uip::Color NRUIColor::uiWindowTitlebarSecondInnerShadowColor(int64_t level) {
    return role(hsb(0.447, 0.133, 0.164), hsb(0.829, 0.013, 0.779), level);
}
uip::Color NRUIColor::uiWelcomeWindowBackgroundColor(int64_t level) {
    // The dark style's entry is itself a light colour, so lighter levels have little room: level 1
    // already clamps its brightness to 1.
    return role(hsb(0.083, 0.017, 0.922), sameAs(uiBackgroundColorWithLevel), level);
}
uip::Color NRUIColor::uiWelcomeFontColor(int64_t level) {
    // The dark entry is a dark grey because it goes with the light welcome background of that
    // style.
    return role(hsb(0, 0, 0.333), sameAs(uiLabelFontColorWithLevel), level);
}
uip::Color NRUIColor::uiWelcomeControlIconColor(int64_t level) {
    return role(hsb(0.563, 0.914, 0.95), sameAs(uiControlIconColorWithLevel), level);
}
uip::Color NRUIColor::uiControlNormalColorWithLevel(int64_t level) {
    // The light entry is already white, so positive levels change nothing; this is the case in
    // which stateColorBlend turns to the darker level.
    return role(hsb(0.472, 0.134, 0.16), hsb(0.89, 0, 1), level);
}
uip::Color NRUIColor::uiControlActiveColorWithLevel(int64_t level) {
    return role(unshifted(0.562, 0.816, 0.673), hsb(0.598, 0.871, 0.998), level);
}
uip::Color NRUIColor::uiControlFontNormalColorWithLevel(int64_t level) {
    return role(hsb(0.207, 0.3, 0.382), hsb(0.906, 0, 0.113), level);
}
uip::Color NRUIColor::uiControlFontActiveColorWithLevel(int64_t level) {
    return role(hsb(0.541, 0.05, 0.98), hsb(0.89, 0, 1), level);
}
uip::Color NRUIColor::uiToolbarControlNormalColorWithLevel(int64_t level) {
    return role(hsb(0.439, 0.068, 0.13), sameAs(uiControlNormalColorWithLevel), level);
}
uip::Color NRUIColor::uiToolbarControlActiveColorWithLevel(int64_t level) {
    return role(hsb(0.439, 0.09, 0.09), sameAs(uiControlActiveColorWithLevel), level);
}
uip::Color NRUIColor::uiWelcomeControlNormalColorWithLevel(int64_t level) {
    // The dark entry equals that of uiWelcomeWindowBackgroundColor, so at equal levels control and
    // window have the same colour.
    return role(hsb(0.083, 0.017, 0.922), sameAs(uiControlNormalColorWithLevel), level);
}
uip::Color NRUIColor::uiWelcomeControlActiveColorWithLevel(int64_t level) {
    // Only the dark entry is fixed; the role borrowed for the light style follows the level.
    return role(unshifted(0.599, 0.924, 0.925), sameAs(uiControlActiveColorWithLevel), level);
}
uip::Color NRUIColor::uiMultiButtonFontColorDisabled(int64_t level) {
    return role(hsb(0.389, 0.073, 0.181), sameAs(uiWindowInactiveTitleFontColorWithLevel), level);
}
uip::Color NRUIColor::uiMultiButtonFontColorNormal(int64_t level) {
    return role(hsb(0.417, 0.113, 0.338), sameAs(uiControlFontNormalColorWithLevel), level);
}
uip::Color NRUIColor::uiMultiButtonFontColorHover(int64_t level) {
    // In the light style this borrows the same role as the normal font colour, so hover shows only
    // if the caller passes another level.
    return role(hsb(0.417, 0.141, 0.383), sameAs(uiControlFontNormalColorWithLevel), level);
}
uip::Color NRUIColor::uiMultiButtonFontColorActive(int64_t level) {
    return role(hsb(0.267, 0.181, 0.561), sameAs(uiControlFontActiveColorWithLevel), level);
}

// The same in both styles.

uip::Color NRUIColor::uiErrorColorWithLevel(int64_t level) {
    // From here to uiRedColorWithLevel the roles call build directly and do not read the style.
    return build(hsb(0.843, 0.688, 0.78), level);
}
uip::Color NRUIColor::uiGreyColorWithLevel(int64_t level) {
    return build(hsb(0.905, 0, 0.412), level);
}
uip::Color NRUIColor::uiWhiteColorWithLevel(int64_t level) {
    // At level 0 this is a light grey of 0.812; level 1 gives about 0.947, and level 2 clamps to
    // full white.
    return build(hsb(0.905, 0, 0.812), level);
}
uip::Color NRUIColor::uiBlackColorWithLevel(int64_t level) {
    return build(hsb(0.496, 0.053, 0.016), level);
}
uip::Color NRUIColor::uiBlueColorWithLevel(int64_t level) {
    return build(hsb(0.541734, 0.640829, 0.553893), level);
}
uip::Color NRUIColor::uiGreenColorWithLevel(int64_t level) {
    // This hue lies between 0.25 and 0.75, so lighter levels lower it: level 1 gives about 0.403.
    return build(hsb(0.432, 0.806, 0.647), level);
}
uip::Color NRUIColor::uiRedColorWithLevel(int64_t level) {
    // At level 1 the hue passes 1 (0.977 + 0.065) and wraps round to the low end of the circle.
    return build(hsb(0.977, 0.806, 0.767), level);
}

// Gradient roles: dark start and end, then light start and end.

uip::Gradient NRUIColor::uiWindowTitlebarGradientWithLevel(int64_t level) {
    // The light stops are fixed, so the level changes this gradient only in the dark style.
    return gradientRole(hsb(0.468, 0.108, 0.176), hsb(0.453, 0.132, 0.196), unshifted(0.829, 0.013, 0.779),
                        unshifted(0.829, 0.026, 0.863), level);
}
uip::Gradient NRUIColor::uiWindowToolbarGradientWithLevel(int64_t level) {
    // Both light stops are equal, which gives a flat fill. The dark end equals the dark start of
    // the title bar gradient, so the two should change together.
    return gradientRole(hsb(0.439, 0.061, 0.151), hsb(0.468, 0.108, 0.176), unshifted(0.829, 0.013, 0.779),
                        unshifted(0.829, 0.013, 0.779), level);
}

// The same in both styles.

uip::Gradient NRUIColor::uiControlGradientWithLevel(int64_t level) {
    // The stops repeat the dark entries of uiControlNormalColorWithLevel and
    // uiControlActiveColorWithLevel; a change there has to be repeated here. Only the start
    // follows the level.
    return gradient(hsb(0.472, 0.134, 0.16), unshifted(0.562, 0.816, 0.673), level);
}
uip::Gradient NRUIColor::uiControlFontColorGradient(int64_t level) {
    // These are the dark entries of the normal and active control font roles, and here both follow
    // the level.
    return gradient(hsb(0.207, 0.3, 0.382), hsb(0.541, 0.05, 0.98), level);
}
uip::Gradient NRUIColor::uiToolbarControlGradient(int64_t level) {
    return gradient(hsb(0.439, 0.068, 0.13), hsb(0.439, 0.09, 0.09), level);
}
uip::Gradient NRUIColor::uiWelcomeControlGradientWithLevel(int64_t level) {
    // The stops match the dark welcome control roles: the start moves with the level while the end
    // stays fixed.
    return gradient(hsb(0.083, 0.017, 0.922), unshifted(0.599, 0.924, 0.925), level);
}
