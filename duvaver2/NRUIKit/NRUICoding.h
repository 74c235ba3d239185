#pragma once
// Reading the toolkit's keyed archives (property-list dictionaries written by encodeWithCoder):
// interface files may lack keys or hold values of another kind, which read as nothing.

#include "platform/foundation/PropertyList.h"

#include <optional>

// The number under key, or none when the key is missing or holds no number.
inline std::optional<double> NRUIDecodedNumber(const foundation::PlistValue::Dictionary& coder,
                                               const char* key) {
    const auto found = coder.find(key);
    return found == coder.end() ? std::nullopt : found->second.toDouble();
}

// The dictionary under key, or null.
inline const foundation::PlistValue::Dictionary*
NRUIDecodedDictionary(const foundation::PlistValue::Dictionary& coder, const char* key) {
    const auto found = coder.find(key);
    return found == coder.end() ? nullptr : found->second.dictionary();
}
