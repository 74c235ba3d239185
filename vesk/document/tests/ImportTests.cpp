// Importing sound files into a revision: every readable kind into the two usual document formats,
// the chunking and its events, offsets, refusals and failures.
#include "TransferFixture.h"
#include "vesk/document/tests/AudioDocumentFixture.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "vesk/foundation/Utils.h"

#include <cmath>
#include <limits>

namespace vesk::test {
namespace {

using Strings = std::vector<std::string>;

// The files of the kind table have two channels at 44100 Hz, so importing them into this format
// has to convert both the rate and the channel count. The test with long files writes them in one
// channel at the document's rate, so there nothing needs converting.
const AudioFormat k48KhzMono{48000, 1, 4};

// Reads the length from the first channel, which stands for the chunk only while its channels are
// equally long. A chunk without channels counts as 0 instead of being indexed.
Int64 framesOf(const SampleChunk& chunk) {
    return chunk.empty() ? 0 : static_cast<Int64>(chunk[0].size());
}

// How a fixture file is made: with libsndfile in a format, or encoded by a tool from 16-bit WAVE.
struct SourceKind {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits, as
    // googletest demands.
    std::string name;
    // Ends the fixture file's name. Ogg and Oga are written in the same format and differ only
    // here, which puts the handling of the extension itself to the test.
    std::string extension;
    int sndfileFormat = 0;     // 0: encoded by `command`
    std::string command;       // "{in}" and "{out}" stand for the paths
    bool exact = false;        // PCM: the document holds what libsndfile reads from the file
    Int64 lengthTolerance = 0; // lossy containers may pad or trim the edges
};

// One run of the table test: a kind of file paired with the document format it goes into.
struct ImportCase {
    SourceKind source;
    AudioFormat document;
    std::string name;
};

// The rows fill SourceKind by position, so a field added in the middle shifts the values after it.
// FLAC counts as exact like the PCM kinds because its compression loses nothing. The Mp3 and M4a
// rows run lame and ffmpeg, which therefore have to be installed where the tests run.
const SourceKind kSources[] = {
    {"Wave16", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", true, 0},
    {"Wave24", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "", true, 0},
    {"WaveFloat", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "", true, 0},
    {"Aiff", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "", true, 0},
    {"Flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "", true, 0},
    {"Ogg", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "", false, 0},
    // The freedesktop name of Ogg audio, which the desktop's own sounds use.
    {"Oga", "oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "", false, 0},
    // The decoder keeps LAME's gapless information: the frames come back without padding.
    {"Mp3", "mp3", 0, "lame --quiet -b 192 {in} {out}", false, 0},
    // AAC frames are 1024 samples: the container's edit list trims the priming, not always the tail.
    {"M4a", "m4a", 0, "ffmpeg -v error -y -i {in} -c:a aac -b:a 192k {out}", false, 1024},
};

// Crosses each source with both document formats: nine sources give eighteen cases. A new row in
// kSources is picked up here without further change.
std::vector<ImportCase> importCases() {
    std::vector<ImportCase> cases;
    for (const auto& source : kSources) {
        cases.push_back({source, formats::k44Khz32BitStereo, source.name + "Into44kStereo"});
        cases.push_back({source, k48KhzMono, source.name + "Into48kMono"});
    }
    return cases;
}

class ImportTableTest : public TransferTest, public ::testing::WithParamInterface<ImportCase> {};

// Follows one file through the whole import and checks the events, channel count and length, and
// the samples too where they can be known exactly.
TEST_P(ImportTableTest, BringsTheWholeFileInTheDocumentsFormatInOneChunk) {
    const ImportCase& c = GetParam();
    const Int64 fileFrames = 44100; // one second: one chunk in both documents
    const SampleChunk signal = ramp(2, fileFrames);
    const std::string name = "in." + c.source.extension;
    // A format of 0 marks the kinds that libsndfile does not write here; those are encoded from
    // the same signal by the row's command.
    const std::string path = c.source.sndfileFormat ? soundFile(name, c.source.sndfileFormat, 44100, signal)
                                                    : encodedFile(name, c.source.command, 44100, signal);
    auto target = this->target(c.document);

    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 0, {}));

    // A single importProgress between begin and finish shows that the file went in as one chunk.
    EXPECT_EQ(takeEvents(), (Strings{"beginImport(" + path + ")", "importProgress",
                                     "finishImport(" + std::to_string(target.revision.value) + ")"}));
    const SampleChunk imported = allSamples(*target.document, target.revision);
    ASSERT_EQ(imported.size(), static_cast<size_t>(c.document.channelCount));
    // For the 48000 Hz document this is 44100 * 48000 / 44100 = 48000 frames, for the 44100 Hz one
    // it stays 44100. With a tolerance of 0 the length has to match exactly, even after a rate
    // conversion; M4a may be off by up to 1024 frames either way.
    const auto expectedLength =
        static_cast<Int64>(static_cast<double>(fileFrames) * c.document.sampleRate / 44100.0);
    EXPECT_NEAR(framesOf(imported), expectedLength, c.source.lengthTolerance);
    // Samples are compared only where rate and channels already agree, since a conversion changes
    // them. The reference is what libsndfile reads back, not `signal`, because writing 16-bit or
    // 24-bit PCM already rounds the ramp.
    if (c.source.exact && c.document == formats::k44Khz32BitStereo) {
        EXPECT_EQ(imported, readWithLibsndfile(path));
    }
}

// The generator turns a row into a readable suffix such as Wave16Into44kStereo, so a failure names
// the kind and the document at once.
INSTANTIATE_TEST_SUITE_P(Kinds, ImportTableTest, ::testing::ValuesIn(importCases()),
                         [](const auto& info) { return info.param.name; });

class ImportTest : public TransferTest {};

TEST_F(ImportTest, ReadsChunksOfTenSecondsOfTheDocumentsRateWithOneProgressEventEach) {
    struct Case {
        AudioFormat document;
        // Ten seconds in frames of the document: 10 * 44100 = 441000, or 10 * 48000 = 480000.
        Int64 chunk;
    };
    for (const Case c : {Case{formats::k44Khz32BitStereo, 441000}, Case{k48KhzMono, 480000}}) {
        SCOPED_TRACE(c.chunk);
        const auto rate = static_cast<int>(c.document.sampleRate);
        // Two full chunks and a short one of 100 frames, 882100 or 960100 in all, so the last
        // chunk has to be cut to what is left. That makes the three progress events expected
        // below.
        const Int64 frames = 2 * c.chunk + 100;
        // Written at the document's own rate, so frames of the file and frames of the document are
        // the same count and the chunk borders can be stated exactly.
        const std::string path =
            soundFile("long" + std::to_string(rate) + ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate,
                      SampleChunk(1, std::vector<float>(frames, 0.25f)));
        // Both rounds share the test's directory, so each gets a document file of its own name.
        auto target = this->target(c.document, 0, "long" + std::to_string(rate) + ".mrv");

        ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 0, {}));

        EXPECT_EQ(takeEvents(),
                  (Strings{"beginImport(" + path + ")", "importProgress", "importProgress", "importProgress",
                           "finishImport(" + std::to_string(target.revision.value) + ")"}));
        // These lengths are far below 2^24, so a Float32 holds them without rounding.
        const auto total = static_cast<Float32>(frames);
        // Compared for equality, not nearness: each fraction is the frames done so far over the
        // total, about 0.4999 and 0.9999 for the first document. Adding up a rounded share per
        // chunk could miss these values in the last bit. The last one has to be exactly 1.
        EXPECT_EQ(m_events->progress(),
                  (std::vector<Float32>{static_cast<Float32>(c.chunk) / total,
                                        static_cast<Float32>(2 * c.chunk) / total, 1.0f}));
        EXPECT_EQ(target.document->lengthInFrames(target.revision), frames);
    }
}

TEST_F(ImportTest, AppendsAtTheEndAndOverwritesInside) {
    const SampleChunk file = ramp(2, 500);
    // A float file with the document's rate and channel count needs no conversion, so the samples
    // can be compared bit for bit below.
    const std::string path = soundFile("short.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, file);
    auto target = this->target(formats::k44Khz32BitStereo, 1000);
    const SampleChunk before = allSamples(*target.document, target.revision);

    // An offset equal to the length, here 1000, is allowed and appends, which makes the revision
    // 1500 frames long.
    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 1000, {}));
    // Lies wholly inside the revision: frames 200 to 699 are replaced, nothing is pushed back and
    // the length stays 1500.
    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 200, {}));

    const SampleChunk after = allSamples(*target.document, target.revision);
    ASSERT_EQ(framesOf(after), 1500);
    for (size_t c = 0; c < 2; ++c) {
        // Pieced together per channel: 200 old frames, 500 of the file, the old frames 700 to 999,
        // then the 500 appended ones, 1500 in all.
        std::vector<float> expected(before[c].begin(), before[c].begin() + 200);
        expected.insert(expected.end(), file[c].begin(), file[c].end());
        expected.insert(expected.end(), before[c].begin() + 700, before[c].end());
        expected.insert(expected.end(), file[c].begin(), file[c].end());
        EXPECT_EQ(after[c], expected) << "channel " << c;
    }
}

// A float file may hold values no sound can be; they come in as silence and the user is told how
// many, once; every finite sample, the largest included, comes in as it is.
TEST_F(ImportTest, SamplesThatAreNotFiniteNumbersComeInAsSilenceAndTheUserIsTold) {
    std::vector<std::string> alerts;
    utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string& text) { alerts.push_back(message + " " + text); });
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    // Four values are not finite, two in each channel, and the alert has to count them together.
    // The values 1.5 and the largest float lie outside the usual range of -1 to 1 but are finite,
    // so they must be neither clipped nor silenced.
    const SampleChunk file{{0.5f, nan, -kInf, big, -0.25f}, {kInf, 0.125f, -nan, -big, 1.5f}};
    const std::string path = soundFile("odd.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, file);
    const std::string plain = soundFile("plain.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, ramp(2, 10));
    auto target = this->target(formats::k44Khz32BitStereo);

    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 0, {}));
    // Plain equality works only because no NaN is left: a NaN differs even from itself and would
    // fail the comparison.
    EXPECT_EQ(allSamples(*target.document, target.revision),
              (SampleChunk{{0.5f, 0, 0, big, -0.25f}, {0, 0.125f, 0, -big, 1.5f}}));
    // A file of finite samples has nothing to tell.
    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(plain), 0, {}));
    // Runs the main queue until a pass finds nothing more, so that an alert still waiting there
    // arrives while the presenter is installed.
    while (dispatch::drainMainQueue() > 0) {
    }
    utils::os::setAlertPresenter({});
    // Two imports but one alert: four bad samples are told together, and the finite file adds
    // none.
    ASSERT_EQ(alerts.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means that
    // the alert begins with these words. The rest of the wording is left open.
    EXPECT_EQ(alerts[0].rfind("\u201Codd.wav\u201D held samples that are not numbers. 4 samples were", 0), 0u)
        << alerts[0];
}

TEST_F(ImportTest, AnEmptyFileFinishesWithoutProgressAndChangesNothing) {
    // Two channels of no frames: the file has a valid header and format but no samples.
    const std::string path = soundFile("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, SampleChunk(2));
    auto target = this->target(formats::k44Khz32BitStereo, 300);

    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 300, {}));

    // Progress is reported per chunk, and without frames there is no chunk, so finish follows
    // begin directly. It still carries the revision, as this is a success.
    EXPECT_EQ(takeEvents(), (Strings{"beginImport(" + path + ")",
                                     "finishImport(" + std::to_string(target.revision.value) + ")"}));
    EXPECT_EQ(target.document->lengthInFrames(target.revision), 300);
}

TEST_F(ImportTest, StopsTheTransportBeforeReading) {
    const std::string path = soundFile("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 100));
    auto target = this->target(formats::k44Khz32BitStereo);
    // Set by hand so that the import meets a running transport. The calls recorded below must then
    // hold one stop and nothing after it, so playback is not started again.
    m_transport->m_state = TransportState::Playing;

    ASSERT_TRUE(target.document->importFileAtOffset(target.revision, Path(path), 0, {}));

    EXPECT_EQ(m_transport->m_calls, Strings{"stop"});
}

TEST_F(ImportTest, RefusalsComeBeforeAnyEvent) {
    const std::string wave = soundFile("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 100));
    const std::string unknown = m_directory + "/in.dat";
    // Neither the extension nor the content belongs to a kind of sound file, so nothing can take
    // it by name or by its first bytes.
    TempDir::writeAll(unknown, "not sound");
    auto target = this->target(formats::k44Khz32BitStereo, 100);
    struct Case {
        WaveDocumentRevisionID revision;
        std::string path;
        Int64 offset;
        Int32 code;
    };
    // Each case breaks one thing: the revision, the file, an offset below 0, and an offset one
    // past the end. With 100 frames in the revision, 100 would still append while 101 would leave
    // a gap.
    for (const Case& c :
         {Case{WaveDocumentRevisionID(0), wave, 0, 11}, Case{target.revision, unknown, 0, 101},
          Case{target.revision, wave, -1, 102}, Case{target.revision, wave, 101, 102}}) {
        SCOPED_TRACE(c.code);
        auto imported = target.document->importFileAtOffset(c.revision, Path(c.path), c.offset, {});
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, c.code);
        // The error stands alone, without beginImport or finishImport, so a listener never sees an
        // import start that was refused.
        EXPECT_EQ(takeEvents(), Strings{"error(" + std::to_string(c.code) + ")"});
    }
    // Repeats the second case to look at the error's texts, which the loop does not check.
    auto refused = target.document->importFileAtOffset(target.revision, Path(unknown), 0, {});
    EXPECT_EQ(refused.error().description, "Couldn't create file reader for '" + unknown + "'");
    // A file no reader takes is the file's: told in words, not as a fault of the program.
    EXPECT_EQ(refused.error().cause, pxo::Cause::File);
    EXPECT_EQ(refused.error().happened,
              "Morva cannot read \u201Cin.dat\u201D: it is not a sound file of a kind Morva reads, or it is "
              "damaged.");
    EXPECT_EQ(target.document->lengthInFrames(target.revision), 100);
    // Refusals also come ahead of stopping the transport: a rejected import must not interrupt
    // playback.
    EXPECT_TRUE(m_transport->m_calls.empty());
}

// A file that starts as a kind Morva reads but that no reader can open (a FLAC or a WAVE cut
// within its header) is told as a damaged file of that kind, never as one of another kind.
TEST_F(ImportTest, AFileOfAKnownKindThatNoReaderOpensIsToldAsDamaged) {
    const std::string flac = soundFile("whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, ramp(2, 4410));
    const std::string wave = soundFile("whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 4410));
    const std::string caf = soundFile("whole.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100, ramp(2, 4410));
    const std::string rf64 =
        soundFile("whole64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, ramp(2, 4410));
    // libsndfile stores float samples in the AIFC variant of AIFF, so this covers the second form
    // type; the message below still calls it AIFF.
    const std::string aifc = soundFile("whole.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100, ramp(2, 4410));
    // The cuts fall inside the headers. A WAVE file has 12 bytes of RIFF header and 8 of chunk
    // header, so 24 bytes end 4 bytes into the format chunk. A FLAC file's stream information runs
    // to byte 42, so 20 bytes leave it incomplete. The kind told comes from the content: cut64.wav
    // and cut.wav share an extension, yet one is called RF64 and the other WAVE.
    const struct {
        const char* name;
        std::string bytes;
        const char* told;
    } cases[] = {
        {"cut.caf", TempDir::readAll(caf).substr(0, 20),
         "The file \u201Ccut.caf\u201D is a damaged CAF file: Morva cannot read its samples."},
        {"cut64.wav", TempDir::readAll(rf64).substr(0, 24),
         "The file \u201Ccut64.wav\u201D is a damaged RF64 file: Morva cannot read its samples."},
        {"cutc.aiff", TempDir::readAll(aifc).substr(0, 24),
         "The file \u201Ccutc.aiff\u201D is a damaged AIFF file: Morva cannot read its samples."},
        {"cut.flac", TempDir::readAll(flac).substr(0, 20),
         "The file \u201Ccut.flac\u201D is a damaged FLAC file: Morva cannot read its samples."},
        {"cut.wav", TempDir::readAll(wave).substr(0, 24),
         "The file \u201Ccut.wav\u201D is a damaged WAVE file: Morva cannot read its samples."},
    };
    auto target = this->target(formats::k44Khz32BitStereo, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_directory + "/" + c.name;
        TempDir::writeAll(path, c.bytes);
        auto imported = target.document->importFileAtOffset(target.revision, Path(path), 0, {});
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().cause, pxo::Cause::File);
        EXPECT_EQ(imported.error().happened, c.told);
        EXPECT_EQ(target.document->lengthInFrames(target.revision), 100);
        takeEvents();
    }
}

TEST_F(ImportTest, RefusesADocumentFormatOutsideTheStoresLimits) {
    auto target = this->target(formats::k44Khz32BitStereo);
    const std::string wave = soundFile("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 100));
    const auto clipRevision = target.document->audioClipRevisionIDByDocumentRevisionID(target.revision);
    // One rate is too low and the other is no number. NaN makes every ordered comparison false, so
    // a check that only asks whether the rate is below or above a limit would let it pass.
    for (const AudioFormat format : {AudioFormat{0.5f, 2, 4}, AudioFormat{std::nanf(""), 2, 4}}) {
        // Set on the clip revision beneath the document, after target() has built the document
        // with an ordinary format.
        target.document->audioClip()->setAudioFormat(clipRevision, format);
        auto imported = target.document->importFileAtOffset(target.revision, Path(wave), 0, {});
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, 103);
        EXPECT_EQ(imported.error().cause, pxo::Cause::File);
        // No beginImport here either: the format is checked before the import is announced.
        EXPECT_EQ(takeEvents(), Strings{"error(103)"});
    }
}

TEST_F(ImportTest, AFileThatDoesNotOpenFinishesWithTheReadersError) {
    // MP3 files go to the platform reader without a probe, so its open meets the damage.
    const std::string path = m_directory + "/broken.mp3";
    TempDir::writeAll(path, "ID3 and then nothing an MPEG decoder could use");
    auto target = this->target(formats::k44Khz32BitStereo);

    auto imported = target.document->importFileAtOffset(target.revision, Path(path), 0, {});

    ASSERT_FALSE(imported);
    // The code is the reader's own, so the test does not fix it but demands the same one in the
    // result and in both events.
    const auto code = std::to_string(imported.error().code);
    // Unlike a refusal, this failure comes after the import was announced, so it has to be closed
    // by finishImport before the error is reported.
    EXPECT_EQ(takeEvents(), (Strings{"beginImport(" + path + ")", "finishImport(error " + code + ")",
                                     "error(" + code + ")"}));
    EXPECT_EQ(imported.error().cause, pxo::Cause::File);
    EXPECT_NE(imported.error().happened.find("\u201Cbroken.mp3\u201D"), std::string::npos);
}

// A file gone since it was chosen, whichever reader its kind goes to, is told once: in the error,
// in words, with no box of a reader's own before it.
TEST_F(ImportTest, AFileThatIsGoneIsToldOnceInWords) {
    std::vector<std::string> alerts;
    utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string& text) { alerts.push_back(message + " " + text); });
    auto target = this->target(formats::k44Khz32BitStereo, 100);
    // The extensions lead to different readers, and the last name has none at all. It must still
    // be told as missing, not refused as an unknown kind.
    for (const std::string name : {"gone.wav", "gone.mp3", "gone"}) {
        SCOPED_TRACE(name);
        auto imported =
            target.document->importFileAtOffset(target.revision, Path(m_directory + "/" + name), 0, {});
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().cause, pxo::Cause::File);
        EXPECT_EQ(imported.error().happened, "There is no file \u201C" + name + "\u201D.");
        EXPECT_EQ(imported.error().advice, "It may have been moved, renamed or deleted.");
        const auto code = std::to_string(imported.error().code);
        EXPECT_EQ(takeEvents(), (Strings{"beginImport(" + m_directory + "/" + name + ")",
                                         "finishImport(error " + code + ")", "error(" + code + ")"}));
    }
    utils::os::setAlertPresenter({});
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(target.document->lengthInFrames(target.revision), 100);
}

// Refused on the first channel, or on the second once the first went in: either way the sample
// files keep none of the import.
TEST_F(ImportTest, AFailedChunkWriteFinishesTheImportWithItsError) {
    const std::string path = soundFile("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 1000));
    for (const int failingWrite : {1, 2}) {
        SCOPED_TRACE(failingWrite);
        auto target =
            this->target(formats::k44Khz32BitStereo, 0, "target" + std::to_string(failingWrite) + ".mrv");
        // Taken once the target exists and before the import, so it is the state to which a failed
        // import has to return.
        const auto sizes = sampleFileSizesOf(*target.document->audioClip());
        // Armed as the last step before the import, because writes made for the fixture file or
        // the target would otherwise use up the count.
        foundation::testing::failNth(foundation::testing::FileOperation::Write, failingWrite, false);

        auto imported = target.document->importFileAtOffset(target.revision, Path(path), 0, {});

        // Disarmed before the first check that can leave the test, so the failure cannot reach
        // later tests.
        foundation::testing::clearFailures();
        ASSERT_FALSE(imported);
        const auto events = takeEvents();
        // Begin, finish with the error, and the error. Progress is missing because the only chunk
        // did not go in completely.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1], "finishImport(error " + std::to_string(imported.error().code) + ")");
        EXPECT_EQ(target.document->lengthInFrames(target.revision), 0);
        // With the second write failing, the first channel had already been stored, so equal sizes
        // show that it was taken back.
        EXPECT_EQ(sampleFileSizesOf(*target.document->audioClip()), sizes);
        // The disk's fault, told with the file and what the import needs.
        EXPECT_EQ(imported.error().cause, pxo::Cause::Storage);
        EXPECT_NE(imported.error().happened.find("\u201Cin.wav\u201D"), std::string::npos)
            << imported.error().happened;
        EXPECT_NE(imported.error().advice.find("MB"), std::string::npos) << imported.error().advice;
    }
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

// A FLAC file cut in half, imported in one ten-second chunk: what was readable stays in the
// revision and the import finishes with the reader's error.
TEST_F(ImportTest, ACutFileKeepsWhatWasReadableAndFinishesWithTheError) {
    // 200000 frames are about 4.5 seconds, less than one chunk of 441000. The error thus strikes
    // inside the first chunk, and the part of it already read has to be kept.
    const SampleChunk signal = ramp(2, 200000);
    const std::string whole = soundFile("whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, signal);
    const std::string bytes = TempDir::readAll(whole);
    const std::string cut = m_directory + "/cut.flac";
    TempDir::writeAll(cut, bytes.substr(0, bytes.size() / 2));
    auto target = this->target(formats::k44Khz32BitStereo);

    auto imported = target.document->importFileAtOffset(target.revision, Path(cut), 0, {});

    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().description.find("Reading the file failed"), std::string::npos)
        << imported.error().description;
    const SampleChunk kept = allSamples(*target.document, target.revision);
    ASSERT_EQ(kept.size(), 2u);
    // Half of the bytes is not exactly half of the frames in a compressed file, so the bounds are
    // wide: more than one second, less than the whole.
    EXPECT_GT(framesOf(kept), 44100);
    EXPECT_LT(framesOf(kept), 200000);
    // Checks every 997th frame to stay quick. The tolerance is two steps of 16-bit audio, about
    // 0.00006, since the ramp was rounded when the file was written.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < kept[c].size(); i += 997)
            ASSERT_NEAR(kept[c][i], signal[c][i], 2.0f / 32768) << "channel " << c << ", frame " << i;
}

} // namespace
} // namespace vesk::test
