#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/SerializationUtils.h"

#include <limits>

namespace vesk::storage {

bool readInt64(const Dictionary& dictionary, const std::string& key, Int64& out) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        out = utils::ser::get_int64(dictionary, key); // warns and reads 0
        return true;
    }
    if (!found->second.isInteger())
        return false;
    out = *found->second.toInt64();
    return true;
}

bool readReal(const Dictionary& dictionary, const std::string& key, double& out) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        out = utils::ser::get_float(dictionary, key);
        return true;
    }
    if (!found->second.isReal() && !found->second.isInteger())
        return false;
    out = *found->second.toDouble();
    return true;
}

bool readArray(const Dictionary& dictionary, const std::string& key, const Array*& out) {
    out = nullptr;
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        VESK_WARN("key '%s' is missing", key.c_str());
        return true;
    }
    out = found->second.array();
    return out != nullptr;
}

bool readDictionary(const Dictionary& dictionary, const std::string& key, const Dictionary*& out) {
    out = nullptr;
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        VESK_WARN("key '%s' is missing", key.c_str());
        return true;
    }
    out = found->second.dictionary();
    return out != nullptr;
}

bool addNonNegative(Int64 a, Int64 b, Int64& sum) {
    if (a < 0 || b < 0 || a > std::numeric_limits<Int64>::max() - b)
        return false;
    sum = a + b;
    return true;
}

} // namespace vesk::storage
