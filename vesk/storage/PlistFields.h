// Reading fields of stored property lists with the checks a file from disk needs: a missing key
// reads as 0 (with the getters' warning), a value of the wrong kind is a damaged file.
// Private to vesk_storage.
#pragma once

#include "platform/foundation/PropertyList.h"
#include "vesk/foundation/Types.h"

#include <string>

namespace vesk::storage {

using Dictionary = foundation::PlistValue::Dictionary;
using Array = foundation::PlistValue::Array;

// Each returns false when the key holds a value of another kind.
bool readInt64(const Dictionary& dictionary, const std::string& key, Int64& out);
bool readReal(const Dictionary& dictionary, const std::string& key, double& out);
// A missing key gives nullptr (after a warning) and true.
bool readArray(const Dictionary& dictionary, const std::string& key, const Array*& out);
bool readDictionary(const Dictionary& dictionary, const std::string& key, const Dictionary*& out);

// Records why a stored value was refused; always false.
inline bool refuse(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// a + b when it fits in Int64 and both are non-negative.
bool addNonNegative(Int64 a, Int64 b, Int64& sum);

} // namespace vesk::storage
