#include "platform/foundation/PropertyList.h"

#include "platform/foundation/File.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace foundation {

namespace {

// Dates are seconds since 2001-01-01; nothing we store is a date, so a read one becomes a real.
constexpr double kSecondsPerMicro = 1e-6;

struct PlistDeleter {
    void operator()(plist_t node) const {
        if (node)
            plist_free(node);
    }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

std::optional<PlistValue> fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        // Stored as 64 bits; negative numbers come back in two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PlistValue(static_cast<int64_t>(value));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PlistValue(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        return PlistValue(seconds + micros * kSecondsPerMicro);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PlistValue(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        PlistValue::Data data;
        if (bytes)
            data.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
        return PlistValue(std::move(data));
    }
    case PLIST_ARRAY: {
        PlistValue::Array array;
        const uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(node, i));
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto value = fromNode(item);
            if (!value || !key) {
                std::free(key);
                std::free(iterator);
                return std::nullopt;
            }
            dictionary.insert_or_assign(key, std::move(*value));
            std::free(key);
        }
        std::free(iterator);
        return PlistValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

plist_t toNode(const PlistValue& value) {
    if (value.isBool())
        return plist_new_bool(*value.toBool() ? 1 : 0);
    if (value.isInteger())
        return plist_new_uint(static_cast<uint64_t>(*value.toInt64())); // written back as signed
    if (value.isReal())
        return plist_new_real(*value.toDouble());
    if (const auto* text = value.string())
        return plist_new_string(text->c_str());
    if (const auto* data = value.data())
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    if (const auto* array = value.array()) {
        plist_t node = plist_new_array();
        for (const auto& item : *array)
            plist_array_append_item(node, toNode(item));
        return node;
    }
    plist_t node = plist_new_dict();
    for (const auto& [key, item] : *value.dictionary())
        plist_dict_set_item(node, key.c_str(), toNode(item));
    return node;
}

} // namespace

std::optional<int64_t> PlistValue::toInt64() const {
    if (const auto* v = std::get_if<int64_t>(&m_value))
        return *v;
    if (const auto* v = std::get_if<bool>(&m_value))
        return *v ? 1 : 0;
    if (const auto* v = std::get_if<double>(&m_value)) {
        // Out-of-range reals saturate instead of invoking undefined behaviour.
        if (std::isnan(*v))
            return 0;
        if (*v >= 9223372036854775807.0)
            return std::numeric_limits<int64_t>::max();
        if (*v <= -9223372036854775808.0)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*v);
    }
    return std::nullopt;
}

std::optional<double> PlistValue::toDouble() const {
    if (const auto* v = std::get_if<double>(&m_value))
        return *v;
    if (const auto* v = std::get_if<int64_t>(&m_value))
        return static_cast<double>(*v);
    if (const auto* v = std::get_if<bool>(&m_value))
        return *v ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<bool> PlistValue::toBool() const {
    if (const auto* v = std::get_if<bool>(&m_value))
        return *v;
    if (const auto* v = std::get_if<int64_t>(&m_value))
        return *v != 0;
    if (const auto* v = std::get_if<double>(&m_value))
        return *v != 0.0;
    return std::nullopt;
}

const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* dictionary = this->dictionary();
    if (!dictionary)
        return nullptr;
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

std::optional<PlistValue> parsePropertyList(const std::vector<char>& bytes, std::string* error) {
    if (bytes.empty()) {
        setError(error, "the file is empty");
        return std::nullopt;
    }
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        setError(error, "the file is too large for a property list");
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistHandle root(raw);
    if (!root) {
        setError(error, "the data is not a property list");
        return std::nullopt;
    }
    auto value = fromNode(root.get());
    if (!value)
        setError(error, "the property list holds a value of an unknown kind");
    return value;
}

std::optional<PlistValue> readPropertyList(const std::string& path, std::string* error) {
    File file;
    if (!file.open(path, File::Mode::Read)) {
        setError(error, "cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const int64_t size = file.size();
    if (size < 0) {
        setError(error, "cannot read " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        setError(error, path + " is too large for a property list");
        return std::nullopt;
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    const ssize_t read = file.readAt(0, bytes.data(), bytes.size());
    if (read < 0) {
        setError(error, "cannot read " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(read));
    std::string why;
    auto value = parsePropertyList(bytes, &why);
    if (!value)
        setError(error, path + ": " + why);
    return value;
}

std::string toXmlPropertyList(const PlistValue& value) {
    PlistHandle root(toNode(value));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string text(xml ? xml : "", xml ? length : 0);
    if (xml)
        plist_to_xml_free(xml);
    return text;
}

bool writePropertyListAtomically(const PlistValue& value, const std::string& path, std::string* error) {
    const std::string xml = toXmlPropertyList(value);
    if (xml.empty()) {
        setError(error, "cannot turn the value into a property list");
        return false;
    }
    if (!writeFileAtomically(path, xml.data(), xml.size())) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace foundation
