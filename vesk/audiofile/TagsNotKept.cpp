/*
 * Walks the tags of a sound file and gathers, in words a user can read, what a save would not
 * write back. Each container's walker (ID3 frames, FLAC blocks, Ogg pages, MP4 boxes, INFO items,
 * CAF entries) steps from field to field by the stated sizes and reads just enough of each to name
 * it. A field is then ignored, counted as kept through KeptOnce, or added to the caller's Dropped,
 * the one result they all share. Where a size does not fit or a limit is reached, the walk stops
 * and adds kUnreadTags, so a partly read file does not pass for one without losses.
 */
#include "vesk/audiofile/TagsNotKept.h"

#include "platform/foundation/Utf8.h"
#include "vesk/audiofile/LameAudioFileWriter.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace vesk::tags {

namespace {

// More than any tagger writes; a crafted file's millions of empty fields cost no more.
constexpr int kMostFields = 10000;
// Dropped::add searches the whole list for each new entry, so this bound also limits the time a
// file with thousands of different names can take.
constexpr size_t kMostWords = 1000;
// What is read of a field to name it (a description, a key); the rest is skipped, never held.
constexpr size_t kNameBytes = 256;

// Up to `count` bytes at `at`, as many as the file holds.
std::string bytesAt(const foundation::File& file, int64_t at, size_t count) {
    // The buffer is cut to what was really read, so callers recognise the file's end by a result
    // shorter than they asked for. A failed read or a negative offset gives an empty string.
    std::string bytes(count, '\0');
    const ssize_t got = at < 0 ? -1 : file.readAt(at, bytes.data(), count);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}

uint64_t bigEndian(std::string_view bytes) {
    uint64_t value = 0;
    for (unsigned char c : bytes)
        value = value << 8 | c;
    return value;
}

// Goes from the last byte to the first, since the last is the most significant: 02 01 00 00 gives
// 258.
uint64_t littleEndian(std::string_view bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The cast matters: toupper is undefined for the negative values that bytes from 0x80 up have
// where char is signed.
std::string upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A name a file gives, as the question can show it.
std::string theTag(std::string_view name) {
    return "the tag \u201C" + utils::str::excerpt(name, 40) + "\u201D";
}

// The picture type that ID3 and FLAC share: 3 is the front cover, 4 the back cover.
std::string picture(uint64_t type) {
    if (type == 3) return "the cover picture";
    if (type == 4) return "the back cover picture";
    return "a picture";
}

// One table row: the name a field has in the file, and what it is called for the user or, in
// kId3v22Names, its longer name.
struct Named {
    const char* name;
    const char* words;
};

// Null tells the caller that the table does not hold the name, which lets it fall through to the
// next table or to theTag.
const char* wordsFor(const Named* table, size_t count, std::string_view name) {
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name) return table[i].words;
    return nullptr;
}

// Takes the row count from the array's type, so a row added to a table needs no count changed
// elsewhere.
template <size_t N> const char* wordsFor(const Named (&table)[N], std::string_view name) {
    return wordsFor(table, N, name);
}

// The fields a save writes back, counted as they are met: a second one of a kind is not kept.
class KeptOnce {
public:
    // True the first time; a later one is named ("another title").
    bool first(const std::string& kind, const char* words, Dropped& dropped) {
        // The kinds come from the fixed tables and not from the file's own text, so this list
        // stays short and a linear search is enough.
        if (std::find(m_seen.begin(), m_seen.end(), kind) == m_seen.end()) {
            m_seen.push_back(kind);
            return true;
        }
        dropped.add(std::string("another ") + words);
        return false;
    }

private:
    std::vector<std::string> m_seen;
};

// ---- ID3v2 ----

// The frames our reader takes into the document and both writers write back; the v2.2 names too.
constexpr Named kId3Kept[] = {
    {"TIT2", "title"},     {"TPE1", "artist"},       {"TALB", "album"}, {"TCOM", "composer"},
    {"TCOP", "copyright"}, {"TRCK", "track number"}, {"TYER", "year"},  {"TDRC", "year"},
    {"TCON", "genre"},     {"TBPM", "tempo"},
};
// What names the program, or measures the old samples.
constexpr const char* kId3Ignored[] = {"TSSE", "TLEN"};
// Frames that are not kept but have a plain name. A frame missing from here and from the kept and
// ignored lists is shown by its raw identifier.
constexpr Named kId3Words[] = {
    {"TPE2", "the album artist"},
    {"TPE3", "the conductor"},
    {"TPE4", "the remixer"},
    {"TPOS", "the disc number"},
    {"TPUB", "the publisher"},
    {"TSRC", "the ISRC"},
    {"TEXT", "the lyricist"},
    {"TIT1", "the grouping"},
    {"TIT3", "the subtitle"},
    {"TKEY", "the musical key"},
    {"TLAN", "the language"},
    {"USLT", "the lyrics"},
    {"SYLT", "the timed lyrics"},
    {"GEOB", "an attached file"},
    {"PRIV", "another program\u2019s data"},
    {"POPM", "a rating"},
    {"PCNT", "a play count"},
    {"UFID", "a file identifier"},
    {"WXXX", "a web address"},
    {"TOPE", "the original artist"},
    {"TCMP", "the compilation mark"},
    {"TENC", "the encoded-by field"},
};
// Turns v2.2 names into the later ones before any other table is asked, so PIC takes the APIC path
// and TT2 counts as a title. A name missing here stays three letters long.
constexpr Named kId3v22Names[] = {
    {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TCM", "TCOM"}, {"TCR", "TCOP"}, {"TRK", "TRCK"},
    {"TYE", "TYER"}, {"TCO", "TCON"}, {"TBP", "TBPM"}, {"COM", "COMM"}, {"TXX", "TXXX"}, {"PIC", "APIC"},
    {"ULT", "USLT"}, {"TP2", "TPE2"}, {"TPA", "TPOS"}, {"TSS", "TSSE"}, {"TEN", "TENC"}, {"TLE", "TLEN"},
    {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TP3", "TPE3"}, {"TXT", "TEXT"}, {"TT1", "TIT1"}, {"TT3", "TIT3"},
    {"WXX", "WXXX"}, {"GEO", "GEOB"}, {"POP", "POPM"}, {"CNT", "PCNT"}, {"UFI", "UFID"}, {"TOA", "TOPE"},
};

// Text in one of ID3's encodings (0 Latin-1, 1 UTF-16 with its mark, 2 UTF-16BE, 3 UTF-8) up to
// its terminator or the end; `at` moves past the terminator.
std::string id3Text(unsigned char encoding, const std::string& bytes, size_t& at) {
    // UTF-16 without a byte order mark is read as big-endian, also under encoding 1. A mark is
    // skipped and does not become part of the text.
    std::string text;
    if (encoding == 1 || encoding == 2) {
        bool little = false;
        if (encoding == 1 && at + 1 < bytes.size()) {
            const auto a = static_cast<unsigned char>(bytes[at]),
                       b = static_cast<unsigned char>(bytes[at + 1]);
            if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
                little = a == 0xFF;
                at += 2;
            }
        }
        // Holds the first half of a surrogate pair until the second arrives. D83D followed by DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        uint32_t high = 0;
        for (; at + 1 < bytes.size(); at += 2) {
            const auto a = static_cast<unsigned char>(bytes[at]),
                       b = static_cast<unsigned char>(bytes[at + 1]);
            const uint32_t unit = little ? uint32_t(b << 8 | a) : uint32_t(a << 8 | b);
            // The terminator is a whole zero unit, so the search goes in steps of two; a single
            // zero byte is half of most Latin letters here.
            if (unit == 0) {
                at += 2;
                return text;
            }
            if (unit >= 0xD800 && unit < 0xDC00) {
                high = unit;
                continue;
            }
            if (unit >= 0xDC00 && unit < 0xE000) {
                // A second half without its first becomes U+FFFD, the replacement character. A
                // first half followed by an ordinary unit is left out.
                foundation::appendUtf8(text,
                                       high ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
                high = 0;
                continue;
            }
            foundation::appendUtf8(text, unit);
            high = 0;
        }
        // No terminator was found, so the text runs to the end; an odd last byte is passed over as
        // well.
        at = bytes.size();
        return text;
    }
    // find gives npos when there is no terminator, which min turns into the end of the bytes.
    const size_t end = std::min(bytes.find('\0', at), bytes.size());
    for (size_t i = at; i < end; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A Latin-1 byte is its own code point and needs converting, while UTF-8 bytes are copied
        // as they stand.
        if (encoding == 0)
            foundation::appendUtf8(text, c);
        else
            text.push_back(char(c));
    }
    at = end < bytes.size() ? end + 1 : end;
    return text;
}

// Whether LAME writes the genre back: a number of the ID3v1 list ("17", "(17)"), which our reader
// turns into its name, or a name LAME knows.
bool lameWritesGenre(const std::string& genre) {
    // For "(17)" the closing bracket is at 3, so substr(1, 2) gives "17"; "(17)Rock" gives the
    // same. Without a closing bracket everything after the opening one is taken.
    const std::string digits =
        genre.size() > 2 && genre.front() == '(' ? genre.substr(1, genre.find(')') - 1) : genre;
    // The test for empty is needed because all_of is true for an empty string, which would make
    // "()x" count as a number.
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return mp3::genreNumber(genre) >= 0;
}

// Sorts the frames of one tag into ignored, kept and dropped. One object must see all frames of
// the tag, since m_kept remembers which kinds have already come.
class Id3Walk {
public:
    Id3Walk(int version, Id3Writer writer, Dropped& dropped)
        : m_version(version), m_writer(writer), m_dropped(dropped) {}

    // One frame: its four-character name and the first bytes of what it holds.
    void frame(std::string id, const std::string& body, bool bodyReadable) {
        // Only v2.2 has three-letter names; after this the rest of the method deals with one set
        // of names.
        if (id.size() == 3) {
            const char* longer = wordsFor(kId3v22Names, id);
            if (longer) id = longer;
        }
        if (std::find(std::begin(kId3Ignored), std::end(kId3Ignored), id) != std::end(kId3Ignored)) return;
        if (const char* kept = wordsFor(kId3Kept, id)) {
            // LAME cannot write every genre, so for that writer the text itself decides. When the
            // body cannot be read, the genre is counted as kept like the other frames.
            if (id == "TCON" && m_writer == Id3Writer::Lame && bodyReadable && !body.empty()) {
                // Byte 0 is the encoding, so the text starts at 1.
                size_t at = 1;
                if (!lameWritesGenre(id3Text(static_cast<unsigned char>(body[0]), body, at))) {
                    m_dropped.add("the genre");
                    return;
                }
            }
            // The words serve as the kind, not the identifier: TYER and TDRC are both "year", so
            // the second of them is reported as another year.
            m_kept.first(std::string(kept), kept, m_dropped);
            return;
        }
        // Without the body only the identifier is left to name the frame. The lines below rely on
        // this return, as they read body[0].
        if (!bodyReadable || body.empty()) {
            const char* words = wordsFor(kId3Words, id);
            m_dropped.add(words ? words : theTag(id));
            return;
        }
        const auto encoding = static_cast<unsigned char>(body[0]);
        size_t at = 1;
        if (id == "COMM") {
            // One encoding byte and three language letters come before the description. A body
            // shorter than that counts as a comment without a description.
            at = 4; // after the language
            const std::string description = at <= body.size() ? id3Text(encoding, body, at) : std::string();
            // Only a comment without a description takes the single place for a comment; one with
            // a description is named by it as lost.
            if (description.empty())
                m_kept.first("comment", "comment", m_dropped);
            else
                m_dropped.add("the comment \u201C" + utils::str::excerpt(description, 40) + "\u201D");
        } else if (id == "TXXX") {
            const std::string description = id3Text(encoding, body, at);
            // FFmpeg writes the comment of an AIFF as such a frame, and reads it back.
            const std::string key = lower(description);
            // Shares the kind "comment" with COMM, so a tag that has both reports the second as
            // another comment.
            if (key == "comment" || key == "comments")
                m_kept.first("comment", "comment", m_dropped);
            else
                m_dropped.add(theTag(description));
        } else if (id == "APIC") {
            if (m_version == 2) {
                // The encoding byte and the three letters of the format fill bytes 0 to 3, which
                // puts the picture type at 4.
                at = 4; // after the three-letter image format
            } else {
                // Called only to move `at` past the terminator; the text is not used. The MIME
                // type is Latin-1 whatever the encoding byte says, as that byte is for the
                // description.
                id3Text(0, body, at); // the MIME type
            }
            // The body holds at most the frame's first kNameBytes, so a type that lies beyond them
            // is not reached and the general words are used.
            m_dropped.add(at < body.size() ? picture(static_cast<unsigned char>(body[at])) : "a picture");
        } else if (const char* words = wordsFor(kId3Words, id)) {
            m_dropped.add(words);
        } else {
            // ID3 reserves names that start with W for links, so one without words of its own can
            // still be described.
            m_dropped.add(id[0] == 'W' ? "a web address" : theTag(id));
        }
    }

private:
    int m_version;
    Id3Writer m_writer;
    Dropped& m_dropped;
    KeptOnce m_kept;
};

// ID3 sizes that use seven bits of each byte: 00 00 02 01 gives 2 * 128 + 1 = 257, where a plain
// big-endian reading gives 513.
uint64_t syncsafe(std::string_view bytes) {
    uint64_t value = 0;
    for (unsigned char c : bytes)
        value = value << 7 | (c & 0x7f);
    return value;
}

// A byte with its top bit set cannot belong to such a size, so the tag header is not what it
// claims to be.
bool isSyncsafe(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
}

// ---- Vorbis comments ----

constexpr const char* kVorbisKept[] = {"TITLE",   "ARTIST",      "ALBUM", "COPYRIGHT",
                                       "COMMENT", "TRACKNUMBER", "DATE",  "GENRE"};
// These tell which program wrote the file, so their loss is not reported.
constexpr const char* kVorbisIgnored[] = {"ENCODER", "SOFTWARE", "VENDOR"};
constexpr Named kVorbisWords[] = {
    {"COMPOSER", "the composer"},
    {"ISRC", "the ISRC"},
    {"ALBUMARTIST", "the album artist"},
    {"ALBUM ARTIST", "the album artist"},
    {"DISCNUMBER", "the disc number"},
    {"TRACKTOTAL", "the number of tracks"},
    {"TOTALTRACKS", "the number of tracks"},
    {"DISCTOTAL", "the number of discs"},
    {"TOTALDISCS", "the number of discs"},
    {"LYRICS", "the lyrics"},
    {"UNSYNCEDLYRICS", "the lyrics"},
    {"LICENSE", "the licence"},
    {"PERFORMER", "the performer"},
    {"ORGANIZATION", "the publisher"},
    {"LABEL", "the publisher"},
    {"DESCRIPTION", "the description"},
    {"BPM", "the tempo"},
    {"LYRICIST", "the lyricist"},
    {"CONDUCTOR", "the conductor"},
    {"COVERART", "a picture"},
};

// A FLAC picture block, or the same in a Vorbis comment (base64): its type leads, big-endian.
std::string base64Picture(std::string_view value) {
    // Eight base64 digits are 48 bits, of which the first 32 are the type, hence the shift by 16.
    // "AAAAAwAA" stands for 00 00 00 03 00 00 and so gives the front cover. A value that is too
    // short or holds another character gives the general words.
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t digit = i < value.size() ? kDigits.find(value[i]) : std::string_view::npos;
        if (digit == std::string_view::npos) return "a picture";
        bits = bits << 6 | digit;
    }
    return picture(bits >> 16);
}

// The counterpart of Id3Walk for Vorbis comments: one object for one comment list, because m_kept
// counts across all its comments.
class VorbisWalk {
public:
    explicit VorbisWalk(Dropped& dropped) : m_dropped(dropped) {}

    // One "KEY=value" comment, of which `start` holds the first bytes.
    void comment(const std::string& start) {
        const size_t equals = start.find('=');
        // Vorbis keys ignore case, so they are compared in capitals. A comment without an equals
        // sign is taken as a key from end to end.
        const std::string key = upper(start.substr(0, equals));
        if (std::find(std::begin(kVorbisIgnored), std::end(kVorbisIgnored), key) != std::end(kVorbisIgnored))
            return;
        for (const char* kept : kVorbisKept)
            if (key == kept) {
                // The string made by lower lives until the call is over, which is long enough
                // because first copies the words into its message.
                m_kept.first(key,
                             kept == std::string_view("TRACKNUMBER") ? "track number" : lower(key).c_str(),
                             m_dropped);
                return;
            }
        if (key == "METADATA_BLOCK_PICTURE") {
            // The first bytes of the comment are enough here, since only the eight digits after
            // the equals sign are looked at.
            m_dropped.add(equals == std::string::npos
                              ? "a picture"
                              : base64Picture(std::string_view(start).substr(equals + 1)));
        } else if (key.rfind("REPLAYGAIN_", 0) == 0) {
            // Track and album values, gains and peaks all get the same words, which Dropped::add
            // lists once.
            m_dropped.add("the ReplayGain values");
        } else if (const char* words = wordsFor(kVorbisWords, key)) {
            m_dropped.add(words);
        } else {
            // Cut from the original text and not from `key`, so the user sees the name in the
            // file's own case.
            m_dropped.add(theTag(start.substr(0, std::min(equals, start.size()))));
        }
    }

private:
    Dropped& m_dropped;
    KeptOnce m_kept;
};

// Bytes of one stream that lie in pieces in the file (an Ogg packet across pages, a FLAC block).
class Pieces {
public:
    // Only a reference is kept, so the file must outlive this object.
    explicit Pieces(const foundation::File& file) : m_file(file) {}
    void add(int64_t at, int64_t count) {
        // An Ogg segment may be empty, when it only marks the end of a packet.
        if (count <= 0) return;
        // The segments of a page lie one after the other.
        if (!m_pieces.empty() && m_pieces.back().first + m_pieces.back().second == at)
            m_pieces.back().second += count;
        else
            m_pieces.push_back({at, count});
    }
    int64_t size() const {
        int64_t total = 0;
        for (const auto& piece : m_pieces)
            total += piece.second;
        return total;
    }
    // Up to `count` bytes from the stream's `at`.
    std::string read(int64_t at, size_t count) const {
        // `at` is an offset in the joined stream and is reduced by each piece passed over. With
        // pieces of 10 bytes at 100 and at 200, read(8, 4) takes two bytes from 108 and two from
        // 200.
        std::string bytes;
        for (const auto& [pieceAt, pieceSize] : m_pieces) {
            if (bytes.size() == count) break;
            if (at >= pieceSize) {
                at -= pieceSize;
                continue;
            }
            const std::string part =
                bytesAt(m_file, pieceAt + at,
                        size_t(std::min<int64_t>(pieceSize - at, int64_t(count - bytes.size()))));
            bytes += part;
            if (int64_t(part.size()) < pieceSize - at && bytes.size() < count) break; // the file ends early
            // Later pieces are read from their beginning.
            at = 0;
        }
        return bytes;
    }

private:
    const foundation::File& m_file;
    std::vector<std::pair<int64_t, int64_t>> m_pieces;
};

// A comment list: vendor, count, then each comment with its length (little-endian), from `at`.
void vorbisComments(const Pieces& stream, int64_t at, Dropped& dropped) {
    // This is the length the container states, not what the file holds, so a read can still come
    // back short and is checked separately.
    const int64_t end = stream.size();
    const std::string vendor = stream.read(at, 4);
    if (vendor.size() < 4) return dropped.add(kUnreadTags);
    // The vendor length is a 32-bit number from the file and may lead past the end; the check on
    // the count below catches that before anything is used.
    at += 4 + int64_t(littleEndian(vendor));
    const std::string count = stream.read(at, 4);
    if (count.size() < 4 || at + 4 > end) return dropped.add(kUnreadTags);
    at += 4;
    VorbisWalk walk(dropped);
    const uint64_t comments = littleEndian(count);
    // The count is the file's claim and nothing is reserved for it: the loop ends at the first
    // comment that does not fit, or at kMostFields.
    for (uint64_t i = 0; i < comments; ++i) {
        if (i == kMostFields) return dropped.add(kUnreadTags);
        const std::string length = stream.read(at, 4);
        if (length.size() < 4 || at + 4 > end) return dropped.add(kUnreadTags);
        const uint64_t size = littleEndian(length);
        // The check above made sure that at + 4 does not pass `end`, so the difference is not
        // negative and can be compared unsigned. Passing this test also keeps `at` within the
        // stream for the next round.
        if (uint64_t(end - at - 4) < size) return dropped.add(kUnreadTags);
        walk.comment(stream.read(at + 4, size_t(std::min<uint64_t>(size, kNameBytes))));
        at += 4 + int64_t(size);
    }
}

// ---- MP4 boxes ----

struct Box {
    // The offsets are positions in the file: `at` is where the header starts, `bodyAt` follows the
    // header, and `end` is one past the box's last byte.
    std::string type;
    int64_t at = 0, bodyAt = 0, end = 0;
};

// The boxes inside [at, end), until `visit` returns false; false when a size does not fit.
template <typename Visit>
bool forEachBox(const foundation::File& file, int64_t at, int64_t end, Visit visit) {
    // Fewer than 8 bytes at the end cannot hold a header and are passed over without counting as
    // damage.
    for (int count = 0; at + 8 <= end; ++count) {
        if (count == kMostFields) return false;
        const std::string header = bytesAt(file, at, 16);
        if (header.size() < 8) return false;
        uint64_t size = bigEndian(std::string_view(header).substr(0, 4));
        int64_t bodyAt = at + 8;
        // A size of 1 means that the real one follows the type as 64 bits, which makes the header
        // 16 bytes long; 0 means that the box reaches to the end of what encloses it.
        if (size == 1) {
            if (header.size() < 16) return false;
            size = bigEndian(std::string_view(header).substr(8, 8));
            bodyAt = at + 16;
        } else if (size == 0) {
            size = uint64_t(end - at);
        }
        // The lower bound makes every round move forward, as a size below the header's would
        // repeat or overlap it. The upper bound keeps a box inside its parent, so nested walks
        // stay within it too.
        if (size < uint64_t(bodyAt - at) || size > uint64_t(end - at)) return false;
        const Box box{header.substr(4, 4), at, bodyAt, at + int64_t(size)};
        // Stopping early is the visitor's choice and no error, so sizes after that point are not
        // checked.
        if (!visit(box)) return true;
        at = box.end;
    }
    return true;
}

// The ilst items our reader takes into the document and FFmpeg writes back; \251 is Apple's ©.
constexpr Named kMp4KeptWords[] = {
    {"\251nam", "title"},  {"\251ART", "artist"},  {"\251alb", "album"},     {"\251wrt", "composer"},
    {"cprt", "copyright"}, {"\251cmt", "comment"}, {"trkn", "track number"}, {"\251day", "year"},
    {"\251gen", "genre"},  {"gnre", "genre"},      {"tmpo", "tempo"},
};
constexpr const char* kMp4Ignored[] = {"\251too", "\251enc"};
// Freeform items that describe the old encoding.
constexpr const char* kMp4FreeformIgnored[] = {"iTunSMPB", "iTunNORM", "Encoding Params"};
// Several items share their words on purpose: a file with four sort names shows "the sort names"
// once, because Dropped::add leaves out repeats.
constexpr Named kMp4Words[] = {
    {"covr", "the cover picture"},  {"aART", "the album artist"},
    {"disk", "the disc number"},    {"\251lyr", "the lyrics"},
    {"\251grp", "the grouping"},    {"desc", "the description"},
    {"ldes", "the description"},    {"cpil", "the compilation mark"},
    {"rtng", "the content rating"}, {"pgap", "the gapless playback mark"},
    {"soal", "the sort names"},     {"soar", "the sort names"},
    {"sonm", "the sort names"},     {"soaa", "the sort names"},
    {"soco", "the sort names"},     {"purd", "the purchase date"},
};

// An item's name as the question shows it: the copyright sign of Apple's names as such.
std::string mp4Name(const std::string& type) {
    std::string shown;
    for (unsigned char c : type)
        foundation::appendUtf8(shown, c);
    return shown;
}

void mp4Item(const foundation::File& file, const Box& item, KeptOnce& kept, Dropped& dropped) {
    if (std::find(std::begin(kMp4Ignored), std::end(kMp4Ignored), item.type) != std::end(kMp4Ignored)) return;
    if (const char* words = wordsFor(kMp4KeptWords, item.type)) {
        // The words are also the kind, so the two genre items, the textual and the numbered one,
        // count as the same field.
        kept.first(words, words, dropped);
        return;
    }
    if (item.type == "----") {
        // The type says nothing about a freeform item; what it is stands in the "name" box inside
        // it.
        std::string name;
        forEachBox(file, item.bodyAt, item.end, [&](const Box& inner) {
            if (inner.type != "name") return true;
            // After the version and flags; a box too small for them names nothing.
            const int64_t size = inner.end - inner.bodyAt - 4;
            if (size > 0) name = bytesAt(file, inner.bodyAt + 4, size_t(std::min<int64_t>(size, kNameBytes)));
            return false;
        });
        if (std::find(std::begin(kMp4FreeformIgnored), std::end(kMp4FreeformIgnored), name) !=
            std::end(kMp4FreeformIgnored))
            return;
        dropped.add(theTag(name));
        return;
    }
    const char* words = wordsFor(kMp4Words, item.type);
    dropped.add(words ? words : theTag(mp4Name(item.type)));
}

// The first box of the type inside [at, end); `readable` turns false where a size does not fit.
std::optional<Box> child(const foundation::File& file, int64_t at, int64_t end, std::string_view type,
                         bool& readable) {
    std::optional<Box> found;
    // The walk stands before the && so that it runs even when `readable` is already false, and so
    // that an earlier failure is not turned back into true.
    readable = forEachBox(file, at, end,
                          [&](const Box& box) {
                              if (box.type == type) found = box;
                              return !found;
                          }) &&
               readable;
    return found;
}

// moov/udta/meta/ilst, whose items are the tags.
void mp4Tags(const foundation::File& file, const Box& moov, Dropped& dropped) {
    // Collects the failures of all the walks below, which are reported once at the end. A missing
    // box at any level only means that there are no tags.
    bool readable = true;
    const std::optional<Box> udta = child(file, moov.bodyAt, moov.end, "udta", readable);
    const std::optional<Box> meta =
        udta ? child(file, udta->bodyAt, udta->end, "meta", readable) : std::nullopt;
    std::optional<Box> ilst;
    if (meta) {
        // A full box (version and flags first) as ISO writes it, or QuickTime's plain one.
        const int64_t children =
            bytesAt(file, meta->bodyAt + 4, 4) == "hdlr" ? meta->bodyAt : meta->bodyAt + 4;
        // In the plain form the first child's type lies 4 bytes into the body. In the full form
        // that child starts 4 bytes later, so the same place holds its size instead.
        ilst = child(file, children, meta->end, "ilst", readable);
    }
    if (ilst) {
        KeptOnce kept;
        // A misfit among the items does not undo what was named before it; the unread mark is
        // added to those words.
        readable = forEachBox(file, ilst->bodyAt, ilst->end,
                              [&](const Box& item) {
                                  mp4Item(file, item, kept, dropped);
                                  return true;
                              }) &&
                   readable;
    }
    if (!readable) dropped.add(kUnreadTags);
}

// ---- WAVE INFO and CAF info ----

constexpr Named kInfoKept[] = {
    {"INAM", "title"},   {"IART", "artist"},       {"IPRD", "album"},
    {"ICMT", "comment"}, {"ICOP", "copyright"},    {"ICRD", "year"},
    {"IGNR", "genre"},   {"ITRK", "track number"}, {"IPRT", "track number"},
};
constexpr Named kInfoWords[] = {
    {"IKEY", "the keywords"},    {"IENG", "the engineer"},
    {"ISBJ", "the subject"},     {"ISRC", "the source"},
    {"ITCH", "the technician"},  {"ICMS", "the commissioner"},
    {"ILNG", "the language"},    {"IMED", "the medium"},
    {"ISRF", "the source form"}, {"IARL", "the archival location"},
    {"ISMP", "the timecode"},    {"IDIT", "the recording date"},
};

// The keys our CAF writer stores as they are, and the reader takes back.
constexpr const char* kCafKept[] = {"title",    "artist",       "album", "composer", "copyright",
                                    "comments", "track number", "year",  "genre",    "tempo"};
// Compared with keys in small letters, as kCafKept is, so entries in both lists must be written
// that way.
constexpr const char* kCafIgnored[] = {"encoder", "encoding application"};

} // namespace

// Entries stay in the order they were first met, without repeats. Once the list is full, its last
// entry gives way to kUnreadTags, so the user learns that it is incomplete.
void Dropped::add(std::string words) {
    if (std::find(m_words.begin(), m_words.end(), words) != m_words.end()) return;
    if (m_words.size() == kMostWords) {
        if (m_words.back() != kUnreadTags) m_words.back() = kUnreadTags;
        return;
    }
    m_words.push_back(std::move(words));
}

// Reads the tag that starts at `at`, where `end` is the end of its container. The frames are
// walked in place with only the start of each body read, so a large picture costs no memory.
void id3Tag(const foundation::File& file, int64_t at, int64_t end, Id3Writer writer, Dropped& dropped) {
    const std::string header = bytesAt(file, at, 10);
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0 ||
        !isSyncsafe(std::string_view(header).substr(6, 4)))
        return dropped.add(kUnreadTags);
    const int version = static_cast<unsigned char>(header[3]);
    const auto flags = static_cast<unsigned char>(header[5]);
    // A tag that states more than its container holds has lost what it stated.
    const int64_t stated = at + 10 + int64_t(syncsafe(std::string_view(header).substr(6, 4)));
    // What lies inside the container is still walked after this, so the frames that are there get
    // named.
    if (stated > end) dropped.add(kUnreadTags);
    end = std::min(end, stated);
    // A tag whose bytes are unsynchronised as a whole has frame headers that cannot be read in place.
    if (version < 2 || version > 4 || ((flags & 0x80) && version < 4) || (version == 2 && (flags & 0x40)))
        return dropped.add(kUnreadTags);
    int64_t frameAt = at + 10;
    // In v2.2 this bit means something else and was refused above, so here it announces an
    // extended header.
    if (flags & 0x40) {
        const std::string extended = bytesAt(file, frameAt, 4);
        if (extended.size() < 4) return dropped.add(kUnreadTags);
        // A v2.3 size leaves out its own four bytes and a v2.4 size includes them: a stated 6
        // moves 10 bytes on in the first and 6 in the second.
        frameAt += version == 3 ? 4 + int64_t(bigEndian(extended)) : int64_t(syncsafe(extended));
    }
    // A v2.2 frame header is a 3-byte name and a 3-byte size. Later ones have 4 bytes for each and
    // 2 bytes of flags.
    const int idBytes = version == 2 ? 3 : 4, headerBytes = version == 2 ? 6 : 10;
    Id3Walk walk(version, writer, dropped);
    for (int count = 0; frameAt + headerBytes <= end; ++count) {
        if (count == kMostFields) return dropped.add(kUnreadTags);
        const std::string frame = bytesAt(file, frameAt, size_t(headerBytes));
        if (frame.size() < size_t(headerBytes)) return dropped.add(kUnreadTags);
        if (frame[0] == '\0') return; // padding
        const std::string id = frame.substr(0, size_t(idBytes));
        const std::string_view sizeBytes =
            std::string_view(frame).substr(size_t(idBytes), size_t(version == 2 ? 3 : 4));
        // Other characters mean that the walk is no longer at a frame's start, so nothing after
        // this point can be relied on.
        if (!std::all_of(id.begin(), id.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            return dropped.add(kUnreadTags);
        // Only v2.4 stores frame sizes with seven bits to the byte; reading one version's sizes as
        // the other's goes wrong from 128 bytes up.
        const uint64_t size = version == 4 ? syncsafe(sizeBytes) : bigEndian(sizeBytes);
        const int64_t bodyAt = frameAt + headerBytes;
        // The loop's condition keeps bodyAt within `end`, so the difference is not negative; this
        // test in turn keeps the next frame's start within it.
        if (size > uint64_t(end - bodyAt)) return dropped.add(kUnreadTags);
        // Compressed or encrypted frames hide their description; a length indicator comes first.
        const auto formatFlags = version == 2 ? 0 : static_cast<unsigned char>(frame[9]);
        // The flag bits moved between versions: 0x0e covers compression, encryption and
        // unsynchronisation in v2.4, and 0xc0 covers compression and encryption in v2.3.
        const bool hidden = version == 4 ? (formatFlags & 0x0e) != 0 : (formatFlags & 0xc0) != 0;
        const int64_t skip = version == 4 && (formatFlags & 0x01)   ? 4
                             : version == 3 && (formatFlags & 0x20) ? 1
                                                                    : 0;
        walk.frame(id,
                   hidden ? std::string()
                          : bytesAt(file, bodyAt + skip, size_t(std::min<uint64_t>(size, kNameBytes))),
                   !hidden);
        // The stated size covers any bytes skipped in front of the body, so they are not added
        // again.
        frameAt = bodyAt + int64_t(size);
    }
}

// `at` must be the first item's header, after the list's type. INFO items are a 4-byte name and a
// little-endian size.
void infoList(const foundation::File& file, int64_t at, int64_t end, Dropped& dropped) {
    KeptOnce kept;
    for (int count = 0; at + 8 <= end; ++count) {
        if (count == kMostFields) return dropped.add(kUnreadTags);
        const std::string header = bytesAt(file, at, 8);
        if (header.size() < 8) return dropped.add(kUnreadTags);
        const std::string id = header.substr(0, 4);
        const uint64_t size = littleEndian(std::string_view(header).substr(4, 4));
        if (size > uint64_t(end - at - 8)) return dropped.add(kUnreadTags);
        if (const char* words = wordsFor(kInfoKept, id)) {
            // ITRK and IPRT are both "track number", so a list with both reports the second.
            kept.first(words, words, dropped);
        } else if (id != "ISFT") { // the program that wrote the file
            const char* words = wordsFor(kInfoWords, id);
            dropped.add(words ? words : theTag(id));
        }
        // Items start on even offsets: a size of 5 moves 8 + 6 = 14 bytes on. The pad byte may
        // carry `at` one past `end`, which the loop's condition allows for.
        at += 8 + int64_t(size + (size & 1));
    }
}

void cafInfo(const foundation::File& file, int64_t at, int64_t end, Dropped& dropped) {
    const std::string count = bytesAt(file, at, 4);
    if (count.size() < 4) return dropped.add(kUnreadTags);
    at += 4;
    KeptOnce kept;
    // Key and value, each ending in a zero byte; read a piece at a time, never whole.
    const auto text = [&](std::string* into) {
        // Advances the shared `at` past one string, copying it into `into` or, for null, only
        // skipping it. False means that the chunk or the file ended before the zero byte.
        while (at < end) {
            const std::string piece = bytesAt(file, at, size_t(std::min<int64_t>(end - at, kNameBytes)));
            if (piece.empty()) return false;
            const size_t zero = piece.find('\0');
            // A key stops growing once it holds kNameBytes, however long it is in the file. When
            // the piece has no zero byte, min picks the whole piece.
            if (into && into->size() < kNameBytes) into->append(piece, 0, std::min(zero, piece.size()));
            if (zero != std::string::npos) {
                at += int64_t(zero) + 1;
                return true;
            }
            at += int64_t(piece.size());
        }
        return false;
    };
    for (uint64_t i = 0, entries = bigEndian(count); i < entries; ++i) {
        if (i == kMostFields) return dropped.add(kUnreadTags);
        std::string key;
        // The order matters, as both calls move `at`: first the key, then its value, which is
        // passed over unread.
        if (!text(&key) || !text(nullptr)) return dropped.add(kUnreadTags);
        const std::string lowered = lower(key);
        if (std::find(std::begin(kCafIgnored), std::end(kCafIgnored), lowered) != std::end(kCafIgnored))
            continue;
        if (std::find(std::begin(kCafKept), std::end(kCafKept), lowered) != std::end(kCafKept))
            kept.first(lowered, lowered.c_str(), dropped);
        else
            dropped.add(theTag(key));
    }
}

// False means that the file does not start with an ID3 tag or is FLAC behind one, and nothing has
// been added. True says only that such a tag was found and walked.
bool mp3File(const foundation::File& file, Dropped& dropped) {
    const std::string head = bytesAt(file, 0, 10);
    if (head.size() < 10 || head.compare(0, 3, "ID3") != 0) return false;
    // A FLAC file may start with an ID3 tag too.
    const int64_t after = 10 + int64_t(syncsafe(std::string_view(head).substr(6, 4)));
    if (bytesAt(file, after, 4) == "fLaC") return false;
    // The file's size is a sufficient end, because id3Tag shortens it to the tag's stated length.
    id3Tag(file, 0, file.size(), Id3Writer::Lame, dropped);
    return true;
}

// False means that the file is not FLAC, and then `dropped` is untouched: the ID3 tag in front is
// only reported once the marker behind it has been found.
bool flacFile(const foundation::File& file, Dropped& dropped) {
    int64_t at = 0;
    const std::string head = bytesAt(file, 0, 10);
    if (head.compare(0, 3, "ID3") == 0 && head.size() == 10) {
        at = 10 + int64_t(syncsafe(std::string_view(head).substr(6, 4)));
        if (bytesAt(file, at, 4) != "fLaC") return false;
        // Such a tag is lost as a whole, so its frames are not listed one by one.
        dropped.add("ID3 tags");
    } else if (head.compare(0, 4, "fLaC") != 0) {
        return false;
    }
    at += 4;
    bool comments = false;
    for (int count = 0;; ++count) {
        if (count == kMostFields) {
            dropped.add(kUnreadTags);
            return true;
        }
        const std::string header = bytesAt(file, at, 4);
        if (header.size() < 4) {
            dropped.add(kUnreadTags);
            return true;
        }
        // The top bit of this byte marks the last block and is no part of the type.
        const int type = static_cast<unsigned char>(header[0]) & 0x7f;
        const int64_t size = int64_t(bigEndian(std::string_view(header).substr(1, 3)));
        const int64_t bodyAt = at + 4;
        switch (type) {
        case 0: // stream information, padding, seek table
        case 1:
        case 3:
            break;
        case 4: {
            // Only the first comment block is walked; another is reported without being opened.
            if (comments) {
                dropped.add("more tags");
                break;
            }
            comments = true;
            // Wrapping the block lets vorbisComments serve FLAC and Ogg alike, and its size keeps
            // a comment's length from running into the next block.
            Pieces block(file);
            block.add(bodyAt, size);
            vorbisComments(block, 0, dropped);
            break;
        }
        case 6:
            dropped.add(picture(bigEndian(bytesAt(file, bodyAt, 4))));
            break;
        case 5:
            dropped.add("cue points");
            break;
        case 2:
            dropped.add("another program\u2019s data");
            break;
        default:
            dropped.add(kUnreadTags);
            break;
        }
        // Tested after the switch, so the last block is looked at before the walk ends.
        if (header[0] & 0x80) return true; // the last block
        at = bodyAt + size;
    }
}

// Only the first stream's first two packets matter, the one that identifies the codec and the one
// with the comments. The walk stops when both are complete and does not go through the audio.
// False is returned only when the file does not start with an Ogg page.
bool oggFile(const foundation::File& file, Dropped& dropped) {
    constexpr int kMostPages = 100000;
    int64_t at = 0;
    uint32_t serial = 0;
    int packet = 0; // the one the next segment belongs to
    Pieces identification(file), comments(file);
    for (int page = 0; packet < 2; ++page) {
        const std::string header = bytesAt(file, at, 27);
        if (header.size() < 27 || header.compare(0, 4, "OggS") != 0) {
            // A bad first page means another kind of file. A later one leaves `packet` below 2,
            // which is reported below if the codec is a known one.
            if (page == 0) return false;
            break;
        }
        if (page == kMostPages) break;
        const std::string table = bytesAt(file, at + 27, static_cast<unsigned char>(header[26]));
        if (table.size() < static_cast<unsigned char>(header[26])) break;
        const auto pageSerial = uint32_t(littleEndian(std::string_view(header).substr(14, 4)));
        if (page == 0) serial = pageSerial;
        int64_t dataAt = at + 27 + int64_t(table.size());
        int64_t dataSize = 0;
        // The page's length is nowhere stated; it is the sum of the segment lengths in the table.
        for (unsigned char lacing : table)
            dataSize += lacing;
        // Pages of other streams lie between those of the first one.
        if (pageSerial == serial) {
            for (unsigned char lacing : table) {
                if (packet < 2) (packet == 0 ? identification : comments).add(dataAt, lacing);
                dataAt += lacing;
                // A segment of 255 bytes says that the packet goes on, also into the next page. A
                // packet of 600 bytes is 255, 255, 90, and one of 510 needs a closing 0.
                if (lacing < 255) ++packet;
            }
        }
        // Done for pages of every stream, since the next header follows directly. It is at least
        // 27 bytes, so the walk cannot stand still.
        at += 27 + int64_t(table.size()) + dataSize;
    }
    const std::string kind = identification.read(0, 8);
    const bool vorbis = kind.compare(0, 7, "\x01vorbis") == 0, opus = kind == "OpusHead";
    if (!vorbis && !opus) return true; // no tags of ours in another codec
    if (packet < 2) {
        dropped.add(kUnreadTags);
        return true;
    }
    const std::string tags = comments.read(0, 8);
    // Each codec repeats its own mark at the start of the comment packet, 7 bytes for Vorbis and 8
    // for Opus; the list begins right after it.
    if (vorbis ? tags.compare(0, 7, "\x03vorbis") != 0 : tags != "OpusTags") {
        dropped.add(kUnreadTags);
        return true;
    }
    vorbisComments(comments, vorbis ? 7 : 8, dropped);
    return true;
}

// The file is recognised by its first box, whose type follows the 4 bytes of its size.
bool mp4File(const foundation::File& file, Dropped& dropped) {
    if (bytesAt(file, 4, 4) != "ftyp") return false;
    const bool readable = forEachBox(file, 0, file.size(), [&](const Box& box) {
        if (box.type == "moov") mp4Tags(file, box, dropped);
        // The walk ends at the first moov, so a box after it that does not fit is not reported.
        return box.type != "moov";
    });
    if (!readable) dropped.add(kUnreadTags);
    return true;
}

} // namespace vesk::tags
