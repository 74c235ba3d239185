/*
 * Turns property lists into PlistValue trees and back. Reading hands a TreeBuilder to the consumer
 * overloads of readPropertyList and parsePropertyList, which report a list as a sequence of
 * events; the builder puts each value in its place, and take gives up the root once the walk has
 * succeeded. Writing goes the other way: writeValue recurses through a tree and feeds a
 * PropertyListWriter, for text in memory as well as for a file. PlistValue's number conversions
 * and dictionary lookup are here as well.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyListReader.h"
#include "platform/foundation/PropertyListWriter.h"

#include <cmath>
#include <limits>

namespace foundation {

namespace {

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
    // Members come out in the map's key order, not in the order they were read.
    for (const auto& [key, item] : *value.dictionary()) {
        writer.key(key);
        writeValue(item, writer);
    }
    writer.endDictionary();
}

// Builds the value tree of a list as the reader walks it. A later duplicate key replaces the
// earlier value, as in any dictionary.
class TreeBuilder final : public PropertyListConsumer {
public:
    // Moves the root out, so it is for one call, after the walk has ended well.
    PlistValue take() { return std::move(m_root); }

    bool beginDictionary() override { return open(PlistValue::Dictionary{}); }
    bool endDictionary() override { return close(); }
    bool beginArray() override { return open(PlistValue::Array{}); }
    bool endArray() override { return close(); }
    bool key(std::string_view name) override {
        // Members of a nested dictionary overwrite this name, which does no harm: the nested
        // dictionary was stored under it before they arrive.
        m_key.assign(name);
        return true;
    }
    bool boolean(bool value) override { return add(value); }
    bool integer(int64_t value) override { return add(value); }
    bool real(double value) override { return add(value); }
    bool string(std::string_view text) override { return add(std::string(text)); }
    bool data(const uint8_t* bytes, size_t count) override {
        return add(PlistValue::Data(bytes, bytes + count));
    }

private:
    // Stores a value as the root, as the last array item or under m_key, and returns where it now
    // lies, which open needs to fill a container in place.
    PlistValue& place(PlistValue value) {
        if (m_open.empty()) return m_root = std::move(value);
        PlistValue& parent = *m_open.back();
        if (auto* array = parent.array()) return array->emplace_back(std::move(value));
        return parent.dictionary()->insert_or_assign(m_key, std::move(value)).first->second;
    }
    bool add(PlistValue value) {
        place(std::move(value));
        return true;
    }
    // Only the innermost open container grows, so the pointers to the outer ones stay valid.
    bool open(PlistValue container) {
        m_open.push_back(&place(std::move(container)));
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    PlistValue m_root;
    std::string m_key;
    std::vector<PlistValue*> m_open;
};

} // namespace

std::optional<int64_t> PlistValue::convertedToInt64() const {
    if (const auto* v = std::get_if<bool>(&m_value)) return *v ? 1 : 0;
    if (const auto* v = std::get_if<double>(&m_value)) {
        // Out-of-range reals saturate instead of invoking undefined behaviour.
        if (std::isnan(*v)) return 0;
        // The literal rounds to 2^63 as a double, the first value that does not fit, so the test
        // has to include equality. Smaller values truncate toward zero, -2.7 to -2.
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
    TreeBuilder tree;
    // A walk that fails midway leaves a partial tree, which is dropped here.
    if (!readPropertyList(path, tree, error, links)) return std::nullopt;
    return tree.take();
}

std::optional<PlistValue> parsePropertyList(const std::vector<char>& bytes, std::string* error) {
    TreeBuilder tree;
    if (!parsePropertyList(std::string_view(bytes.data(), bytes.size()), tree, error)) return std::nullopt;
    return tree.take();
}

std::string toXmlPropertyList(const PlistValue& value) {
    PropertyListWriter writer;
    writeValue(value, writer);
    return writer.finish();
}

bool writePropertyListAtomically(const PlistValue& value, const std::string& path, std::string* error,
                                 Links links) {
    return writePropertyListAtomically([&value](PropertyListWriter& writer) { writeValue(value, writer); },
                                       path, error, links);
}

} // namespace foundation
