// One hour of 44.1 kHz stereo through the platform reader (AAC and MP3 files into 32-bit float) and
// the platform writer (into AAC and Apple Lossless), each beside the ffmpeg command doing the same
// job in one run. The fixtures are made once, by the ffmpeg command, in a private directory that
// is removed at exit. Counter "realtime": seconds of audio per second of work. Each case runs once.
#include "vesk/audiofile/CoreAudioFileReader.h"
#include "vesk/audiofile/CoreAudioFileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kSeconds = 3600;
constexpr float kRate = 44100;

bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::vector<std::string> kFFmpeg = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
const std::vector<std::string> kHourOfTone = {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=3600", "-ac", "2"};

std::vector<std::string> ffmpeg(std::vector<std::string> in, std::vector<std::string> out) {
    std::vector<std::string> args = kFFmpeg;
    args.insert(args.end(), in.begin(), in.end());
    args.insert(args.end(), out.begin(), out.end());
    return args;
}

struct Fixtures {
    std::filesystem::path dir;
    Fixtures() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-benchXXXXXX").string();
        dir = ::mkdtemp(pattern.data()) ? pattern : std::string();
        auto with = kHourOfTone;
        if (!run(ffmpeg(with, {"-c:a", "aac", path("hour.m4a")})) ||
            !run(ffmpeg(with, {"-c:a", "libmp3lame", path("hour.mp3")})))
            std::fprintf(stderr, "could not make the fixtures with the ffmpeg command\n");
    }
    ~Fixtures() { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

const Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

void reportRealtime(benchmark::State& state) {
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void decode(benchmark::State& state, const char* name) {
    const std::string path = fixtures().path(name);
    for (auto _ : state) {
        vesk::CoreAudioFileReader reader;
        reader.setOutputFormat({kRate, 2, 4});
        if (!reader.open(path, {})) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        vesk::Int64 frames = 0;
        for (;;) {
            auto chunk = reader.readSampleChunkWithSize(static_cast<vesk::Int64>(kRate) * 10);
            if (!chunk || chunk.value().empty() || chunk.value()[0].empty()) break;
            frames += static_cast<vesk::Int64>(chunk.value()[0].size());
        }
        benchmark::DoNotOptimize(frames);
        if (frames != static_cast<vesk::Int64>(kRate) * kSeconds) { // lengths must not drift over an hour
            state.SkipWithError("the hour did not read back at its exact length");
            return;
        }
    }
    reportRealtime(state);
}

// The samples the ffmpeg command hands its encoder: the tone source makes 16-bit samples at 1/8 of
// full scale and "-ac 2" spreads that mono to both channels at -3 dB. The AAC encoder's work depends
// on the signal (a noiseless float tone takes it about 1.6 times as long), so both sides get this one.
float commandTone(size_t frame) {
    const double sixteenBit =
        std::lrint(4096 * std::sin(2 * M_PI * 440 * static_cast<double>(frame) / kRate));
    return static_cast<float>(M_SQRT1_2 * sixteenBit / 32768);
}

void encode(benchmark::State& state, const char* name, bool appleLossless) {
    const std::string path = fixtures().path(name);
    const size_t block = static_cast<size_t>(kRate) * 10;
    // 440 Hz repeats every 2205 frames at 44.1 kHz, so every block of the hour is this one; making it
    // once keeps the tone's generation out of the writer's time.
    vesk::SampleChunk chunk(2, std::vector<float>(block));
    for (size_t i = 0; i < block; ++i)
        chunk[0][i] = chunk[1][i] = commandTone(i);
    for (auto _ : state) {
        vesk::CoreAudioFileWriter writer;
        writer.setInputFormat({kRate, 2, 4});
        writer.setOutputFormat({kRate, 2, 2});
        vesk::AudioFileWriterFlags flags;
        flags.useAppleLossless = appleLossless;
        if (!writer.open(path, flags)) {
            state.SkipWithError("cannot create the file");
            return;
        }
        for (size_t at = 0; at < static_cast<size_t>(kRate) * kSeconds; at += block) {
            vesk::Int64 written = 0;
            if (!writer.writeSampleChunk(chunk, written)) {
                state.SkipWithError("write failed");
                return;
            }
        }
        writer.close();
    }
    reportRealtime(state);
}

void command(benchmark::State& state, const std::vector<std::string>& args) {
    fixtures();
    for (auto _ : state)
        if (!run(args)) state.SkipWithError("the ffmpeg command failed");
    reportRealtime(state);
}

void BM_ReadAAC(benchmark::State& state) {
    decode(state, "hour.m4a");
}
void BM_ReadMP3(benchmark::State& state) {
    decode(state, "hour.mp3");
}
void BM_WriteAAC(benchmark::State& state) {
    encode(state, "out.m4a", false);
}
void BM_WriteAppleLossless(benchmark::State& state) {
    encode(state, "out-alac.m4a", true);
}
void BM_FFmpegDecodeAAC(benchmark::State& state) {
    command(state, ffmpeg({"-i", fixtures().path("hour.m4a")}, {"-f", "f32le", "-ar", "44100", "/dev/null"}));
}
void BM_FFmpegDecodeMP3(benchmark::State& state) {
    command(state, ffmpeg({"-i", fixtures().path("hour.mp3")}, {"-f", "f32le", "-ar", "44100", "/dev/null"}));
}
void BM_FFmpegEncodeAAC(benchmark::State& state) {
    command(state, ffmpeg(kHourOfTone, {"-c:a", "aac", fixtures().path("ff.m4a")}));
}
void BM_FFmpegEncodeAppleLossless(benchmark::State& state) {
    command(state,
            ffmpeg(kHourOfTone, {"-c:a", "alac", "-sample_fmt", "s16p", fixtures().path("ff-alac.m4a")}));
}

} // namespace

BENCHMARK(BM_ReadAAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FFmpegDecodeAAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadMP3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FFmpegDecodeMP3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WriteAAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FFmpegEncodeAAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WriteAppleLossless)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FFmpegEncodeAppleLossless)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
