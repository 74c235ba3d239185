// Property lists: a value tree read from XML or binary files and written as XML, atomically.
// Values are plain copyable data; the functions keep no state and may be called from any thread.
#pragma once

#include "platform/foundation/File.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace foundation {

class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;
    using Data = std::vector<uint8_t>;

    PlistValue() : m_value(Dictionary{}) {}
    PlistValue(bool v) : m_value(v) {}
    PlistValue(int v) : m_value(int64_t(v)) {}
    PlistValue(int64_t v) : m_value(v) {}
    PlistValue(double v) : m_value(v) {}
    PlistValue(const char* v) : m_value(std::string(v)) {}
    PlistValue(std::string v) : m_value(std::move(v)) {}
    PlistValue(Data v) : m_value(std::move(v)) {}
    PlistValue(Array v) : m_value(std::move(v)) {}
    PlistValue(Dictionary v) : m_value(std::move(v)) {}

    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isInteger() const { return std::holds_alternative<int64_t>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isString() const { return std::holds_alternative<std::string>(m_value); }
    bool isData() const { return std::holds_alternative<Data>(m_value); }
    bool isArray() const { return std::holds_alternative<Array>(m_value); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(m_value); }

    // Typed access; nullptr when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
    const Data* data() const { return std::get_if<Data>(&m_value); }
    Array* array() { return std::get_if<Array>(&m_value); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_value); }

    // Numeric views with the platform's number conversions (bool is 0 or 1, reals truncate);
    // std::nullopt for values that are not numbers.
    std::optional<int64_t> toInt64() const {
        if (const auto* v = std::get_if<int64_t>(&m_value)) return *v;
        return convertedToInt64();
    }
    std::optional<double> toDouble() const;
    std::optional<bool> toBool() const;

    // The member at key of a dictionary, or nullptr (also for non-dictionaries).
    const PlistValue* find(const std::string& key) const;

    bool operator==(const PlistValue&) const = default;

private:
    std::optional<int64_t> convertedToInt64() const;

    std::variant<bool, int64_t, double, std::string, Data, Array, Dictionary> m_value;
};

// What a read list may hold: lists come in bundles users receive, so deeper nesting, more objects
// or more expanded bytes (binary lists share objects) than these bounds make it damaged.
inline constexpr int kPlistMaxDepth = 64;
inline constexpr size_t kPlistObjectsPerByte = 1;
inline constexpr size_t kPlistExpansionPerByte = 4;
inline constexpr size_t kPlistSmallListAllowance = 4096;

// Reads an XML or binary property list as a value tree, built from the walk of
// PropertyListReader.h, in time linear in its size. On failure returns nullopt
// and, when error is given, a sentence saying why (missing file, not a property list, too deep...).
// A FIFO or device at path is refused without waiting; with Links::Refuse so is a symbolic link.
std::optional<PlistValue> readPropertyList(const std::string& path, std::string* error = nullptr,
                                           Links links = Links::Follow);
std::optional<PlistValue> parsePropertyList(const std::vector<char>& bytes, std::string* error = nullptr);

// The XML text of a value.
std::string toXmlPropertyList(const PlistValue& value);

// Writes the value as XML to a temporary file beside path, flushes it and renames it over path.
// On failure the file at path is untouched, false is returned and error says why.
bool writePropertyListAtomically(const PlistValue& value, const std::string& path,
                                 std::string* error = nullptr, Links links = Links::Follow);

} // namespace foundation
