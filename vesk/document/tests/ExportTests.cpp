// Exporting ranges of a revision: every writable kind checked by an independent tool, the chunking
// and its events, the range rules, and failures that must leave an existing target as it was.
#include "TransferFixture.h"

#include "platform/foundation/File.h"
#include "vesk/audiofile/PendingFile.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {
namespace {

using Strings = std::vector<std::string>;

// Puts known audio into a document, exports it, and compares the written file, the recorded events
// and the folder's contents with what was expected. The table-driven suite sends one signal
// through each kind in its table and has outside tools judge the result; the other suites mostly
// read the file back or count its frames. finished() empties the event record, so the next
// takeEvents() holds just what came after it. The failure suite depends on order: make the source,
// call remember(), cause the failure, export, lift the failure, then compare with that one
// snapshot.
constexpr Int64 kFrames = 100000;
const AudioFormat k16BitStereo{44100, 2, 2};

// Frames of a file decoded by FFmpeg's command-line tool to 32-bit float stereo; -1 when it fails.
SampleChunk decodeWithFfmpeg(const std::string& path, const std::string& rawPath) {
    // The output is always forced to two channels, but no rate is given, so the frame count is
    // that of the file. -y lets the tool overwrite a raw file left by an earlier decode instead of
    // asking.
    const ToolRun run = runTool("ffmpeg -v error -y -i '" + path + "' -f f32le -ac 2 '" + rawPath + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = TempDir::readAll(rawPath);
    // A stereo frame is two 4-byte floats, so 800000 bytes make 100000 frames; an incomplete frame
    // at the end is dropped.
    const size_t frames = bytes.size() / 8;
    SampleChunk chunk(2, std::vector<float>(frames));
    // Takes the interleaved samples apart by channel: frame 3 of channel 1 is read at byte (3 * 2
    // + 1) * 4 = 28. The copy by memcpy avoids reading floats through a char pointer.
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < 2; ++c)
            std::memcpy(&chunk[c][i], bytes.data() + (i * 2 + c) * 4, 4);
    return chunk;
}

struct ExportCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    AudioFileType type;
    // Without the dot, which the test puts in front of it.
    std::string extension;
    std::string check;           // a tool that must accept the file; "{}" stands for its path
    std::string expectedInCheck; // a text the tool's output must hold
    // Chooses between comparing samples and comparing only length and level.
    bool lossless;
};

// The expected text is searched for anywhere in the output, so "pcm_s16" accepts either byte
// order.
const ExportCase kExportCases[] = {
    {"Wave", AudioFileTypeWAV, "wav", "sox --i {}", "16-bit Signed Integer PCM", true},
    {"Aiff", AudioFileTypeAIFF, "aiff", "sox --i {}", "16-bit Signed Integer PCM", true},
    {"Caf", AudioFileTypeCAF, "caf", "ffprobe -v error -show_entries stream=codec_name,channels {}",
     "pcm_s16", true},
    {"Flac", AudioFileTypeFLAC, "flac", "flac -t {}", "ok", true},
    {"Ogg", AudioFileTypeOGG, "ogg", "ffprobe -v error -show_entries stream=codec_name {}", "vorbis", false},
    {"Mp3", AudioFileTypeMP3, "mp3", "mpg123 -t {}", "Decoding of", false},
    {"M4a", AudioFileTypeM4A, "m4a", "ffprobe -v error -show_entries stream=codec_name {}", "aac", false},
};

class ExportTableTest : public TransferTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportTableTest, WritesAFileTheToolsAcceptWithTheRangesAudio) {
    const ExportCase& c = GetParam();
    auto target = this->target(formats::k44Khz32BitStereo);
    const SampleChunk signal = sine(2, kFrames, 441, 44100);
    ASSERT_TRUE(target.document->writeSamples(target.revision, 0, signal));
    const std::string path = m_directory + "/out." + c.extension;

    // The source is 32-bit float and the export 16-bit, so each lossless kind also passes through
    // the conversion of sample width.
    ASSERT_TRUE(target.document->exportRangeToPath(target.revision, Path(path), c.type, Range(0, kFrames),
                                                   k16BitStereo, {}));

    std::string check = c.check;
    // Every check in the table needs its "{}": without one, find() returns npos and replace()
    // throws. The quotes keep a path with spaces in one argument.
    check.replace(check.find("{}"), 2, "'" + path + "'");
    const ToolRun run = runTool(check);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // A clean exit shows only that the tool could read the file; the text shows that the file
    // holds the expected coding.
    EXPECT_NE(run.output.find(c.expectedInCheck), std::string::npos) << run.output;
    const SampleChunk back = decodeWithFfmpeg(path, m_directory + "/decoded.raw");
    if (c.lossless) {
        // This has to stop the test on a mismatch, because the loop below runs over the decoded
        // length and would index past the end of the signal if the file were longer.
        ASSERT_EQ(back[0].size(), static_cast<size_t>(kFrames));
        // Samples every 997th frame, 101 checks per channel from frame 0 to 99700. One 16-bit
        // step, 1/32768, is the error allowed.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < back[ch].size(); i += 997)
                EXPECT_NEAR(back[ch][i], signal[ch][i], 1.0 / 32768) << "frame " << i;
    } else {
        // Encoders pad to whole frames of up to 2048 samples; the level (within 1 dB, what the
        // codecs' filtering at their default rates allows) shows nothing was lost or swapped.
        EXPECT_NEAR(static_cast<double>(back[0].size()), static_cast<double>(kFrames), 2048);
        // One decibel down is a factor of about 0.891, a loss of 0.109, hence the 0.11.
        EXPECT_NEAR(rms(back[1]), rms(signal[1]), 0.11 * rms(signal[1]));
    }
    EXPECT_EQ(hiddenEntries(m_directory), Strings{}) << "nothing is left beside the file";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportTableTest, ::testing::ValuesIn(kExportCases),
                         [](const auto& info) { return info.param.name; });

class ExportTest : public TransferTest {
protected:
    // A finished (read-only) revision of `frames` staircase frames, as export callers pass it.
    TransferTarget finished(Int64 frames, const std::string& name = "source.mrv") {
        // Finishing the session produces events of its own; they are thrown away here so that a
        // test can compare the whole list after its export. The check is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value.
        auto target = this->target(formats::k44Khz32BitStereo, frames, name);
        auto done = target.document->finishEditingSession(target.revision, "");
        EXPECT_TRUE(done);
        takeEvents();
        return target;
    }
};

TEST_F(ExportTest, ReadsChunksOf88192FramesAnd44096ForMp3WithOneProgressEventEach) {
    struct Case {
        AudioFileType type;
        std::string name;
        // The number of frames done after each chunk. 100000 is no multiple of either chunk size,
        // so the last chunk is a short one of 11808 frames.
        std::vector<Int64> ends;
    };
    auto source = finished(kFrames);
    for (const Case& c : {Case{AudioFileTypeWAV, "chunks.wav", {88192, kFrames}},
                          Case{AudioFileTypeMP3, "chunks.mp3", {44096, 88192, kFrames}}}) {
        SCOPED_TRACE(c.name);
        const std::string path = m_directory + "/" + c.name;
        // The list of progress values keeps growing from case to case, unlike the events that
        // takeEvents() hands over, so the values of this export are those after this position.
        const size_t before = m_events->progress().size();

        ASSERT_TRUE(source.document->exportRangeToPath(source.revision, Path(path), c.type, Range(0, kFrames),
                                                       k16BitStereo, {}));

        Strings expected{"beginExport(" + path + ")"};
        std::vector<Float32> progress;
        for (Int64 end : c.ends) {
            expected.push_back("exportProgress");
            // The fraction of the range done so far: for the wave file 88192 / 100000 = 0.88192,
            // then exactly 1. The comparison below is exact, so the division is done in Float32
            // here too.
            progress.push_back(static_cast<Float32>(end) / static_cast<Float32>(kFrames));
        }
        expected.push_back("finishExport(ok)");
        EXPECT_EQ(takeEvents(), expected);
        const auto all = m_events->progress();
        EXPECT_EQ(std::vector<Float32>(all.begin() + static_cast<long>(before), all.end()), progress);
    }
}

TEST_F(ExportTest, ARangeBeginningPastTheEndExportsFromTheStartAndIsCutAtTheEnd) {
    auto source = finished(1000);
    const std::string past = m_directory + "/past.wav";
    const std::string over = m_directory + "/over.wav";

    // The start, 5000, lies beyond the 1000 frames, so frames 0 to 299 are written: the length is
    // kept and only the start is moved.
    ASSERT_TRUE(source.document->exportRangeToPath(source.revision, Path(past), AudioFileTypeWAV,
                                                   Range(5000, 300), AudioFormat{44100, 2, 4}, {}));
    // The start, 900, is inside the revision, so it stays and the length is cut from 300 to the
    // 100 frames that are left. Four bytes per sample allow the exact comparison below.
    ASSERT_TRUE(source.document->exportRangeToPath(source.revision, Path(over), AudioFileTypeWAV,
                                                   Range(900, 300), AudioFormat{44100, 2, 4}, {}));

    const SampleChunk all = allSamples(*source.document, source.revision);
    const SampleChunk pastBack = readWithLibsndfile(past);
    const SampleChunk overBack = readWithLibsndfile(over);
    ASSERT_EQ(pastBack.size(), 2u);
    ASSERT_EQ(overBack.size(), 2u);
    EXPECT_EQ(pastBack[1], std::vector<float>(all[1].begin(), all[1].begin() + 300));
    EXPECT_EQ(overBack[1], std::vector<float>(all[1].begin() + 900, all[1].end()));
}

TEST_F(ExportTest, AnEmptyRevisionOrNegativeLengthOpensAndClosesTheWriterWithoutProgress) {
    auto empty = finished(0);
    const std::string path = m_directory + "/empty.wav";
    ASSERT_TRUE(empty.document->exportRangeToPath(empty.revision, Path(path), AudioFileTypeWAV, Range(0, 0),
                                                  k16BitStereo, {}));
    EXPECT_EQ(takeEvents(), (Strings{"beginExport(" + path + ")", "finishExport(ok)"}));
    EXPECT_EQ(framesOfFile(path), 0);

    auto source = finished(500, "other.mrv");
    const std::string negative = m_directory + "/negative.wav";
    // The start is valid here, so only the negative length can make the export empty.
    ASSERT_TRUE(source.document->exportRangeToPath(source.revision, Path(negative), AudioFileTypeWAV,
                                                   Range(10, -20), k16BitStereo, {}));
    EXPECT_EQ(takeEvents(), (Strings{"beginExport(" + negative + ")", "finishExport(ok)"}));
    EXPECT_EQ(framesOfFile(negative), 0);
}

// A 5.1 document (L, R, C, LFE, Ls, Rs) saved into fewer channels: each side keeps its front at
// full level and takes the centre and its surround at -3 dB; the LFE is left out.
TEST_F(ExportTest, FiveOneMixesDownByItsSpeakersWithTheLfeLeftOut) {
    auto target = this->target({44100, 6, 4});
    SampleChunk six;
    // Each channel holds its own constant, 0.05 for L up to 0.30 for Rs, so a speaker taken from
    // the wrong place changes the sum. The LFE's 0.20 appears in none of the expected values.
    for (int c = 0; c < 6; ++c)
        six.push_back(std::vector<float>(1000, 0.05f * static_cast<float>(c + 1)));
    ASSERT_TRUE(target.document->writeSamples(target.revision, 0, six));
    // One over the square root of two, which is -3 dB.
    constexpr float h = 0.70710678f;
    // Stereo comes to about 0.333 and 0.418. Mono is h times the sum of those two, about 0.531:
    // the centre is in both sides, so h * h * 2 brings it back to full level, while each surround
    // ends at h * h = 0.5. All stay below 1, so clipping cannot hide an error.
    const struct {
        int channels;
        std::vector<float> expected;
    } cases[] = {
        {2, {0.05f + h * 0.15f + h * 0.25f, 0.10f + h * 0.15f + h * 0.30f}},
        {1, {0.15f + h * (0.05f + 0.10f) + 0.5f * (0.25f + 0.30f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        const std::string path = m_directory + "/mixed" + std::to_string(c.channels) + ".flac";
        ASSERT_TRUE(target.document->exportRangeToPath(target.revision, Path(path), AudioFileTypeFLAC,
                                                       Range(0, 1000), {44100, c.channels, 2}, {}));
        const SampleChunk back = readWithLibsndfile(path);
        ASSERT_EQ(back.size(), c.expected.size());
        for (size_t ch = 0; ch < back.size(); ++ch) {
            ASSERT_EQ(back[ch].size(), 1000u);
            // The signal is constant, so one frame from the middle stands for the channel; two
            // 16-bit steps are allowed for rounding.
            EXPECT_NEAR(back[ch][500], c.expected[ch], 2.0 / 32768) << "channel " << ch;
        }
    }
}

TEST_F(ExportTest, TheExportedWidthBecomesThePlaybackWidthOfAReadOnlyRevision) {
    auto source = finished(500);
    const std::string path = m_directory + "/narrow.wav";
    // Starts at three bytes, so that the two bytes found after the export can only come from it.
    source.document->mutableDocumentStateByID(source.revision).playbackFormat = AudioFormat{44100, 2, 3};

    ASSERT_TRUE(
        source.document->exportToPath(source.revision, Path(path), AudioFileTypeWAV, k16BitStereo, {}));

    EXPECT_EQ(source.document->proposedExportFormat(source.revision).bytePerSample, 2);
    EXPECT_EQ(framesOfFile(path), 500);
}

TEST_F(ExportTest, AnExportReplacesAnExistingFileKeepingItsPermissions) {
    auto source = finished(500);
    const std::string path = m_directory + "/old.wav";
    TempDir::writeAll(path, "old contents");
    // Set by chmod because the mode of a newly created file depends on the process's umask.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    ASSERT_TRUE(
        source.document->exportToPath(source.revision, Path(path), AudioFileTypeWAV, k16BitStereo, {}));

    EXPECT_EQ(framesOfFile(path), 500);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(ExportTest, AnExportThroughALinkReplacesTheFileAtTheEndOfTheChainAndKeepsTheLink) {
    auto source = finished(500);
    const std::string real = m_directory + "/real.wav";
    const std::string link = m_directory + "/link.wav";
    TempDir::writeAll(real, "old contents");
    std::filesystem::create_symlink(real, link);

    ASSERT_TRUE(
        source.document->exportToPath(source.revision, Path(link), AudioFileTypeWAV, k16BitStereo, {}));

    // is_symlink looks at the link itself; a rename onto the link's own path would have left a
    // regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(framesOfFile(real), 500);
    EXPECT_EQ(hiddenEntries(m_directory), Strings{});
}

// A failure of any kind leaves an existing target byte for byte and nothing beside it.
class ExportFailureTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        m_target = m_directory + "/existing.flac";
        // Plain text and no FLAC data, so a target that was even partly written differs from it.
        TempDir::writeAll(m_target, "the user's earlier export");
    }
    // A source of noise, which no encoder compresses, so a file grows by about a chunk's bytes
    // per chunk.
    TransferTarget noise(Int64 frames) {
        // The fixed seed gives the same noise on each run.
        auto source = this->target(formats::k44Khz32BitStereo);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> level(-0.9f, 0.9f);
        SampleChunk samples(2, std::vector<float>(static_cast<size_t>(frames)));
        for (auto& channel : samples)
            for (auto& sample : channel)
                sample = level(random);
        EXPECT_TRUE(source.document->writeSamples(source.revision, 0, samples));
        // Writes the samples out before a test lowers the file size limit, which holds for every
        // file the process writes and so would also stop a late write of the source.
        source.document->audioClip()->flushBuffersToDisk();
        return source;
    }
    // Call once the source is ready: from then on nothing in the folder may change.
    void remember() { m_before = contentsOf(Path(m_directory)); }
    // Compares the whole folder, so a leftover temporary file fails this as surely as a changed
    // target.
    void expectTargetUntouched() { EXPECT_EQ(changesSince(m_before, Path(m_directory)), Strings{}); }

    std::string m_target;
    DirectoryContents m_before;
};

TEST_F(ExportFailureTest, AChunkThatCannotBeWrittenEndsTheExportWithTheWritersError) {
    auto source = noise(kFrames);
    remember();
    takeEvents();

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with "File too large",
    // an error the export can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // 65536 bytes, far less than the first chunk's 88192 * 4 = 352768 bytes of 16-bit stereo
    // noise. Only the soft limit is lowered, so the old value can be set again without privileges.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // No assertion stands between this call and the two restoring lines: one that failed would
    // return early and leave the limit on the tests that follow.
    auto exported = source.document->exportRangeToPath(source.revision, Path(m_target), AudioFileTypeFLAC,
                                                       Range(0, kFrames), k16BitStereo, {});
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(exported);
    const auto code = std::to_string(exported.error().code);
    const auto events = takeEvents();
    // Makes sure that the first event and the last two are separate entries and that end() - 2 is
    // valid. Whether progress came between them is left open.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "beginExport(" + m_target + ")");
    EXPECT_EQ(Strings(events.end() - 2, events.end()),
              (Strings{"finishExport(error " + code + ")", "error(" + code + ")"}));
    // What the system refused is the disk's to tell, with the file's name and the reason.
    EXPECT_EQ(exported.error().cause, pxo::Cause::Storage);
    EXPECT_EQ(exported.error().happened,
              "The disk refused \u201Cexisting.flac\u201D in " + m_directory + ": File too large.");
    expectTargetUntouched();
}

TEST_F(ExportFailureTest, AFinishThatFailsReportsItAndKeepsTheTarget) {
    using foundation::testing::FileOperation;
    auto source = finished(1000);
    // Taken once for both rounds, so anything the first failure left behind would also show in the
    // second.
    remember();
    // The sync of the finished file, then its move over the target.
    for (const FileOperation operation : {FileOperation::Flush, FileOperation::Rename}) {
        SCOPED_TRACE(int(operation));
        // Makes the first operation of this kind fail. It is armed right before the export and
        // cleared right after it, so no other file work meets it.
        foundation::testing::failNth(operation, 1);
        auto exported = source.document->exportRangeToPath(source.revision, Path(m_target), AudioFileTypeFLAC,
                                                           Range(0, 1000), k16BitStereo, {});
        foundation::testing::clearFailures();

        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().code, 26);
        EXPECT_EQ(exported.error().description, "Could not finish writing the exported file");
        EXPECT_EQ(exported.error().cause, pxo::Cause::Storage);
        EXPECT_EQ(exported.error().happened,
                  "The disk is full: \u201Cexisting.flac\u201D could not be written in " + m_directory + ".");
        EXPECT_EQ(exported.error().advice, "Free some space or choose another place.");
        // The progress event shows that all 1000 frames, a single chunk, had been written before
        // the finish failed.
        EXPECT_EQ(takeEvents(), (Strings{"beginExport(" + m_target + ")", "exportProgress",
                                         "finishExport(error 26)", "error(26)"}));
        expectTargetUntouched();
    }
}

// The process ends while the export writes its second chunk, as a kill or a crash ends it: no
// destructor and no clean-up runs. The user's file stays, no file appears under a new name, and
// all that is left is the writer's hidden temporary file beside the target, which the next export
// into that folder removes.
TEST_F(ExportFailureTest, AProcessEndingAfterTheFirstChunkLeavesOnlyAHiddenFileTheNextExportRemoves) {
    constexpr Int64 kChunk = 88192;
    // Three chunks, so that the process ends in the middle of the export and not at its finish.
    auto source = noise(3 * kChunk);
    remember();
    const std::string fresh = m_directory + "/fresh.flac";
    for (const std::string& path : {m_target, fresh}) {
        SCOPED_TRACE(path);
        // The child works on its own copy of the memory and sets the limits only for itself, so
        // the parent's document can still be used for the last export.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The limit lets the first chunk's 16-bit bytes in and ends the process on the second.
            const rlimit noCore{0, 0};
            // 529152 bytes: one chunk takes 352768 and fits, two take 705536 and do not.
            const rlimit size{kChunk * 6, kChunk * 6};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &size);
            // The default action has to be in force, since an inherited "ignore" would turn the
            // kill into an ordinary write error.
            std::signal(SIGXFSZ, SIG_DFL);
            (void)source.document->exportRangeToPath(source.revision, Path(path), AudioFileTypeFLAC,
                                                     Range(0, 3 * kChunk), k16BitStereo, {});
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child whose export was not cut short reaches _exit(0) and fails here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;

        const auto changes = changesSince(m_before, Path(m_directory));
        // The snapshot is older than both rounds, so a single change in the second one also proves
        // that its export removed the hidden file of the first.
        ASSERT_EQ(changes.size(), 1u) << ::testing::PrintToString(changes);
        const std::string name = std::filesystem::path(path).filename().string();
        // rfind with position 0 tests only the beginning of the text. Below, substr(6) cuts off
        // "added " to leave the bare file name.
        EXPECT_EQ(changes.front().rfind("added ." + name + ".morva-export", 0), 0u) << changes.front();
        EXPECT_TRUE(
            foundation::isReplacementTemporaryName(changes.front().substr(6), PendingFile::kExportKind));
    }
    // Another name and another kind, so the clean-up is shown not to depend on exporting to the
    // same target again.
    const std::string other = m_directory + "/other.wav";
    ASSERT_TRUE(source.document->exportRangeToPath(source.revision, Path(other), AudioFileTypeWAV,
                                                   Range(0, 1000), k16BitStereo, {}));
    EXPECT_EQ(changesSince(m_before, Path(m_directory)), (Strings{"added other.wav"}));
}

TEST_F(ExportFailureTest, ARefusedFormatOrAMissingFolderFailsBeforeAnyEvent) {
    auto source = finished(1000);
    source.document->mutableDocumentStateByID(source.revision).playbackFormat = AudioFormat{44100, 2, 3};
    remember();
    // Each format is wrong in one field only: the sample width, too many channels, no channels, a
    // rate too high, a rate too low.
    for (const AudioFormat format :
         {AudioFormat{44100, 2, 5}, AudioFormat{44100, 9, 2}, AudioFormat{44100, 0, 2},
          AudioFormat{800000, 2, 2}, AudioFormat{0.5f, 2, 2}}) {
        SCOPED_TRACE(format.to_string());
        auto exported =
            source.document->exportToPath(source.revision, Path(m_target), AudioFileTypeFLAC, format, {});
        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().code, 25);
        // The error is the only event: without a beginExport there is no finishExport either.
        EXPECT_EQ(takeEvents(), Strings{"error(25)"});
    }
    EXPECT_EQ(source.document->proposedExportFormat(source.revision).bytePerSample, 3)
        << "a refused format leaves the playback width";

    const std::string missing = m_directory + "/no such folder/out.flac";
    // The format is a valid one, so the missing folder is what fails, with code 24 and not 25.
    auto exported =
        source.document->exportToPath(source.revision, Path(missing), AudioFileTypeFLAC, k16BitStereo, {});
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().code, 24);
    EXPECT_EQ(exported.error().description, "Could not open output path for writing");
    EXPECT_EQ(exported.error().cause, pxo::Cause::Storage);
    EXPECT_EQ(exported.error().happened, "\u201Cout.flac\u201D could not be written: the folder " +
                                             m_directory + "/no such folder does not exist.");
    EXPECT_EQ(takeEvents(), Strings{"error(24)"});
    // Covers the whole folder, so it also shows that the missing folder was not created.
    expectTargetUntouched();
}

} // namespace
} // namespace vesk::test
