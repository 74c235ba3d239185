#include "vesk/audiofile/ChunksNotKept.h"

#include "vesk/audiofile/AudioFileFactories.h"
#include "vesk/audiofile/tests/AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sndfile.h>
#include <string>
#include <vector>

namespace vesk {

// Failures show the chunks by their characters.
void PrintTo(const ChunksNotKept& kinds, std::ostream* out) {
    for (const ChunkNotKept& chunk : kinds.chunks)
        *out << '"' << chunk.id << (chunk.listType.empty() ? "" : "/") << chunk.listType << "\" ";
    if (kinds.moreThanWalked) *out << "and more ";
    for (const std::string& words : kinds.tags)
        *out << "[" << words << "] ";
}

} // namespace vesk

namespace vesk::test {

namespace {

using namespace std::string_literals;

std::string number(uint64_t value, int count, bool bigEndian) {
    std::string bytes(size_t(count), '\0');
    for (int i = 0; i < count; ++i)
        bytes[size_t(bigEndian ? count - 1 - i : i)] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// A chunk with its size and, for an odd size, the pad byte.
std::string chunk(const std::string& id, const std::string& body, bool bigEndian) {
    return id + number(body.size(), 4, bigEndian) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string wave(const std::vector<std::string>& chunks) {
    std::string body = "WAVE";
    for (const std::string& c : chunks)
        body += c;
    return "RIFF" + number(body.size(), 4, false) + body;
}

std::string aiff(const char* kind, const std::vector<std::string>& chunks) {
    std::string body = kind;
    for (const std::string& c : chunks)
        body += c;
    return "FORM" + number(body.size(), 4, true) + body;
}

std::string w(const std::string& id, const std::string& body) {
    return chunk(id, body, false);
}
std::string a(const std::string& id, const std::string& body) {
    return chunk(id, body, true);
}

// Mono 16-bit at 8 kHz, four frames.
const std::string kFmt = w("fmt ", number(1, 2, false) + number(1, 2, false) + number(8000, 4, false) +
                                       number(16000, 4, false) + number(2, 2, false) + number(16, 2, false));
const std::string kData = w("data", std::string(8, '\1'));
const std::string kComm =
    a("COMM", number(1, 2, true) + number(4, 4, true) + number(16, 2, true) + "\x40\x0b\xfa\0\0\0\0\0\0\0"s);
const std::string kSsnd = a("SSND", std::string(8, '\0') + std::string(8, '\1'));

ChunksNotKept dropped(const std::vector<std::pair<std::string, std::string>>& chunks,
                      std::vector<std::string> tags = {}) {
    ChunksNotKept kinds;
    for (const auto& [id, listType] : chunks)
        kinds.chunks.push_back({id, listType});
    kinds.tags = std::move(tags);
    return kinds;
}

ChunksNotKept droppedTags(std::vector<std::string> tags) {
    return dropped({}, std::move(tags));
}

std::string syncsafe(uint64_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(3 - i)] = char((value >> (7 * i)) & 0x7f);
    return bytes;
}

// An ID3v2 tag of the version (2, 3 or 4) holding the frames (name, what it holds), then padding.
std::string id3(int version, const std::vector<std::pair<std::string, std::string>>& frames,
                int padding = 8) {
    std::string body;
    for (const auto& [id, content] : frames) {
        if (version == 2)
            body += id + number(content.size(), 3, true) + content;
        else
            body += id + (version == 4 ? syncsafe(content.size()) : number(content.size(), 4, true)) +
                    "\0\0"s + content;
    }
    body += std::string(size_t(padding), '\0');
    return "ID3"s + char(version) + "\0\0"s + syncsafe(body.size()) + body;
}

// A text frame's body: Latin-1, then the text.
std::string text(const std::string& value) {
    return "\0"s + value;
}

// A Vorbis comment list with its vendor.
std::string comments(const std::vector<std::string>& fields) {
    std::string list = number(6, 4, false) + "Morva!" + number(fields.size(), 4, false);
    for (const std::string& field : fields)
        list += number(field.size(), 4, false) + field;
    return list;
}

// A FLAC metadata block; the last one says so.
std::string flacBlock(int type, const std::string& body, bool last = false) {
    return char(type | (last ? 0x80 : 0)) + number(body.size(), 3, true) + body;
}

// An Ogg page of the stream holding the segments' bytes: each segment up to 255 bytes, one of
// fewer ending its packet.
std::string oggPage(uint32_t serial, const std::vector<std::string>& segments) {
    std::string table, data;
    for (const std::string& segment : segments) {
        table += char(segment.size());
        data += segment;
    }
    return "OggS\0\0"s + std::string(8, '\0') + number(serial, 4, false) + std::string(8, '\0') +
           char(segments.size()) + table + data;
}

std::string box(const std::string& type, const std::string& body) {
    return number(body.size() + 8, 4, true) + type + body;
}

// An iTunes item holding text.
std::string item(const std::string& type, const std::string& value) {
    return box(type, box("data", number(1, 4, true) + number(0, 4, true) + value));
}

std::string mp4(const std::string& items) {
    const std::string meta =
        box("meta", number(0, 4, true) + box("hdlr", std::string(25, '\0')) + box("ilst", items));
    return box("ftyp", "M4A " + number(0, 4, true)) +
           box("moov", box("mvhd", std::string(100, '\0')) + box("udta", meta)) +
           box("mdat", std::string(16, '\1'));
}

std::string caf(const std::vector<std::string>& chunks) {
    std::string bytes = "caff\0\1\0\0"s;
    for (const std::string& c : chunks)
        bytes += c;
    return bytes;
}

std::string cafChunk(const std::string& id, const std::string& body) {
    return id + number(body.size(), 8, true) + body;
}

// A WAVE whose samples are followed by `empty` chunks with nothing in them, then a cue chunk.
std::string waveWithEmptyChunksBeforeCues(int empty) {
    std::string bytes = wave({kFmt, kData});
    for (int i = 0; i < empty; ++i)
        bytes += w("JUNK", "");
    bytes += w("cue ", number(0, 4, false));
    bytes.replace(4, 4, number(bytes.size() - 8, 4, false));
    return bytes;
}

struct FileCase {
    const char* name;
    std::string bytes;
    ChunksNotKept kinds;
};

// Each file written, then what a save over it drops.
void expectEach(const std::vector<FileCase>& cases) {
    TempDir dir;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.bytes);
        EXPECT_EQ(chunksNotKept(dir / c.name), c.kinds);
    }
}

} // namespace

// Every chunk beside the format, the samples, the tags Morva writes and padding counts, wherever it
// lies: recorders' and samplers' chunks, any other program's and unknown ones, each kind once in
// the order the file first holds it, with odd-sized chunks' pad bytes skipped and an RF64 file's
// data, whose size only its "ds64" chunk states.
TEST(ChunksNotKept, EveryChunkASaveDoesNotWriteBackIsNamed) {
    const std::string rf64Data = w("data", std::string(8, '\1')).replace(4, 4, number(0xffffffff, 4, false));
    std::string rf64 = wave(
        {w("ds64", number(0, 8, false) + number(8, 8, false) + number(4, 8, false) + number(0, 4, false)),
         kFmt, rf64Data, w("bext", std::string(602, ' '))});
    rf64.replace(0, 4, "RF64");
    expectEach({
        {"plain.wav", wave({kFmt, kData}), {}},
        {"kept.wav",
         wave({kFmt, w("fact", number(4, 4, false)), w("PEAK", std::string(24, '\0')), kData,
               w("LIST", "INFOINAM" + number(5, 4, false) + "Song\0"s), w("JUNK", "odd"), w("PAD ", "")}),
         {}},
        {"recorded.wav",
         wave({w("bext", std::string(602, ' ')), kFmt, kData, w("cue ", number(0, 4, false)),
               w("LIST", "adtllabl" + number(9, 4, false) + "\1\0\0\0Hit\0"s),
               w("smpl", std::string(36, '\0'))}),
         dropped({{"bext", ""}, {"cue ", ""}, {"LIST", "adtl"}, {"smpl", ""}})},
        {"field.wav", wave({kFmt, w("iXML", "<BWFXML/>"), kData, w("axml", "<x/>"), w("iXML", "<BWFXML/>")}),
         dropped({{"iXML", ""}, {"axml", ""}})},
        {"other.wav",
         wave({kFmt, kData, w("ID3 ", "ID3"), w("cart", "0101"), w("acid", std::string(24, '\0')),
               w("LIST", "exif"), w("\x01zz\xff", "")}),
         dropped({{"ID3 ", ""}, {"cart", ""}, {"acid", ""}, {"LIST", "exif"}, {"\x01zz\xff", ""}})},
        {"long.wav", rf64, dropped({{"bext", ""}})},
        {"plain.aiff", aiff("AIFF", {kComm, kSsnd}), {}},
        {"tagged.aiff",
         aiff("AIFF", {kComm, a("NAME", "Song"), a("AUTH", "Me"), a("(c) ", "2024"), a("ANNO", "Take 3"),
                       a("ID3 ", id3(4, {{"TIT2", text("Song")}})), kSsnd}),
         {}},
        {"sampled.aiff",
         aiff("AIFF",
              {kComm, a("MARK", number(0, 2, true)), a("INST", std::string(20, '\0')), kSsnd,
               a("COMT", number(0, 2, true)), a("APPL", "pdos"), a("ANNO", "Take 3"), a("ANNO", "Again")}),
         dropped({{"MARK", ""}, {"INST", ""}, {"COMT", ""}, {"APPL", ""}}, {"all annotations but the last"})},
        {"marked.aifc",
         aiff("AIFC", {a("FVER", number(0xa2805140, 4, true)), kComm, kSsnd, a("MARK", "\0\0"s)}),
         dropped({{"MARK", ""}})},
        {"sound.caf", "caff\0\1\0\0mark"s + number(0, 8, true), dropped({{"mark", ""}})},
        // Another kind, and a file whose chunk list ends early, are not looked through further.
        {"notes.wav", "RIFF\x04\0\0\0TEXTcue "s, {}},
        {"cut.wav", wave({kFmt, kData, w("cue ", number(0, 4, false))}).substr(0, 56), {}},
        // Chunks past those Morva looks through may hold anything; the last one looked at is no
        // such chunk.
        {"many.wav", waveWithEmptyChunksBeforeCues(10001), {{}, true, {}}},
        {"most.wav", waveWithEmptyChunksBeforeCues(9997), dropped({{"cue ", ""}})},
    });
    TempDir dir;
    EXPECT_TRUE(chunksNotKept(dir / "missing.wav").empty());
}

// The tags of every kind walked field by field: what our reader takes in and our writer for the
// kind writes back is kept once (a second one of a kind is named), and everything else is named
// as a user knows it: pictures by their type, unknown fields by their names. What names the
// program that wrote the file is no field of the user's.
TEST(ChunksNotKept, TagFieldsASaveDoesNotWriteBackAreNamed) {
    const std::string picture = "\0image/jpeg\0\x03\0"s + std::string(64, '\xff');
    const std::string txxx = "\0MYTAG\0value"s;
    const std::string info =
        w("LIST", "INFOINAM" + number(4, 4, false) + "Song" + "IART" + number(2, 4, false) + "Me" + "IKEY" +
                      number(5, 4, false) + "a; b\0\0"s + "IENG" + number(4, 4, false) + "Jo\0\0"s + "ISBJ" +
                      number(2, 4, false) + "Xy" + "ISFT" + number(4, 4, false) + "Lavf" + "INAM" +
                      number(2, 4, false) + "Hi");
    const std::string streamInfo = flacBlock(0, std::string(34, '\0'));
    const std::string flacPicture =
        number(3, 4, true) + number(9, 4, true) + "image/png" + std::string(40, '\0');
    const std::string vorbisHead = "\x01vorbis"s + std::string(23, '\0');
    const std::string vorbisTags =
        "\x03vorbis"s + comments({"TITLE=Song", "ENCODER=x", "MYTAG=1", "ISRC=X"}) + "\x01";
    // A picture comment across two pages: 255 bytes, then the rest with the end of the list.
    const std::string opusTags =
        "OpusTags"s + comments({"ARTIST=Me", "METADATA_BLOCK_PICTURE=AAAABAAA" + std::string(300, 'A')});
    expectEach({
        {"song.mp3",
         id3(3, {{"TIT2", text("Song")},
                 {"TCOM", text("Bach")},
                 {"TCOP", text("2024")},
                 {"TBPM", text("120")},
                 {"TRCK", text("3/12")},
                 {"TCON", text("(17)")},
                 {"COMM", "\0eng\0Nice"s},
                 {"TSSE", text("Lavf")},
                 {"TXXX", txxx},
                 {"APIC", picture},
                 {"COMM", "\0engiTunNORM\0 0"s},
                 {"TIT2", text("Again")}}) +
             std::string(16, '\xff'),
         droppedTags({"the tag \u201cMYTAG\u201d", "the cover picture", "the comment \u201ciTunNORM\u201d",
                      "another title"})},
        {"new.mp3",
         id3(4, {{"TPE1", text("Me")},
                 {"TCON", text("Made-up genre")},
                 {"TPE2", text("Us")},
                 {"TXXX", "\x01\xff\xfeN\0\xe9\0\0\0v"s},
                 {"WOAR", text("http://x")}}),
         droppedTags({"the genre", "the album artist", "the tag \u201cN\u00e9\u201d", "a web address"})},
        {"old.mp3", id3(2, {{"TT2", text("Song")}, {"TCM", text("Bach")}, {"PIC", "\0JPG\x04xx"s}}),
         droppedTags({"the back cover picture"})},
        {"tagged.wav", wave({kFmt, kData, info}),
         droppedTags({"the keywords", "the engineer", "the subject", "another title"})},
        {"cover.aiff",
         aiff("AIFF", {kComm, kSsnd,
                       a("ID3 ", id3(4, {{"TIT2", text("Song")},
                                         {"TXXX", "\0comment\0Take"s},
                                         {"APIC", picture},
                                         {"TXXX", txxx}}))}),
         droppedTags({"the cover picture", "the tag \u201cMYTAG\u201d"})},
        {"marked.caf",
         caf({cafChunk("desc", std::string(32, '\0')),
              cafChunk("info", number(3, 4, true) + "title\0Song\0encoder\0Lavf\0mytag\0x\0"s),
              cafChunk("mark", number(0, 8, true)), cafChunk("regn", ""),
              cafChunk("data", std::string(12, '\0'))}),
         dropped({{"mark", ""}, {"regn", ""}}, {"the tag \u201cmytag\u201d"})},
        {"song.flac",
         "fLaC" + streamInfo +
             flacBlock(4, comments({"TITLE=Song", "COMPOSER=Bach", "ISRC=X", "REPLAYGAIN_TRACK_GAIN=-3 dB",
                                    "REPLAYGAIN_TRACK_PEAK=1", "MyTag=x", "Encoder=y", "title=Again"})) +
             flacBlock(6, flacPicture) + flacBlock(2, "abcd") + flacBlock(1, std::string(10, '\0'), true) +
             "\xff\xf8"s,
         droppedTags({"the composer", "the ISRC", "the ReplayGain values", "the tag \u201cMyTag\u201d",
                      "another title", "the cover picture", "another program\u2019s data"})},
        {"song.ogg", oggPage(7, {vorbisHead}) + oggPage(9, {"other"}) + oggPage(7, {vorbisTags}),
         droppedTags({"the tag \u201cMYTAG\u201d", "the ISRC"})},
        {"voice.opus",
         oggPage(5, {"OpusHead" + std::string(11, '\0')}) + oggPage(5, {opusTags.substr(0, 255)}) +
             oggPage(5, {opusTags.substr(255)}),
         droppedTags({"the back cover picture"})},
        {"song.m4a",
         mp4(item("\xa9nam", "Song") + item("covr", "\x89PNG") + item("\xa9too", "Lavf") +
             box("----",
                 box("mean", "\0\0\0\0com.apple.iTunes"s) + box("name", "\0\0\0\0MYTAG"s) + box("data", "")) +
             box("----", box("mean", "\0\0\0\0com.apple.iTunes"s) + box("name", "\0\0\0\0iTunSMPB"s) +
                             box("data", "")) +
             item("aART", "Us") + item("xyz!", "?")),
         droppedTags({"the cover picture", "the tag \u201cMYTAG\u201d", "the album artist",
                      "the tag \u201cxyz!\u201d"})},
    });
}

// Damaged and crafted tags: sizes past their container or the file, counts no file can hold. The
// walk names what it could not read, reads nothing a size states whole, and never stops the program.
TEST(ChunksNotKept, DamagedTagsAreNamedAsUnreadable) {
    const std::vector<std::string> unread{"tags Morva cannot read"};
    std::string longFrame = id3(3, {{"TIT2", text("Song")}, {"TCOM", text("Bach")}});
    longFrame.replace(10 + 15 + 4, 4, number(0x7fffffff, 4, true)); // TCOM past the tag
    std::string hugeTag = id3(4, {{"TIT2", text("Song")}});
    hugeTag.replace(6, 4, "\x7f\x7f\x7f\x7f"s); // 256 MB stated, a few bytes there
    const std::string streamInfo = flacBlock(0, std::string(34, '\0'));
    expectEach({
        {"long-frame.mp3", longFrame, droppedTags(unread)},
        {"huge-tag.mp3", hugeTag, droppedTags(unread)},
        {"cut-tag.mp3", id3(3, {{"TIT2", text("Song")}, {"TXXX", "\0MYTAG\0x"s}}).substr(0, 30),
         droppedTags(unread)},
        {"garbage-frame.mp3", id3(3, {{"ti\x01\x02", text("x")}}), droppedTags(unread)},
        {"unsynchronised.mp3", id3(3, {{"TIT2", text("Song")}}).replace(5, 1, "\x80"), droppedTags(unread)},
        {"many-comments.flac",
         "fLaC" + streamInfo +
             flacBlock(4,
                       number(0, 4, false) + number(0xffffffff, 4, false) + number(7, 4, false) + "TITLE=x",
                       true),
         droppedTags(unread)},
        {"long-vendor.flac", "fLaC" + streamInfo + flacBlock(4, number(0xfffffff0, 4, false), true),
         droppedTags(unread)},
        {"cut.flac", "fLaC" + streamInfo.substr(0, 20), droppedTags(unread)},
        {"no-tags.ogg", oggPage(3, {"\x01vorbis"s + std::string(23, '\0')}), droppedTags(unread)},
        {"long-comment.ogg",
         oggPage(3, {"\x01vorbis"s + std::string(23, '\0')}) +
             oggPage(3, {"\x03vorbis"s + number(0, 4, false) + number(1, 4, false) +
                         number(0x7fffffff, 4, false) + "A"}),
         droppedTags(unread)},
        {"big-box.m4a", box("ftyp", "M4A ") + number(0xffffff00, 4, true) + "moov" + box("udta", ""),
         droppedTags(unread)},
        {"wide-box.m4a", box("ftyp", "M4A ") + box("moov", box("udta", number(0xffff, 4, true) + "meta")),
         droppedTags(unread)},
        {"empty-name.m4a", mp4(box("----", box("name", ""))), droppedTags({"the tag \u201c\u201d"})},
        {"long-info.wav", wave({kFmt, kData, w("LIST", "INFOINAM" + number(0xffffff, 4, false) + "x")}),
         droppedTags(unread)},
        {"endless-info.caf", caf({cafChunk("info", number(0xffffffff, 4, true) + "title\0x\0key"s)}),
         droppedTags(unread)},
    });
}

// What another program writes: libsndfile's cue points, sampler loops and broadcast description.
TEST(ChunksNotKept, FoundInAWaveTheSoundFileLibraryWrites) {
    TempDir dir;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir / "library.wav").c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    SF_CUES cues{};
    cues.cue_count = 1;
    cues.cue_points[0].indx = 1;
    cues.cue_points[0].position = 2;
    cues.cue_points[0].sample_offset = 2;
    std::strcpy(cues.cue_points[0].name, "Hit");
    sf_command(file, SFC_SET_CUE, &cues, sizeof cues);
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_hi = instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 0, 3, 0};
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    SF_BROADCAST_INFO broadcast{};
    std::strcpy(broadcast.description, "Take 3");
    sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast);
    const short samples[4] = {1, 2, 3, 4};
    ASSERT_EQ(sf_write_short(file, samples, 4), 4);
    sf_close(file);
    EXPECT_EQ(chunksNotKept(dir / "library.wav"), dropped({{"bext", ""}, {"cue ", ""}, {"smpl", ""}}));
}

// What Morva writes itself holds none of them, every tag field it writes included: a save over its
// own file never asks.
TEST(ChunksNotKept, NoneInTheFilesMorvaWrites) {
    TempDir dir;
    AudioFileWriterFlags flags = withMetadata();
    flags.metadata.composer = "Bach";
    flags.metadata.copyright = "Us";
    flags.metadata.tempo = "120";
    const SampleChunk samples = ramp(2, 48000);
    for (const char* name : {"ours.wav", "ours.aiff", "ours-c.aiff", "ours.caf", "ours.m4a", "ours.mp3",
                             "ours.flac", "ours.ogg", "ours.opus"}) {
        SCOPED_TRACE(name);
        flags.aiffc = std::string(name) == "ours-c.aiff";
        flags.opus = std::string(name) == "ours.opus";
        const AudioFileType type = flags.opus ? AudioFileTypeOGG : AudioFileTypeByFilename(Path(name));
        auto writer = AudioFileWriter::AudioFileWriterForFileType(type, flags, {});
        ASSERT_TRUE(writeInSlices(*writer, dir / name, {48000, 2, 4}, {48000, 2, 2}, flags, samples));
        EXPECT_EQ(chunksNotKept(dir / name), ChunksNotKept{});
    }
}

} // namespace vesk::test
