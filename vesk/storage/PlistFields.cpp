/*
 * Turns property-list data into typed fields and guards how bundle files are read, written and
 * tidied. Lookups by dictionary key find the value and pass a pointer, null when the key is
 * absent, to the overloads for a single value, which funnel into readScalar or readContainer. A
 * refusal returns false with its reason in why, while an absent key counts as success. Containers
 * come back as pointers into the parsed tree, so the root has to outlive them. No state is kept
 * between calls.
 */
#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"

#include "platform/foundation/File.h"

#include <filesystem>
#include <limits>

namespace vesk::storage {

namespace {

using foundation::PlistValue;

// Returns refuse's false, so a reader can record the reason and fail in one return statement.
bool wrongKind(std::string& why, std::string_view key, const char* wanted) {
    return refuse(why, "key '" + std::string(key) + "' is not " + wanted);
}

// A string_view need not end in a null byte, hence the explicit length in the format.
void warnMissing(std::string_view key) {
    VESK_WARN("key '%.*s' is missing", static_cast<int>(key.size()), key.data());
}

// The result points into the dictionary and is valid only while that entry exists.
const PlistValue* find(const Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

// A scalar field: a missing key reads as T's zero after a warning; a value accepts does not hold
// is of the wrong kind.
template <typename T, typename Accepts, typename Convert>
bool readScalar(const PlistValue* value, std::string_view key, T& out, std::string& why, const char* wanted,
                Accepts accepts, Convert convert) {
    // Zeroed before any check, so out never keeps a stale value, even when the kind is wrong.
    out = T{};
    if (!value) {
        warnMissing(key);
        return true;
    }
    // This test must come before convert, whose lambdas dereference the result without checking
    // it.
    if (!accepts(*value)) return wrongKind(why, key, wanted);
    out = convert(*value);
    return true;
}

// Integers are accepted too, so a rate stored as the integer 44100 reads as 44100.0.
bool readReal(const PlistValue* value, std::string_view key, double& out, std::string& why) {
    return readScalar(
        value, key, out, why, "a number", [](const PlistValue& v) { return v.isReal() || v.isInteger(); },
        [](const PlistValue& v) { return *v.toDouble(); });
}

bool readString(const PlistValue* value, std::string_view key, std::string& out, std::string& why) {
    return readScalar(
        value, key, out, why, "a string", [](const PlistValue& v) { return v.string() != nullptr; },
        [](const PlistValue& v) { return *v.string(); });
}

bool readBool(const PlistValue* value, std::string_view key, bool& out, std::string& why) {
    return readScalar(
        value, key, out, why, "a boolean", [](const PlistValue& v) { return v.isBool() || v.isInteger(); },
        [](const PlistValue& v) { return *v.toBool(); });
}

// A null out has two meanings: with true the key was missing, with false the value was of another
// kind. Callers must test out before using it, even after success.
template <typename T, typename Get>
bool readContainer(const PlistValue* value, std::string_view key, const T*& out, std::string& why,
                   Missing missing, const char* wanted, Get get) {
    out = nullptr;
    if (!value) {
        if (missing == Missing::Warn) warnMissing(key);
        return true;
    }
    out = get(*value);
    // wrongKind runs only when get returned null, so why stays untouched on success.
    return out != nullptr || wrongKind(why, key, wanted);
}

} // namespace

bool readInt64(const PlistValue* value, std::string_view key, Int64& out, std::string& why) {
    return readScalar(
        value, key, out, why, "an integer", [](const PlistValue& v) { return v.isInteger(); },
        [](const PlistValue& v) { return *v.toInt64(); });
}

bool readArray(const PlistValue* value, std::string_view key, const Array*& out, std::string& why,
               Missing missing) {
    return readContainer(value, key, out, why, missing, "an array",
                         [](const PlistValue& v) { return v.array(); });
}

bool readDictionary(const PlistValue* value, std::string_view key, const Dictionary*& out, std::string& why,
                    Missing missing) {
    return readContainer(value, key, out, why, missing, "a dictionary",
                         [](const PlistValue& v) { return v.dictionary(); });
}

bool readInt64(const Dictionary& dictionary, const std::string& key, Int64& out, std::string& why) {
    return readInt64(find(dictionary, key), key, out, why);
}

bool readReal(const Dictionary& dictionary, const std::string& key, double& out, std::string& why) {
    return readReal(find(dictionary, key), key, out, why);
}

bool readString(const Dictionary& dictionary, const std::string& key, std::string& out, std::string& why) {
    return readString(find(dictionary, key), key, out, why);
}

bool readBool(const Dictionary& dictionary, const std::string& key, bool& out, std::string& why) {
    return readBool(find(dictionary, key), key, out, why);
}

bool readArray(const Dictionary& dictionary, const std::string& key, const Array*& out, std::string& why,
               Missing missing) {
    return readArray(find(dictionary, key), key, out, why, missing);
}

bool readDictionary(const Dictionary& dictionary, const std::string& key, const Dictionary*& out,
                    std::string& why, Missing missing) {
    return readDictionary(find(dictionary, key), key, out, why, missing);
}

bool readRootDictionary(const std::string& path, foundation::PlistValue& root, std::string& why) {
    // Parsed into a local first, so root keeps its old contents when the read or the root check
    // fails.
    auto read = foundation::readPropertyList(path, &why, foundation::Links::Refuse);
    if (!read || !checkRootDictionary(*read, why)) return false;
    root = std::move(*read);
    return true;
}

bool checkRootDictionary(const foundation::PlistValue& root, std::string& why) {
    return root.isDictionary() || refuse(why, "the root is not a dictionary");
}

bool readBundleList(const std::string& path, foundation::PropertyListConsumer& consumer, std::string& why) {
    return foundation::readPropertyList(path, consumer, &why, foundation::Links::Refuse);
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
    return readRevisionHead(find(*fields, "ID"), find(*fields, "state"), id, state, why);
}

bool readRevisionHead(const PlistValue* idValue, const PlistValue* stateValue, Int64& id,
                      const Dictionary*& state, std::string& why) {
    // The counter that issues ids after a load starts above the largest one and must not overflow.
    if (!readInt64(idValue, "ID", id, why)) return refuse(why, "a revision entry: " + why);
    // The bound is 2^62 - 1, so 4611686018427387903 passes and the next integer is refused. A
    // missing ID has already been read as 0 with a warning, and is accepted here.
    if (id < 0 || id > kLargestStoredRevisionID) return refuse(why, "a revision has no valid ID");
    // A wrong kind gives, for example, "revision 7: key 'state' is not a dictionary"; a missing
    // state only warns and leaves state null.
    if (!readDictionary(stateValue, "state", state, why))
        return refuse(why, "revision " + std::to_string(id) + ": " + why);
    return true;
}

void removeStaleTemporaryFiles(const Path& bundle) {
    namespace fs = std::filesystem;
    // The error code replaces exceptions. A bundle that cannot be opened ends the loop before its
    // first pass, and a failed step ends the walk early. An error set inside the body is
    // overwritten by increment, so one failed removal does not stop the rest.
    std::error_code error;
    // Links to folders are not followed, so the walk stays inside the bundle.
    for (fs::recursive_directory_iterator it(bundle.string(), error), end; !error && it != end;
         it.increment(error)) {
        // is_regular_file looks through a link at its target, so links need their own test to be
        // skipped.
        const fs::path& entry = it->path();
        if (!it->is_regular_file(error) || it->is_symlink(error) ||
            !foundation::isReplacementTemporaryName(entry.filename().string()))
            continue;
        if (fs::remove(entry, error)) utils::log::log("removed a stale temporary file: %s", entry.c_str());
    }
}

bool addNonNegative(Int64 a, Int64 b, Int64& sum) {
    // The sign tests come first because max - b would itself overflow for a negative b. Comparing
    // with max - b avoids computing an overflowing a + b: with b = 10, the largest accepted a is
    // max - 10. On refusal sum is left unchanged.
    if (a < 0 || b < 0 || a > std::numeric_limits<Int64>::max() - b) return false;
    sum = a + b;
    return true;
}

} // namespace vesk::storage
