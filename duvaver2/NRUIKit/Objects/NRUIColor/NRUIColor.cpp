/*
 * Keeps one colour in two parallel descriptions, HSB and RGB, and builds, alters and archives it.
 * Hex text, random draws and single-component changes end in one of two factories, which clamp one
 * description and derive the other through uip::Color. The archive constructor and
 * colorWithNSColor instead copy all seven values as they find them. The level shift and the random
 * variation work out new HSB values and hand them to the HSB factory. These operations return new
 * colours and leave the receiver unchanged.
 */
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// The order must match the field arrays in the archive constructor and in encodeWithCoder, which
// pair keys and fields by index.
constexpr const char* kArchiveKeys[] = {"hue", "saturation", "brightness", "red", "green", "blue", "alpha"};

float unit(float value) {
    return static_cast<float>(NRUIClamf(value, 0, 1));
}

// A whole number of hundredths below the divergence to draw from; at least 1 (a draw of 0).
uint32_t hundredths(float divergence) {
    const float count = std::trunc(divergence * 100);
    // Written as a negated test so that NaN also lands here. A result of 0 would make the caller's
    // modulus undefined, and 1 makes it draw 0, so a negative divergence or one below 0.01 changes
    // nothing.
    if (!(count >= 1)) return 1;
    // The float literal rounds to 2 to the power 32, so whatever passes on to the cast fits 32
    // bits; casting a larger float would be undefined.
    return count >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(count);
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Six or three hex digits, or five copies of one digit. Checked by hand: a regular expression's
// first match costs the window's first appearance a millisecond.
bool isHexColorText(const QString& digits) {
    // Empty text passes this test, but its length of 0 is then refused by the switch.
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return false;
    switch (digits.size()) {
    case 6:
    case 3:
        return true;
    case 5:
        // The count is case-sensitive, so "aaaaa" passes and "aaAaa" does not.
        return digits.count(digits.front()) == 5;
    default:
        return false;
    }
}

} // namespace

// Neither description is recomputed from the other and nothing is clamped, so an archive whose HSB
// and RGB disagree is restored that way.
NRUIColor::NRUIColor(const foundation::PlistValue::Dictionary& coder) {
    double* fields[] = {&m_hue, &m_saturation, &m_brightness, &m_red, &m_green, &m_blue, &m_alpha};
    for (size_t i = 0; i < std::size(kArchiveKeys); ++i) {
        const auto found = coder.find(kArchiveKeys[i]);
        const double value = found == coder.end() ? 0 : found->second.toDouble().value_or(0);
        *fields[i] = static_cast<float>(value);
    }
}

void NRUIColor::encodeWithCoder(foundation::PlistValue::Dictionary& coder) const {
    const double fields[] = {m_hue, m_saturation, m_brightness, m_red, m_green, m_blue, m_alpha};
    // Setters store full doubles, so narrowing here can make a restored colour compare unequal to
    // the one that was archived.
    for (size_t i = 0; i < std::size(kArchiveKeys); ++i)
        coder[kArchiveKeys[i]] = static_cast<double>(static_cast<float>(fields[i]));
}

// The HSB fields keep the clamped arguments instead of being read back from the RGB result. A grey
// made with hue 0.6 and saturation 0 therefore still remembers 0.6 for a later
// colorWithNewSaturation.
NRUIColor NRUIColor::colorWithHueSatBriAndAlpha(float hue, float saturation, float brightness, float alpha) {
    NRUIColor color;
    color.m_hue = unit(hue);
    color.m_saturation = unit(saturation);
    color.m_brightness = unit(brightness);
    color.m_alpha = unit(alpha);
    const uip::Color rgb = uip::Color::hsb(hue, saturation, brightness, alpha);
    color.m_red = rgb.redComponent();
    color.m_green = rgb.greenComponent();
    color.m_blue = rgb.blueComponent();
    return color;
}

// Here RGB is what the caller gave and HSB is derived, so the hue of a grey is whatever uip::Color
// reports, not one it had earlier.
NRUIColor NRUIColor::colorWithRedGreenBlueAndAlpha(float red, float green, float blue, float alpha) {
    NRUIColor color;
    color.m_red = unit(red);
    color.m_green = unit(green);
    color.m_blue = unit(blue);
    color.m_alpha = unit(alpha);
    const uip::Color rgb = uip::Color::rgb(red, green, blue, alpha);
    color.m_hue = rgb.hueComponent();
    color.m_saturation = rgb.saturationComponent();
    color.m_brightness = rgb.brightnessComponent();
    return color;
}

std::optional<NRUIColor> NRUIColor::colorWithHex(const QString& text) {
    // Tested before trimming: text of blanks only, or a lone "#", gets past this and ends as
    // opaque black.
    if (text.isEmpty()) return std::nullopt;
    QString digits = text.trimmed();
    if (digits.startsWith('#')) digits.remove(0, 1);
    if (!isHexColorText(digits)) return colorWithRedGreenBlueAndAlpha(0, 0, 0, 1);
    // Cannot fail or overflow: the digits are already checked, and six of them fill 24 bits.
    const uint value = digits.toUInt(nullptr, 16);
    uint red, green, blue;
    if (digits.size() == 6) {
        red = (value >> 16) & 0xFF;
        green = (value >> 8) & 0xFF;
        blue = value & 0xFF;
    } else if (digits.size() == 3) {
        // Multiplying by 17 repeats a hex digit: a is 10, and 10 * 17 = 170 = 0xaa.
        red = ((value >> 8) & 0xF) * 17;
        green = ((value >> 4) & 0xF) * 17;
        blue = (value & 0xF) * 17;
    } else {
        // All five digits are equal, so the lowest one is enough: 88888 gives 8 * 17 = 136 in each
        // channel.
        red = green = blue = (value & 0xF) * 17;
    }
    return colorWithRedGreenBlueAndAlpha(red / 255.0f, green / 255.0f, blue / 255.0f, 1);
}

NRUIColor NRUIColor::colorWithNSColor(const uip::Color& platformColor) {
    NRUIColor color;
    color.m_red = platformColor.redComponent();
    color.m_green = platformColor.greenComponent();
    color.m_blue = platformColor.blueComponent();
    color.m_hue = platformColor.hueComponent();
    color.m_saturation = platformColor.saturationComponent();
    color.m_brightness = platformColor.brightnessComponent();
    color.m_alpha = platformColor.alphaComponent();
    return color;
}

NRUIColor NRUIColor::randomColor() {
    // The remainder runs from 0 to 254, so a channel reaches 254/255 at most and pure white is not
    // drawn.
    const auto channel = [] { return static_cast<float>(arc4random() % 255) / 255.0f; };
    const float red = channel(), green = channel(), blue = channel();
    return colorWithRedGreenBlueAndAlpha(red, green, blue, 1);
}

uip::Color NRUIColor::NSColor() const {
    return uip::Color::rgb(m_red, m_green, m_blue, m_alpha);
}

QString NRUIColor::hexString() const {
    // Just below 256, so that 1.0 still truncates to 255.
    const auto byte = [](double component) {
        const double scaled = component * 255.99989318847656;
        // The setters do not clamp, so the range is enforced here before the cast to int; NaN
        // fails the first test and becomes 0. Channels made from n/255 come back as n: 128/255
        // scales to about 128.5 and truncates to 128.
        return !(scaled > 0) ? 0 : scaled >= 255 ? 255 : static_cast<int>(scaled);
    };
    return QString::asprintf("%02x%02X%02x", byte(m_red), byte(m_green), byte(m_blue));
}

// The three HSB replacements rebuild RGB from the stored HSB fields, so an earlier setRed,
// setGreen or setBlue is lost in the result.
NRUIColor NRUIColor::colorWithNewHue(float hue) const {
    return colorWithHueSatBriAndAlpha(hue, m_saturation, m_brightness, m_alpha);
}
NRUIColor NRUIColor::colorWithNewSaturation(float saturation) const {
    return colorWithHueSatBriAndAlpha(m_hue, saturation, m_brightness, m_alpha);
}
NRUIColor NRUIColor::colorWithNewBrightness(float brightness) const {
    return colorWithHueSatBriAndAlpha(m_hue, m_saturation, brightness, m_alpha);
}
// The RGB replacements work the other way round: HSB is derived afresh, and an earlier setHue,
// setSaturation or setBrightness is lost.
NRUIColor NRUIColor::colorWithNewRed(float red) const {
    return colorWithRedGreenBlueAndAlpha(red, m_green, m_blue, m_alpha);
}
NRUIColor NRUIColor::colorWithNewGreen(float green) const {
    return colorWithRedGreenBlueAndAlpha(m_red, green, m_blue, m_alpha);
}
NRUIColor NRUIColor::colorWithNewBlue(float blue) const {
    return colorWithRedGreenBlueAndAlpha(m_red, m_green, blue, m_alpha);
}
// Alpha belongs to both descriptions but goes through the RGB factory, so a grey does not keep a
// hue stored in it.
NRUIColor NRUIColor::colorWithNewAlpha(float alpha) const {
    return colorWithRedGreenBlueAndAlpha(m_red, m_green, m_blue, alpha);
}

NRUIColor NRUIColor::colorWithLevel(int64_t level) const {
    // Returning the colour itself keeps its exact doubles and any field changed by a setter; a
    // rebuild would lose both.
    if (level == 0) return *this;
    // The single-precision value nearest 7/360: one 7-degree step around the colour circle.
    float hueStep = 0.019444445f;
    if (m_hue > 0.25 && m_hue < 0.75) hueStep = -hueStep;
    // Both steps are fractions of the starting colour, so levels do not add up over repeated
    // calls. Brightness 0.6 gives 0.8 at level 2, but two calls at level 1 give 0.7 and then about
    // 0.817.
    const float saturationStep = static_cast<float>(m_saturation / 6);
    const float brightnessStep = static_cast<float>(m_brightness / 6);
    const float steps = static_cast<float>(level);
    const auto wrapped = [](double value) {
        return static_cast<float>(NRUIRollOverf(static_cast<float>(value), 0, 1));
    };
    return colorWithHueSatBriAndAlpha(wrapped(m_hue + hueStep * steps),
                                      wrapped(m_saturation - saturationStep * steps),
                                      wrapped(m_brightness + brightnessStep * steps), m_alpha);
}

NRUIColor NRUIColor::randomVariationWithDivergentHueSaturationAndBrightness(
    float hueDivergence, float saturationDivergence, float brightnessDivergence) const {
    // The remainders 51 to 99 are negative, so 49 draws in 100 go down and 51 go up.
    const auto sign = [] { return arc4random() % 100 > 50 ? -1.0f : 1.0f; };
    const float hueSign = sign(), saturationSign = sign(), brightnessSign = sign();
    const auto step = [](float sign, float divergence) {
        // A divergence of 0.25 draws 0 to 24, so the step is at most 0.24.
        return sign * static_cast<float>(arc4random() % hundredths(divergence)) / 100.0f;
    };
    const float hueStep = step(hueSign, hueDivergence);
    const float saturationStep = step(saturationSign, saturationDivergence);
    const float brightnessStep = step(brightnessSign, brightnessDivergence);
    // Hue is a circle and may wrap; saturation and brightness are clamped below, since wrapping
    // would turn a small step past 1 into a jump to near 0.
    const float hue = static_cast<float>(NRUIRollOverf(static_cast<float>(m_hue + hueStep), 0, 1));
    const float saturation = unit(static_cast<float>(m_saturation + saturationStep));
    const float brightness = unit(static_cast<float>(m_brightness + brightnessStep));
    return colorWithHueSatBriAndAlpha(hue, saturation, brightness, m_alpha);
}
