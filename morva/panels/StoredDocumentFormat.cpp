/*
 * Reads the three stored format values through a lookup, judges them as one format, and clears
 * those that fail. The same builder serves both readings: once over the live defaults, then once
 * per key over that key's stored value and the registered others. Whatever cannot be read becomes
 * 0, which the validity rule refuses, so absent and malformed values need no path of their own.
 */
#include "morva/panels/StoredDocumentFormat.h"

#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/RegisteredDefaults.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace {

constexpr double kMaxDocumentSampleRate = 384000;
const char* const kFormatKeys[] = {MorvaDefaultsKeys::kDocumentSampleRate,
                                   MorvaDefaultsKeys::kDocumentChannelCount,
                                   MorvaDefaultsKeys::kDocumentBitDepth};

using Lookup = std::function<std::optional<foundation::PlistValue>(const std::string& key)>;

// Saturated, so a huge stored count cannot wrap into a valid one.
vesk::Int32 toInt32(int64_t value) {
    return static_cast<vesk::Int32>(std::clamp<int64_t>(value, std::numeric_limits<vesk::Int32>::min(),
                                                        std::numeric_limits<vesk::Int32>::max()));
}

// Whole bytes only: a depth of 24 gives 3, 20 gives 2, and anything from 0 to 7 gives 0, which is
// then refused.
vesk::AudioFormat formatOf(const Lookup& value) {
    const auto number = [&](const char* key) { return value(key).value_or(foundation::PlistValue(0.0)); };
    return vesk::AudioFormat{
        static_cast<float>(number(MorvaDefaultsKeys::kDocumentSampleRate).toDouble().value_or(0.0)),
        toInt32(number(MorvaDefaultsKeys::kDocumentChannelCount).toInt64().value_or(0)),
        toInt32(number(MorvaDefaultsKeys::kDocumentBitDepth).toInt64().value_or(0) / 8),
    };
}

std::string describe(const foundation::PlistValue& value) {
    // Integers are written in full, since %g keeps six significant digits and would turn 1234567
    // into 1.23457e+06.
    if (const auto integer = value.isInteger() ? value.toInt64() : std::nullopt)
        return std::to_string(*integer);
    if (const auto real = value.toDouble()) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", *real);
        return text;
    }
    // Only the start of a stored text: it may be of any length and hold anything.
    return value.string() ? "\u201C" + vesk::utils::str::excerpt(*value.string(), 40) + "\u201D"
                          : std::string("a value that is no number");
}

} // namespace

vesk::AudioFormat storedDocumentFormat(const foundation::UserDefaults& defaults) {
    return formatOf([&](const std::string& key) { return defaults.objectForKey(key); });
}

// A NaN rate fails as well, since it compares false with both bounds.
bool isValidDocumentFormat(const vesk::AudioFormat& format) {
    return format.bytePerSample >= 1 && format.bytePerSample <= 4 && format.sampleRate > 0 &&
           format.sampleRate <= kMaxDocumentSampleRate && format.channelCount >= 1 &&
           format.channelCount <= 6;
}

std::vector<std::string> setAsideInvalidDocumentFormat(foundation::UserDefaults& defaults) {
    std::vector<std::string> setAside;
    if (isValidDocumentFormat(storedDocumentFormat(defaults))) return setAside;
    const foundation::PlistValue::Dictionary registered = morvaRegisteredDefaults();
    for (const char* key : kFormatKeys) {
        const auto stored = defaults.objectForKey(key);
        if (!stored) continue;
        // Each key is tried with registered values for the other two, so one bad value does not
        // condemn its neighbours: with a stored rate of 0 and 2 channels, only the rate goes,
        // provided the registered values are valid themselves.
        const auto alone = formatOf([&](const std::string& asked) -> std::optional<foundation::PlistValue> {
            if (asked == key) return stored;
            const auto it = registered.find(asked);
            return it == registered.end() ? std::nullopt : std::optional(it->second);
        });
        if (isValidDocumentFormat(alone)) continue;
        defaults.removeObjectForKey(key);
        setAside.push_back(std::string(key) + " = " + describe(*stored));
    }
    return setAside;
}
