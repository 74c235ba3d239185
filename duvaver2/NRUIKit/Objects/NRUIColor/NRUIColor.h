#pragma once
// The toolkit's colour value: one colour held both as hue, saturation and brightness and as red,
// green and blue, with an alpha. Every constructor fills both descriptions from one of them; a
// setter changes its one field and nothing else, and the conversions (NSColor, hexString) read the
// RGB fields. Constructors take single-precision components, so values read back carry single
// precision. A plain value: callers keep their own copy and replace it rather than share it; it may
// be read on any thread.
//
// The theme is part of this class too (its functions are defined in NRUIColorUIAdditions.cpp): a
// process-wide dark or light style, role colours per style and the brightness-level shift. Those
// answer platform colours and gradients (uip::Color, uip::Gradient), not NRUIColor values. The style
// must be chosen before any control is made: controls read their colours when they are created.

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Color.h"
#include "platform/ui/Gradient.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class NRUIColor {
public:
    // Transparent black.
    NRUIColor() = default;
    // Restores a colour archived by encodeWithCoder; a missing or non-numeric key reads as 0.
    explicit NRUIColor(const foundation::PlistValue::Dictionary& coder);
    // The seven components as numbers, narrowed to single precision, under "hue", "saturation",
    // "brightness", "red", "green", "blue" and "alpha".
    void encodeWithCoder(foundation::PlistValue::Dictionary& coder) const;

    // Components outside 0..1 are clamped, so both descriptions always name the same colour.
    static NRUIColor colorWithHueSatBriAndAlpha(float hue, float saturation, float brightness, float alpha);
    static NRUIColor colorWithRedGreenBlueAndAlpha(float red, float green, float blue, float alpha);
    // No colour for an empty text. Otherwise, trimmed and without one leading "#": six hexadecimal
    // digits, three (abc reads as aabbcc) or five equal ones (a grey); anything else is opaque black.
    static std::optional<NRUIColor> colorWithHex(const QString& text);
    // Greys come with hue 0.
    static NRUIColor colorWithNSColor(const uip::Color& color);
    // Opaque; each of red, green and blue is a whole number of 255ths below 1.
    static NRUIColor randomColor();

    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double brightness() const { return m_brightness; }
    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    void setHue(double hue) { m_hue = hue; }
    void setSaturation(double saturation) { m_saturation = saturation; }
    void setBrightness(double brightness) { m_brightness = brightness; }
    void setRed(double red) { m_red = red; }
    void setGreen(double green) { m_green = green; }
    void setBlue(double blue) { m_blue = blue; }
    void setAlpha(double alpha) { m_alpha = alpha; }

    uip::Color NSColor() const;
    // Six digits without "#", red and blue in lower case and green in upper case (white is ffFFff);
    // other code compares these texts, so the mixed case stays.
    QString hexString() const;

    // New colours with one component replaced, built from the HSB or the RGB description.
    NRUIColor colorWithNewHue(float hue) const;
    NRUIColor colorWithNewSaturation(float saturation) const;
    NRUIColor colorWithNewBrightness(float brightness) const;
    NRUIColor colorWithNewRed(float red) const;
    NRUIColor colorWithNewGreen(float green) const;
    NRUIColor colorWithNewBlue(float blue) const;
    NRUIColor colorWithNewAlpha(float alpha) const;

    // Each level step turns the hue by 7 degrees (the other way for hues strictly between 0.25 and
    // 0.75), moves saturation down and brightness up by a sixth of themselves, and wraps all three
    // into 0..1, so a brightness pushed past 1 starts again from 0. Unlike the theme's shift
    // (nsColorWithLevel) nothing is clamped.
    NRUIColor colorWithLevel(int64_t level) const;
    NRUIColor brighterColor() const { return colorWithLevel(1); }
    NRUIColor darkerColor() const { return colorWithLevel(-1); }
    // Moves hue, saturation and brightness each by a random whole number of hundredths below its
    // divergence (a fraction), up or down; the hue wraps, saturation and brightness are clamped.
    NRUIColor randomVariationWithDivergentHueSaturationAndBrightness(float hueDivergence,
                                                                     float saturationDivergence,
                                                                     float brightnessDivergence) const;

    bool operator==(const NRUIColor&) const = default;

    // A stable pastel colour for a text, the same in any letter case, from one process-wide
    // generator (NRUIColorFromStringGenerator.cpp); any thread.
    static uip::Color colorFromString(const QString& string);
    // The colour of the number's digits spelt as words, least significant first (12 is
    // "TwoLOLOne", 0 the empty text).
    static uip::Color colorFromNumber(int64_t number);

    // Theme ---------------------------------------------------------------------------------------

    // 0 is the dark style (the style at start), 1 the light one; any other value reads as dark. Only
    // stores the style: colours handed out before keep theirs.
    static void switchUIStyle(int64_t style);
    static bool isDarkUIStyle();
    static bool isLightUIStyle();

    // One level step lighter raises brightness by a sixth of itself, lowers saturation by a sixth
    // of itself (both clamped to 0..1) and turns the hue by a fifteenth of itself (the other way for
    // hues strictly between 0.25 and 0.75, wrapped into 0..1); negative levels go darker. Level 0
    // and the clear colour come back unchanged.
    static uip::Color nsColorWithLevel(const uip::Color& color, int64_t level);

    // A control state's colour: normal blended halfway toward colorWithLevel(level). In the light
    // style the lightest control colours sit at full brightness, where every lighter level is the
    // same white and the blend would leave the state looking normal; there the blend goes as many
    // levels the darker way instead.
    static uip::Color stateColorBlend(const uip::Color& normal, uip::Color (*colorWithLevel)(int64_t),
                                      int64_t level);
    // A disabled title: the blend of stateColorBlend toward the level, or in the light style, where
    // that blend barely shows, the normal title at half its opacity.
    static uip::Color disabledTextColor(const uip::Color& normal, uip::Color (*colorWithLevel)(int64_t),
                                        int64_t level);
    // A title the user must read: colorWithLevel(level), or where that does not stand out from
    // the backdrop by 3:1 (the ratio of relative luminances), the nearest level that does (the
    // lighter one first on a tie; the level itself when none does).
    static uip::Color readableColorWithLevel(const std::function<uip::Color(int64_t)>& colorWithLevel,
                                             int64_t level, const uip::Color& backdrop);
    static double contrastRatio(const uip::Color& a, const uip::Color& b);

    // Role colours of the current style, shifted by the level unless a role says otherwise.
    static uip::Color uiLabelFontColorWithLevel(int64_t level);
    static uip::Color uiLinkNormalColorWithLevel(int64_t level);
    static uip::Color uiLinkHoverColorWithLevel(int64_t level);
    static uip::Color uiLinkActiveColorWithLevel(int64_t level);
    static uip::Color uiLinkDisabledColorWithLevel(int64_t level);
    static uip::Color uiBackgroundColorWithLevel(int64_t level);
    static uip::Color uiStrokeColorWithLevel(int64_t level);
    static uip::Color uiTextFieldColorWithLevel(int64_t level);
    static uip::Color uiControlIconColorWithLevel(int64_t level);
    static uip::Color uiShadowColorWithLevel(int64_t level);
    static uip::Color uiLightBorderColorWithLevel(int64_t level);
    static uip::Color uiBorderColorWithLevel(int64_t level);
    static uip::Color uiActiveColorWithLevel(int64_t level);
    static uip::Color uiWindowActiveTitleFontColorWithLevel(int64_t level);
    static uip::Color uiWindowInactiveTitleFontColorWithLevel(int64_t level);
    static uip::Color uiWindowTitlebarHighlightColorWithLevel(int64_t level);
    static uip::Color uiWindowTitlebarBaseSeperatorColor(int64_t level);
    static uip::Color uiWindowTitlebarSecondInnerShadowColor(int64_t level);
    static uip::Color uiWelcomeWindowBackgroundColor(int64_t level);
    static uip::Color uiWelcomeFontColor(int64_t level);
    static uip::Color uiWelcomeControlIconColor(int64_t level);
    static uip::Color uiControlNormalColorWithLevel(int64_t level);
    // The dark style's active control colour ignores the level.
    static uip::Color uiControlActiveColorWithLevel(int64_t level);
    static uip::Color uiControlFontNormalColorWithLevel(int64_t level);
    static uip::Color uiControlFontActiveColorWithLevel(int64_t level);
    static uip::Color uiToolbarControlNormalColorWithLevel(int64_t level);
    static uip::Color uiToolbarControlActiveColorWithLevel(int64_t level);
    static uip::Color uiWelcomeControlNormalColorWithLevel(int64_t level);
    // The dark style's colour ignores the level.
    static uip::Color uiWelcomeControlActiveColorWithLevel(int64_t level);
    static uip::Color uiMultiButtonFontColorDisabled(int64_t level);
    static uip::Color uiMultiButtonFontColorNormal(int64_t level);
    static uip::Color uiMultiButtonFontColorHover(int64_t level);
    static uip::Color uiMultiButtonFontColorActive(int64_t level);
    // The conspicuous colour of a colour key that a view does not hold.
    static uip::Color uiErrorColorWithLevel(int64_t level);
    static uip::Color uiGreyColorWithLevel(int64_t level);
    static uip::Color uiWhiteColorWithLevel(int64_t level);
    static uip::Color uiBlackColorWithLevel(int64_t level);
    static uip::Color uiBlueColorWithLevel(int64_t level);
    static uip::Color uiGreenColorWithLevel(int64_t level);
    static uip::Color uiRedColorWithLevel(int64_t level);

    // Two-stop gradient roles, start to end.
    static uip::Gradient uiWindowTitlebarGradientWithLevel(int64_t level);
    static uip::Gradient uiWindowToolbarGradientWithLevel(int64_t level);
    static uip::Gradient uiControlGradientWithLevel(int64_t level);
    static uip::Gradient uiControlFontColorGradient(int64_t level);
    static uip::Gradient uiToolbarControlGradient(int64_t level);
    static uip::Gradient uiWelcomeControlGradientWithLevel(int64_t level);

private:
    double m_hue = 0;
    double m_saturation = 0;
    double m_brightness = 0;
    double m_red = 0;
    double m_green = 0;
    double m_blue = 0;
    double m_alpha = 0;
};
