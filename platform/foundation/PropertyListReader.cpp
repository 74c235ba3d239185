// Reading property lists, XML and binary, in one pass with fixed bounds: files come from bundles
// users receive, so nesting, object count and expanded size are limited and every offset is
// checked before it is used. What a well-formed list holds reads exactly as the platform's own
// reader gives it.
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace foundation {

namespace {

// Dates are seconds since 2001-01-01; nothing we store is a date, so a read one becomes a real.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Counts what a parse builds and refuses it once the bounds are passed, so a crafted list costs
// time and memory in proportion to its own size, however its objects share or nest.
class Budget {
public:
    explicit Budget(size_t inputBytes)
        : m_objectsLeft(kPlistObjectsPerByte * inputBytes + kPlistSmallListAllowance),
          m_bytesLeft(kPlistExpansionPerByte * inputBytes + kPlistSmallListAllowance) {}

    bool takeObject(std::string& why) {
        if (m_objectsLeft == 0) return refuse(why, "the property list holds too many objects");
        --m_objectsLeft;
        return true;
    }
    bool takeBytes(size_t bytes, std::string& why) {
        if (bytes > m_bytesLeft) return refuse(why, "the property list expands beyond its size");
        m_bytesLeft -= bytes;
        return true;
    }
    static bool refuse(std::string& why, const char* reason) {
        why = reason;
        return false;
    }

private:
    size_t m_objectsLeft;
    size_t m_bytesLeft;
};

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// ISO 8601 "YYYY-MM-DDTHH:MM:SSZ" as seconds since 2001.
bool parseDate(const std::string& text, double& seconds) {
    std::tm parts{};
    char zone = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    seconds = static_cast<double>(::timegm(&parts)) - kSecondsFrom1970To2001;
    return true;
}

// Integers as the platform reads them: decimal or 0x hexadecimal, negative ones as such, and
// positive ones up to 2^64 - 1 kept in two's complement.
bool parseInteger(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    if (text[0] == '-') {
        value = std::strtoll(text.c_str(), &end, 0);
    } else {
        value = static_cast<int64_t>(std::strtoull(text.c_str(), &end, 0));
    }
    return errno == 0 && end == text.c_str() + text.size();
}

// ---------------------------------------------------------------- XML

class XmlReader {
public:
    XmlReader(const char* begin, size_t size) : m_at(begin), m_end(begin + size), m_budget(size) {}

    std::optional<PlistValue> read(std::string& why) {
        skipMisc();
        std::string name;
        bool empty = false;
        if (!readTag(name, empty, why)) return fail(why);
        const bool wrapped = name == "plist";
        if (wrapped) {
            if (empty) return fail(why, "the property list is empty");
            skipMisc();
            if (!readTag(name, empty, why)) return fail(why);
        }
        PlistValue value;
        if (!readValue(name, empty, 0, value, why)) return fail(why);
        skipMisc();
        if (wrapped && !expectClose("plist", why)) return fail(why);
        skipMisc();
        if (m_at != m_end) return fail(why, "the property list has data after its end");
        return value;
    }

private:
    static std::optional<PlistValue> fail(std::string&) { return std::nullopt; }
    static std::optional<PlistValue> fail(std::string& why, const char* reason) {
        why = reason;
        return std::nullopt;
    }
    static bool refuse(std::string& why, const std::string& reason) {
        why = reason;
        return false;
    }

    bool startsWith(const char* text) const {
        const size_t length = std::strlen(text);
        return static_cast<size_t>(m_end - m_at) >= length && std::memcmp(m_at, text, length) == 0;
    }
    bool skipPast(const char* text) {
        const size_t length = std::strlen(text);
        for (; m_at + length <= m_end; ++m_at)
            if (std::memcmp(m_at, text, length) == 0) {
                m_at += length;
                return true;
            }
        m_at = m_end;
        return false;
    }
    void skipSpace() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }
    // Whitespace, comments, the XML declaration and the document type.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<?"))
                skipPast("?>");
            else if (startsWith("<!--"))
                skipPast("-->");
            else if (startsWith("<!DOCTYPE"))
                skipPast(">");
            else
                return;
        }
    }

    // An opening tag "<name ...>" or "<name/>"; attributes are skipped.
    bool readTag(std::string& name, bool& empty, std::string& why) {
        if (m_at == m_end || *m_at != '<' || startsWith("</")) return refuse(why, "a value was expected");
        const char* start = ++m_at;
        while (m_at != m_end && *m_at != '>' && *m_at != '/' && *m_at != ' ' && *m_at != '\t' &&
               *m_at != '\n' && *m_at != '\r')
            ++m_at;
        name.assign(start, m_at);
        while (m_at != m_end && *m_at != '>')
            ++m_at;
        if (m_at == m_end) return refuse(why, "a tag is not closed");
        empty = m_at[-1] == '/';
        ++m_at;
        return true;
    }
    bool expectClose(const char* name, std::string& why) {
        const std::string close = std::string("</") + name;
        if (!startsWith(close.c_str())) return refuse(why, std::string("<") + name + "> is not closed");
        m_at += close.size();
        skipSpace();
        if (m_at == m_end || *m_at != '>') return refuse(why, std::string("<") + name + "> is not closed");
        ++m_at;
        return true;
    }

    // Character data up to the next tag, with entities and CDATA sections decoded.
    bool readText(std::string& text, std::string& why) {
        text.clear();
        while (m_at != m_end) {
            if (startsWith("<![CDATA[")) {
                m_at += 9;
                const char* start = m_at;
                if (!skipPast("]]>")) return refuse(why, "a CDATA section is not closed");
                if (!m_budget.takeBytes(static_cast<size_t>(m_at - 3 - start), why)) return false;
                text.append(start, m_at - 3);
                continue;
            }
            if (*m_at == '<') break;
            if (*m_at == '&') {
                if (!readEntity(text, why)) return false;
                continue;
            }
            const char* start = m_at;
            while (m_at != m_end && *m_at != '<' && *m_at != '&')
                ++m_at;
            text.append(start, m_at);
        }
        return true;
    }
    bool readEntity(std::string& text, std::string& why) {
        const char* semicolon =
            static_cast<const char*>(std::memchr(m_at, ';', std::min<size_t>(m_end - m_at, 12)));
        if (!semicolon) return refuse(why, "an entity is not closed");
        const std::string entity(m_at + 1, semicolon);
        m_at = semicolon + 1;
        if (entity == "lt")
            text += '<';
        else if (entity == "gt")
            text += '>';
        else if (entity == "amp")
            text += '&';
        else if (entity == "quot")
            text += '"';
        else if (entity == "apos")
            text += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            char* end = nullptr;
            const unsigned long codePoint = std::strtoul(entity.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
            if (*end != '\0' || codePoint == 0 || codePoint > 0x10FFFF)
                return refuse(why, "a bad character reference");
            appendUtf8(text, static_cast<uint32_t>(codePoint));
        } else {
            return refuse(why, "an unknown entity &" + entity + ";");
        }
        return true;
    }
    // The text of a scalar element whose opening tag was read.
    bool scalarText(const std::string& name, bool empty, std::string& text, std::string& why) {
        text.clear();
        if (empty) return true;
        return readText(text, why) && expectClose(name.c_str(), why);
    }

    bool readValue(const std::string& name, bool empty, int depth, PlistValue& out, std::string& why) {
        if (!m_budget.takeObject(why)) return false;
        std::string text;
        if (name == "dict" || name == "array") {
            if (depth >= kPlistMaxDepth) return refuse(why, "the property list nests too deeply");
            return name == "dict" ? readDictionary(empty, depth, out, why)
                                  : readArray(empty, depth, out, why);
        }
        if (name == "true" || name == "false") {
            if (!empty && !expectClose(name.c_str(), why)) return false;
            out = PlistValue(name == "true");
            return true;
        }
        if (!scalarText(name, empty, text, why)) return false;
        if (name == "string") {
            out = PlistValue(std::move(text));
            return true;
        }
        if (name == "integer") {
            int64_t value = 0;
            if (!parseInteger(text, value))
                return refuse(why, "a bad integer \"" + text.substr(0, 40) + "\"");
            out = PlistValue(value);
            return true;
        }
        if (name == "real") {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0') return refuse(why, "a bad real \"" + text.substr(0, 40) + "\"");
            out = PlistValue(value);
            return true;
        }
        if (name == "date") {
            double seconds = 0;
            if (!parseDate(text, seconds)) return refuse(why, "a bad date \"" + text.substr(0, 40) + "\"");
            out = PlistValue(seconds);
            return true;
        }
        if (name == "data") {
            PlistValue::Data data;
            if (!decodeBase64(text, data)) return refuse(why, "bad base64 data");
            out = PlistValue(std::move(data));
            return true;
        }
        return refuse(why, "the property list holds a value of an unknown kind <" + name.substr(0, 40) + ">");
    }

    bool readArray(bool empty, int depth, PlistValue& out, std::string& why) {
        PlistValue::Array array;
        std::string name;
        bool childEmpty = false;
        while (!empty) {
            skipMisc();
            if (startsWith("</")) {
                if (!expectClose("array", why)) return false;
                break;
            }
            if (!readTag(name, childEmpty, why)) return false;
            PlistValue item;
            if (!readValue(name, childEmpty, depth + 1, item, why)) return false;
            array.push_back(std::move(item));
        }
        out = PlistValue(std::move(array));
        return true;
    }

    bool readDictionary(bool empty, int depth, PlistValue& out, std::string& why) {
        PlistValue::Dictionary dictionary;
        std::string name, key;
        bool childEmpty = false;
        while (!empty) {
            skipMisc();
            if (startsWith("</")) {
                if (!expectClose("dict", why)) return false;
                break;
            }
            if (!readTag(name, childEmpty, why)) return false;
            if (name != "key") return refuse(why, "a dictionary member has no key");
            if (!scalarText(name, childEmpty, key, why)) return false;
            skipMisc();
            if (!readTag(name, childEmpty, why)) return false;
            PlistValue item;
            if (!readValue(name, childEmpty, depth + 1, item, why)) return false;
            dictionary.insert_or_assign(std::move(key), std::move(item)); // a later duplicate wins
        }
        out = PlistValue(std::move(dictionary));
        return true;
    }

    static bool decodeBase64(const std::string& text, PlistValue::Data& data) {
        uint32_t bits = 0;
        int count = 0;
        data.reserve(text.size() * 3 / 4);
        for (const char c : text) {
            int value;
            if (c >= 'A' && c <= 'Z')
                value = c - 'A';
            else if (c >= 'a' && c <= 'z')
                value = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                value = c - '0' + 52;
            else if (c == '+')
                value = 62;
            else if (c == '/')
                value = 63;
            else if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                continue;
            else
                return false;
            bits = (bits << 6) | static_cast<uint32_t>(value);
            if (++count == 4) {
                data.push_back(static_cast<uint8_t>(bits >> 16));
                data.push_back(static_cast<uint8_t>(bits >> 8));
                data.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
        if (count == 2) data.push_back(static_cast<uint8_t>(bits >> 4));
        if (count == 3) {
            data.push_back(static_cast<uint8_t>(bits >> 10));
            data.push_back(static_cast<uint8_t>(bits >> 2));
        }
        return count != 1;
    }

    const char* m_at;
    const char* m_end;
    Budget m_budget;
};

// ---------------------------------------------------------------- binary

class BinaryReader {
public:
    BinaryReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size), m_budget(size) {}

    std::optional<PlistValue> read(std::string& why) {
        constexpr size_t kHeader = 8, kTrailer = 32;
        if (m_size < kHeader + kTrailer + 1) return fail(why, "the binary property list is truncated");
        const uint8_t* trailer = m_bytes + m_size - kTrailer;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const uint64_t objects = bigEndian(trailer + 8, 8);
        const uint64_t top = bigEndian(trailer + 16, 8);
        const uint64_t tableOffset = bigEndian(trailer + 24, 8);
        const uint64_t tableEnd = m_size - kTrailer;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || objects == 0 ||
            top >= objects || tableOffset < kHeader || tableOffset > tableEnd ||
            objects > (tableEnd - tableOffset) / m_offsetSize)
            return fail(why, "the binary property list has a damaged trailer");
        m_objects = objects;
        m_table = m_bytes + tableOffset;
        m_objectsEnd = tableOffset;
        PlistValue value;
        if (!readObject(top, 0, value, why)) return std::nullopt;
        return value;
    }

private:
    static std::optional<PlistValue> fail(std::string& why, const char* reason) {
        why = reason;
        return std::nullopt;
    }
    static bool refuse(std::string& why, const char* reason) {
        why = reason;
        return false;
    }
    static uint64_t bigEndian(const uint8_t* at, size_t bytes) {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | at[i];
        return value;
    }

    // Whether [offset, offset + length) lies among the objects, before the offset table.
    bool holds(uint64_t offset, uint64_t length) const {
        return offset <= m_objectsEnd && length <= m_objectsEnd - offset;
    }

    // The element count of a container, string or data: in the marker's low nibble, or in an
    // integer object following it. position moves past the count.
    bool readCount(uint8_t info, uint64_t& position, uint64_t& count, std::string& why) const {
        if (info != 0x0F) {
            count = info;
            return true;
        }
        if (!holds(position, 1) || (m_bytes[position] >> 4) != 0x1) return refuse(why, "a damaged length");
        const size_t bytes = size_t(1) << (m_bytes[position] & 0x0F);
        if (bytes > 8 || !holds(position + 1, bytes)) return refuse(why, "a damaged length");
        count = bigEndian(m_bytes + position + 1, bytes);
        position += 1 + bytes;
        return true;
    }

    bool readObject(uint64_t index, int depth, PlistValue& out, std::string& why) {
        if (index >= m_objects) return refuse(why, "an object reference is out of range");
        if (!m_budget.takeObject(why)) return false;
        uint64_t position = bigEndian(m_table + index * m_offsetSize, m_offsetSize);
        if (!holds(position, 1)) return refuse(why, "an object offset is out of range");
        const uint8_t marker = m_bytes[position++];
        const uint8_t info = marker & 0x0F;
        uint64_t count = 0;
        switch (marker >> 4) {
        case 0x0:
            if (info != 0x8 && info != 0x9)
                return refuse(why, "the property list holds a value of an unknown kind");
            out = PlistValue(info == 0x9);
            return true;
        case 0x1: {
            const size_t bytes = size_t(1) << std::min<uint8_t>(info, 7);
            if (info > 4 || !holds(position, bytes)) return refuse(why, "a damaged integer");
            // 16-byte integers keep their low 64 bits; 8-byte ones are signed in the file.
            out = PlistValue(static_cast<int64_t>(bigEndian(
                m_bytes + position + bytes - std::min<size_t>(bytes, 8), std::min<size_t>(bytes, 8))));
            return true;
        }
        case 0x2:
        case 0x3: {
            const size_t bytes = size_t(1) << std::min<uint8_t>(info, 7);
            if ((bytes != 4 && bytes != 8) || !holds(position, bytes)) return refuse(why, "a damaged real");
            const uint64_t raw = bigEndian(m_bytes + position, bytes);
            if (bytes == 4) {
                float value;
                const auto narrow = static_cast<uint32_t>(raw);
                std::memcpy(&value, &narrow, 4);
                out = PlistValue(static_cast<double>(value));
            } else {
                double value;
                std::memcpy(&value, &raw, 8);
                out = PlistValue(value);
            }
            return true;
        }
        case 0x4:
        case 0x5: {
            if (!readCount(info, position, count, why)) return false;
            if (!holds(position, count) || !m_budget.takeBytes(count, why))
                return why.empty() ? refuse(why, "a damaged string or data") : false;
            const auto* begin = m_bytes + position;
            if (marker >> 4 == 0x4)
                out = PlistValue(PlistValue::Data(begin, begin + count));
            else
                out = PlistValue(std::string(reinterpret_cast<const char*>(begin), count));
            return true;
        }
        case 0x6:
            if (!readCount(info, position, count, why)) return false;
            if (count > m_objectsEnd / 2 || !holds(position, count * 2) ||
                !m_budget.takeBytes(count * 3, why))
                return why.empty() ? refuse(why, "a damaged string") : false;
            out = PlistValue(utf16ToUtf8(m_bytes + position, count));
            return true;
        case 0x8:
            if (!holds(position, info + 1u)) return refuse(why, "a damaged identifier");
            out = PlistValue(static_cast<int64_t>(bigEndian(m_bytes + position, info + 1u)));
            return true;
        case 0xA:
        case 0xC:
        case 0xD:
            if (depth >= kPlistMaxDepth) return refuse(why, "the property list nests too deeply");
            if (!readCount(info, position, count, why)) return false;
            return marker >> 4 == 0xD ? readDictionary(position, count, depth, out, why)
                                      : readArray(position, count, depth, out, why);
        default:
            return refuse(why, "the property list holds a value of an unknown kind");
        }
    }

    bool references(uint64_t position, uint64_t count, std::string& why) const {
        if (count > m_objectsEnd / m_refSize || !holds(position, count * m_refSize))
            return refuse(why, "a damaged container");
        return true;
    }
    uint64_t reference(uint64_t position, uint64_t i) const {
        return bigEndian(m_bytes + position + i * m_refSize, m_refSize);
    }

    bool readArray(uint64_t position, uint64_t count, int depth, PlistValue& out, std::string& why) {
        if (!references(position, count, why)) return false;
        PlistValue::Array array;
        array.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            PlistValue item;
            if (!readObject(reference(position, i), depth + 1, item, why)) return false;
            array.push_back(std::move(item));
        }
        out = PlistValue(std::move(array));
        return true;
    }

    bool readDictionary(uint64_t position, uint64_t count, int depth, PlistValue& out, std::string& why) {
        if (count > std::numeric_limits<uint64_t>::max() / 2 || !references(position, count * 2, why))
            return false;
        PlistValue::Dictionary dictionary;
        for (uint64_t i = 0; i < count; ++i) {
            PlistValue key, item;
            if (!readObject(reference(position, i), depth + 1, key, why)) return false;
            if (!key.string()) return refuse(why, "a dictionary key is not a string");
            if (!readObject(reference(position, count + i), depth + 1, item, why)) return false;
            dictionary.insert_or_assign(std::move(*key.string()), std::move(item));
        }
        out = PlistValue(std::move(dictionary));
        return true;
    }

    static std::string utf16ToUtf8(const uint8_t* bytes, uint64_t units) {
        std::string text;
        text.reserve(units);
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t unit = static_cast<uint32_t>(bigEndian(bytes + 2 * i, 2));
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
                const auto low = static_cast<uint32_t>(bigEndian(bytes + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD; // a lone surrogate
            appendUtf8(text, unit);
        }
        return text;
    }

    const uint8_t* m_bytes;
    size_t m_size;
    Budget m_budget;
    uint8_t m_offsetSize = 0;
    uint8_t m_refSize = 0;
    uint64_t m_objects = 0;
    const uint8_t* m_table = nullptr;
    uint64_t m_objectsEnd = 0;
};

} // namespace

std::optional<PlistValue> parsePropertyList(const std::vector<char>& bytes, std::string* error) {
    std::string why;
    std::optional<PlistValue> value;
    if (bytes.empty()) {
        why = "the file is empty";
    } else if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
        value = BinaryReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).read(why);
    } else {
        value = XmlReader(bytes.data(), bytes.size()).read(why);
        if (!value && why.empty()) why = "the data is not a property list";
    }
    if (!value && error) *error = why.empty() ? "the data is not a property list" : why;
    return value;
}

} // namespace foundation
