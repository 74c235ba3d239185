#include "platform/foundation/PropertyList.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyListWriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace foundation {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

void writeValue(const PlistValue& value, PropertyListWriter& writer) {
    if (value.isBool()) return writer.boolean(*value.toBool());
    if (value.isInteger()) return writer.integer(*value.toInt64());
    if (value.isReal()) return writer.real(*value.toDouble());
    if (const auto* text = value.string()) return writer.string(*text);
    if (const auto* data = value.data()) return writer.data(data->data(), data->size());
    if (const auto* array = value.array()) {
        writer.beginArray();
        for (const auto& item : *array)
            writeValue(item, writer);
        return writer.endArray();
    }
    writer.beginDictionary();
    for (const auto& [key, item] : *value.dictionary()) {
        writer.key(key);
        writeValue(item, writer);
    }
    writer.endDictionary();
}

} // namespace

std::optional<int64_t> PlistValue::toInt64() const {
    if (const auto* v = std::get_if<int64_t>(&m_value)) return *v;
    if (const auto* v = std::get_if<bool>(&m_value)) return *v ? 1 : 0;
    if (const auto* v = std::get_if<double>(&m_value)) {
        // Out-of-range reals saturate instead of invoking undefined behaviour.
        if (std::isnan(*v)) return 0;
        if (*v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (*v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*v);
    }
    return std::nullopt;
}

std::optional<double> PlistValue::toDouble() const {
    if (const auto* v = std::get_if<double>(&m_value)) return *v;
    if (const auto* v = std::get_if<int64_t>(&m_value)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<bool>(&m_value)) return *v ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<bool> PlistValue::toBool() const {
    if (const auto* v = std::get_if<bool>(&m_value)) return *v;
    if (const auto* v = std::get_if<int64_t>(&m_value)) return *v != 0;
    if (const auto* v = std::get_if<double>(&m_value)) return *v != 0.0;
    return std::nullopt;
}

const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* dictionary = this->dictionary();
    if (!dictionary) return nullptr;
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

std::optional<PlistValue> readPropertyList(const std::string& path, std::string* error, Links links) {
    File file;
    if (!file.open(path, File::Mode::Read, links)) {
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
    if (!value) setError(error, path + ": " + why);
    return value;
}

std::string toXmlPropertyList(const PlistValue& value) {
    PropertyListWriter writer;
    writeValue(value, writer);
    return writer.finish();
}

bool writePropertyListAtomically(const PlistValue& value, const std::string& path, std::string* error,
                                 Links links) {
    const std::string xml = toXmlPropertyList(value);
    if (!writeFileAtomically(path, xml.data(), xml.size(), links)) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace foundation
