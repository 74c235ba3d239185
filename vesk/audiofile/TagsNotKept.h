// The tag containers of a sound file walked field by field: what of them a save over the file does
// not write back, in the words a question shows ("the composer", "the cover picture", "the tag
// “MYTAG”"). A field is kept when our reader takes it into the document and our writer for that
// kind writes it back; what names the program that wrote the file is no field of the user's.
// Every size is checked against its container and the file, and nothing read grows with a size a
// file states. Private to vesk_audiofile; stateless, any thread.
#pragma once

#include "platform/foundation/File.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::tags {

// Each text once, in the order first found; a crafted file's thousands of fields stop at a bound.
class Dropped {
public:
    void add(std::string words);
    const std::vector<std::string>& words() const { return m_words; }

private:
    std::vector<std::string> m_words;
};

// What a file holds that cannot be looked through (a damaged or unsupported tag).
inline constexpr const char* kUnreadTags = "tags Morva cannot read";

// Who writes an ID3 tag back: LAME for an MP3 file (its genres only), FFmpeg in an AIFF one.
enum class Id3Writer { Lame, FFmpeg };

// The ID3v2 tag at `at`, inside [at, end).
void id3Tag(const foundation::File& file, int64_t at, int64_t end, Id3Writer writer, Dropped& dropped);
// What follows the "INFO" type of a WAVE LIST chunk, inside [at, end).
void infoList(const foundation::File& file, int64_t at, int64_t end, Dropped& dropped);
// A CAF "info" chunk's body, inside [at, end).
void cafInfo(const foundation::File& file, int64_t at, int64_t end, Dropped& dropped);

// A whole file of its kind, found by its first bytes; false for a file of none of these kinds.
bool mp3File(const foundation::File& file, Dropped& dropped);
bool flacFile(const foundation::File& file, Dropped& dropped);
bool oggFile(const foundation::File& file, Dropped& dropped);
bool mp4File(const foundation::File& file, Dropped& dropped);

} // namespace vesk::tags
