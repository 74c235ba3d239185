/*
 * Reads typed values out of a parsed dictionary without ever failing: a missing key or a value of
 * the wrong kind gives zero, an empty string or the caller's default. Lookups go through get_val,
 * which warns about a missing key, except in the get_string that takes a default. The whole-number
 * and boolean getters share integerOf, so a caller cannot tell a stored 0 from an absent one.
 */
#include "vesk/foundation/SerializationUtils.h"

#include "vesk/foundation/Log.h"

namespace vesk::utils::ser {

namespace {

// A value of the wrong kind is damaged input: it is logged and read like a missing one.
int64_t integerOf(const Dictionary& dictionary, const std::string& key) {
    const auto* value = get_val(dictionary, key);
    // get_val has already warned, so a missing key is logged once.
    if (!value)
        return 0;
    if (const auto number = value->toInt64())
        return *number;
    VESK_WARN("WaveDocument Loader: key '%s' is not a number", key.c_str());
    return 0;
}

} // namespace

const foundation::PlistValue* get_val(const Dictionary& dictionary, const std::string& key) {
    const auto it = dictionary.find(key);
    if (it != dictionary.end())
        return &it->second;
    VESK_WARN("WaveDocument Loader: key '%s' is NULL", key.c_str());
    return nullptr;
}

std::string get_string(const Dictionary& dictionary, const std::string& key) {
    const auto* value = get_val(dictionary, key);
    if (!value)
        return "";
    if (const auto* text = value->string())
        return *text;
    VESK_WARN("WaveDocument Loader: key '%s' is not a string", key.c_str());
    return "";
}

std::string get_string(const Dictionary& dictionary, const std::string& key, std::string defaultValue) {
    // Looked up directly, not through get_val, because a missing key is expected here and gives
    // the default without a warning; a value of the wrong kind still warns.
    const auto it = dictionary.find(key);
    if (it == dictionary.end())
        return defaultValue;
    if (const auto* text = it->second.string())
        return *text;
    VESK_WARN("WaveDocument Loader: key '%s' is not a string", key.c_str());
    return defaultValue;
}

int32_t get_int(const Dictionary& dictionary, const std::string& key) {
    return static_cast<int32_t>(integerOf(dictionary, key));
}

bool get_bool(const Dictionary& dictionary, const std::string& key) { return integerOf(dictionary, key) != 0; }

uint64_t get_unsigned_long(const Dictionary& dictionary, const std::string& key) {
    // A negative number wraps round: -1 reads as 18446744073709551615.
    return static_cast<uint64_t>(integerOf(dictionary, key));
}

int64_t get_int64(const Dictionary& dictionary, const std::string& key) { return integerOf(dictionary, key); }

float get_float(const Dictionary& dictionary, const std::string& key) {
    const auto* value = get_val(dictionary, key);
    if (!value)
        return 0.0f;
    // Read as a double, not through integerOf, so that fractions survive; the cast then rounds to
    // float precision.
    if (const auto number = value->toDouble())
        return static_cast<float>(*number);
    VESK_WARN("WaveDocument Loader: key '%s' is not a number", key.c_str());
    return 0.0f;
}

} // namespace vesk::utils::ser
