// Typed reads of one value from a loaded property-list dictionary, for the loaders of the
// engine's files. A missing key is not an error: it is logged and read as 0, false or "".
// Stateless; callable from any thread.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <string>

namespace vesk::utils::ser {

using Dictionary = foundation::PlistValue::Dictionary;

// The stored value, or nullptr after a warning naming the key.
const foundation::PlistValue* get_val(const Dictionary& dictionary, const std::string& key);

std::string get_string(const Dictionary& dictionary, const std::string& key);
// The default, silently, when the key is missing.
std::string get_string(const Dictionary& dictionary, const std::string& key, std::string defaultValue);
int32_t get_int(const Dictionary& dictionary, const std::string& key);
// True when the stored integer value is not 0.
bool get_bool(const Dictionary& dictionary, const std::string& key);
uint64_t get_unsigned_long(const Dictionary& dictionary, const std::string& key);
int64_t get_int64(const Dictionary& dictionary, const std::string& key);
float get_float(const Dictionary& dictionary, const std::string& key);

} // namespace vesk::utils::ser
