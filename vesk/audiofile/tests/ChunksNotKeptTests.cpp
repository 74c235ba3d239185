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
    if (kinds.moreThanWalked) *out << "and more";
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

ChunksNotKept dropped(const std::vector<std::pair<std::string, std::string>>& chunks) {
    ChunksNotKept kinds;
    for (const auto& [id, listType] : chunks)
        kinds.chunks.push_back({id, listType});
    return kinds;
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
    const struct {
        const char* name;
        std::string bytes;
        ChunksNotKept kinds;
    } cases[] = {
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
                       a("ID3 ", "ID3"), kSsnd}),
         {}},
        {"sampled.aiff",
         aiff("AIFF",
              {kComm, a("MARK", number(0, 2, true)), a("INST", std::string(20, '\0')), kSsnd,
               a("COMT", number(0, 2, true)), a("APPL", "pdos"), a("ANNO", "Take 3"), a("ANNO", "Again")}),
         dropped({{"MARK", ""}, {"INST", ""}, {"COMT", ""}, {"APPL", ""}, {"ANNO", ""}})},
        {"marked.aifc",
         aiff("AIFC", {a("FVER", number(0xa2805140, 4, true)), kComm, kSsnd, a("MARK", "\0\0"s)}),
         dropped({{"MARK", ""}})},
        // Another kind, and a file whose chunk list ends early, are not looked through further.
        {"notes.wav", "RIFF\x04\0\0\0TEXTcue "s, {}},
        {"cut.wav", wave({kFmt, kData, w("cue ", number(0, 4, false))}).substr(0, 56), {}},
        {"sound.caf", "caff\0\1\0\0mark"s + number(0, 8, true), {}},
        // Chunks past those Morva looks through may hold anything; the last one looked at is no
        // such chunk.
        {"many.wav", waveWithEmptyChunksBeforeCues(10001), {{}, true}},
        {"most.wav", waveWithEmptyChunksBeforeCues(9997), dropped({{"cue ", ""}})},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.bytes);
        EXPECT_EQ(chunksNotKept(dir / c.name), c.kinds);
    }
    EXPECT_TRUE(chunksNotKept(dir / "missing.wav").empty());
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

// What Morva writes itself holds none of them, tags included: a save over its own file never asks.
TEST(ChunksNotKept, NoneInTheFilesMorvaWrites) {
    TempDir dir;
    AudioFileWriterFlags flags = withMetadata();
    const SampleChunk samples = ramp(6, 3000);
    for (const char* name : {"ours.wav", "ours.aiff", "ours-c.aiff"}) {
        SCOPED_TRACE(name);
        flags.aiffc = std::string(name) == "ours-c.aiff";
        auto writer =
            AudioFileWriter::AudioFileWriterForFileType(AudioFileTypeByFilename(Path(name)), flags, {});
        ASSERT_TRUE(writeInSlices(*writer, dir / name, {44100, 6, 4}, {44100, 6, 3}, flags, samples));
        EXPECT_EQ(chunksNotKept(dir / name), ChunksNotKept{});
    }
}

} // namespace vesk::test
