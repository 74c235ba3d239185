// Throughput of the sample-format converter, 44.1 kHz to 48 kHz stereo, as a multiple of real time
// (counter "realtime"), beside the same conversion by the sox command with its high-quality rate
// effect on a temporary raw float file. The sox figure includes starting the process and its file
// reading and writing; run with --benchmark_min_time=2 or more for steady numbers.
#include "vesk/conversion/AudioFormatConverter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; run() hands it to the child as its environment.
extern char** environ;

namespace {

constexpr float kInputRate = 44100;
constexpr float kOutputRate = 48000;
constexpr int kSeconds = 30;
// Frames per channel: 44100 * 30 = 1,323,000.
constexpr size_t kFrames = static_cast<size_t>(kInputRate) * kSeconds;
constexpr size_t kBlock = 4096;

// Both benchmarks convert this same signal. The channels differ in pitch and level, and both peaks
// stay below full scale.
vesk::SampleChunk makeInput() {
    vesk::SampleChunk chunk(2, std::vector<float>(kFrames));
    for (size_t i = 0; i < kFrames; ++i) {
        chunk[0][i] = 0.5f * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kInputRate);
        chunk[1][i] = 0.25f * std::sin(2.0 * M_PI * 1234.5 * static_cast<double>(i) / kInputRate);
    }
    return chunk;
}

void BM_ConverterStereo44to48(benchmark::State& state) {
    const vesk::SampleChunk input = makeInput();
    vesk::SampleChunk slice(2), output;
    for (auto _ : state) {
        // Made inside the timed loop, so its set-up counts in the figure and no run inherits state
        // from the one before.
        vesk::AudioFormatConverter converter;
        converter.setInputFormat({kInputRate, 2, 4});
        converter.setOutputFormat({kOutputRate, 2, 4});
        output.assign(2, {});
        for (size_t at = 0; at < kFrames; at += kBlock) {
            // The last block is short: 1,323,000 frames are 322 blocks of 4096 and one of 4088.
            const size_t n = std::min(kBlock, kFrames - at);
            for (int c = 0; c < 2; ++c)
                slice[c].assign(input[c].begin() + at, input[c].begin() + at + n);
            converter.convert(slice, output);
        }
        converter.flush(output);
        benchmark::DoNotOptimize(output.data());
    }
    // A rate counter is divided by the elapsed time: 10 iterations in half a second would show 30
    // * 10 / 0.5 = 600.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConverterStereo44to48)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a command without a shell; true when it exited with status 0.
bool run(const std::vector<std::string>& args) {
    // The pointers borrow the strings in args, which outlive the child's start; the null entry
    // ends the list.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A child ended by a signal has no exit status, so WIFEXITED is asked first and such an end
    // counts as failure.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SoxCommandStereo44to48(benchmark::State& state) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so dir
    // then names the new folder.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/morva-bench-XXXXXX";
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string in = dir + "/in.f32", out = dir + "/out.f32";
    {
        const vesk::SampleChunk input = makeInput();
        // The enclosing scope closes the file, writing out its buffer, before sox reads it.
        std::ofstream file(in, std::ios::binary);
        for (size_t i = 0; i < kFrames; ++i)
            for (int c = 0; c < 2; ++c)
                file.write(reinterpret_cast<const char*>(&input[c][i]), sizeof(float));
    }
    // Raw floats carry no header, so the input's rate and channel count are spelled out.
    const std::vector<std::string> command{"sox", "-t", "f32", "-r", "44100", "-c", "2",
                                           in,    "-t", "f32", out,  "rate",  "-h", "48000"};
    for (auto _ : state) {
        if (!run(command)) {
            state.SkipWithError("the sox command failed (is sox installed?)");
            // Leaves the loop rather than the function, so the files below are still removed.
            break;
        }
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir takes only an empty folder, so both files go first.
    rmdir(dir.c_str());
}
// Wall-clock time is needed here: the work happens in a child process, outside this thread's CPU
// time.
BENCHMARK(BM_SoxCommandStereo44to48)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
