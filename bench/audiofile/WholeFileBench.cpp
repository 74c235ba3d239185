// Whole-file reads, imports and exports of one hour of 44.1 kHz stereo as a user meets them (a
// fresh reader, document or writer per run), each beside its floor in the same run: libsndfile
// driven directly, libavcodec decoding without our layer, reading with libsndfile and writing the
// floats to files, and the flac, lame and ffmpeg commands. The hour is one ten-second
// block of a tone with noise on the 16-bit grid, repeated; the fixtures are made once, untimed, in
// a private directory removed at exit. Counters: "realtime" (seconds of audio per second of work)
// and "peakMB" (how far the run raised the process's resident peak above where it began).
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <string>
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

struct Fixtures {
    std::filesystem::path dir;
    Fixtures() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-wholefile-XXXXXX").string();
        dir = ::mkdtemp(pattern.data()) ? pattern : std::string();
        writeWithLibsndfile(path("hour.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        writeWithLibsndfile(path("hour.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + path("hour.wav");
        if (!run(ffmpeg + " -c:a libmp3lame -b:a 128k " + path("hour.mp3")) ||
            !run(ffmpeg + " -c:a aac -b:a 128k " + path("hour.m4a")))
            std::fprintf(stderr, "could not make the fixtures with the ffmpeg command\n");
    }
    ~Fixtures() { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    static void writeWithLibsndfile(const std::string& path, int format) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) std::abort();
        for (Int64 at = 0; at < kFrames; at += kBlock)
            sf_writef_float(file, block().interleaved.data(), kBlock);
        sf_close(file);
    }
};

const Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// The resident peak is reset when a run starts (clear_refs 5), so each run reports its own.
struct PeakMemory {
    static long kilobytes(const char* field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
        return 0;
    }
    long startKB = 0;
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
}

// --- reads ---------------------------------------------------------------------------------------

void readThroughFactory(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    const Int64 chunkFrames = state.range(0);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        auto reader = vesk::AudioFileReader::AudioFileReaderForFile(path, {});
        if (!reader) return state.SkipWithError("no reader for the fixture");
        reader->setOutputFormat({kRate, 2, 4});
        if (!reader->open(path, {})) return state.SkipWithError("cannot open the fixture");
        SampleChunk chunk;
        for (;;) {
            if (!reader->readSampleChunkWithSize(chunkFrames, chunk))
                return state.SkipWithError("read failed");
            if (chunk.empty() || chunk[0].empty()) break;
            frames += static_cast<Int64>(chunk[0].size());
        }
    }
    report(state, memory, frames);
}

void readWithLibsndfile(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    const Int64 chunkFrames = state.range(0);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) return state.SkipWithError("cannot open the fixture");
        std::vector<float> buffer(static_cast<size_t>(chunkFrames) * 2);
        for (sf_count_t got; (got = sf_readf_float(file, buffer.data(), chunkFrames)) > 0;)
            frames += got;
        sf_close(file);
    }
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

// A fresh document in a private folder, as an import makes one.
struct ImportTarget {
    std::filesystem::path dir;
    std::shared_ptr<vesk::AudioClip> clip;
    std::shared_ptr<vesk::WaveDocument> document;
    vesk::WaveDocumentRevisionID revision{0};
    ImportTarget() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-import-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        clip = std::make_shared<vesk::AudioClip>();
        if (!clip->createAtPath(vesk::Path(pattern).pathByAppendingPathComponent("clip"),
                                vesk::formats::k44Khz32BitStereo))
            std::abort();
        vesk::WaveDocumentRevision first;
        first.UID = 0;
        first.readonly = true;
        first.state.playbackFormat = vesk::formats::k44Khz32BitStereo;
        document = std::make_shared<vesk::WaveDocument>();
        document->adoptClipAndHistory(clip, {first}, 0);
        revision = document->beginEditingSession(0, "Import", true, "bench").value();
    }
    ~ImportTarget() {
        document.reset();
        clip.reset();
        std::filesystem::remove_all(dir);
    }
};

void importThroughFactory(benchmark::State& state) {
    const std::string path = fixtures().path("hour.wav");
    const Int64 chunkFrames = state.range(0);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        ImportTarget target;
        auto reader = vesk::AudioFileReader::AudioFileReaderForFile(path, {});
        if (!reader) return state.SkipWithError("no reader for the fixture");
        reader->setOutputFormat({kRate, 2, 4});
        if (!reader->open(path, {})) return state.SkipWithError("cannot open the fixture");
        SampleChunk chunk;
        for (;;) {
            if (!reader->readSampleChunkWithSize(chunkFrames, chunk))
                return state.SkipWithError("read failed");
            if (chunk.empty() || chunk[0].empty()) break;
            if (!target.document->writeSamples(target.revision, frames, chunk))
                return state.SkipWithError("write failed");
            frames += static_cast<Int64>(chunk[0].size());
        }
        if (!target.document->finishEditingSession(target.revision, "")) return state.SkipWithError("finish");
        target.clip->flushBuffersToDisk();
    }
    report(state, memory, frames);
}

// The same samples read by libsndfile and written as one file of floats per channel.
void importRawFloats(benchmark::State& state) {
    const std::string path = fixtures().path("hour.wav");
    const Int64 chunkFrames = state.range(0);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::FILE* channels[2] = {std::fopen(fixtures().path("left.raw").c_str(), "wb"),
                                  std::fopen(fixtures().path("right.raw").c_str(), "wb")};
        if (!file || !channels[0] || !channels[1]) return state.SkipWithError("cannot open the files");
        std::vector<float> interleaved(static_cast<size_t>(chunkFrames) * 2);
        std::vector<float> planar(static_cast<size_t>(chunkFrames));
        for (sf_count_t got; (got = sf_readf_float(file, interleaved.data(), chunkFrames)) > 0; frames += got)
            for (size_t c = 0; c < 2; ++c) {
                for (sf_count_t i = 0; i < got; ++i)
                    planar[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(2 * i) + c];
                std::fwrite(planar.data(), sizeof(float), static_cast<size_t>(got), channels[c]);
            }
        sf_close(file);
        for (std::FILE* channel : channels) {
            std::fflush(channel);
            ::fsync(::fileno(channel));
            std::fclose(channel);
        }
    }
    report(state, memory, frames);
}

// --- exports -------------------------------------------------------------------------------------

void exportThroughFactory(benchmark::State& state, vesk::AudioFileType type, const char* name, int bytes) {
    const std::string path = fixtures().path(name);
    PeakMemory memory;
    Int64 frames = 0;
    for (auto _ : state) {
        frames = 0;
        vesk::AudioFileWriterFlags flags;
        flags.bitrate = 128;
        auto writer = vesk::AudioFileWriter::AudioFileWriterForFileType(type, flags, {kRate, 2, bytes});
        writer->setInputFormat({kRate, 2, 4});
        writer->setOutputFormat({kRate, 2, bytes});
        if (!writer->open(path, flags)) return state.SkipWithError("cannot create the file");
        for (Int64 at = 0; at < kFrames; at += kBlock) {
            Int64 written = 0;
            if (!writer->writeSampleChunk(block().planar, written))
                return state.SkipWithError("write failed");
            frames += written;
        }
        writer->close();
    }
    report(state, memory, frames);
}

void exportWaveWithLibsndfile(benchmark::State& state) {
    const std::string path = fixtures().path("floor.wav");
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
        sf_close(file);
    }
    report(state, memory, frames);
}

void exportWithCommand(benchmark::State& state, const std::string& command) {
    (void)fixtures();
    PeakMemory memory;
    for (auto _ : state)
        if (!run(command)) return state.SkipWithError("the command failed");
    report(state, memory, kFrames);
}

std::string onHour(const std::string& command, const std::string& output) {
    return command + " " + fixtures().path("hour.wav") + " " + fixtures().path(output);
}

void BM_ReadWave16_Factory(benchmark::State& s) {
    readThroughFactory(s, "hour.wav");
}
void BM_ReadWave16_Libsndfile(benchmark::State& s) {
    readWithLibsndfile(s, "hour.wav");
}
void BM_ReadFlac_Factory(benchmark::State& s) {
    readThroughFactory(s, "hour.flac");
}
void BM_ReadFlac_Libsndfile(benchmark::State& s) {
    readWithLibsndfile(s, "hour.flac");
}
void BM_ReadMp3_Factory(benchmark::State& s) {
    readThroughFactory(s, "hour.mp3");
}
void BM_ReadMp3_Libavcodec(benchmark::State& s) {
    decodeWithLibavcodec(s, "hour.mp3");
}
void BM_ReadAac_Factory(benchmark::State& s) {
    readThroughFactory(s, "hour.m4a");
}
void BM_ReadAac_Libavcodec(benchmark::State& s) {
    decodeWithLibavcodec(s, "hour.m4a");
}
void BM_ImportWave16_Factory(benchmark::State& s) {
    importThroughFactory(s);
}
void BM_ImportWave16_RawFloats(benchmark::State& s) {
    importRawFloats(s);
}
void BM_ExportWave16_Factory(benchmark::State& s) {
    exportThroughFactory(s, vesk::AudioFileTypeWAV, "out.wav", 2);
}
void BM_ExportWave16_Libsndfile(benchmark::State& s) {
    exportWaveWithLibsndfile(s);
}
void BM_ExportFlac_Factory(benchmark::State& s) {
    exportThroughFactory(s, vesk::AudioFileTypeFLAC, "out.flac", 2);
}
void BM_ExportFlac_FlacCommand(benchmark::State& s) {
    exportWithCommand(s, "flac -5 -s -f -o " + fixtures().path("floor.flac") + " " +
                             fixtures().path("hour.wav"));
}
void BM_ExportMp3_Factory(benchmark::State& s) {
    exportThroughFactory(s, vesk::AudioFileTypeMP3, "out.mp3", 2);
}
void BM_ExportMp3_LameCommand(benchmark::State& s) {
    exportWithCommand(s, onHour("lame --quiet -b 128", "floor.mp3"));
}
void BM_ExportAac_Factory(benchmark::State& s) {
    exportThroughFactory(s, vesk::AudioFileTypeM4A, "out.m4a", 2);
}
void BM_ExportAac_FFmpegCommand(benchmark::State& s) {
    exportWithCommand(s, "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + fixtures().path("hour.wav") +
                             " -c:a aac -b:a 128k " + fixtures().path("floor.m4a"));
}

#define WHOLE_FILE(name) BENCHMARK(name)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)
WHOLE_FILE(BM_ReadWave16_Factory)->Arg(441000)->Arg(4096);
WHOLE_FILE(BM_ReadWave16_Libsndfile)->Arg(441000)->Arg(4096);
WHOLE_FILE(BM_ReadFlac_Factory)->Arg(65536);
WHOLE_FILE(BM_ReadFlac_Libsndfile)->Arg(65536);
WHOLE_FILE(BM_ReadMp3_Factory)->Arg(65536);
WHOLE_FILE(BM_ReadMp3_Libavcodec);
WHOLE_FILE(BM_ReadAac_Factory)->Arg(65536);
WHOLE_FILE(BM_ReadAac_Libavcodec);
WHOLE_FILE(BM_ImportWave16_Factory)->Arg(65536)->Arg(441000);
WHOLE_FILE(BM_ImportWave16_RawFloats)->Arg(65536)->Arg(441000);
WHOLE_FILE(BM_ExportWave16_Factory);
WHOLE_FILE(BM_ExportWave16_Libsndfile);
WHOLE_FILE(BM_ExportFlac_Factory);
WHOLE_FILE(BM_ExportFlac_FlacCommand);
WHOLE_FILE(BM_ExportMp3_Factory);
WHOLE_FILE(BM_ExportMp3_LameCommand);
WHOLE_FILE(BM_ExportAac_Factory);
WHOLE_FILE(BM_ExportAac_FFmpegCommand);

} // namespace
