// Reading property lists, XML and binary, in one pass with fixed bounds: files come from bundles
// users receive, so nesting, object count and expanded size are limited and every offset is
// checked before it is used. What a well-formed list holds reads exactly as the platform's own
// reader gives it. XML is read from a file in pieces through one buffer; a binary list, whose
// objects refer to each other anywhere in the file, is read whole.
#include "platform/foundation/PropertyListReader.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf8.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace foundation {

namespace {

// From the start of 1970 to the start of 2001 there are 31 * 365 days and 8 leap days, 11323 in
// all, times 86400 seconds.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// How a walk over a list ended.
enum class Walk { Read, Refused, Stopped };

// Counts what a walk reports and refuses it once the bounds are passed, so a crafted list costs
// time and memory in proportion to its own size, however its objects share or nest.
class Budget {
public:
    // A list of 100 bytes may report 100 + 4096 = 4196 objects and expand to 4 * 100 + 4096 = 4496
    // bytes.
    explicit Budget(size_t inputBytes)
        : m_objectsLeft(kPlistObjectsPerByte * inputBytes + kPlistSmallListAllowance),
          m_bytesLeft(kPlistExpansionPerByte * inputBytes + kPlistSmallListAllowance) {}

    bool takeObject(std::string& why) {
        if (m_objectsLeft == 0) return refuse(why, "the property list holds too many objects");
        --m_objectsLeft;
        return true;
    }
    bool takeBytes(size_t bytes, std::string& why) {
        // Compared before the subtraction, so the unsigned remainder cannot wrap round.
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

// Returns false so that a caller can give its reason and fail in one statement.
bool refuse(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// ISO 8601 "YYYY-MM-DDTHH:MM:SSZ" as seconds since 2001.
bool parseDate(const char* text, double& seconds) {
    // The zone letter is the seventh conversion, so a text that ends before it fails the count.
    std::tm parts{};
    char zone = 0;
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return false;
    // struct tm counts years from 1900 and months from 0. timegm takes the fields as UTC:
    // "2001-01-01T00:00:00Z" gives 978307200, and the result is 0.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    seconds = static_cast<double>(::timegm(&parts)) - kSecondsFrom1970To2001;
    return true;
}

// Integers as the platform reads them: decimal or 0x hexadecimal, negative ones as such, and
// positive ones up to 2^64 - 1 kept in two's complement.
bool parseInteger(std::string_view text, int64_t& value) {
    if (text.empty()) return false;
    // Plain decimal without a leading zero, as every writer gives it, reads the same through
    // from_chars, without the C library's locale, errno and terminating zero.
    const char* end = text.data() + text.size();
    const bool negative = text[0] == '-';
    const char* digits = text.data() + (negative ? 1 : 0);
    // A lone "0" is read here too, while "0x1F" goes on to the C library below.
    if (digits != end && *digits >= '0' && *digits <= '9' && (*digits != '0' || digits + 1 == end)) {
        uint64_t magnitude = 0;
        const auto [stop, error] = std::from_chars(digits, end, magnitude);
        // An error means a magnitude above 2^64 - 1; a stop before the end means stray characters,
        // as in "12a".
        if (error != std::errc() || stop != end) return false;
        if (!negative) {
            // 18446744073709551615, which is 2^64 - 1, becomes -1.
            value = static_cast<int64_t>(magnitude);
            return true;
        }
        // 2^63 itself is allowed: "-9223372036854775808" has that magnitude, and subtracting it
        // from 0 modulo 2^64 gives the bits of the smallest int64_t. Doing it unsigned avoids
        // signed overflow.
        if (magnitude > uint64_t{1} << 63) return false;
        value = static_cast<int64_t>(uint64_t{0} - magnitude);
        return true;
    }
    const std::string terminated(text);
    // strtoll and strtoull report overflow through errno but do not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    char* stop = nullptr;
    // Base 0 lets the prefix choose hexadecimal, so "0x1F" reads as 31. The signs are split
    // because strtoll would clamp a positive value above 2^63 - 1, which strtoull still holds.
    if (negative) {
        value = std::strtoll(terminated.c_str(), &stop, 0);
    } else {
        value = static_cast<int64_t>(std::strtoull(terminated.c_str(), &stop, 0));
    }
    // Where nothing could be converted, as in "-" or "abc", stop is still at the start and the
    // text is refused.
    return errno == 0 && stop == terminated.c_str() + terminated.size();
}

// ---------------------------------------------------------------- XML

enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, True, False, Date, Data, Other };

// The length picks the few names worth comparing. The comparison is case-sensitive, and a name
// that matches none becomes Tag::Other.
Tag tagOf(std::string_view name) {
    switch (name.size()) {
    case 3:
        if (name == "key") return Tag::Key;
        break;
    case 4:
        if (name == "dict") return Tag::Dict;
        if (name == "real") return Tag::Real;
        if (name == "true") return Tag::True;
        if (name == "data") return Tag::Data;
        if (name == "date") return Tag::Date;
        break;
    case 5:
        if (name == "array") return Tag::Array;
        if (name == "false") return Tag::False;
        if (name == "plist") return Tag::Plist;
        break;
    case 6:
        if (name == "string") return Tag::String;
        break;
    case 7:
        if (name == "integer") return Tag::Integer;
        break;
    }
    return Tag::Other;
}

// The name of a known tag, as its closing tag spells it.
std::string_view nameOf(Tag tag) {
    // Indexed by the tag's value, so the order must follow the enum. Tag::Other has no entry and
    // must not be passed; readValue uses m_name for it.
    static constexpr std::string_view kNames[] = {"plist", "dict", "array", "key",  "string", "integer",
                                                  "real",  "true", "false", "date", "data"};
    return kNames[static_cast<size_t>(tag)];
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// The slash counts as an end, so the name in "<true/>" is "true".
bool endsName(char c) {
    return c == '>' || c == '/' || isSpace(c);
}

// The scans that run over most bytes of a list (white space, text) look at eight bytes at once:
// in a word, the bytes equal to c get their high bit set, with no carry between bytes.
constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
uint64_t bytesEqual(uint64_t word, char c) {
    // The XOR turns a byte equal to c into 0. In each byte, adding 0x7F to the low seven bits sets
    // the high bit if one of them was set, and or-ing x brings in its own high bit, so after the
    // complement only a zero byte shows 0x80. For '<' (0x3C), a byte 0x3C gives x = 0 and a mark;
    // 0x3D gives x = 1, 1 + 0x7F = 0x80 and no mark. A sum is at most 0xFE, so nothing carries.
    const uint64_t x = word ^ (kLowBits * static_cast<uint8_t>(c));
    return ~(((x & ~kHighBits) + ~kHighBits) | x | ~kHighBits);
}

// The first byte in [at, end) for which the word test marks a high bit (or the byte test holds
// once fewer than eight bytes are left), or end.
template <typename WordTest, typename ByteTest>
const char* scanTo(const char* at, const char* end, WordTest marks, ByteTest ends) {
    // In a little-endian word the first byte in memory is the lowest, so the lowest mark is the
    // first match: a mark in the third byte is bit 23, and 23 / 8 = 2. On other machines the byte
    // loop does all the work.
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - at >= 8; at += 8) {
            uint64_t word;
            // at has no particular alignment, so the word is copied instead of read through a cast
            // pointer.
            std::memcpy(&word, at, 8);
            if (const uint64_t marked = marks(word)) return at + std::countr_zero(marked) / 8;
        }
    }
    while (at != end && !ends(*at))
        ++at;
    return at;
}
const char* skipSpaces(const char* at, const char* end) {
    return scanTo(
        at, end,
        [](uint64_t w) {
            // The stop is the first byte that is none of the four, so the marks are joined and
            // inverted. The mask then drops the low seven bits of each byte, which the inversion
            // has set.
            return ~(bytesEqual(w, ' ') | bytesEqual(w, '\t') | bytesEqual(w, '\n') | bytesEqual(w, '\r')) &
                   kHighBits;
        },
        [](char c) { return !isSpace(c); });
}
// Character data runs to the next markup or entity.
const char* skipText(const char* at, const char* end) {
    return scanTo(
        at, end, [](uint64_t w) { return bytesEqual(w, '<') | bytesEqual(w, '&'); },
        [](char c) { return c == '<' || c == '&'; });
}
// A result equal to end does not show that the name is complete: it may go on in the next piece,
// which readTag allows for.
const char* skipName(const char* at, const char* end) {
    while (at != end && !endsName(*at))
        ++at;
    return at;
}

constexpr size_t kXmlPiece = size_t{1} << 20;
// More than the longest look-ahead (an entity or "<!DOCTYPE") needs.
constexpr size_t kSmallestXmlPiece = 16;
// 0 stands for the normal piece size. Relaxed order is enough, as no other data is published
// through this value.
std::atomic<size_t> g_xmlPieceForTests{0};

size_t xmlPiece() {
    const size_t forTests = g_xmlPieceForTests.load(std::memory_order_relaxed);
    return forTests == 0 ? kXmlPiece : forTests;
}

// Walks an XML list by recursive descent over a window, the bytes from m_at to m_end, and reports
// values to the consumer as it meets them. For a list in memory the window is the whole text; for
// a file it is one buffer that refill slides forward. A step that returns false has either set
// why, for a damaged list, or m_stopped, for a consumer that wants no more; refused() without
// arguments tells the two apart.
class XmlReader {
public:
    // A list in memory.
    XmlReader(std::string_view bytes, PropertyListConsumer& consumer)
        : m_at(bytes.data()), m_end(bytes.data() + bytes.size()), m_budget(bytes.size()),
          m_consumer(consumer) {}
    // The first length bytes of file, read in pieces as the walk moves on.
    XmlReader(const File& file, size_t length, PropertyListConsumer& consumer)
        : m_budget(length), m_consumer(consumer), m_file(&file), m_fileLeft(length),
          m_bufferSize(std::min(length, xmlPiece())),
          m_buffer(std::make_unique_for_overwrite<char[]>(m_bufferSize)) {
        // The empty window makes the first call of available load the first piece.
        m_at = m_end = m_buffer.get();
    }

    // The plist element is optional: a bare value is accepted as the whole list. One value is
    // read, and the closing plist tag is asked for just when the opening one was there.
    Walk read(std::string& why) {
        if (!available(1)) return refused(why, "the file is empty");
        skipMisc();
        Tag tag = Tag::Other;
        bool empty = false;
        if (!readTag(tag, empty, why)) return refused();
        const bool wrapped = tag == Tag::Plist;
        if (wrapped) {
            if (empty) return refused(why, "the property list is empty");
            skipMisc();
            if (!readTag(tag, empty, why)) return refused();
        }
        if (!readValue(tag, empty, 0, why)) return refused();
        skipMisc();
        if (wrapped && !expectClose("plist", why)) return refused();
        skipMisc();
        if (available(1)) return refused(why, "the property list has data after its end");
        return Walk::Read;
    }

    // errno of a failed read of the file, or 0.
    int readError() const { return m_readError; }

private:
    Walk refused() const { return m_stopped ? Walk::Stopped : Walk::Refused; }
    static Walk refused(std::string& why, const char* reason) {
        why = reason;
        return Walk::Refused;
    }
    // A consumer's answer: false stops the walk.
    bool emit(bool carryOn) {
        m_stopped = !carryOn;
        return carryOn;
    }

    // Whether at least count bytes lie ahead in the window, moving it on through the file when
    // they do not. Pointers into the window are stale after a call that moved it.
    bool available(size_t count) { return static_cast<size_t>(m_end - m_at) >= count || refill(count); }
    // Moves the unread tail to the front of the buffer and fills the space behind it from the
    // file. With a buffer of 16 bytes and 3 held, those 3 go to the front and up to 13 new ones
    // follow. No caller may ask for more than kSmallestXmlPiece bytes, or a full buffer could not
    // satisfy it.
    bool refill(size_t count) {
        const auto held = static_cast<size_t>(m_end - m_at);
        // For a list in memory this is 0 from the start, so the window stays put and m_file is not
        // touched.
        if (m_fileLeft == 0) return held >= count;
        // The window starts out empty and null: memmove may not be handed a null source.
        if (held > 0) std::memmove(m_buffer.get(), m_at, held);
        const size_t wanted = std::min(m_bufferSize - held, m_fileLeft);
        ssize_t got = m_file->readAt(m_fileOffset, m_buffer.get() + held, wanted);
        if (got < 0) {
            m_readError = errno;
            // A failed read counts as the end of the file, so the walk winds up by itself;
            // readPropertyList checks readError before it uses the walk's result.
            got = 0;
        }
        // A file cut short since its size was taken ends where it ends now.
        m_fileLeft = static_cast<size_t>(got) < wanted ? 0 : m_fileLeft - wanted;
        m_fileOffset += got;
        m_at = m_buffer.get();
        m_end = m_at + held + got;
        return held + static_cast<size_t>(got) >= count;
    }

    bool startsWith(std::string_view text) {
        return available(text.size()) && std::memcmp(m_at, text.data(), text.size()) == 0;
    }
    bool skipPast(std::string_view text) {
        // Moving one byte at a time finds a marker split between two pieces as well, because
        // available brings in its second half before the comparison.
        for (; available(text.size()); ++m_at)
            if (std::memcmp(m_at, text.data(), text.size()) == 0) {
                m_at += text.size();
                return true;
            }
        // The marker is nowhere ahead. Using up the rest makes the next available(2) in skipMisc
        // fail, which ends its loop.
        m_at = m_end;
        return false;
    }
    void skipSpace() {
        // White space that reaches the window's end may go on in the next piece, so the scan is
        // over only when a byte stops it or no more can be loaded.
        do {
            m_at = skipSpaces(m_at, m_end);
        } while (m_at == m_end && available(1));
    }
    // Whitespace, comments, the XML declaration and the document type.
    void skipMisc() {
        for (;;) {
            skipSpace();
            // What is none of the forms below is left for the caller, with m_at still on its first
            // byte.
            if (!available(2) || m_at[0] != '<' || (m_at[1] != '?' && m_at[1] != '!')) return;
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

    // An opening tag "<name ...>" or "<name/>"; attributes are skipped. The name is kept in
    // m_name only when it is of no known kind.
    bool readTag(Tag& tag, bool& empty, std::string& why) {
        if (!available(1) || *m_at != '<' || startsWith("</")) return refuse(why, "a value was expected");
        ++m_at;
        // Almost every tag lies whole in the window: it is read in place.
        const char* nameEnd = skipName(m_at, m_end);
        // Stays null when the name touches the window's end, where it may be incomplete, or when
        // the '>' is not loaded yet. Both cases take the slower way below.
        const char* close = nullptr;
        if (nameEnd != m_end)
            close = *nameEnd == '>' ? nameEnd
                                    : static_cast<const char*>(std::memchr(nameEnd, '>', m_end - nameEnd));
        if (close) {
            const std::string_view name(m_at, static_cast<size_t>(nameEnd - m_at));
            tag = tagOf(name);
            if (tag == Tag::Other) m_name.assign(name);
            empty = close[-1] == '/'; // the '<' itself for "<>"
            m_at = close + 1;
            return true;
        }
        // The name is gathered piece by piece. Each part is copied before available is asked
        // again, since that call may move the bytes it lies in.
        m_name.clear();
        do {
            const char* start = m_at;
            m_at = skipName(m_at, m_end);
            m_name.append(start, static_cast<size_t>(m_at - start));
        } while (m_at == m_end && available(1));
        char last = m_name.empty() ? '<' : m_name.back(); // the character before the closing '>'
        for (;;) {
            if (m_at != m_end) {
                close = static_cast<const char*>(std::memchr(m_at, '>', m_end - m_at));
                const char* stop = close ? close : m_end;
                // Kept across pieces: when a '/' ends one piece and the '>' starts the next, the
                // '/' is no longer needed in the window to see that the element is empty.
                if (stop != m_at) last = stop[-1];
                m_at = stop;
                if (close) break;
            }
            if (!available(1)) return refuse(why, "a tag is not closed");
        }
        empty = last == '/';
        ++m_at;
        tag = tagOf(m_name);
        return true;
    }
    // Consumes a closing tag, in which white space may stand before the '>'. The name is compared
    // in parts because an unknown element's name can be longer than the window: with 4 bytes
    // loaded, "string" is checked as "stri" and then "ng".
    bool expectClose(std::string_view name, std::string& why) {
        if (!startsWith("</")) return refuse(why, "<" + std::string(name) + "> is not closed");
        m_at += 2;
        for (std::string_view rest = name; !rest.empty();) {
            if (!available(1)) return refuse(why, "<" + std::string(name) + "> is not closed");
            const size_t piece = std::min(rest.size(), static_cast<size_t>(m_end - m_at));
            if (std::memcmp(m_at, rest.data(), piece) != 0)
                return refuse(why, "<" + std::string(name) + "> is not closed");
            m_at += piece;
            rest.remove_prefix(piece);
        }
        skipSpace();
        if (!available(1) || *m_at != '>') return refuse(why, "<" + std::string(name) + "> is not closed");
        ++m_at;
        return true;
    }

    // Character data up to the next tag, with entities and CDATA sections decoded.
    bool readText(std::string& text, std::string& why) {
        text.clear();
        // Ends at a '<' that opens no CDATA section and leaves it unread for expectClose. It also
        // ends, still with true, where the list does; expectClose then refuses the element.
        while (available(1)) {
            if (*m_at == '<') {
                if (!available(2) || m_at[1] != '!' || !startsWith("<![CDATA[")) break;
                // The length of "<![CDATA[".
                m_at += 9;
                if (!readCData(text, why)) return false;
            } else if (*m_at == '&') {
                if (!readEntity(text, why)) return false;
            } else {
                // The byte here is neither '<' nor '&', so skipText moves on by at least one and
                // the loop cannot stall. Text that runs past the window is appended in several
                // rounds.
                const char* start = m_at;
                m_at = skipText(m_at, m_end);
                text.append(start, static_cast<size_t>(m_at - start));
            }
        }
        return true;
    }
    bool readCData(std::string& text, std::string& why) {
        const size_t before = text.size();
        // Keeping three bytes loaded shows a "]]>" whole even where two pieces meet.
        while (available(3)) {
            if (m_at[0] == ']' && m_at[1] == ']' && m_at[2] == '>') {
                m_at += 3;
                // text may already hold characters from before this section, so just the growth is
                // charged.
                return m_budget.takeBytes(text.size() - before, why);
            }
            text += *m_at++;
        }
        m_at = m_end;
        return refuse(why, "a CDATA section is not closed");
    }
    bool readEntity(std::string& text, std::string& why) {
        constexpr size_t kLongestEntity = 12;
        available(kLongestEntity); // fewer only at the end of the list
        // The search covers 12 bytes, '&' and ';' included, so a stray '&' does not scan the whole
        // window. A long reference such as "&#x10FFFF;" takes 10.
        const auto* semicolon =
            static_cast<const char*>(std::memchr(m_at, ';', std::min<size_t>(m_end - m_at, kLongestEntity)));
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
            // For "&#x41;" the entity is "#x41": the digits start at index 2, in base 16, and give
            // 65, an 'A'. For "&#65;" they start at index 1, in base 10.
            const unsigned long codePoint = std::strtoul(entity.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
            // A reference without digits, such as "&#x;", converts to 0 and is refused along with
            // a real zero.
            if (*end != '\0' || codePoint == 0 || codePoint > 0x10FFFF)
                return refuse(why, "a bad character reference");
            appendUtf8(text, static_cast<uint32_t>(codePoint));
        } else {
            return refuse(why, "an unknown entity &" + entity + ";");
        }
        return true;
    }
    // The text of a scalar element whose opening tag was read, and its closing tag. Plain text
    // closed right after it in the window is handed out in place; anything else is decoded into
    // m_text. The view is valid until the window moves.
    bool scalarText(std::string_view name, bool empty, std::string_view& text, std::string& why) {
        text = {};
        if (empty) return true;
        // m_at does not move until closesHere agrees, so the way through readText starts again
        // from the beginning of the same text.
        const char* stop = skipText(m_at, m_end);
        if (closesHere(stop, name)) {
            text = std::string_view(m_at, static_cast<size_t>(stop - m_at));
            // The 3 stands for '<', '/' and '>': with "string" the closing tag is 9 bytes.
            m_at = stop + name.size() + 3;
            return true;
        }
        if (!readText(m_text, why) || !expectClose(name, why)) return false;
        text = m_text;
        return true;
    }
    // Whether the window holds "</name>" at at.
    bool closesHere(const char* at, std::string_view name) const {
        // The length test keeps the indexing below inside the window. False does not mean damage:
        // a closing tag with a space in it, or one cut off by the window's end, is left to
        // expectClose.
        if (static_cast<size_t>(m_end - at) < name.size() + 3 || at[0] != '<' || at[1] != '/' ||
            at[name.size() + 2] != '>')
            return false;
        for (size_t i = 0; i < name.size(); ++i) // names are a few bytes: no call to memcmp
            if (at[2 + i] != name[i]) return false;
        return true;
    }
    // A text that strtod and sscanf can read.
    const char* terminated(std::string_view text) {
        // A view into the window is followed by the '<' of the closing tag, not by a zero, so it
        // is copied. Text that was decoded is in m_text already.
        if (text.data() != m_text.data()) m_text.assign(text);
        return m_text.c_str();
    }

    // Takes a value whose opening tag has just been read, consumes it up to and including its
    // closing tag, and reports it. depth is the number of containers around it.
    bool readValue(Tag tag, bool empty, int depth, std::string& why) {
        if (!m_budget.takeObject(why)) return false;
        switch (tag) {
        case Tag::Dict:
        case Tag::Array:
            // The outermost container has depth 0, so 64 may nest and the 65th is refused, while a
            // scalar inside the 64th is still read. This also bounds the recursion of readValue.
            if (depth >= kPlistMaxDepth) return refuse(why, "the property list nests too deeply");
            return tag == Tag::Dict ? readDictionary(empty, depth, why) : readArray(empty, depth, why);
        case Tag::True:
        case Tag::False:
            // An opening and a closing tag read the same as the short form, but nothing may stand
            // between them.
            if (!empty && !expectClose(nameOf(tag), why)) return false;
            return emit(m_consumer.boolean(tag == Tag::True));
        default:
            break;
        }
        // An unknown element is read as a scalar up to its own closing tag before it is refused.
        // The view into m_name stays good meanwhile, as scalarText does not change that string.
        const std::string_view name = tag == Tag::Other ? std::string_view(m_name) : nameOf(tag);
        std::string_view text;
        if (!scalarText(name, empty, text, why)) return false;
        // At most 40 bytes of the text go into a message, however long the element is.
        const auto quoted = [&text] { return "\"" + std::string(text.substr(0, 40)) + "\""; };
        switch (tag) {
        case Tag::String:
            // text may point into the window or into m_text, both reused later, so a consumer that
            // keeps it must copy it during the call, as TreeBuilder does.
            return emit(m_consumer.string(text));
        case Tag::Integer: {
            int64_t value = 0;
            if (!parseInteger(text, value)) return refuse(why, "a bad integer " + quoted());
            return emit(m_consumer.integer(value));
        }
        case Tag::Real: {
            const char* begin = terminated(text);
            char* end = nullptr;
            const double value = std::strtod(begin, &end);
            // On an empty text strtod stops at the terminating zero at once, which would pass for
            // a complete number of value 0, hence the separate test.
            if (text.empty() || *end != '\0') return refuse(why, "a bad real " + quoted());
            return emit(m_consumer.real(value));
        }
        case Tag::Date: {
            double seconds = 0;
            if (!parseDate(terminated(text), seconds)) return refuse(why, "a bad date " + quoted());
            return emit(m_consumer.date(seconds));
        }
        case Tag::Data:
            if (!decodeBase64(text, m_data)) return refuse(why, "bad base64 data");
            return emit(m_consumer.data(m_data.data(), m_data.size()));
        default:
            return refuse(why, "the property list holds a value of an unknown kind <" +
                                   std::string(name.substr(0, 40)) + ">");
        }
    }

    bool readArray(bool empty, int depth, std::string& why) {
        if (!emit(m_consumer.beginArray())) return false;
        bool childEmpty = false;
        // empty does not change in the loop: an element without content goes straight to endArray,
        // and the others leave by the break.
        while (!empty) {
            skipMisc();
            // Children are consumed with their closing tags, so a "</" here has to be the array's
            // own; expectClose refuses another name.
            if (startsWith("</")) {
                if (!expectClose("array", why)) return false;
                break;
            }
            Tag tag = Tag::Other;
            if (!readTag(tag, childEmpty, why) || !readValue(tag, childEmpty, depth + 1, why)) return false;
        }
        return emit(m_consumer.endArray());
    }

    // Reads pairs of a key element and one value. A key with no value fails in readTag, which
    // meets the dictionary's "</" where a value should start. Values are charged to the budget,
    // keys are not.
    bool readDictionary(bool empty, int depth, std::string& why) {
        if (!emit(m_consumer.beginDictionary())) return false;
        bool childEmpty = false;
        while (!empty) {
            skipMisc();
            if (startsWith("</")) {
                if (!expectClose("dict", why)) return false;
                break;
            }
            Tag tag = Tag::Other;
            if (!readTag(tag, childEmpty, why)) return false;
            if (tag != Tag::Key) return refuse(why, "a dictionary member has no key");
            std::string_view key;
            // The key is handed over before skipMisc runs, since that may move the window the view
            // points into.
            if (!scalarText("key", childEmpty, key, why) || !emit(m_consumer.key(key))) return false;
            skipMisc();
            if (!readTag(tag, childEmpty, why) || !readValue(tag, childEmpty, depth + 1, why)) return false;
        }
        return emit(m_consumer.endDictionary());
    }

    // Each character adds 6 bits, and four of them make three bytes: "TWFu" gives 19, 22, 5 and
    // 46, together 0x4D616E, the bytes of "Man". White space and '=' are skipped wherever they
    // stand, so the end is worked out from the number of characters left over, not from the
    // padding.
    static bool decodeBase64(std::string_view text, std::vector<uint8_t>& data) {
        data.clear();
        data.reserve(text.size() * 3 / 4);
        uint32_t bits = 0;
        int count = 0;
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
            else if (c == '=' || isSpace(c))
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
        // Two characters hold 12 bits, one byte and 4 spare; three hold 18, two bytes and 2 spare.
        // "TWE=" leaves 79236: shifted by 10 that is 77 ('M'), and shifted by 2 and cut to a byte
        // it is 97 ('a').
        if (count == 2) data.push_back(static_cast<uint8_t>(bits >> 4));
        if (count == 3) {
            data.push_back(static_cast<uint8_t>(bits >> 10));
            data.push_back(static_cast<uint8_t>(bits >> 2));
        }
        // One character left over has 6 bits, too few for a byte, so the text is refused.
        return count != 1;
    }

    // The window: the next unread byte and the end of what is loaded. Both move when refill runs.
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    Budget m_budget;
    PropertyListConsumer& m_consumer;
    bool m_stopped = false;
    // Reused for every element, so a long list allocates nothing per element.
    std::string m_name;
    // Holds decoded text, or the zero-terminated copy made for strtod and sscanf, until the next
    // scalar that needs it.
    std::string m_text;
    std::vector<uint8_t> m_data;

    // Not owned: the file must stay open as long as the reader is used. Null for a list in memory.
    const File* m_file = nullptr;
    int64_t m_fileOffset = 0;
    // Bytes not loaded yet; at 0 the window holds the last of the list.
    size_t m_fileLeft = 0;
    size_t m_bufferSize = 0;
    std::unique_ptr<char[]> m_buffer;
    int m_readError = 0;
};

// ---------------------------------------------------------------- binary

// Takes a dictionary key as it is reported: only a string makes one.
class KeyCatcher final : public PropertyListConsumer {
public:
    bool isString() const { return m_isString; }
    const std::string& text() const { return m_text; }
    // Called before each key, so one catcher serves a whole dictionary. m_isString keeps its old
    // answer until the next object's first event replaces it.
    void reset() { m_first = true; }

    bool beginDictionary() override { return note(false); }
    // The matching begin call has already been noted, so the end adds nothing.
    bool endDictionary() override { return true; }
    bool beginArray() override { return note(false); }
    bool endArray() override { return true; }
    bool key(std::string_view) override { return true; }
    bool boolean(bool) override { return note(false); }
    bool integer(int64_t) override { return note(false); }
    bool real(double) override { return note(false); }
    bool data(const uint8_t*, size_t) override { return note(false); }
    bool string(std::string_view text) override {
        // Has to come before note, which clears m_first. A string inside an array that stands as a
        // key arrives after beginArray and so is not taken for the key.
        if (m_first) m_text.assign(text);
        return note(true);
    }

private:
    bool note(bool isString) {
        // An object's first event tells its kind; what follows comes from inside it.
        if (m_first) m_isString = isString;
        m_first = false;
        return true;
    }

    bool m_first = true;
    bool m_isString = false;
    std::string m_text;
};

// Walks a binary list held whole in memory. The trailer gives the root object and the offset
// table; an object is found by its index through that table, starts with a marker byte, and, if it
// is a container, holds indices of further objects. Visited objects are not marked, so a container
// that reaches itself again is ended by the depth limit or the budget.
class BinaryReader {
public:
    BinaryReader(std::string_view bytes, PropertyListConsumer& consumer)
        : m_bytes(reinterpret_cast<const uint8_t*>(bytes.data())), m_size(bytes.size()),
          m_budget(bytes.size()), m_consumer(consumer) {}

    Walk read(std::string& why) {
        constexpr size_t kHeader = 8, kTrailer = 32;
        // At least 41 bytes: header, trailer and one byte between them. This also keeps the
        // trailer's address inside the data.
        if (m_size < kHeader + kTrailer + 1) return refused(why, "the binary property list is truncated");
        const uint8_t* trailer = m_bytes + m_size - kTrailer;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const uint64_t objects = bigEndian(trailer + 8, 8);
        const uint64_t top = bigEndian(trailer + 16, 8);
        const uint64_t tableOffset = bigEndian(trailer + 24, 8);
        const uint64_t tableEnd = m_size - kTrailer;
        // Later reads of the table rely on these checks. The object count is compared with a
        // quotient because a product could overflow: 20 bytes of table with 2-byte offsets have
        // room for 10 objects. Widths end at 8, the bytes of a uint64_t.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || objects == 0 ||
            top >= objects || tableOffset < kHeader || tableOffset > tableEnd ||
            objects > (tableEnd - tableOffset) / m_offsetSize)
            return refused(why, "the binary property list has a damaged trailer");
        m_objects = objects;
        m_table = m_bytes + tableOffset;
        m_objectsEnd = tableOffset;
        if (!readObject(top, 0, m_consumer, why)) return m_stopped ? Walk::Stopped : Walk::Refused;
        return Walk::Read;
    }

private:
    static Walk refused(std::string& why, const char* reason) {
        why = reason;
        return Walk::Refused;
    }
    bool emit(bool carryOn) {
        m_stopped = !carryOn;
        return carryOn;
    }
    // The bytes 0x01 0x02 give 258. Beyond 8 bytes the higher ones are shifted out and the low 64
    // bits remain, as happens with a long identifier.
    static uint64_t bigEndian(const uint8_t* at, size_t bytes) {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | at[i];
        return value;
    }

    // Whether [offset, offset + length) lies among the objects, before the offset table.
    bool holds(uint64_t offset, uint64_t length) const {
        // offset + length could wrap for a huge length taken from the list; the subtraction
        // cannot, once the first test has passed.
        return offset <= m_objectsEnd && length <= m_objectsEnd - offset;
    }

    // The element count of a container, string or data: in the marker's low nibble, or in an
    // integer object following it. position moves past the count.
    bool readCount(uint8_t info, uint64_t& position, uint64_t& count, std::string& why) const {
        // In the bytes 0x5F 0x10 0x14 the nibble 0xF says that an integer object follows: 0x10 is
        // an integer of 2^0 = 1 byte, and 0x14 makes the count 20. position then moves on by 2.
        if (info != 0x0F) {
            count = info;
            return true;
        }
        if (!holds(position, 1) || (m_bytes[position] >> 4) != 0x1) return refuse(why, "a damaged length");
        const size_t bytes = size_t(1) << (m_bytes[position] & 0x0F);
        if (bytes > 8 || !holds(position + 1, bytes)) return refuse(why, "a damaged length");
        // This can be any 64-bit number; callers compare it with the room among the objects before
        // they use it.
        count = bigEndian(m_bytes + position + 1, bytes);
        position += 1 + bytes;
        return true;
    }

    // Reports an object and everything inside it to the given consumer, which is m_consumer for
    // values and a KeyCatcher for a dictionary's keys. After the marker is read, position stands
    // on the next unread byte.
    bool readObject(uint64_t index, int depth, PropertyListConsumer& to, std::string& why) {
        if (index >= m_objects) return refuse(why, "an object reference is out of range");
        // Charged at each visit, not once per object: one that 1000 references share costs 1000,
        // which bounds the work that sharing can cause.
        if (!m_budget.takeObject(why)) return false;
        // The test of index and the trailer's checks keep this read inside the table. The offset
        // it gives is unchecked until holds has seen it.
        uint64_t position = bigEndian(m_table + index * m_offsetSize, m_offsetSize);
        if (!holds(position, 1)) return refuse(why, "an object offset is out of range");
        const uint8_t marker = m_bytes[position++];
        const uint8_t info = marker & 0x0F;
        uint64_t count = 0;
        switch (marker >> 4) {
        case 0x0:
            if (info != 0x8 && info != 0x9)
                return refuse(why, "the property list holds a value of an unknown kind");
            return emit(to.boolean(info == 0x9));
        case 0x1: {
            // The nibble is a power of two: 0x10 is 1 byte wide, 0x13 is 8 and 0x14 is 16. Widths
            // below 8 read as unsigned, so a single 0xFF is 255, while eight of them are -1.
            const size_t bytes = size_t(1) << std::min<uint8_t>(info, 7);
            if (info > 4 || !holds(position, bytes)) return refuse(why, "a damaged integer");
            // 16-byte integers keep their low 64 bits; 8-byte ones are signed in the file.
            return emit(to.integer(static_cast<int64_t>(bigEndian(
                m_bytes + position + bytes - std::min<size_t>(bytes, 8), std::min<size_t>(bytes, 8)))));
        }
        case 0x2:
        case 0x3: {
            const size_t bytes = size_t(1) << std::min<uint8_t>(info, 7);
            // 0x22 is a 4-byte float and 0x23 an 8-byte double. The bits are gathered into an
            // integer first, so memcpy finds them in the machine's own byte order.
            if ((bytes != 4 && bytes != 8) || !holds(position, bytes)) return refuse(why, "a damaged real");
            const uint64_t raw = bigEndian(m_bytes + position, bytes);
            double value;
            if (bytes == 4) {
                float narrow;
                const auto bits = static_cast<uint32_t>(raw);
                std::memcpy(&narrow, &bits, 4);
                value = narrow;
            } else {
                std::memcpy(&value, &raw, 8);
            }
            return emit(marker >> 4 == 0x3 ? to.date(value) : to.real(value));
        }
        case 0x4:
        case 0x5: {
            if (!readCount(info, position, count, why)) return false;
            // takeBytes gives its own reason, so an empty why means that holds said no. This needs
            // why to be empty when the walk starts.
            if (!holds(position, count) || !m_budget.takeBytes(count, why))
                return why.empty() ? refuse(why, "a damaged string or data") : false;
            const auto* begin = m_bytes + position;
            if (marker >> 4 == 0x4) return emit(to.data(begin, count));
            return emit(to.string(std::string_view(reinterpret_cast<const char*>(begin), count)));
        }
        case 0x6:
            if (!readCount(info, position, count, why)) return false;
            // count is in 16-bit units, and the first test keeps count * 2 from overflowing. A
            // unit turns into at most 3 bytes of UTF-8, and a surrogate pair into 4 for its two
            // units, so count * 3 is the upper bound, charged before the conversion.
            if (count > m_objectsEnd / 2 || !holds(position, count * 2) ||
                !m_budget.takeBytes(count * 3, why))
                return why.empty() ? refuse(why, "a damaged string") : false;
            utf16ToUtf8(m_bytes + position, count, m_text);
            return emit(to.string(m_text));
        case 0x8:
            // The nibble is the width less one, so 0x80 0x05 is the identifier 5. It is reported
            // as a plain integer.
            if (!holds(position, info + 1u)) return refuse(why, "a damaged identifier");
            return emit(to.integer(static_cast<int64_t>(bigEndian(m_bytes + position, info + 1u))));
        case 0xA:
        case 0xC:
        case 0xD:
            // Also stops a container that refers back to itself. A set, marker 0xC, is read and
            // reported as an array.
            if (depth >= kPlistMaxDepth) return refuse(why, "the property list nests too deeply");
            if (!readCount(info, position, count, why)) return false;
            return marker >> 4 == 0xD ? readDictionary(position, count, depth, to, why)
                                      : readArray(position, count, depth, to, why);
        default:
            return refuse(why, "the property list holds a value of an unknown kind");
        }
    }

    // Checks the whole block of references at once, so reference can fetch an entry without a test
    // of its own. The quotient is compared first to keep the product from overflowing.
    bool references(uint64_t position, uint64_t count, std::string& why) const {
        if (count > m_objectsEnd / m_refSize || !holds(position, count * m_refSize))
            return refuse(why, "a damaged container");
        return true;
    }
    uint64_t reference(uint64_t position, uint64_t i) const {
        return bigEndian(m_bytes + position + i * m_refSize, m_refSize);
    }

    bool readArray(uint64_t position, uint64_t count, int depth, PropertyListConsumer& to, std::string& why) {
        if (!references(position, count, why) || !emit(to.beginArray())) return false;
        for (uint64_t i = 0; i < count; ++i)
            if (!readObject(reference(position, i), depth + 1, to, why)) return false;
        return emit(to.endArray());
    }

    bool readDictionary(uint64_t position, uint64_t count, int depth, PropertyListConsumer& to,
                        std::string& why) {
        // The key references stand together before the value references: with a count of 3,
        // entries 0 to 2 are keys and 3 to 5 their values. The first test keeps count * 2 from
        // wrapping to a small number that would pass.
        if (count > std::numeric_limits<uint64_t>::max() / 2 || !references(position, count * 2, why) ||
            !emit(to.beginDictionary()))
            return false;
        // A key is an object like any other: it is walked (and counted) whole, then refused
        // unless it is a string.
        KeyCatcher key;
        for (uint64_t i = 0; i < count; ++i) {
            key.reset();
            if (!readObject(reference(position, i), depth + 1, key, why)) return false;
            if (!key.isString()) return refuse(why, "a dictionary key is not a string");
            if (!emit(to.key(key.text())) || !readObject(reference(position, count + i), depth + 1, to, why))
                return false;
        }
        return emit(to.endDictionary());
    }

    static void utf16ToUtf8(const uint8_t* bytes, uint64_t units, std::string& text) {
        text.clear();
        text.reserve(units);
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t unit = static_cast<uint32_t>(bigEndian(bytes + 2 * i, 2));
            // A high surrogate in the last unit has no partner to look at and falls through to the
            // replacement below.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
                const auto low = static_cast<uint32_t>(bigEndian(bytes + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low < 0xE000) {
                    // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If no low
                    // surrogate follows, i stays put and the next round reads that unit by itself.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // A combined pair is at least 0x10000, so it is not caught here.
            if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD; // a lone surrogate
            appendUtf8(text, unit);
        }
    }

    const uint8_t* m_bytes;
    size_t m_size;
    Budget m_budget;
    PropertyListConsumer& m_consumer;
    bool m_stopped = false;
    std::string m_text;
    // Widths in bytes of a table entry and of a reference inside a container, both 1 to 8 once
    // read has accepted the trailer.
    uint8_t m_offsetSize = 0;
    uint8_t m_refSize = 0;
    uint64_t m_objects = 0;
    const uint8_t* m_table = nullptr;
    // Where the offset table begins, and so the limit that holds tests against.
    uint64_t m_objectsEnd = 0;
};

// ---------------------------------------------------------------- entry points

bool isBinary(std::string_view head) {
    return head.starts_with("bplist00");
}

Walk walkInMemory(std::string_view bytes, PropertyListConsumer& consumer, std::string& why) {
    if (isBinary(bytes)) return BinaryReader(bytes, consumer).read(why);
    return XmlReader(bytes, consumer).read(why);
}

// The message is set for a refused list alone. When the consumer stopped the walk the result is
// false too, but error is left as it was, which lets a caller tell the two apart.
bool concluded(Walk walk, const std::string& prefix, const std::string& why, std::string* error) {
    if (walk == Walk::Refused && error)
        *error = prefix + (why.empty() ? "the data is not a property list" : why);
    return walk == Walk::Read;
}

// Takes the reason from errno, so no call that may change it can come between the failed read and
// this one.
bool cannotRead(const std::string& path, std::string* error) {
    if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool parsePropertyList(std::string_view bytes, PropertyListConsumer& consumer, std::string* error) {
    std::string why;
    return concluded(walkInMemory(bytes, consumer, why), "", why, error);
}

bool readPropertyList(const std::string& path, PropertyListConsumer& consumer, std::string* error,
                      Links links) {
    File file;
    if (!file.open(path, File::Mode::Read, links)) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const int64_t size = file.size();
    if (size < 0) return cannotRead(path, error);
    if (size > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = path + " is too large for a property list";
        return false;
    }
    // A file shorter than 8 bytes fills just part of this. The view below covers what was read, so
    // such a file counts as XML.
    char head[8];
    const ssize_t headBytes = file.readAt(0, head, sizeof head);
    if (headBytes < 0) return cannotRead(path, error);
    std::string why;
    if (isBinary(std::string_view(head, static_cast<size_t>(headBytes)))) {
        std::vector<char> bytes(static_cast<size_t>(size));
        const ssize_t read = file.readAt(0, bytes.data(), bytes.size());
        if (read < 0) return cannotRead(path, error);
        // The view spans the bytes that were read, not the size asked for, in case the file has
        // become shorter since.
        const Walk walk =
            walkInMemory(std::string_view(bytes.data(), static_cast<size_t>(read)), consumer, why);
        return concluded(walk, path + ": ", why, error);
    }
    // Starts again at the beginning of the file; the bytes read for the header test are not passed
    // on.
    XmlReader reader(file, static_cast<size_t>(size), consumer);
    const Walk walk = reader.read(why);
    // Looked at before the walk's result: after a failed read the reader saw an early end, and why
    // would blame the contents of the list.
    if (reader.readError() != 0) {
        errno = reader.readError();
        return cannotRead(path, error);
    }
    return concluded(walk, path + ": ", why, error);
}

void testing::setXmlPieceSize(size_t bytes) {
    // 0 brings back the normal size; other sizes are raised to 16 at least, so a look-ahead still
    // fits. A reader takes the size when it is built, so those already at work keep theirs.
    g_xmlPieceForTests.store(bytes == 0 ? 0 : std::max(bytes, kSmallestXmlPiece), std::memory_order_relaxed);
}

} // namespace foundation
