// The older document's export and import through the older writers, readers and inspectors,
// checked by independent tools.
#include "testsupport/ExternalTool.h"
#include "testsupport/FileSizeLimit.h"
#include "vesk/foundation/Utils.h"
#include "vesk_v1/tests/v1_DocumentFixture.h"
#include "vesk_v1/v1_AudioFileInspector.h"
#include "vesk_v1/v1_AudioFileReader.h"
#include "vesk_v1/v1_AudioFileWriter.h"
#include "vesk_v1/v1_CoreAudioFileReader.h"
#include "vesk_v1/v1_EngineFileInspector.h"
#include "vesk_v1/v1_RIXFileInspector.h"
#include "vesk_v1/v1_SNDFileReader.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace v1_test {
namespace {

using namespace v1_vesk;

constexpr float kRate = 44100;
// Not a multiple of the export's chunk, so the last chunk is a partial one.
constexpr int64_t kFrames = 100000;

// Builds a saved stereo document of about 2.3 s, with 440 Hz on the left and 660 Hz on the right,
// so the channels differ.
std::shared_ptr<WaveDocument> toneDocument(const std::string& path) {
    auto document = WaveDocument::create();
    EXPECT_TRUE(document->createAtPathWithFormat(path, {kRate, 2, 4}, {kRate, 2, 4}));
    std::vector<float> samples(kFrames);
    for (int c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < kFrames; ++i)
            samples[static_cast<size_t>(i)] = static_cast<float>(
                0.4 * std::sin(2 * M_PI * (440 + 220 * c) * static_cast<double>(i) / kRate));
        document->writeSamplesToChannel(c, samples.data(), 0, kFrames);
    }
    // The samples become a revision of their own before a test exports them.
    document->saveRevision("Tone");
    return document;
}

// Filled in by the export's callbacks, which hold it by reference, so it must live until finished
// is true.
struct ExportReport {
    bool finished = false;
    bool ok = false;
    std::vector<int64_t> progress;
};

bool exportDocument(WaveDocument& document, const std::string& path, int type,
                    const AudioFileWriterFlags& flags, ExportReport& report,
                    AudioFormat format = {kRate, 2, 2}) {
    // Returns whether the export was accepted. Its success comes later in report.ok, which is set
    // before finished so that a waiting test reads a settled value.
    return document.exportToPath_async(
        path, static_cast<AudioFileType>(type), format, flags, {},
        [&](int64_t written, int64_t) { report.progress.push_back(written); },
        [&](bool ok, std::string) {
            report.ok = ok;
            report.finished = true;
        });
}

std::string bytesOf(const std::string& path) {
    // Binary mode keeps the bytes as they are, so two files can be compared and their sizes
    // measured.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Captures the message boxes the engine shows.
class Alerts {
public:
    // The presenter is global and captures this object, so the destructor must replace it before
    // the vector goes away. A second instance alive at the same time would take over the first
    // one's messages.
    Alerts() {
        vesk::utils::os::setAlertPresenter([this](const std::string& title, const std::string& text) {
            shown.push_back(title + ": " + text);
        });
    }
    ~Alerts() { vesk::utils::os::setAlertPresenter({}); }
    std::vector<std::string> shown;
};

struct RoundTrip {
    const char* name;
    int type;
    // AAC and Apple Lossless share the .m4a extension, so the type and this flag tell them apart.
    bool appleLossless;
    const char* codec;       // as ffprobe names it
    int64_t lengthTolerance; // encoder padding of lossy codecs, in frames
    const char* trackText;   // what the older inspector reads back; nullptr when the format keeps no tags
};

class SoundFiles : public BundleTest {};

TEST_F(SoundFiles, ExportsReadBackThroughTheOlderFactories) {
    auto document = toneDocument(bundlePath());
    AudioFileWriterFlags flags;
    flags.writeMetadata = true;
    flags.metadata.title = "Song";
    // The number and the total are set apart but read back as one text, "3/12".
    flags.metadata.trackNumber = "3";
    flags.metadata.trackNumberMax = "12";
    const RoundTrip cases[] = {
        {"tone.wav", AudioFileTypeWAV, false, "pcm_s16le", 0, nullptr},
        {"tone.aiff", AudioFileTypeAIFF, false, "pcm_s16be", 0, nullptr},
        {"tone.caf", AudioFileTypeCAF, false, "pcm_s16le", 0, nullptr},
        {"aac.m4a", AudioFileTypeM4A, false, "aac", 2048, "3/12"},
        {"alac.m4a", AudioFileTypeAppleLossless, true, "alac", 0, "3/12"},
        {"tone.flac", AudioFileTypeFLAC, false, "flac", 0, "3/12"},
        {"tone.ogg", AudioFileTypeOGG, false, "vorbis", 0, nullptr},
        {"tone.mp3", AudioFileTypeMP3, false, "mp3", 2400, "3/12"},
    };
    for (const auto& trip : cases) {
        SCOPED_TRACE(trip.name);
        const std::string path = m_dir / trip.name;
        // The flags are shared by all cases, so this one is set anew each time and the lossless
        // choice does not carry over.
        flags.useAppleLossless = trip.appleLossless;
        ExportReport report;
        ASSERT_TRUE(exportDocument(*document, path, trip.type, flags, report));
        ASSERT_TRUE(waitFor(report.finished));
        ASSERT_TRUE(report.ok);
        // Progress counts the document's frames, not encoded ones, so it is the same for each
        // format: two chunks of 44096, then the remaining 11808.
        EXPECT_EQ(report.progress, (std::vector<int64_t>{44096, 88192, 100000}));
        const auto probe =
            testsupport::runTool("ffprobe -v error -show_entries stream=codec_name,channels -of "
                                 "default=nw=1 '" +
                                 path + "'");
        EXPECT_EQ(probe.exitCode, 0) << probe.output;
        EXPECT_NE(probe.output.find(std::string("codec_name=") + trip.codec), std::string::npos)
            << probe.output;
        EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;

        // The inspector is chosen from the file's name, so this covers the choice as well as the
        // tags.
        auto inspector = AudioFileInspector::AudioFileInspectorForFile(path);
        ASSERT_TRUE(inspector->inspectFile(path));
        if (trip.trackText) {
            std::string track, title;
            EXPECT_TRUE(inspector->getTrackNumber(track));
            EXPECT_EQ(track, trip.trackText);
            EXPECT_TRUE(inspector->getTitle(title));
            EXPECT_EQ(title, "Song");
        }

        auto imported = WaveDocument::create();
        // The whole file name stays in the bundle's name, as in "tone.wav.rix", because several
        // cases share the stem "tone".
        ASSERT_TRUE(imported->createAtPathWithFormat(m_dir / (std::string(trip.name) + ".rix"), {kRate, 2, 4},
                                                     {kRate, 2, 4}));
        bool finished = false, ok = false;
        ASSERT_TRUE(imported->importFileAtOffset_async(path, 0, {}, {}, [&](bool result, std::string) {
            ok = result;
            finished = true;
        }));
        ASSERT_TRUE(waitFor(finished));
        EXPECT_TRUE(ok);
        // The import saves a revision by itself; the test never calls saveRevision on this
        // document.
        EXPECT_EQ(imported->activeDocumentRevision().label, "File Import");
        // Formats without padding may be off by one frame, AAC by 2049 and MP3 by 2401.
        EXPECT_NEAR(static_cast<double>(imported->lengthInFrames()), kFrames,
                    static_cast<double>(trip.lengthTolerance) + 1);
    }
    // Both tools decode the file to the end without playing it, which finds damage that reading
    // the header would miss.
    const auto flac = testsupport::runTool("flac -t -s '" + std::string(m_dir / "tone.flac") + "'");
    EXPECT_EQ(flac.exitCode, 0) << flac.output;
    const auto mp3 = testsupport::runTool("mpg123 -q -t '" + std::string(m_dir / "tone.mp3") + "'");
    EXPECT_EQ(mp3.exitCode, 0) << mp3.output;
    const auto tags =
        testsupport::runTool("ffprobe -v error -show_entries format_tags=track -of default=nw=1 '" +
                             std::string(m_dir / "tone.mp3") + "'");
    // This is a substring search, so it accepts "track=3" as well as "track=3/12".
    EXPECT_NE(tags.output.find("track=3"), std::string::npos) << tags.output;
}

TEST_F(SoundFiles, ExportArgumentsOutsideTheDocumentAreRefused) {
    auto document = toneDocument(bundlePath());
    ExportReport report;
    // The begin callback marks the report, so an export that started despite its arguments would
    // be noticed.
    const auto refused = [&](int64_t offset, int64_t length) {
        return document->exportRangeToPath_async(m_dir / "x.wav", AudioFileTypeWAV, offset, length,
                                                 {kRate, 2, 2}, {},
                                                 [&](std::string) { report.finished = true; }, {}, {});
    };
    EXPECT_FALSE(refused(-1, 10));
    EXPECT_FALSE(refused(0, -1));
    // From offset 1, the full length ends at frame 100001, one past the document's end.
    EXPECT_FALSE(refused(1, kFrames));
    // Nothing should arrive, so the queue is pumped for a fixed 50 ms instead of until a condition
    // holds.
    dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(report.finished);
    EXPECT_FALSE(vesk::utils::fs::pathExists(m_dir / "x.wav"));
}

TEST_F(SoundFiles, AFailedExportLeavesAnExistingFileAsItWas) {
    auto document = toneDocument(bundlePath());
    for (const char* name : {"full.flac", "full.wav", "full.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = m_dir / name;
        // An unlimited export comes first, because the limits below depend on the size of the
        // finished file in this format.
        ExportReport whole;
        ASSERT_TRUE(exportDocument(*document, m_dir / (std::string("whole-") + name),
                                   AudioFileTypeByFilename(path), {}, whole));
        ASSERT_TRUE(waitFor(whole.finished));
        const size_t size = bytesOf(m_dir / (std::string("whole-") + name)).size();
        // Files of this process stop growing, as on a full disk: once far short of the whole file
        // (a chunk fails), once just short of it (finishing the file fails).
        for (const size_t limitBytes : {size / 3, size - 20}) {
            // Written again for each limit, so the second round does not depend on what the first
            // one left.
            std::ofstream(path) << "previous export";
            ExportReport report;
            {
                // The block ends the limit before the results are checked. It must cover the wait
                // too, as the export is still running when the call returns.
                const testsupport::FileSizeLimit limit(limitBytes);
                // Without a working limit the export would succeed, and the test would say nothing
                // about failures.
                ASSERT_TRUE(limit.active());
                ASSERT_TRUE(exportDocument(*document, path, AudioFileTypeByFilename(path), {}, report));
                ASSERT_TRUE(waitFor(report.finished));
            }
            EXPECT_FALSE(report.ok) << "limit " << limitBytes;
            // The old content must survive even when the failure comes with the last bytes, so a
            // partly written export may not take its place.
            EXPECT_EQ(bytesOf(path), "previous export") << "limit " << limitBytes;
        }
    }
}

TEST_F(SoundFiles, ImportOverwritesFromTheOffsetAndOffsetsOutsideAreRefused) {
    auto source = toneDocument(bundlePath());
    ExportReport report;
    // The file gets 4 bytes per sample, so rounding to 16 bits does not blur the sample comparison
    // below.
    ASSERT_TRUE(exportDocument(*source, m_dir / "tone.wav", AudioFileTypeWAV, {}, report, {kRate, 2, 4}));
    ASSERT_TRUE(waitFor(report.finished));

    auto document = loadedDocument(m_dir / "Target.rix", 1000, kRate);
    // The target has 1000 frames, so offset 1000 would still append at the end and 1001 would
    // leave a gap.
    EXPECT_FALSE(document->importFileAtOffset_async(m_dir / "tone.wav", 1001, {}, {}, {}));
    EXPECT_FALSE(document->importFileAtOffset_async(m_dir / "tone.wav", -1, {}, {}, {}));
    bool finished = false, ok = false;
    std::vector<int64_t> progress;
    ASSERT_TRUE(document->importFileAtOffset_async(
        m_dir / "tone.wav", 500, {}, [&](int64_t done, int64_t) { progress.push_back(done); },
        [&](bool result, std::string) {
            ok = result;
            finished = true;
        }));
    ASSERT_TRUE(waitFor(finished));
    EXPECT_TRUE(ok);
    // A chunk is ten seconds, 441000 frames at this rate, so the whole file fits into one step.
    EXPECT_EQ(progress, std::vector<int64_t>{kFrames});
    // The import replaces frames 500 to 999 and runs on past the old end, so the length is 100500
    // and not 101000.
    EXPECT_EQ(document->lengthInFrames(), 500 + kFrames);
    const auto left = channelSamples(*document, 0);
    // The last frame before the offset keeps its old value.
    EXPECT_EQ(left[499], staircase(499, 0));
    // Frame 501 is the source's frame 1, about 0.025. Frame 500 would be the sine's zero, which
    // tells less.
    EXPECT_NEAR(left[501], 0.4 * std::sin(2 * M_PI * 440 / kRate), 1e-4) << "the import overwrote frame 501";
}

TEST_F(SoundFiles, ImportReadsTenSecondChunksAndCommitsOnce) {
    const std::string path = m_dir / "long.wav";
    // 25 seconds at only 1000 Hz spans several ten-second chunks in a small file.
    ASSERT_EQ(testsupport::runTool("sox -n -r 1000 -c 2 -b 16 '" + path + "' synth 25 sine 10").exitCode, 0);
    auto document = loadedDocument(m_dir / "Target.rix", 100, 1000);
    const int32_t before = document->activeRevisionUID();
    bool finished = false;
    std::vector<std::pair<int64_t, int64_t>> progress;
    ASSERT_TRUE(document->importFileAtOffset_async(
        path, 100, {}, [&](int64_t done, int64_t total) { progress.emplace_back(done, total); },
        [&](bool, std::string) { finished = true; }));
    ASSERT_TRUE(waitFor(finished));
    // Ten seconds at 1000 Hz are 10000 frames, so the 25000 come in two full chunks and one of
    // 5000.
    EXPECT_EQ(progress,
              (std::vector<std::pair<int64_t, int64_t>>{{10000, 25000}, {20000, 25000}, {25000, 25000}}));
    EXPECT_EQ(document->lengthInFrames(), 25100) << "an import at the end extends the document";
    // The new revision follows directly on the one from before the import. A commit for each chunk
    // would put others between them.
    EXPECT_EQ(document->activeDocumentRevision().previousRevisionUID, before);
}

TEST_F(SoundFiles, OlderWritersKeepTheirOwnContainerAndWidthRules) {
    // The platform writer turns down these names although the formats are acceptable, so the
    // refusal comes from the container.
    for (const char* name : {"x.aif", "x.mp3", "x.ogg"}) {
        CoreAudioFileWriter platform;
        platform.setInputFormat({kRate, 2, 4});
        platform.setOutputFormat({kRate, 2, 2});
        EXPECT_FALSE(platform.open(m_dir / name, {})) << name;
    }
    // Here the container is fine and the input width of 2 bytes is the reason; the cases below use
    // an input of 4 bytes.
    CoreAudioFileWriter narrowInput;
    narrowInput.setInputFormat({kRate, 2, 2});
    narrowInput.setOutputFormat({kRate, 2, 2});
    EXPECT_FALSE(narrowInput.open(m_dir / "x.wav", {}));
    // No formats were set, so open has nothing to work with and must refuse.
    SNDAudioFileWriter library;
    EXPECT_FALSE(library.open(m_dir / "x.wav", {}));
    EXPECT_EQ(m_dir.entryCount(), 0u) << "a refused open creates no file";

    const SampleChunk chunk(2, std::vector<float>(1000, 0.25f));
    const struct {
        const char* name;
        std::unique_ptr<AudioFileWriter> writer;
        AudioFormat output;
        // The expected text shows where the file departs from the requested format: 3 bytes become
        // 16 bits in FLAC, one channel becomes two in M4A, and 4 bytes in WAV mean integers, not
        // floats.
        const char* expected; // in ffprobe's stream description
    } cases[] = {
        {"wide.flac", std::make_unique<SNDAudioFileWriter>(), {22050, 2, 3}, "sample_fmt=s16"},
        {"mono.m4a", std::make_unique<CoreAudioFileWriter>(), {kRate, 1, 2}, "channels=2"},
        {"int.wav", std::make_unique<CoreAudioFileWriter>(), {kRate, 2, 4}, "codec_name=pcm_s32le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir / c.name;
        // Both formats have to be set before open, which checks them.
        c.writer->setInputFormat({kRate, 2, 4});
        c.writer->setOutputFormat(c.output);
        ASSERT_TRUE(c.writer->open(path, {}));
        int64_t written = 0;
        ASSERT_TRUE(c.writer->writeSampleChunk(chunk, written));
        // In the FLAC case 1000 input frames become about 500 at 22050 Hz, yet the count stays
        // 1000, so callers can add it to their position in the source.
        EXPECT_EQ(written, 1000) << "input frames, whatever the rate";
        c.writer->close();
        // Asked after close, because finishing the file can still fail there.
        EXPECT_TRUE(c.writer->closedWithFinishedFile());
        const auto probe = testsupport::runTool(
            "ffprobe -v error -show_entries stream=codec_name,sample_fmt,channels -of default=nw=1 '" + path +
            "'");
        EXPECT_NE(probe.output.find(c.expected), std::string::npos) << probe.output;
    }

    LameAudioFileWriter mp3;
    mp3.setInputFormat({kRate, 2, 4});
    mp3.setOutputFormat({kRate, 2, 2});
    ASSERT_TRUE(mp3.open(m_dir / "three.mp3", {}));
    // Starts at -1 so the test can see that a refused chunk sets the count to 0 and does not leave
    // it alone.
    int64_t written = -1;
    EXPECT_FALSE(mp3.writeSampleChunk(SampleChunk(3, std::vector<float>(8, 0.0f)), written));
    EXPECT_EQ(written, 0);
    // Two channels without frames are refused as well, so a caller must not pass on the empty
    // chunk that marks the end of a source.
    EXPECT_FALSE(mp3.writeSampleChunk(SampleChunk(2), written));
}

TEST_F(SoundFiles, FactoriesChooseByTypeAndProbe) {
    // Reader, inspector and writer are chosen by separate tables, and these may disagree: WAV is
    // read by the library but inspected and written by the platform.
    EXPECT_EQ(fileReaderTypeForFileType(AudioFileTypeWAV), ReaderKindSoundFileLibrary);
    EXPECT_EQ(fileReaderTypeForFileType(AudioFileTypeFLAC), ReaderKindSoundFileLibrary);
    EXPECT_EQ(fileReaderTypeForFileType(AudioFileTypeRIX), ReaderKindRIXDocument);
    EXPECT_EQ(fileReaderTypeForFileType(AudioFileTypeUnknown), ReaderKindUnsupported);
    EXPECT_EQ(fileReaderTypeForFileType(AudioFileTypeMP3), ReaderKindPlatform);
    EXPECT_EQ(fileInspectorTypeForFileType(AudioFileTypeOGG), InspectorKindSoundFileLibrary);
    EXPECT_EQ(fileInspectorTypeForFileType(AudioFileTypeWAV), InspectorKindPlatform);
    EXPECT_EQ(fileWriterTypeForFileType(AudioFileTypeMP3), WriterKindLame);
    EXPECT_EQ(fileWriterTypeForFileType(AudioFileTypeOGG), WriterKindSoundFileLibrary);
    EXPECT_EQ(fileWriterTypeForFileType(AudioFileTypeAIFF), WriterKindPlatform);

    Alerts alerts;
    // The extension matches no known type, so the factory returns null and tells the user in a
    // message box. Callers have to check for null.
    EXPECT_EQ(AudioFileReader::AudioFileReaderForFile(m_dir / "notes.dat"), nullptr);
    ASSERT_EQ(alerts.shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the message open.
    EXPECT_EQ(alerts.shown[0].rfind("File Import Error: The file you're trying to open", 0), 0u);

    // A WAVE file the library opens but reads no samples from goes to the platform reader.
    const std::string empty = m_dir / "empty.wav";
    // Trimming to zero length leaves a valid header without samples.
    ASSERT_EQ(testsupport::runTool("sox -n -r 44100 -c 2 -b 16 '" + empty + "' trim 0 0").exitCode, 0);
    // The factory returns a base pointer, so a cast that gives non-null proves which class was
    // built.
    EXPECT_NE(std::dynamic_pointer_cast<CoreAudioFileReader>(AudioFileReader::AudioFileReaderForFile(empty)),
              nullptr);
    const std::string tone = m_dir / "tone.wav";
    ASSERT_EQ(testsupport::runTool("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 0.1 sine 440").exitCode,
              0);
    EXPECT_NE(std::dynamic_pointer_cast<SNDFileReader>(AudioFileReader::AudioFileReaderForFile(tone)),
              nullptr);
    // The test creates none of the files named a, so the choice of inspector rests on the name and
    // needs no file on disk.
    EXPECT_NE(std::dynamic_pointer_cast<RIXFileInspector>(
                  AudioFileInspector::AudioFileInspectorForFile(m_dir / "a.rix")),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<SNDFileInspector>(
                  AudioFileInspector::AudioFileInspectorForFile(m_dir / "a.flac")),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CoreAudioFileInspector>(
                  AudioFileInspector::AudioFileInspectorForFile(m_dir / "a.wav")),
              nullptr);
}

TEST_F(SoundFiles, InspectorsReportWidthsAndLengthsAtAnotherRate) {
    const struct {
        const char* name;
        const char* soxOptions;
        int32_t bytes;
    } widths[] = {{"i24.wav", "-b 24", 3}, {"float.wav", "-e floating-point -b 32", 4}, {"v.ogg", "", 4}};
    for (const auto& width : widths) {
        SCOPED_TRACE(width.name);
        const std::string path = m_dir / width.name;
        // The s after 48000 makes sox count samples, which is exactly one second at this rate.
        ASSERT_EQ(testsupport::runTool("sox -n -r 48000 -c 1 " + std::string(width.soxOptions) + " '" + path +
                                       "' synth 48000s sine 440")
                      .exitCode,
                  0);
        SNDFileInspector inspector;
        ASSERT_TRUE(inspector.inspectFile(path));
        AudioFormat format;
        ASSERT_TRUE(inspector.getAudioFormat(format));
        EXPECT_EQ(format.bytePerSample, width.bytes);
        int64_t frames = 0;
        ASSERT_TRUE(inspector.getLengthInFramesUsingAudioFormat({44100, 1, 4}, frames));
        // The length is converted to the rate asked for: 48000 frames at 48000 Hz are one second,
        // or 44100 frames at 44100 Hz.
        EXPECT_EQ(frames, 44100);
    }
    const std::string path = m_dir / "i24.wav";
    CoreAudioFileInspector platform;
    ASSERT_TRUE(platform.inspectFile(path));
    int64_t frames = 0;
    ASSERT_TRUE(platform.getLengthInFramesUsingAudioFormat({44100, 1, 4}, frames));
    EXPECT_EQ(frames, 44100);

    const std::string junk = m_dir / "junk.wav";
    std::ofstream(junk) << "not a sound file";
    // A getter that fails must leave its output argument alone, so this text has to be unchanged
    // at the end.
    std::string title = "kept";
    // The same inspector has just read a good file. After a failed inspection it must not answer
    // from that earlier one, so the getters below return false.
    ASSERT_FALSE(platform.inspectFile(junk));
    EXPECT_FALSE(platform.getTitle(title));
    EXPECT_FALSE(platform.getLengthInFrames(frames));
    EXPECT_EQ(title, "kept");
}

TEST_F(SoundFiles, PlatformReaderRefusalsAndTheEndOfTheFile) {
    Alerts alerts;
    CoreAudioFileReader missing;
    missing.setOutputFormat({kRate, 2, 4});
    EXPECT_FALSE(missing.open(m_dir / "missing.m4a"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    // Alerts joins title and text with a colon and a space, hence the full stop followed by a
    // colon.
    EXPECT_EQ(alerts.shown[0],
              "There is no file \u201Cmissing.m4a\u201D.: It may have been moved, renamed or deleted.");

    const std::string tone = m_dir / "tone.wav";
    ASSERT_EQ(testsupport::runTool("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 0.1 sine 440").exitCode,
              0);
    CoreAudioFileReader narrow;
    narrow.setOutputFormat({kRate, 2, 2});
    EXPECT_FALSE(narrow.open(tone));
    // The count is still the one from the missing file.
    EXPECT_EQ(alerts.shown.size(), 1u) << "a width refusal only warns";

    const std::string junk = m_dir / "junk.m4a";
    // The file is shorter than the excerpt of the header in the message, and dots fill the rest.
    std::ofstream(junk) << "0123456789";
    CoreAudioFileReader invalid;
    invalid.setOutputFormat({kRate, 2, 4});
    EXPECT_FALSE(invalid.open(junk));
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].rfind("Invalid M4A file: The file located at '", 0), 0u);
    EXPECT_NE(alerts.shown[1].find("File header:\n'0123456789.....................'"), std::string::npos);
    EXPECT_NE(alerts.shown[1].find("- A file format version that is too new for Tavisk to understand.\n"),
              std::string::npos)
        << alerts.shown[1];

    CoreAudioFileReader reader;
    reader.setOutputFormat({kRate, 2, 4});
    ASSERT_TRUE(reader.open(tone));
    size_t frames = 0;
    // The loop ends on a first channel without frames, so the reader must return a chunk with its
    // channels even at the end; otherwise chunk[0] would not exist.
    for (SampleChunk chunk = reader.readSampleChunkWithSize(4096); !chunk[0].empty();
         chunk = reader.readSampleChunkWithSize(4096))
        frames += chunk[0].size();
    // 0.1 s at 44100 Hz are 4410 frames, read as one full chunk of 4096 and a short one of 314.
    EXPECT_EQ(frames, 4410u);
    // Reading again past the end gives the same answer: two channels, both empty.
    const SampleChunk end = reader.readSampleChunkWithSize(4096);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_TRUE(end[0].empty() && end[1].empty());
}

} // namespace
} // namespace v1_test
