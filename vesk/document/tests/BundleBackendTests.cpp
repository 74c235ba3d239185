// The document-bundle readers and inspectors as the factories hand them out: what they read and
// report of a bundle's saved revision, their errors, and bundles that stay as they were.
#include "TransferFixture.h"

#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/document/BundleInspectors.h"
#include "vesk_v1/tests/v1_FixtureBundle.h"

#include <filesystem>

namespace vesk::test {
namespace {

using Strings = std::vector<std::string>;

// Adds a saved bundle and an opened reader to the transfer fixture. m_saved is overwritten by each
// savedBundle call, so a test that makes two bundles must copy the first id before making the
// second.
class BundleBackendTest : public TransferTest {
protected:
    // A saved bundle of `frames` staircase frames (44.1 kHz stereo, 16-bit playback format).
    std::shared_ptr<WaveDocument> savedBundle(const std::string& name, Int64 frames) {
        auto document = createdDocument(name);
        m_saved = editedRevision(*document, 0, frames);
        EXPECT_TRUE(document->save(m_saved));
        // What the save queued is delivered here, so it does not turn up among the events of the
        // test's own steps.
        pump();
        return document;
    }

    std::shared_ptr<AudioFileReader> openedReader(const Path& path, const AudioFormat& output) {
        auto reader = AudioFileReader::AudioFileReaderForFile(path, {});
        EXPECT_NE(reader, nullptr);
        reader->setOutputFormat(output);
        auto opened = reader->open(path, {});
        // The description is streamed so that a failed open shows its reason in the test output.
        EXPECT_TRUE(opened) << opened.error().description;
        return reader;
    }

    WaveDocumentRevisionID m_saved;
};

TEST_F(BundleBackendTest, TheBundleReaderHandsOutTheSavedRevisionUnconvertedThenTheEnd) {
    auto document = savedBundle("Ten.mrv", 441000);
    const SampleChunk saved = allSamples(*document, m_saved);
    // The output has the rate and channel count of the saved audio, which is why the samples can
    // be compared for exact equality below.
    auto reader = openedReader(bundlePath("Ten.mrv"), formats::k44Khz32BitStereo);

    EXPECT_EQ(reader->inputFileSizeInOutputFormatFrames(), 441000);
    SampleChunk chunk;
    ASSERT_TRUE(reader->readSampleChunkWithSize(441000, chunk));
    EXPECT_EQ(chunk, saved);
    // The first read took all 441000 frames. The end is a successful read of two channels without
    // frames, not an error, so a caller must look at the chunk's length to know when to stop.
    ASSERT_TRUE(reader->readSampleChunkWithSize(441000, chunk));
    EXPECT_EQ(chunk, SampleChunk(2));
}

TEST_F(BundleBackendTest, TheBundleReaderConvertsToAnotherRateAndChannelCount) {
    savedBundle("Ten.mrv", 441000);
    auto reader = openedReader(bundlePath("Ten.mrv"), AudioFormat{48000, 1, 4});

    // Ten seconds either way: 441000 * 48000 / 44100 = 480000. The announced length must match
    // what the reads deliver, to the frame, although the audio is resampled and mixed down to one
    // channel.
    EXPECT_EQ(reader->inputFileSizeInOutputFormatFrames(), 480000);
    const SampleChunk all = readAll(*reader, 480000);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(static_cast<Int64>(all[0].size()), 480000);
}

TEST_F(BundleBackendTest, TheBundleReaderReadsOnlyTheSavedRevision) {
    auto document = createdDocument("Several.mrv");
    const auto first = editedRevision(*document, 0, 1000);
    // The second revision builds on the first, so it has 1000 + 500 = 1500 frames. Saving the
    // first one while the longer one exists shows whether the reader follows the saved revision or
    // the newest.
    const auto second = editedRevision(*document, first, 500);
    ASSERT_EQ(document->lengthInFrames(second), 1500);
    ASSERT_TRUE(document->save(first));
    pump();

    auto reader = openedReader(bundlePath("Several.mrv"), formats::k44Khz32BitStereo);
    EXPECT_EQ(readAll(*reader, 4096), allSamples(*document, first));
}

TEST_F(BundleBackendTest, ReadersOfWhatIsNoBundleFailWithTheirCodes) {
    // Both folders exist but are empty; the third path does not exist at all. The factory still
    // hands out a reader for each, so the failure has to come from open, with the code and text of
    // the reader in question.
    const std::string folder = m_directory + "/Folder.mrv";
    std::filesystem::create_directories(folder);
    const std::string olderFolder = m_directory + "/Folder.rix";
    std::filesystem::create_directories(olderFolder);
    struct Case {
        std::string path;
        Int32 code;
        std::string text;
    };
    for (const Case& c :
         {Case{folder, 44, "Could not open file for reading: " + folder},
          Case{m_directory + "/Missing.mrv", 44,
               "Could not open file for reading: " + m_directory + "/Missing.mrv"},
          Case{olderFolder, 1,
               "Can not open file for reading: " + olderFolder + ": couldn't load from path: cannot open " +
                   olderFolder + "/metadata.dta: No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        auto reader = AudioFileReader::AudioFileReaderForFile(Path(c.path), {});
        ASSERT_NE(reader, nullptr);
        reader->setOutputFormat(formats::k44Khz32BitStereo);
        std::string log;
        status opened;
        // The capture wraps just the open call, so the log line checked below must come from it
        // and not from making the reader.
        log = v1_test::capturedLog([&] { opened = reader->open(Path(c.path), {}); });
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code, c.code);
        EXPECT_EQ(opened.error().description, c.text);
        EXPECT_NE(log.find("Couldn't open '" + c.path + "' for import"), std::string::npos) << log;
    }
}

TEST_F(BundleBackendTest, TheOlderReaderReadsTheActiveRevisionAtItsOwnRateOrConverted) {
    const std::string path = m_directory + "/Old.rix";
    v1_test::simpleBundle(300, 44100, 2).write(path);
    auto reader = openedReader(Path(path), formats::k44Khz32BitStereo);
    // Reads of 128 frames split the 300 into 128, 128 and 44, so the last one is short. Checking
    // frame 299 of the second channel covers that tail and the channel order together.
    const SampleChunk all = readAll(*reader, 128);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[1].size(), 300u);
    EXPECT_EQ(all[1][299], v1_test::staircase(299, 1));

    const std::string slow = m_directory + "/Slow.rix";
    // At 100 frames a second, 300 frames last three seconds, which makes 3 * 44100 = 132300 frames
    // at the output rate. A reader that ignored the bundle's own rate would report 300.
    v1_test::simpleBundle(300, 100, 2).write(slow);
    auto converting = openedReader(Path(slow), AudioFormat{44100, 1, 4});
    EXPECT_EQ(converting->inputFileSizeInOutputFormatFrames(), 132300);
    const SampleChunk converted = readAll(*converting, 44100);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].size(), 132300u);
}

TEST_F(BundleBackendTest, ASampleFileEndingInsideTheSavedAudioIsAnErrorNotTheEnd) {
    savedBundle("Cut.mrv", 5000);
    const Path samples = bundlePath("Cut.mrv")
                             .pathByAppendingPathComponent(kClipSubpath)
                             .pathByAppendingPathComponent("channels/1")
                             .pathByAppendingPathComponent(kSamplesFilename);
    // One channel's file is cut to 1000 floats while the bundle still describes 5000 frames. A
    // reader that took the short file for the end would import a truncated sound and report
    // success.
    std::filesystem::resize_file(samples.m_value, 1000 * sizeof(float));
    auto target = this->target(formats::k44Khz32BitStereo);

    auto imported = target.document->importFileAtOffset(target.revision, bundlePath("Cut.mrv"), 0, {});

    // Whether the load refuses the damaged bundle or a read meets the cut, the import fails.
    ASSERT_FALSE(imported) << "the cut sample file passed for the end of the audio";
    // The handler has to hear of the failure too: its last event carries the same code as the
    // returned result.
    const auto events = takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "error(" + std::to_string(imported.error().code) + ")");
}

TEST_F(BundleBackendTest, TheInspectorReportsTheSavedRevisionWhateverComesAfterIt) {
    auto document = createdDocument("Seven.mrv");
    // Each edit adds 100 frames and takes the next id, so the loop ends at revision 7 with 700
    // frames. The later revision brings 800, which makes a mix-up of the two visible in the
    // length.
    WaveDocumentRevisionID revision(0);
    while (revision.value < 7)
        revision = editedRevision(*document, revision, 100);
    WaveDocumentMetadata metadata;
    metadata.title = "Intro";
    metadata.composer = "C. Writer";
    metadata.tempo = "120";
    metadata.trackNumber = "3";
    metadata.trackNumberMax = "12";
    metadata.year = "2020";
    metadata.genre = "Jazz";
    ASSERT_TRUE(document->updateMetadata(revision, metadata));
    const auto later = editedRevision(*document, revision, 100);
    ASSERT_TRUE(document->save(revision));
    ASSERT_EQ(document->lengthInFrames(later), 800);
    // The window keeps working on after the save: the inspection must not touch its samples.
    const auto unsaved = editedRevision(*document, later, 250, false);
    // Taken after the unsaved edit and right before the inspection, so a difference found later
    // can be put down to the inspector.
    const auto before = contentsOf(bundlePath("Seven.mrv"));

    auto inspector = AudioFileInspector::AudioFileInspectorForFile(bundlePath("Seven.mrv"));
    ASSERT_TRUE(inspector->inspectFile(bundlePath("Seven.mrv")));

    EXPECT_EQ(inspector->lengthInFrames().value(), 700);
    EXPECT_EQ(inspector->audioFormat().value(), (AudioFormat{44100, 2, 4})) << "the working format";
    // The length scales with the rate: 700 * 88200 / 44100 = 1400.
    EXPECT_EQ(inspector->lengthInFramesUsingAudioFormat(AudioFormat{88200, 2, 4}).value(), 1400);
    EXPECT_DOUBLE_EQ(inspector->durationInSeconds().value(), 700.0 / 44100.0);
    EXPECT_EQ(inspector->title().value(), "Intro");
    // A tag that was never set has neither a value nor an error. Both checks are needed, because a
    // failed inspection would also leave it without a value.
    EXPECT_FALSE(inspector->artist().has_value());
    EXPECT_FALSE(inspector->artist().has_error());
    EXPECT_EQ(
        (Strings{inspector->composer().value(), inspector->tempo().value(), inspector->trackNumber().value(),
                 inspector->maxTrackNumber().value(), inspector->year().value(), inspector->genre().value()}),
        (Strings{"C. Writer", "120", "3", "12", "2020", "Jazz"}));
    // The inspector is destroyed before the comparison, so that anything written while it lets go
    // of the bundle counts as a change as well.
    inspector.reset();
    EXPECT_EQ(changesSince(before, bundlePath("Seven.mrv")), Strings{});
    // The open document still sees its unsaved audio: 800 frames plus the 250 added after them.
    EXPECT_EQ(document->lengthInFrames(unsaved), 1050);
}

TEST_F(BundleBackendTest, TheInspectorLoadsABundleWhateverItsExtensionAndPassesTheDocumentsErrors) {
    savedBundle("Named.mrv", 100);
    pump();
    std::filesystem::rename(bundlePath("Named.mrv").m_value, m_directory + "/Named.other");
    const std::string plain = soundFile("plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ramp(2, 10));

    // Built directly rather than by the factory, since the renamed bundle's extension is not one
    // to choose an inspector by.
    RIXFileInspector inspector;
    ASSERT_TRUE(inspector.inspectFile(Path(m_directory + "/Named.other")));
    EXPECT_EQ(inspector.lengthInFrames().value(), 100);
    // The same inspector is used again after a success, so the refusal must replace the earlier
    // result. A plain sound file is turned down with the document's own code and text.
    auto refused = inspector.inspectFile(Path(plain));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 4);
    EXPECT_EQ(refused.error().description, "Path does not point to a bundle directory: " + plain);
}

// A clip rate the store takes but no reader converts from: the inspector and the document refuse
// the bundle too, with the reader's error, rather than report a format and a length nobody can read.
TEST_F(BundleBackendTest, TheInspectorAndTheDocumentRefuseWhatTheReaderRefusesWithTheSameError) {
    // The rate as stored, and as a single-precision float shows it.
    for (const auto& [rate, shown] :
         {std::pair{"0.5", "0.5"}, {"0.25", "0.25"}, {"1e-30", "1.000000003e-30"}}) {
        SCOPED_TRACE(rate);
        // The document is let go at once, because its state file is rewritten below and the bundle
        // is then opened again, once read-write.
        savedBundle("Slow.mrv", 100).reset();
        const Path path = bundlePath("Slow.mrv");
        auto state = TempDir::readAll(path.m_value + "/clip/state.plist");
        // Every stored sampleRate is replaced, whichever clip revision it belongs to. The value
        // starts 6 characters after the opening tag's position, the length of "<real>", and runs
        // to the closing tag, so "<real>44100</real>" becomes "<real>0.5</real>". Searching on
        // from at + 1 finds the next key even though the text has changed length.
        for (size_t at = state.find("sampleRate"); at != std::string::npos;
             at = state.find("sampleRate", at + 1)) {
            const auto value = state.find("<real>", at) + 6;
            state.replace(value, state.find("</real>", value) - value, rate);
        }
        TempDir::writeAll(path.m_value + "/clip/state.plist", state);

        auto reader = AudioFileReader::AudioFileReaderForFile(path, {});
        ASSERT_NE(reader, nullptr);
        reader->setOutputFormat(formats::k44Khz32BitStereo);
        // The reader's error is the reference: the inspector and the document are compared with
        // it, not with a fixed code.
        const auto opened = reader->open(path, {});
        ASSERT_FALSE(opened);
        auto inspector = AudioFileInspector::AudioFileInspectorForFile(path);
        ASSERT_NE(inspector, nullptr);
        const auto inspected = inspector->inspectFile(path);
        ASSERT_FALSE(inspected);
        EXPECT_EQ(inspected.error().code, opened.error().code);
        EXPECT_EQ(inspected.error().description, opened.error().description);
        EXPECT_NE(opened.error().description.find(std::string("states a sample rate of ") + shown + " Hz"),
                  std::string::npos)
            << opened.error().description;
        // Both ways of opening are tried, so the refusal cannot depend on whether the bundle is
        // opened for editing.
        for (const auto access :
             {WaveDocument::BundleAccess::ReadWrite, WaveDocument::BundleAccess::ReadOnly}) {
            const auto document = std::make_shared<WaveDocument>();
            const auto asDocument = document->initWithDataAtPath(path, false, access);
            ASSERT_FALSE(asDocument);
            EXPECT_EQ(asDocument.error().code, opened.error().code);
            EXPECT_EQ(asDocument.error().description, opened.error().description);
        }
        // The next rate makes a bundle of the same name, so this one has to be gone first.
        std::filesystem::remove_all(path.m_value);
    }
}

TEST_F(BundleBackendTest, TheOlderInspectorReportsTheFormatAndNoText) {
    const std::string path = m_directory + "/Rich.rix";
    v1_test::richBundle().write(path);
    const std::string damaged = m_directory + "/Damaged.rix";
    std::filesystem::create_directories(damaged);

    auto inspector = AudioFileInspector::AudioFileInspectorForFile(Path(path));
    ASSERT_TRUE(inspector->inspectFile(Path(path)));
    EXPECT_EQ(inspector->audioFormat().value(), (AudioFormat{100, 2, 4}));
    EXPECT_EQ(inspector->lengthInFrames().value(), 15);
    // Here a tag is an empty text with a value, unlike the newer bundle's inspector, which gives
    // no value for a missing artist. Calling value() on each relies on that.
    for (auto text : {inspector->title(), inspector->artist(), inspector->album(), inspector->composer(),
                      inspector->copyright(), inspector->comments(), inspector->tempo(), inspector->genre(),
                      inspector->trackNumber(), inspector->maxTrackNumber(), inspector->year()})
        EXPECT_EQ(text.value(), "");

    // This inspector has just reported 15 frames at a rate of 100. After the refusal none of that
    // may remain, which the length, duration and format checks below confirm.
    auto refused = inspector->inspectFile(Path(damaged));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 1);
    // The older loader's reason reaches the caller, not only the log.
    EXPECT_EQ(refused.error().description, "Can not inspect: " + damaged +
                                               ": couldn't load from path: cannot open " + damaged +
                                               "/metadata.dta: No such file or directory");
    // A refused bundle has no length or format to report, not a length of 0.
    for (const auto& length : {inspector->lengthInFrames(), inspector->lengthInFramesUsingAudioFormat({})}) {
        ASSERT_FALSE(length);
        EXPECT_EQ(length.error().description, refused.error().description);
    }
    EXPECT_FALSE(inspector->durationInSeconds());
    EXPECT_FALSE(inspector->audioFormat());
}

TEST_F(BundleBackendTest, AnOlderBundleWithoutItsChannelsIsRefusedByTheReaderAndTheInspector) {
    const std::string path = m_directory + "/NoChannels.rix";
    auto bundle = v1_test::simpleBundle(8);
    // The revision's channels entry stays but holds nothing, so the bundle's metadata can be
    // loaded and the fault lies in the missing channel alone.
    bundle.revision(0)["channels"] = v1_test::Dictionary{};
    bundle.write(path);

    auto reader = AudioFileReader::AudioFileReaderForFile(Path(path), {});
    ASSERT_NE(reader, nullptr);
    reader->setOutputFormat(formats::k44Khz32BitStereo);
    const auto opened = reader->open(Path(path), {});
    ASSERT_FALSE(opened);
    // The reader and the inspector may word the rest differently; both must name the missing key,
    // so a search for that part is enough.
    EXPECT_NE(opened.error().description.find("'channel_0' is missing"), std::string::npos)
        << opened.error().description;
    auto inspector = AudioFileInspector::AudioFileInspectorForFile(Path(path));
    const auto inspected = inspector->inspectFile(Path(path));
    ASSERT_FALSE(inspected);
    EXPECT_NE(inspected.error().description.find("'channel_0' is missing"), std::string::npos)
        << inspected.error().description;
}

} // namespace
} // namespace vesk::test
