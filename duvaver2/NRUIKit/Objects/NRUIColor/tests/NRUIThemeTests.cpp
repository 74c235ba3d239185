/*
 * Checks the theme's role colours and gradients against tables of hue, saturation and brightness,
 * with one definition for the dark and one for the light style. The style is shared by all
 * callers, so a fixture puts it back after each test, and a test has to switch it before asking
 * for a colour. The table tests compute their expectations with nsColorWithLevel, the same shift
 * the roles are compared through. They therefore show which definition a role uses and whether it
 * follows the level, while the shift itself is pinned separately by worked numbers.
 */
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <gtest/gtest.h>

#include <iterator>

using uip::Color;

namespace {

// The shift's results travel in single precision.
constexpr double kTolerance = 1e-5;

// Red, green and blue are compared because hue means nothing in a grey: two colours with
// saturation 0 and equal brightness are the same whatever hue they were built from.
void expectColorNear(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.redComponent(), expected.redComponent(), kTolerance);
    EXPECT_NEAR(actual.greenComponent(), expected.greenComponent(), kTolerance);
    EXPECT_NEAR(actual.blueComponent(), expected.blueComponent(), kTolerance);
    EXPECT_NEAR(actual.alphaComponent(), expected.alphaComponent(), kTolerance);
}

// Suits colours with some saturation and brightness, since a grey would not give back the hue it
// was built with. Alpha is not checked.
void expectHsbNear(const Color& actual, double hue, double saturation, double brightness) {
    EXPECT_NEAR(actual.hueComponent(), hue, kTolerance);
    EXPECT_NEAR(actual.saturationComponent(), saturation, kTolerance);
    EXPECT_NEAR(actual.brightnessComponent(), brightness, kTolerance);
}

// The style is set through a static method and outlives the test that switched it.
class NRUITheme : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops while the light style is on cannot
    // spoil the next one. Style 0 is also what the tests assume at their start.
    void TearDown() override { NRUIColor::switchUIStyle(0); }
};

using RoleMethod = Color (*)(int64_t);

// One style's entry as the theme's tables give it: HSB that follows the level or not, or another
// role asked with the same level.
struct Definition {
    double hue = 0, saturation = 0, brightness = 0;
    bool followsLevel = true;
    RoleMethod sameAs = nullptr;
};
constexpr Definition shifted(double h, double s, double b) {
    return {h, s, b, true, nullptr};
}
// For roles that ignore the level: the expected colour is the definition itself, whatever level is
// asked for.
constexpr Definition fixed(double h, double s, double b) {
    return {h, s, b, false, nullptr};
}
// The zeros and the flag have no effect, since expected() looks at the role pointer first.
constexpr Definition same(RoleMethod role) {
    return {0, 0, 0, true, role};
}

// The result depends on the current style when the definition names another role, because that
// role's method is called live. Switch the style before calling this. Each role named that way has
// numbers of its own in the table for the style concerned, so a wrong value there fails in its own
// row.
Color expected(const Definition& definition, int64_t level) {
    if (definition.sameAs) return definition.sameAs(level);
    const Color built = Color::hsb(definition.hue, definition.saturation, definition.brightness);
    return definition.followsLevel ? NRUIColor::nsColorWithLevel(built, level) : built;
}

// The name serves only to label failures.
struct Role {
    const char* name;
    RoleMethod method;
    Definition dark, light;
};

// The commas inside shifted(...) do not split the macro's arguments because they stand within
// parentheses. The method is used twice, as text for the name and as an address for the call.
#define ROLE(method, dark, light)                                                                            \
    Role {                                                                                                   \
#method, &NRUIColor::method, dark, light                                                             \
    }

// In the light style the four link states share one definition. The error, grey, white, black,
// blue, green and red roles have the same numbers in both styles, so switching the style leaves
// them alone.
const Role kRoles[] = {
    ROLE(uiLabelFontColorWithLevel, shifted(0.206, 0.436, 0.377), shifted(0, 0, 0)),
    ROLE(uiLinkNormalColorWithLevel, shifted(0.11, 0.474, 0.827), shifted(0.579, 0.933, 0.79)),
    ROLE(uiLinkHoverColorWithLevel, shifted(0.164, 0.577, 0.871), shifted(0.579, 0.933, 0.79)),
    ROLE(uiLinkActiveColorWithLevel, shifted(0.106, 0.718, 0.784), shifted(0.579, 0.933, 0.79)),
    ROLE(uiLinkDisabledColorWithLevel, shifted(0.114, 0.419, 0.593), shifted(0.579, 0.933, 0.79)),
    ROLE(uiBackgroundColorWithLevel, shifted(0.496, 0.053, 0.106), shifted(0.906, 0, 0.913)),
    ROLE(uiStrokeColorWithLevel, shifted(0.497, 0.078, 0.106), shifted(0.829, 0.026, 0.629)),
    ROLE(uiTextFieldColorWithLevel, shifted(0.233, 0.28, 0.407), shifted(0.89, 0, 0)),
    ROLE(uiControlIconColorWithLevel, shifted(0.457, 0.871, 0.596), shifted(0.906, 0, 0.365)),
    ROLE(uiShadowColorWithLevel, shifted(0.496, 0.053, 0.016), shifted(0.906, 0, 0.64)),
    ROLE(uiLightBorderColorWithLevel, same(&NRUIColor::uiWhiteColorWithLevel), shifted(0.906, 0, 0.791)),
    ROLE(uiBorderColorWithLevel, same(&NRUIColor::uiGreyColorWithLevel), shifted(0.906, 0, 0.491)),
    ROLE(uiActiveColorWithLevel, shifted(0.562, 0.816, 0.673), shifted(0.618, 0.974, 0.826)),
    ROLE(uiWindowActiveTitleFontColorWithLevel, shifted(0.197, 0.143, 0.584), shifted(0.829, 0.047, 0.243)),
    ROLE(uiWindowInactiveTitleFontColorWithLevel, shifted(0.202, 0.32, 0.383), shifted(0.993, 0.049, 0.651)),
    ROLE(uiWindowTitlebarHighlightColorWithLevel, shifted(0.463, 0.272, 0.347), shifted(0.829, 0.013, 0.937)),
    ROLE(uiWindowTitlebarBaseSeperatorColor, shifted(0.497, 0.095, 0.082), shifted(0.829, 0.026, 0.629)),
    ROLE(uiWindowTitlebarSecondInnerShadowColor, shifted(0.447, 0.133, 0.164), shifted(0.829, 0.013, 0.779)),
    ROLE(uiWelcomeWindowBackgroundColor, shifted(0.083, 0.017, 0.922),
         same(&NRUIColor::uiBackgroundColorWithLevel)),
    ROLE(uiWelcomeFontColor, shifted(0, 0, 0.333), same(&NRUIColor::uiLabelFontColorWithLevel)),
    ROLE(uiWelcomeControlIconColor, shifted(0.563, 0.914, 0.95),
         same(&NRUIColor::uiControlIconColorWithLevel)),
    ROLE(uiControlNormalColorWithLevel, shifted(0.472, 0.134, 0.16), shifted(0.89, 0, 1)),
    ROLE(uiControlActiveColorWithLevel, fixed(0.562, 0.816, 0.673), shifted(0.598, 0.871, 0.998)),
    ROLE(uiControlFontNormalColorWithLevel, shifted(0.207, 0.3, 0.382), shifted(0.906, 0, 0.113)),
    ROLE(uiControlFontActiveColorWithLevel, shifted(0.541, 0.05, 0.98), shifted(0.89, 0, 1)),
    ROLE(uiToolbarControlNormalColorWithLevel, shifted(0.439, 0.068, 0.13),
         same(&NRUIColor::uiControlNormalColorWithLevel)),
    ROLE(uiToolbarControlActiveColorWithLevel, shifted(0.439, 0.09, 0.09),
         same(&NRUIColor::uiControlActiveColorWithLevel)),
    ROLE(uiWelcomeControlNormalColorWithLevel, shifted(0.083, 0.017, 0.922),
         same(&NRUIColor::uiControlNormalColorWithLevel)),
    ROLE(uiWelcomeControlActiveColorWithLevel, fixed(0.599, 0.924, 0.925),
         same(&NRUIColor::uiControlActiveColorWithLevel)),
    ROLE(uiMultiButtonFontColorDisabled, shifted(0.389, 0.073, 0.181),
         same(&NRUIColor::uiWindowInactiveTitleFontColorWithLevel)),
    ROLE(uiMultiButtonFontColorNormal, shifted(0.417, 0.113, 0.338),
         same(&NRUIColor::uiControlFontNormalColorWithLevel)),
    ROLE(uiMultiButtonFontColorHover, shifted(0.417, 0.141, 0.383),
         same(&NRUIColor::uiControlFontNormalColorWithLevel)),
    ROLE(uiMultiButtonFontColorActive, shifted(0.267, 0.181, 0.561),
         same(&NRUIColor::uiControlFontActiveColorWithLevel)),
    ROLE(uiErrorColorWithLevel, shifted(0.843, 0.688, 0.78), shifted(0.843, 0.688, 0.78)),
    ROLE(uiGreyColorWithLevel, shifted(0.905, 0, 0.412), shifted(0.905, 0, 0.412)),
    ROLE(uiWhiteColorWithLevel, shifted(0.905, 0, 0.812), shifted(0.905, 0, 0.812)),
    ROLE(uiBlackColorWithLevel, shifted(0.496, 0.053, 0.016), shifted(0.496, 0.053, 0.016)),
    ROLE(uiBlueColorWithLevel, shifted(0.541734, 0.640829, 0.553893), shifted(0.541734, 0.640829, 0.553893)),
    ROLE(uiGreenColorWithLevel, shifted(0.432, 0.806, 0.647), shifted(0.432, 0.806, 0.647)),
    ROLE(uiRedColorWithLevel, shifted(0.977, 0.806, 0.767), shifted(0.977, 0.806, 0.767)),
};
// The count has to change together with the table, so a row lost in an edit stops the build
// instead of silently dropping a check.
static_assert(std::size(kRoles) == 40);

using GradientMethod = uip::Gradient (*)(int64_t);

struct GradientRole {
    const char* name;
    GradientMethod method;
    Definition darkStart, darkEnd, lightStart, lightEnd;
};

// The variable part carries four definitions in the order of the fields: dark start, dark end,
// light start, light end.
#define GRADIENT(method, ...)                                                                                \
    GradientRole {                                                                                           \
#method, &NRUIColor::method, __VA_ARGS__                                                             \
    }

// The two window gradients differ between the styles; the other four list the same pair twice. An
// end marked fixed stays put while the other end follows the level, as in
// uiControlGradientWithLevel.
const GradientRole kGradients[] = {
    GRADIENT(uiWindowTitlebarGradientWithLevel, shifted(0.468, 0.108, 0.176), shifted(0.453, 0.132, 0.196),
             fixed(0.829, 0.013, 0.779), fixed(0.829, 0.026, 0.863)),
    GRADIENT(uiWindowToolbarGradientWithLevel, shifted(0.439, 0.061, 0.151), shifted(0.468, 0.108, 0.176),
             fixed(0.829, 0.013, 0.779), fixed(0.829, 0.013, 0.779)),
    GRADIENT(uiControlGradientWithLevel, shifted(0.472, 0.134, 0.16), fixed(0.562, 0.816, 0.673),
             shifted(0.472, 0.134, 0.16), fixed(0.562, 0.816, 0.673)),
    GRADIENT(uiControlFontColorGradient, shifted(0.207, 0.3, 0.382), shifted(0.541, 0.05, 0.98),
             shifted(0.207, 0.3, 0.382), shifted(0.541, 0.05, 0.98)),
    GRADIENT(uiToolbarControlGradient, shifted(0.439, 0.068, 0.13), shifted(0.439, 0.09, 0.09),
             shifted(0.439, 0.068, 0.13), shifted(0.439, 0.09, 0.09)),
    GRADIENT(uiWelcomeControlGradientWithLevel, shifted(0.083, 0.017, 0.922), fixed(0.599, 0.924, 0.925),
             shifted(0.083, 0.017, 0.922), fixed(0.599, 0.924, 0.925)),
};
static_assert(std::size(kGradients) == 6);

// Covers both directions and zero. At -7 the brightness factor 1 - 7/6 is negative, so that level
// also exercises the stop at 0.
constexpr int64_t kLevels[] = {-7, -2, -1, 0, 1, 3};

} // namespace

TEST_F(NRUITheme, LevelShiftMatchesTheWorkedExamples) {
    const Color darkBackground = Color::hsb(0.496f, 0.053f, 0.106f);
    // Per level, brightness grows by a sixth of itself, saturation shrinks by a sixth and the hue
    // moves by a fifteenth: 0.106 * 7/6 = 0.123667, 0.053 * 5/6 = 0.044167 and 0.496 * 14/15 =
    // 0.462933.
    expectHsbNear(NRUIColor::nsColorWithLevel(darkBackground, 1), 0.462933, 0.044167, 0.123667);
    // The steps scale with the level and are not compounded: 0.106 * (1 - 2/6) = 0.070667, whereas
    // two single steps would give 0.106 * 25/36 = 0.073611.
    expectHsbNear(NRUIColor::nsColorWithLevel(darkBackground, -2), 0.562133, 0.070667, 0.070667);
    // This hue lies above three quarters, so it turns up: 0.843 * 16/15 = 0.8992.
    expectHsbNear(NRUIColor::nsColorWithLevel(Color::hsb(0.843f, 0.688f, 0.78f), 1), 0.8992, 0.573333, 0.91);
    // A grey carries no hue of its own here (hue 0 for greys): the colour itself must match.
    const Color lightBackground = NRUIColor::nsColorWithLevel(Color::hsb(0.906f, 0, 0.913f), 1);
    expectColorNear(lightBackground, Color::hsb(0.9664f, 0, 1));
    // 0.913 * 7/6 is 1.065, which stops at exactly 1.
    EXPECT_EQ(lightBackground.brightnessComponent(), 1.0f);

    // The role colours give the same values.
    expectHsbNear(NRUIColor::uiBackgroundColorWithLevel(1), 0.462933, 0.044167, 0.123667);
    expectHsbNear(NRUIColor::uiBackgroundColorWithLevel(-2), 0.562133, 0.070667, 0.070667);
    expectHsbNear(NRUIColor::uiErrorColorWithLevel(1), 0.8992, 0.573333, 0.91);
    NRUIColor::switchUIStyle(1);
    expectColorNear(NRUIColor::uiBackgroundColorWithLevel(1), Color::hsb(0.9664f, 0, 1));
}

TEST_F(NRUITheme, LevelZeroAndTheClearColourComeBackUnchanged) {
    const Color device = Color::rgb(0.2f, 0.4f, 0.6f, 0.5f);
    // Exact equality, alpha included: level 0 must not lose digits in a trip through hue,
    // saturation and brightness.
    EXPECT_EQ(NRUIColor::nsColorWithLevel(device, 0), device);
    for (int64_t level : kLevels) {
        const Color shifted = NRUIColor::nsColorWithLevel(Color::clear(), level);
        EXPECT_TRUE(shifted.isClear());
        EXPECT_EQ(shifted, Color::clear());
    }
    // A colour that merely has alpha 0 is shifted and keeps its alpha.
    const Color transparent = NRUIColor::nsColorWithLevel(Color::rgb(0.2f, 0.4f, 0.6f, 0), 1);
    EXPECT_FALSE(transparent.isClear());
    // The brightness is the largest component, 0.6, and one level up makes it 0.7.
    EXPECT_GT(transparent.brightnessComponent(), 0.6f);
    EXPECT_EQ(transparent.alphaComponent(), 0.0f);
}

TEST_F(NRUITheme, HueTurnsDownOnlyStrictlyBetweenAQuarterAndThreeQuarters) {
    const struct {
        float hue;
        double expectedAtPlusOne;
    } cases[] = {
        {0.25f, 0.25 + 0.25 / 15},       {0.75f, 0.75 + 0.75 / 15}, {0.2501f, 0.2501 - 0.2501 / 15},
        {0.7499f, 0.7499 - 0.7499 / 15}, {0.5f, 0.5 - 0.5 / 15},    {0.1f, 0.1 + 0.1 / 15},
    };
    // The direction flips abruptly at the bounds: 0.25 goes up to 0.266667, while 0.2501 goes down
    // to 0.233427.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        EXPECT_NEAR(NRUIColor::nsColorWithLevel(Color::hsb(c.hue, 0.5f, 0.5f), 1).hueComponent(),
                    c.expectedAtPlusOne, kTolerance);
    }
    // The hue step is a fraction of the hue itself, so a hue of 0 has nothing to move by at any
    // level.
    for (int64_t level : kLevels)
        EXPECT_EQ(NRUIColor::nsColorWithLevel(Color::hsb(0, 0.5f, 0.5f), level).hueComponent(), 0.0f)
            << level;
}

TEST_F(NRUITheme, BrightnessAndSaturationStopAtZeroAndOne) {
    NRUIColor::switchUIStyle(1);
    // The light definition already has brightness 1, so three levels up cannot raise it.
    EXPECT_EQ(NRUIColor::uiControlNormalColorWithLevel(3).brightnessComponent(), 1.0f);
    NRUIColor::switchUIStyle(0);
    const Color darkened = NRUIColor::nsColorWithLevel(Color::hsb(0.3f, 0.6f, 0.5f), -7);
    EXPECT_EQ(darkened.brightnessComponent(), 0.0f);
    const Color saturated = NRUIColor::nsColorWithLevel(Color::hsb(0.3f, 0.6f, 1), -3);
    // Three levels down: 0.6 * (1 + 3/6) = 0.9 for saturation and 1 * (1 - 3/6) = 0.5 for
    // brightness.
    EXPECT_NEAR(saturated.saturationComponent(), 0.9, kTolerance);
    EXPECT_NEAR(saturated.brightnessComponent(), 0.5, kTolerance);
    // 0.6 * (1 + 5/6) = 1.1 stops at 1. Brightness is still 1/6 here; in pure black the saturation
    // could no longer be read back.
    EXPECT_EQ(NRUIColor::nsColorWithLevel(Color::hsb(0.3f, 0.6f, 1), -5).saturationComponent(), 1.0f);
    for (int64_t level : {-7, -20})
        EXPECT_EQ(NRUIColor::uiRedColorWithLevel(level).brightnessComponent(), 0.0f);
}

TEST_F(NRUITheme, OnlyStyleOneIsLight) {
    // Holds before any switch, so dark is the starting style.
    EXPECT_TRUE(NRUIColor::isDarkUIStyle());
    EXPECT_FALSE(NRUIColor::isLightUIStyle());
    NRUIColor::switchUIStyle(1);
    EXPECT_FALSE(NRUIColor::isDarkUIStyle());
    EXPECT_TRUE(NRUIColor::isLightUIStyle());
    NRUIColor::switchUIStyle(2);
    EXPECT_FALSE(NRUIColor::isDarkUIStyle());
    EXPECT_FALSE(NRUIColor::isLightUIStyle());
    // A style that is neither dark nor light still takes its colours from the dark table, so the
    // light numbers need style 1 exactly.
    for (const Role& role : kRoles) {
        SCOPED_TRACE(role.name);
        expectColorNear(role.method(1), expected(role.dark, 1));
    }
}

TEST_F(NRUITheme, EveryRoleColourFollowsItsTableInBothStyles) {
    for (int64_t style : {0, 1}) {
        NRUIColor::switchUIStyle(style);
        for (const Role& role : kRoles) {
            const Definition& definition = style == 1 ? role.light : role.dark;
            for (int64_t level : kLevels) {
                // All combinations run through the same assertions, so without this label a
                // failure would not tell which role, style and level it came from.
                SCOPED_TRACE(testing::Message() << role.name << " style " << style << " level " << level);
                expectColorNear(role.method(level), expected(definition, level));
            }
        }
    }
}

TEST_F(NRUITheme, EveryGradientRoleFollowsItsTableInBothStyles) {
    for (int64_t style : {0, 1}) {
        NRUIColor::switchUIStyle(style);
        for (const GradientRole& role : kGradients) {
            const Definition& start = style == 1 ? role.lightStart : role.darkStart;
            const Definition& end = style == 1 ? role.lightEnd : role.darkEnd;
            for (int64_t level : kLevels) {
                SCOPED_TRACE(testing::Message() << role.name << " style " << style << " level " << level);
                const uip::Gradient gradient = role.method(level);
                // Must stop the test on failure, since front() and back() are undefined on an
                // empty list.
                ASSERT_EQ(gradient.stops().size(), 2u);
                EXPECT_EQ(gradient.stops().front().location, 0.0);
                EXPECT_EQ(gradient.stops().back().location, 1.0);
                expectColorNear(gradient.stops().front().color, expected(start, level));
                expectColorNear(gradient.stops().back().color, expected(end, level));
            }
        }
    }
}

TEST_F(NRUITheme, LevelIgnoringRolesDoNotChangeWithTheLevel) {
    // Runs in the dark style, where both roles have a fixed definition.
    for (int64_t level : kLevels) {
        EXPECT_EQ(NRUIColor::uiControlActiveColorWithLevel(level),
                  NRUIColor::uiControlActiveColorWithLevel(0));
        EXPECT_EQ(NRUIColor::uiWelcomeControlActiveColorWithLevel(level),
                  NRUIColor::uiWelcomeControlActiveColorWithLevel(0));
    }
    NRUIColor::switchUIStyle(1);
    // In the light style the same role follows the level: its brightness 0.998 drops to 0.831667
    // at -1.
    EXPECT_NE(NRUIColor::uiControlActiveColorWithLevel(-1), NRUIColor::uiControlActiveColorWithLevel(0));
    const uip::Gradient toolbar = NRUIColor::uiWindowToolbarGradientWithLevel(2);
    // Both ends have the same fixed light definition, so the gradient is flat and ignores the
    // level 2 asked for.
    EXPECT_EQ(toolbar.stops().front().color, toolbar.stops().back().color);
}
