#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/SerializationUtils.h"

#include <limits>

namespace vesk::storage {

namespace {

bool wrongKind(std::string& why, const std::string& key, const char* wanted) {
    return refuse(why, "key '" + key + "' is not " + wanted);
}

} // namespace

bool readInt64(const Dictionary& dictionary, const std::string& key, Int64& out, std::string& why) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        out = utils::ser::get_int64(dictionary, key); // warns and reads 0
        return true;
    }
    if (!found->second.isInteger()) return wrongKind(why, key, "an integer");
    out = *found->second.toInt64();
    return true;
}

bool readReal(const Dictionary& dictionary, const std::string& key, double& out, std::string& why) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        out = utils::ser::get_float(dictionary, key);
        return true;
    }
    if (!found->second.isReal() && !found->second.isInteger()) return wrongKind(why, key, "a number");
    out = *found->second.toDouble();
    return true;
}

bool readString(const Dictionary& dictionary, const std::string& key, std::string& out, std::string& why) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        out = utils::ser::get_string(dictionary, key);
        return true;
    }
    if (!found->second.string()) return wrongKind(why, key, "a string");
    out = *found->second.string();
    return true;
}

bool readBool(const Dictionary& dictionary, const std::string& key, bool& out, std::string& why) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        out = utils::ser::get_bool(dictionary, key);
        return true;
    }
    if (!found->second.isBool() && !found->second.isInteger()) return wrongKind(why, key, "a boolean");
    out = *found->second.toBool();
    return true;
}

namespace {

template <typename T, typename Get>
bool readContainer(const Dictionary& dictionary, const std::string& key, const T*& out, std::string& why,
                   Missing missing, const char* wanted, Get get) {
    out = nullptr;
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        if (missing == Missing::Warn) VESK_WARN("key '%s' is missing", key.c_str());
        return true;
    }
    out = get(found->second);
    return out != nullptr || wrongKind(why, key, wanted);
}

} // namespace

bool readArray(const Dictionary& dictionary, const std::string& key, const Array*& out, std::string& why,
               Missing missing) {
    return readContainer(dictionary, key, out, why, missing, "an array",
                         [](const foundation::PlistValue& v) { return v.array(); });
}

bool readDictionary(const Dictionary& dictionary, const std::string& key, const Dictionary*& out,
                    std::string& why, Missing missing) {
    return readContainer(dictionary, key, out, why, missing, "a dictionary",
                         [](const foundation::PlistValue& v) { return v.dictionary(); });
}

bool readRootDictionary(const std::string& path, foundation::PlistValue& root, std::string& why) {
    auto read = foundation::readPropertyList(path, &why, foundation::Links::Refuse);
    if (!read) return false;
    if (!read->isDictionary()) return refuse(why, "the root is not a dictionary");
    root = std::move(*read);
    return true;
}

bool writeBundleList(const foundation::PlistValue& root, const std::string& path, std::string& why) {
    return foundation::writePropertyListAtomically(root, path, &why, foundation::Links::Refuse);
}

bool writeBundleList(const std::function<void(foundation::PropertyListWriter&)>& write,
                     const std::string& path, std::string& why) {
    return foundation::writePropertyListAtomically(write, path, &why, foundation::Links::Refuse);
}

status checkBundleEntry(const Path& path, foundation::EntryKind expected) {
    const std::string problem = foundation::unexpectedEntry(path.string(), expected);
    if (problem.empty()) return true;
    VESK_WARN("damaged bundle: %s", problem.c_str());
    return PXO_ERROR(30, "The document bundle is damaged: " + problem);
}

bool readRevisionEntry(const foundation::PlistValue& entry, Int64& id, const Dictionary*& state,
                       std::string& why) {
    const Dictionary* fields = entry.dictionary();
    if (!fields) return refuse(why, "a revision entry is not a dictionary");
    // The counter that issues ids after a load starts above the largest one and must not overflow.
    if (!readInt64(*fields, "ID", id, why)) return refuse(why, "a revision entry: " + why);
    if (id < 0 || id > kLargestStoredRevisionID) return refuse(why, "a revision has no valid ID");
    if (!readDictionary(*fields, "state", state, why))
        return refuse(why, "revision " + std::to_string(id) + ": " + why);
    return true;
}

bool addNonNegative(Int64 a, Int64 b, Int64& sum) {
    if (a < 0 || b < 0 || a > std::numeric_limits<Int64>::max() - b) return false;
    sum = a + b;
    return true;
}

} // namespace vesk::storage
