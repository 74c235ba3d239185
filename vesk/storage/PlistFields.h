// Reading and writing the property lists of a document bundle with the checks a file from disk
// needs: a missing key reads as 0 (with the getters' warning), a value of the wrong kind is a
// damaged file. Serves the clip state, index and history loaders.
#pragma once

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListReader.h"
#include "platform/foundation/PropertyListWriter.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::storage {

using Dictionary = foundation::PlistValue::Dictionary;
using Array = foundation::PlistValue::Array;

// Each returns false when the key holds a value of another kind, with why naming the key and
// the kind wanted. A missing key reads as 0, "" or false after a warning.
bool readInt64(const Dictionary& dictionary, const std::string& key, Int64& out, std::string& why);
bool readReal(const Dictionary& dictionary, const std::string& key, double& out, std::string& why);
bool readString(const Dictionary& dictionary, const std::string& key, std::string& out, std::string& why);
// A boolean, or an integer that is true when not 0.
bool readBool(const Dictionary& dictionary, const std::string& key, bool& out, std::string& why);
// A missing key gives nullptr and true (after a warning, unless quiet).
enum class Missing { Warn, Quiet };
bool readArray(const Dictionary& dictionary, const std::string& key, const Array*& out, std::string& why,
               Missing missing = Missing::Warn);
bool readDictionary(const Dictionary& dictionary, const std::string& key, const Dictionary*& out,
                    std::string& why, Missing missing = Missing::Warn);

// The same rules for the value of one key met on its own, as a reader that walks a list meets it
// (nullptr when the key is missing). Beside integers they look only at a value's kind, so such a
// reader may hand them an empty value of the kind it walked past.
bool readInt64(const foundation::PlistValue* value, std::string_view key, Int64& out, std::string& why);
bool readArray(const foundation::PlistValue* value, std::string_view key, const Array*& out, std::string& why,
               Missing missing = Missing::Warn);
bool readDictionary(const foundation::PlistValue* value, std::string_view key, const Dictionary*& out,
                    std::string& why, Missing missing = Missing::Warn);

// Records why a stored value was refused; always false.
inline bool refuse(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// Reads a property-list file of a bundle whose root must be a dictionary; false (with why)
// otherwise, also for a link or special file at path.
bool readRootDictionary(const std::string& path, foundation::PlistValue& root, std::string& why);
// The same check for a root met on its own.
bool checkRootDictionary(const foundation::PlistValue& root, std::string& why);
// Walks a property-list file of a bundle with consumer, never through a link or special file.
// False when the list is refused (why says so, naming path) or the consumer stopped the walk (why
// is then left as it was).
bool readBundleList(const std::string& path, foundation::PropertyListConsumer& consumer, std::string& why);
// Writes a property-list file of a bundle atomically, never through a link at path.
bool writeBundleList(const foundation::PlistValue& root, const std::string& path, std::string& why);
// The same for a list streamed element by element, never held whole.
bool writeBundleList(const std::function<void(foundation::PropertyListWriter&)>& write,
                     const std::string& path, std::string& why);

// Removes the temporary files that property-list writes cut short (a save killed mid-way) left
// anywhere inside a bundle; nothing else, and nothing reached through a link. Only the holder of
// the bundle's lock may call it: another writer's temporary files are then in no use.
void removeStaleTemporaryFiles(const Path& bundle);

// Refuses an entry of a bundle that exists but is not of the expected kind: a symbolic link, a
// FIFO or a device is never followed or opened. The error names the entry.
[[nodiscard]] status checkBundleEntry(const Path& path, foundation::EntryKind expected);

// The sample rates a stored format may have; beyond them a rate is a damaged value.
inline constexpr double kLargestStoredSampleRate = 768000.0;

// Stored ids leave room for every id a clip or buffer may still issue after the load.
inline constexpr Int64 kLargestStoredRevisionID = std::numeric_limits<Int64>::max() / 2;

// The common head of a stored revision entry: a dictionary with an "ID" from 0 to
// kLargestStoredRevisionID and an optional "state" dictionary (nullptr when missing).
bool readRevisionEntry(const foundation::PlistValue& entry, Int64& id, const Dictionary*& state,
                       std::string& why);
// The same from the entry's "ID" and "state" values (nullptr when missing).
bool readRevisionHead(const foundation::PlistValue* idValue, const foundation::PlistValue* stateValue,
                      Int64& id, const Dictionary*& state, std::string& why);

// The keys of an ordered map, in order.
template <typename Map> std::vector<typename Map::key_type> keysOf(const Map& map) {
    std::vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

// a + b when it fits in Int64 and both are non-negative.
bool addNonNegative(Int64 a, Int64 b, Int64& sum);

} // namespace vesk::storage
