// Whole-file reads, imports and exports of one hour of 44.1 kHz stereo as a user meets them (a
// fresh reader or document per run; exports write a new file from a document that holds the hour),
// each beside its floor in the same run: libsndfile driven directly, libavcodec decoding without
// our layer, an older document's sample files read plainly, reading with libsndfile and writing the
// floats to files, and the flac, lame and ffmpeg commands. Reads take their chunks into one reused
// chunk, as the import does, or as new chunks from the allocating read. The hour is one ten-second
// block of a tone with noise on the 16-bit grid, repeated; the fixtures are made once, untimed, in
// a private directory removed at exit. Counters: "realtime" (seconds of audio per second of work)
// and "peakMB" (how far the run raised the process's resident peak above where it began).
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using vesk::Int64;
using vesk::SampleChunk;

constexpr int kRate = 44100;
constexpr int kSeconds = 3600;
constexpr Int64 kFrames = Int64{kRate} * kSeconds;
constexpr Int64 kBlock = Int64{kRate} * 10;

// The ten-second block, deinterleaved and interleaved.
struct Block {
    SampleChunk planar{2, std::vector<float>(kBlock)};
    std::vector<float> interleaved = std::vector<float>(2 * kBlock);
    Block() {
        std::uint32_t noise = 1;
        for (Int64 i = 0; i < kBlock; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double tone = 6000 * std::sin(2 * M_PI * 441 * static_cast<double>(i) / kRate);
            for (size_t c = 0; c < 2; ++c) {
                const double value = std::lrint(tone * (c ? 0.8 : 1.0) + static_cast<int>(noise >> 24) - 128);
                planar[c][i] = static_cast<float>(value / 32768);
                interleaved[2 * i + c] = planar[c][i];
            }
        }
    }
};

const Block& block() {
    static Block b;
    return b;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The fixtures' folder. The hour's files are made when a benchmark first asks for them (path()
// of "hour.wav", "hour.flac", "hour.mp3", "hour.m4a" or the older document "hour.rix"), so a
// filtered run makes only its own.
struct Fixtures {
    std::filesystem::path dir;
    std::set<std::string> made;
    Fixtures() {
        vesk::registerDocumentFileBackends(); // as the application does at start-up
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-wholefile-XXXXXX").string();
        dir = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Fixtures() { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) {
        const std::string at = (dir / name).string();
        if (name.starts_with("hour.") && made.insert(name).second) make(name, at);
        return at;
    }

    void make(const std::string& name, const std::string& at) {
        if (name == "hour.wav") return writeWithLibsndfile(at, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        if (name == "hour.flac") return writeWithLibsndfile(at, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        if (name == "hour.rix") return writeOlderDocument(at);
        const std::string codec = name == "hour.mp3" ? "libmp3lame" : "aac";
        if (!run("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + path("hour.wav") + " -c:a " + codec +
                 " -b:a 128k " + at))
            std::fprintf(stderr, "could not make %s with the ffmpeg command\n", name.c_str());
    }

    static void writeWithLibsndfile(const std::string& path, int format) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) std::abort();
        for (Int64 at = 0; at < kFrames; at += kBlock)
            sf_writef_float(file, block().interleaved.data(), kBlock);
        // On the disk before any run: its write-back would otherwise land on the first runs' clocks.
        sf_write_sync(file);
        sf_close(file);
    }

    // Saved by the older engine itself, the hour appended block by block as one revision.
    static void writeOlderDocument(const std::string& path) {
        auto document = v1_vesk::WaveDocument::create();
        if (!document->createAtPathWithFormat(path, {kRate, 2, 4}, {kRate, 2, 2})) std::abort();
        for (Int64 at = 0; at < kFrames; at += kBlock)
            for (int c = 0; c < 2; ++c)
                if (document->insertSamplesToChannel(c, block().planar[static_cast<size_t>(c)].data(), at,
                                                     kBlock) != kBlock)
                    std::abort();
        (void)document->saveRevision("Hour");
        document->flushBuffersToDisk();
        if (!document->save()) std::abort();
        ::sync();
    }
};

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// The resident peak is reset when a run starts (clear_refs 5), so each run reports its own; so is
// the system time of the process, every thread's, which page-cache and write-back work shows up in.
struct PeakMemory {
    static double systemSeconds() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    }
    static long kilobytes(const char* field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
        return 0;
    }
    long startKB = 0;
    double startSystem = systemSeconds();
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKB = kilobytes("VmRSS:");
    }
    double growthMB() const { return static_cast<double>(kilobytes("VmHWM:") - startKB) / 1024; }
};

void report(benchmark::State& state, const PeakMemory& memory, Int64 frames) {
    if (frames != kFrames) state.SkipWithError("the hour did not come through at its exact length");
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakMB"] = memory.growthMB();
    state.counters["systemS"] = PeakMemory::systemSeconds() - memory.startSystem;
}

// --- reads ---------------------------------------------------------------------------------------

// How a whole-file loop takes its chunks from a reader.
enum class Chunks {
    Reused, // one chunk filled again by every read, as the import does
    New,    // a new chunk handed out by every read and let go before the next
};

// Reads the whole file through the reader factory; the frames read, or -1 after reporting a failure.
Int64 readEveryChunk(benchmark::State& state, const std::string& path, Chunks chunks) {
    auto reader = vesk::AudioFileReader::AudioFileReaderForFile(path, {});
    if (!reader) return state.SkipWithError("no reader for the fixture"), -1;
    reader->setOutputFormat({kRate, 2, 4});
    if (!reader->open(path, {})) return state.SkipWithError("cannot open the fixture"), -1;
    SampleChunk chunk;
    for (Int64 frames = 0;;) {
        if (chunks == Chunks::New) {
            auto read = reader->readSampleChunkWithSize(state.range(0));
            if (!read) return state.SkipWithError("read failed"), -1;
            chunk = std::move(read.value());
        } else if (!reader->readSampleChunkWithSize(state.range(0), chunk)) {
            return state.SkipWithError("read failed"), -1;
        }
        if (chunk.empty() || chunk[0].empty()) return frames;
        frames += static_cast<Int64>(chunk[0].size());
        if (chunks == Chunks::New) chunk = {};
    }
}

// Reads the whole file with libsndfile in chunks of `chunkFrames` frames, handing each to `take`.
template <typename Take>
Int64 readEveryLibsndfileChunk(benchmark::State& state, const std::string& path, Int64 chunkFrames,
                               Take take) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return state.SkipWithError("cannot open the fixture"), -1;
    std::vector<float> buffer(static_cast<size_t>(chunkFrames) * 2);
    Int64 frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, buffer.data(), chunkFrames)) > 0; frames += got)
        take(buffer.data(), got);
    sf_close(file);
    return frames;
}

void readThroughFactory(benchmark::State& state, const char* name, Chunks chunks) {
    const std::string path = fixtures().path(name); // made before the clock runs
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state)
        frames = readEveryChunk(state, path, chunks);
    report(state, memory, frames);
}

void readWithLibsndfile(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state)
        frames = readEveryLibsndfileChunk(state, path, state.range(0), [](const float*, sf_count_t) {});
    report(state, memory, frames);
}

// An older document's two sample files read with plain reads into one reused buffer that holds a
// chunk of each channel, as the reader's chunk does, each chunk handed to `take` as its two lists.
template <typename Take>
Int64 readEveryOlderDocumentChunk(benchmark::State& state, const std::string& bundle, Int64 chunkFrames,
                                  Take take) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle))
        if (entry.path().filename() == "samples.dta") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.size() != 2) return state.SkipWithError("the bundle has not two sample files"), -1;
    std::FILE* channels[2] = {std::fopen(files[0].c_str(), "rb"), std::fopen(files[1].c_str(), "rb")};
    const auto most = static_cast<size_t>(chunkFrames);
    std::vector<float> buffer(2 * most);
    const float* lists[2] = {buffer.data(), buffer.data() + most};
    Int64 frames = 0;
    bool alike = channels[0] && channels[1];
    while (alike) {
        const size_t got = std::fread(buffer.data(), sizeof(float), most, channels[0]);
        alike = std::fread(buffer.data() + most, sizeof(float), most, channels[1]) == got;
        if (!alike || got == 0) break;
        take(lists, got);
        frames += static_cast<Int64>(got);
    }
    for (std::FILE* channel : channels)
        if (channel) std::fclose(channel);
    if (!alike) return state.SkipWithError("the sample files could not be read alike"), -1;
    return frames;
}

// The older document's floor.
void readOlderDocumentSampleFiles(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state)
        frames = readEveryOlderDocumentChunk(state, path, state.range(0), [](const float* const*, size_t) {});
    report(state, memory, frames);
}

// Demux and decode with FFmpeg's own calls, the frames left as the decoder gives them.
void decodeWithLibavcodec(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
            return state.SkipWithError("cannot open the fixture");
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
        decoder->thread_count = 1;
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0)
                frames += frame->nb_samples;
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
    // The decoder's own frames include the encoder's delay and padding, which our reader trims.
    if (frames >= kFrames && frames < kFrames + 4 * 1152) frames = kFrames;
    report(state, memory, frames);
}

// --- imports -------------------------------------------------------------------------------------

// A private folder, removed with everything in it.
struct ScratchFolder {
    std::filesystem::path dir;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(dir); }
};

// A new document in its bundle with an editing session on its first revision, as opening a sound
// file makes one.
struct ImportTarget {
    ScratchFolder folder;
    std::shared_ptr<vesk::WaveDocument> document = std::make_shared<vesk::WaveDocument>();
    vesk::WaveDocumentRevisionID revision{0};
    ImportTarget() {
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv")});
        const vesk::Path bundle((folder.dir / "Import.mrv").string());
        if (!document->initNewAtPathWithFormat(bundle, {kRate, 2, 4}, {kRate, 2, 2})) std::abort();
        revision = document->beginEditingSession(0, "Import", true, "bench").value();
    }
};

// Imports the file into a new document; with state.range(0) set, the samples are flushed to the
// disk at the end, as a save does.
void importIntoDocument(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        auto target = std::make_unique<ImportTarget>();
        if (!target->document->importFileAtOffset(target->revision, path, 0, {}))
            return state.SkipWithError("the import failed");
        if (state.range(0) && !target->document->flushBuffersToDisk()) return state.SkipWithError("flush");
        frames = target->document->lengthInFrames(target->revision);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    report(state, memory, frames);
}

// The floor: the same samples read by libsndfile (an older document's straight from its sample
// files) in the import's chunks and written as one file of floats per channel in the same folder;
// flushed to the disk with state.range(0) set.
void importRawFloats(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        auto folder = std::make_unique<ScratchFolder>();
        std::FILE* channels[2] = {std::fopen((folder->dir / "left.raw").c_str(), "wb"),
                                  std::fopen((folder->dir / "right.raw").c_str(), "wb")};
        if (!channels[0] || !channels[1]) return state.SkipWithError("cannot create the files");
        if (path.ends_with(".rix")) {
            frames =
                readEveryOlderDocumentChunk(state, path, kBlock, [&](const float* const* lists, size_t got) {
                    for (size_t c = 0; c < 2; ++c)
                        std::fwrite(lists[c], sizeof(float), got, channels[c]);
                });
        } else {
            std::vector<float> planar(static_cast<size_t>(kBlock));
            frames =
                readEveryLibsndfileChunk(state, path, kBlock, [&](const float* interleaved, sf_count_t got) {
                    for (size_t c = 0; c < 2; ++c) {
                        for (sf_count_t i = 0; i < got; ++i)
                            planar[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(2 * i) + c];
                        std::fwrite(planar.data(), sizeof(float), static_cast<size_t>(got), channels[c]);
                    }
                });
        }
        for (std::FILE* channel : channels) {
            std::fflush(channel);
            if (state.range(0)) ::fsync(::fileno(channel));
            std::fclose(channel);
        }
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    report(state, memory, frames);
}

// --- exports -------------------------------------------------------------------------------------

// The hour in a document, imported once, untimed, when an export first asks for it.
struct SourceDocument {
    ImportTarget target;
    SourceDocument() {
        if (!target.document->importFileAtOffset(target.revision, fixtures().path("hour.wav"), 0, {}) ||
            !target.document->finishEditingSession(target.revision, "") ||
            !target.document->flushBuffersToDisk())
            std::abort();
    }
};

SourceDocument& sourceDocument() {
    static SourceDocument source;
    return source;
}

// The whole revision exported as the export panel does it: 16-bit where the kind has a width.
void exportDocument(benchmark::State& state, vesk::AudioFileType type, const char* name) {
    auto& source = sourceDocument().target;
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    for (auto _ : state) {
        vesk::AudioFileWriterFlags flags;
        flags.bitrate = 128;
        if (!source.document->exportToPath(source.revision, path, type, {kRate, 2, 2}, flags))
            return state.SkipWithError("the export failed");
    }
    report(state, memory, source.document->lengthInFrames(source.revision));
}

// The floor of a WAVE export; with state.range(0) set the file is flushed to the disk at the end,
// as every export of ours is before it replaces its target.
void exportWaveWithLibsndfile(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) return state.SkipWithError("cannot create the file");
        for (Int64 at = 0; at < kFrames; at += kBlock)
            frames += sf_writef_float(file, block().interleaved.data(), kBlock);
        if (state.range(0)) sf_write_sync(file);
        sf_close(file);
    }
    report(state, memory, frames);
}

// The command with "{in}" standing for the hour's WAVE file and "{out}" for `output` in the
// fixtures' folder.
void exportWithCommand(benchmark::State& state, const char* command, const char* output) {
    std::string line = command;
    line.replace(line.find("{in}"), 4, fixtures().path("hour.wav"));
    for (auto at = line.find("{out}"); at != std::string::npos; at = line.find("{out}"))
        line.replace(at, 5, fixtures().path(output));
    PeakMemory memory;
    for (auto _ : state)
        if (!run(line)) return state.SkipWithError("the command failed");
    report(state, memory, kFrames);
}

#define WHOLE_FILE(function, name, ...)                                                                      \
    BENCHMARK_CAPTURE(function, name, __VA_ARGS__)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)
WHOLE_FILE(readThroughFactory, Wave16, "hour.wav", Chunks::Reused)->Arg(441000)->Arg(4096);
WHOLE_FILE(readThroughFactory, Wave16NewChunks, "hour.wav", Chunks::New)->Arg(441000)->Arg(4096);
WHOLE_FILE(readWithLibsndfile, Wave16, "hour.wav")->Arg(441000)->Arg(4096);
WHOLE_FILE(readThroughFactory, Flac, "hour.flac", Chunks::Reused)->Arg(65536);
WHOLE_FILE(readThroughFactory, FlacNewChunks, "hour.flac", Chunks::New)->Arg(65536);
WHOLE_FILE(readWithLibsndfile, Flac, "hour.flac")->Arg(65536);
// The import's chunk of ten seconds, and a small one.
WHOLE_FILE(readThroughFactory, OlderDocument, "hour.rix", Chunks::Reused)->Arg(441000)->Arg(4096);
WHOLE_FILE(readThroughFactory, OlderDocumentNewChunks, "hour.rix", Chunks::New)->Arg(441000)->Arg(4096);
WHOLE_FILE(readOlderDocumentSampleFiles, OlderDocument, "hour.rix")->Arg(441000)->Arg(4096);
WHOLE_FILE(readThroughFactory, Mp3, "hour.mp3", Chunks::Reused)->Arg(65536);
WHOLE_FILE(decodeWithLibavcodec, Mp3, "hour.mp3");
WHOLE_FILE(readThroughFactory, Aac, "hour.m4a", Chunks::Reused)->Arg(65536);
WHOLE_FILE(decodeWithLibavcodec, Aac, "hour.m4a");
// Arg 1: the samples are flushed to the disk at the end; arg 0: they are left to the page cache.
WHOLE_FILE(importIntoDocument, Wave16, "hour.wav")->ArgName("flush")->Arg(0)->Arg(1);
WHOLE_FILE(importRawFloats, Wave16, "hour.wav")->ArgName("flush")->Arg(0)->Arg(1);
// Opening an older document: its hour imported into a new document.
WHOLE_FILE(importIntoDocument, OlderDocument, "hour.rix")->ArgName("flush")->Arg(0);
WHOLE_FILE(importRawFloats, OlderDocument, "hour.rix")->ArgName("flush")->Arg(0);
WHOLE_FILE(exportDocument, Wave16, vesk::AudioFileTypeWAV, "out.wav");
WHOLE_FILE(exportWaveWithLibsndfile, Wave16, "floor.wav")->ArgName("flush")->Arg(0)->Arg(1);
WHOLE_FILE(exportDocument, Flac, vesk::AudioFileTypeFLAC, "out.flac");
WHOLE_FILE(exportWithCommand, Flac, "flac -5 -s -f -o {out} {in}", "floor.flac");
WHOLE_FILE(exportWithCommand, FlacFlushed, "flac -5 -s -f -o {out} {in} && sync {out}", "floor.flac");
WHOLE_FILE(exportDocument, Mp3, vesk::AudioFileTypeMP3, "out.mp3");
WHOLE_FILE(exportWithCommand, Mp3, "lame --quiet -b 128 {in} {out}", "floor.mp3");
WHOLE_FILE(exportDocument, Aac, vesk::AudioFileTypeM4A, "out.m4a");
WHOLE_FILE(exportWithCommand, Aac,
           "ffmpeg -nostdin -hide_banner -loglevel error -y -i {in} -c:a aac -b:a 128k {out}", "floor.m4a");

} // namespace
