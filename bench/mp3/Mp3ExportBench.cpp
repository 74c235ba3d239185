// One hour of generated stereo sound exported to MP3, once through LameAudioFileWriter in the
// export's chunk size and once through the lame command fed the same signal over a pipe, both at
// 44100 Hz, 128 kbit/s constant, plain stereo. MORVA_BENCH_MP3_SECONDS shortens the signal.
#include "vesk/audiofile/LameAudioFileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr float kRate = 44100;
constexpr size_t kChunkFrames = 44096; // the export's MP3 chunk size

// Unset means a full hour, 158,760,000 frames; a value of 10 gives 441,000. Text that is not a
// number reads as 0 and yields an empty signal.
size_t signalFrames() {
    const char* seconds = std::getenv("MORVA_BENCH_MP3_SECONDS");
    return static_cast<size_t>((seconds ? std::atof(seconds) : 3600.0) * kRate);
}

// A chirp on the left and noise-like harmonics on the right, so the encoder has real work.
void fillChunk(vesk::SampleChunk& chunk, size_t start, size_t frames) {
    chunk.assign(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        // Time comes from the absolute frame index, so the signal runs on across chunk borders and
        // does not depend on how it is cut up.
        const double t = double(start + i) / kRate;
        // Climbs from 100 to just under 5100 and starts over every 10 seconds: at t = 12 it is
        // 1100.
        const double sweep = 100.0 + std::fmod(t, 10.0) * 500.0;
        chunk[0][i] = float(0.4 * std::sin(2 * M_PI * sweep * t));
        chunk[1][i] = float(0.2 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 3312.7 * t) +
                            0.05 * std::sin(2 * M_PI * 9011.3 * t));
    }
}

std::string outputPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp like an unset one. The process ID keeps simultaneous runs
    // from writing to the same file.
    return std::string(base && *base ? base : "/tmp") + "/morva-bench-" + std::to_string(::getpid()) + "-" +
           name;
}

void reportFile(benchmark::State& state, const std::string& path, size_t frames) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    state.counters["MB"] = double(info.st_size) / 1e6;
    // Seconds of sound divided by elapsed time: an hour encoded in 30 seconds shows 120. It counts
    // the signal once, which matches the single iteration registered below.
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
    ::unlink(path.c_str());
}

void BM_Mp3ExportThroughWriter(benchmark::State& state) {
    const size_t total = signalFrames();
    const std::string path = outputPath("writer.mp3");
    vesk::SampleChunk chunk;
    for (auto _ : state) {
        vesk::LameAudioFileWriter writer;
        writer.setInputFormat({kRate, 2, 4});
        writer.setOutputFormat({kRate, 2, 2});
        vesk::AudioFileWriterFlags flags;
        flags.bitrate = 128;
        if (!writer.open(path, flags)) {
            state.SkipWithError("open failed");
            return;
        }
        // Generating the signal is inside the timed loop here and in the command's benchmark, so
        // both carry that cost.
        for (size_t done = 0; done < total;) {
            const size_t n = std::min(kChunkFrames, total - done);
            fillChunk(chunk, done, n);
            vesk::Int64 written = 0;
            if (!writer.writeSampleChunk(chunk, written)) {
                state.SkipWithError("write failed");
                return;
            }
            done += n;
        }
        writer.close();
    }
    reportFile(state, path, total);
}

void BM_Mp3ExportThroughLameCommand(benchmark::State& state) {
    // Checked up front because popen starts a shell, which succeeds even when the command it is to
    // run does not exist.
    if (std::system("command -v lame >/dev/null") != 0) {
        state.SkipWithError("lame is not installed");
        return;
    }
    const size_t total = signalFrames();
    const std::string path = outputPath("command.mp3");
    vesk::SampleChunk chunk;
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        // Raw input has no header, so the rate, sample width, sign and byte order must match the
        // pcm buffer written below. The lone dash makes lame read standard input.
        const std::string command =
            "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 128 - '" + path +
            "' 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "w");
        if (!pipe) {
            state.SkipWithError("could not start lame");
            return;
        }
        for (size_t done = 0; done < total;) {
            const size_t n = std::min(kChunkFrames, total - done);
            fillChunk(chunk, done, n);
            // Left and right samples alternate, so n frames need 2n values.
            pcm.resize(2 * n);
            for (size_t i = 0; i < n; ++i) {
                // The signal peaks at 0.4 on the left and at most 0.35 on the right, so the scaled
                // values stay well inside 16 bits: 0.4 becomes 13107.
                pcm[2 * i] = int16_t(std::lrint(chunk[0][i] * 32767.0f));
                pcm[2 * i + 1] = int16_t(std::lrint(chunk[1][i] * 32767.0f));
            }
            std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), pipe);
            done += n;
        }
        // pclose waits for lame to exit, so the encoding still pending after the last write is
        // timed too, and the file is finished before reportFile measures and deletes it.
        if (::pclose(pipe) != 0) state.SkipWithError("lame failed");
    }
    reportFile(state, path, total);
}

BENCHMARK(BM_Mp3ExportThroughWriter)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Mp3ExportThroughLameCommand)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
