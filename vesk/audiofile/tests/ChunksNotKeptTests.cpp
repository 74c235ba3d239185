#include "vesk/audiofile/ChunksNotKept.h"

#include "vesk/audiofile/AudioFileFactories.h"
#include "vesk/audiofile/tests/AudioFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sndfile.h>
#include <string>
#include <vector>

namespace vesk::test {

namespace {

using namespace std::string_literals;
using Kinds = std::vector<ChunkNotKept>;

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

} // namespace

// The chunks recorders and samplers add are found wherever they lie, and nothing else counts:
// tags, odd-sized chunks with their pad byte, and the data of an RF64 file, whose size only its
// "ds64" chunk states.
TEST(ChunksNotKept, FoundByTheirHeadersWhereverTheyLie) {
    const std::string rf64Data = w("data", std::string(8, '\1')).replace(4, 4, number(0xffffffff, 4, false));
    std::string rf64 = wave(
        {w("ds64", number(0, 8, false) + number(8, 8, false) + number(4, 8, false) + number(0, 4, false)),
         kFmt, rf64Data, w("bext", std::string(602, ' '))});
    rf64.replace(0, 4, "RF64");
    const struct {
        const char* name;
        std::string bytes;
        Kinds kinds;
    } cases[] = {
        {"plain.wav", wave({kFmt, kData}), {}},
        {"tagged.wav", wave({kFmt, kData, w("LIST", "INFOINAM" + number(5, 4, false) + "Song\0"s)}), {}},
        {"recorded.wav",
         wave({w("bext", std::string(602, ' ')), kFmt, kData, w("cue ", number(0, 4, false)),
               w("LIST", "adtllabl" + number(9, 4, false) + "\1\0\0\0Hit\0"s),
               w("smpl", std::string(36, '\0'))}),
         {ChunkNotKept::CuePoints, ChunkNotKept::CuePointNames, ChunkNotKept::Loops,
          ChunkNotKept::BroadcastDescription}},
        {"odd.wav",
         wave({kFmt, w("JUNK", "odd"), kData, w("smpl", std::string(36, '\0'))}),
         {ChunkNotKept::Loops}},
        {"long.wav", rf64, {ChunkNotKept::BroadcastDescription}},
        {"plain.aiff", aiff("AIFF", {kComm, kSsnd}), {}},
        {"sampled.aiff",
         aiff("AIFF", {kComm, a("MARK", number(0, 2, true)), a("INST", std::string(20, '\0')), kSsnd,
                       a("COMT", number(0, 2, true))}),
         {ChunkNotKept::CuePoints, ChunkNotKept::Loops, ChunkNotKept::Comments}},
        {"marked.aifc",
         aiff("AIFC", {a("FVER", number(0xa2805140, 4, true)), kComm, kSsnd, a("MARK", "\0\0"s)}),
         {ChunkNotKept::CuePoints}},
        // Another kind, and a file whose chunk list ends early, are not looked through further.
        {"notes.wav", "RIFF\x04\0\0\0TEXTcue "s, {}},
        {"cut.wav", wave({kFmt, kData, w("cue ", number(0, 4, false))}).substr(0, 56), {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.bytes);
        EXPECT_EQ(chunksNotKept(dir / c.name), c.kinds);
    }
    EXPECT_EQ(chunksNotKept(dir / "missing.wav"), Kinds{});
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
    EXPECT_EQ(chunksNotKept(dir / "library.wav"),
              (Kinds{ChunkNotKept::CuePoints, ChunkNotKept::Loops, ChunkNotKept::BroadcastDescription}));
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
        EXPECT_EQ(chunksNotKept(dir / name), Kinds{});
    }
}

} // namespace vesk::test
