#include "vesk/audiofile/AudioFileFactories.h"

#include "vesk/audiofile/CoreAudioFileInspector.h"
#include "vesk/audiofile/CoreAudioFileReader.h"
#include "vesk/audiofile/CoreAudioFileWriter.h"
#include "vesk/audiofile/LameAudioFileWriter.h"
#include "vesk/audiofile/RawFileReader.h"
#include "vesk/audiofile/RawFileWriter.h"
#include "vesk/audiofile/SNDAudioFileWriter.h"
#include "vesk/audiofile/SNDFileInspector.h"
#include "vesk/audiofile/SNDFileReader.h"
#include "vesk/audiofile/tests/AudioFileTestSupport.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <map>
#include <typeindex>

namespace vesk {
namespace {

using test::TempDir;

// Every kind, plus values on both sides of the list.
std::vector<AudioFileType> allTypes() {
    std::vector<AudioFileType> types;
    for (int t = -1; t <= 17; ++t)
        types.push_back(static_cast<AudioFileType>(t));
    return types;
}

// Catches the alerts the factories show, and puts the engine's document kinds back afterwards.
class AudioFileFactory : public ::testing::Test {
protected:
    void SetUp() override {
        m_extensions = cfg::waveDocumentFileExtensions();
        m_multiTrackExtension = cfg::multiTrackProjectFileExtension();
        utils::os::setAlertPresenter([this](const std::string& message, const std::string& text) {
            m_alerts.push_back(message + ": " + text);
        });
    }
    void TearDown() override {
        utils::os::setAlertPresenter({});
        cfg::setWaveDocumentFileExtensions(m_extensions);
        cfg::setMultiTrackProjectFileExtension(m_multiTrackExtension);
        setDocumentFileBackends({});
    }

    std::vector<std::string> m_alerts;
    std::vector<Path> m_extensions;
    Path m_multiTrackExtension;
};

// The exact class of what a factory made; void for nothing.
template <typename P> std::type_index classOf(const std::shared_ptr<P>& object) {
    return object ? std::type_index(typeid(*object)) : std::type_index(typeid(void));
}
template <typename T> std::type_index classNamed() {
    return std::type_index(typeid(T));
}

// Stand-ins for the document library's bundle backends, each its own class so the test sees which
// one a factory made.
class BundleReader : public RawFileReader {};
class Norvan2Reader : public RawFileReader {};
class BundleInspector : public SNDFileInspector {};
class Norvan2Inspector : public SNDFileInspector {};

DocumentFileBackends testBundleBackends() {
    return {[] { return std::make_shared<BundleReader>(); }, [] { return std::make_shared<Norvan2Reader>(); },
            [] { return std::make_shared<BundleInspector>(); },
            [] { return std::make_shared<Norvan2Inspector>(); }};
}

// A file name of the kind: its first extension (kinds outside the list give "dat", kind 0).
std::string nameOfKind(AudioFileType type) {
    return "file" + std::to_string(static_cast<int>(type)) + "." +
           AudioFileTypeExtensions(type).front().string();
}

TEST_F(AudioFileFactory, EachKindIsWrittenByItsWriterWhateverTheFlagsAndFormat) {
    struct Case {
        AudioFileType type;
        std::type_index writer;
    };
    const Case cases[] = {{AudioFileTypeWAV, classNamed<CoreAudioFileWriter>()},
                          {AudioFileTypeAIFF, classNamed<CoreAudioFileWriter>()},
                          {AudioFileTypeCAF, classNamed<CoreAudioFileWriter>()},
                          {AudioFileTypeM4A, classNamed<CoreAudioFileWriter>()},
                          {AudioFileTypeAAC, classNamed<CoreAudioFileWriter>()},
                          {AudioFileTypeFLAC, classNamed<SNDAudioFileWriter>()},
                          {AudioFileTypeOGG, classNamed<SNDAudioFileWriter>()},
                          {AudioFileTypeMP3, classNamed<LameAudioFileWriter>()},
                          {AudioFileTypeRaw, classNamed<RawFileWriter>()},
                          {AudioFileTypeUnknown, classNamed<CoreAudioFileWriter>()}};
    AudioFileWriterFlags odd;
    odd.bitrate = 320;
    odd.useAppleLossless = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto writer = AudioFileWriter::AudioFileWriterForFileType(c.type, odd, AudioFormat{8000, 1, 1});
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(classOf(writer), c.writer);
        EXPECT_EQ(classOf(AudioFileWriter::AudioFileWriterForFileType(c.type, {}, {})), c.writer);
        EXPECT_EQ(writer->inputFormat(), AudioFormat{}) << "the factory sets no format";
    }
}

// What a file of each kind keeps of a 192 kHz, 6-channel, 32-bit document: Apple Lossless holds
// the channels that AAC and MP3 mix down, MP3 and Opus state rates up to 48 kHz, and lossy kinds
// keep no sample width.
TEST_F(AudioFileFactory, StoredFormatIsWhatEachKindCanHold) {
    const AudioFormat document{192000, 6, 4};
    AudioFileWriterFlags appleLossless;
    appleLossless.useAppleLossless = true;
    AudioFileWriterFlags opus;
    opus.opus = true;
    const struct {
        AudioFileType type;
        AudioFileWriterFlags flags;
        AudioFormat stored;
    } cases[] = {
        {AudioFileTypeWAV, {}, document},
        {AudioFileTypeFLAC, {}, document},
        {AudioFileTypeM4A, appleLossless, {192000, 6, 3}},
        {AudioFileTypeAppleLossless, appleLossless, {192000, 6, 3}},
        {AudioFileTypeM4A, {}, {192000, 2, 0}},
        {AudioFileTypeMP3, {}, {48000, 2, 0}},
        {AudioFileTypeOGG, {}, {192000, 6, 0}},
        {AudioFileTypeOGG, opus, {48000, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AudioFileTypeName(c.type) + (c.flags.useAppleLossless ? " lossless" : ""));
        EXPECT_EQ(AudioFileWriter::storedFormat(c.type, c.flags, document), c.stored);
        EXPECT_EQ(AudioFileWriter::maximumChannelCount(c.type, c.flags), c.stored.channelCount == 2 ? 2 : 8);
    }
}

TEST_F(AudioFileFactory, MP3WriterWritesMP3WhateverTheExtension) {
    TempDir dir;
    const auto writer = AudioFileWriter::AudioFileWriterForFileType(AudioFileTypeMP3, {}, {});
    writer->setInputFormat({44100, 2, 4});
    writer->setOutputFormat({44100, 2, 2});
    ASSERT_TRUE(writer->open(dir / "export.wav", {}));
    Int64 written = 0;
    ASSERT_TRUE(writer->writeSampleChunk(test::ramp(2, 4096), written));
    writer->close();
    EXPECT_EQ(test::readBytes(dir / "export.wav").substr(0, 3), "ID3");
}

TEST_F(AudioFileFactory, InspectorClassOfEveryKind) {
    cfg::setWaveDocumentFileExtensions({"wnx"});
    cfg::setMultiTrackProjectFileExtension("hvq");
    setDocumentFileBackends(testBundleBackends());
    const std::type_index made[] = {classNamed<CoreAudioFileInspector>(), classNamed<SNDFileInspector>(),
                                    classNamed<BundleInspector>(), classNamed<Norvan2Inspector>(),
                                    classNamed<BundleInspector>()};
    TempDir dir;
    for (AudioFileType type : allTypes()) {
        const std::string name = nameOfKind(type);
        SCOPED_TRACE(name);
        const auto inspector = AudioFileInspector::AudioFileInspectorForFile(dir / name);
        EXPECT_EQ(classOf(inspector),
                  made[fileInspectorTypeForFileType(AudioFileTypeByFilename(dir / name))]);
    }
    // Kinds 1 and 16 take the same backend; with these document extensions "mrv" is kind 16.
    EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / "Take.mrv")),
              classNamed<BundleInspector>());
    EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / "Take.wnx")),
              classNamed<BundleInspector>());
    EXPECT_TRUE(m_alerts.empty());
}

TEST_F(AudioFileFactory, InspectorIsChosenByNameAlone) {
    cfg::setWaveDocumentFileExtensions({"mrv", "wnx"});
    TempDir dir;
    test::writeBytes(dir / "wave.ogg", "RIFF");
    // A name without an extension: the file is known by its content, which the library tells.
    for (const char* name : {"Song.FLAC", "song.flac", "wave.ogg", "missing.ogg", "nodot"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / name)),
                  classNamed<SNDFileInspector>());
    }
    for (const char* name : {"song.wav", "song.mp3", "song.m4a", "clip.mov", "x.unknown"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / name)),
                  classNamed<CoreAudioFileInspector>());
    }
    // No file behind the name: an inspector all the same, whose inspection then fails.
    const auto missing = AudioFileInspector::AudioFileInspectorForFile(dir / "missing.wav");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->inspectFile(dir / "missing.wav"));
    EXPECT_TRUE(m_alerts.empty());
}

TEST_F(AudioFileFactory, DocumentKindsFailClearlyUntilTheirBackendsAreHandedIn) {
    cfg::setWaveDocumentFileExtensions({"mrv", "wnx"});
    TempDir dir;
    struct Case {
        const char* name;
        const char* what;
    };
    for (const Case& c : {Case{"Take.mrv", "Morva documents"}, Case{"Old.rix", "Norvan 2 documents"}}) {
        SCOPED_TRACE(c.name);
        const auto inspector = AudioFileInspector::AudioFileInspectorForFile(dir / c.name);
        ASSERT_NE(inspector, nullptr);
        const status inspected = inspector->inspectFile(dir / c.name);
        ASSERT_FALSE(inspected);
        EXPECT_NE(
            inspected.error().description.find(std::string("Inspecting ") + c.what + " is not supported yet"),
            std::string::npos);

        const auto reader = AudioFileReader::AudioFileReaderForFile(dir / c.name, {});
        ASSERT_NE(reader, nullptr);
        const status opened = reader->open(dir / c.name, {});
        ASSERT_FALSE(opened);
        EXPECT_NE(opened.error().description.find(std::string("Reading ") + c.what + " is not supported yet"),
                  std::string::npos);
        const auto chunk = reader->readSampleChunkWithSize(441000);
        EXPECT_FALSE(chunk);
    }
    EXPECT_TRUE(m_alerts.empty());

    // The document library hands in its backends; both bundle kinds then get them.
    setDocumentFileBackends(testBundleBackends());
    EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / "Take.mrv")),
              classNamed<BundleInspector>());
    EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / "Old.rix")),
              classNamed<Norvan2Inspector>());
    EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / "Take.mrv", {})),
              classNamed<BundleReader>());
    EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / "Old.rix", {})),
              classNamed<Norvan2Reader>());

    // Under the engine's default kinds "mrv" is kind 16, which takes the same bundle backends.
    cfg::setWaveDocumentFileExtensions({"rix2"});
    EXPECT_EQ(AudioFileTypeByFilename(dir / "Take.mrv"), AudioFileTypeMorvaFile);
    EXPECT_EQ(classOf(AudioFileInspector::AudioFileInspectorForFile(dir / "Take.mrv")),
              classNamed<BundleInspector>());
    EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / "Take.mrv", {})),
              classNamed<BundleReader>());
}

TEST_F(AudioFileFactory, ReaderClassOfEveryKind) {
    cfg::setWaveDocumentFileExtensions({"wnx"});
    cfg::setMultiTrackProjectFileExtension("hvq");
    setDocumentFileBackends(testBundleBackends());
    const std::type_index made[] = {classNamed<CoreAudioFileReader>(),
                                    classNamed<SNDFileReader>(),
                                    classNamed<BundleReader>(),
                                    classNamed<RawFileReader>(),
                                    classNamed<Norvan2Reader>(),
                                    classNamed<BundleReader>(),
                                    classNamed<void>()};
    // The kinds that are probed get files the sound-file library reads.
    const std::map<AudioFileType, int> probed = {{AudioFileTypeWAV, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                                 {AudioFileTypeAIFF, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                                 {AudioFileTypeOGG, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                                 {AudioFileTypeFLAC, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};
    TempDir dir;
    size_t refused = 0;
    for (AudioFileType type : allTypes()) {
        const std::string name = nameOfKind(type);
        SCOPED_TRACE(name);
        const auto format = probed.find(type);
        if (format != probed.end())
            test::writeWithLibsndfile(dir / name, format->second, 44100, test::ramp(2, 2000));
        else
            test::writeBytes(dir / name, "not probed");
        const ReaderBackend backend = fileReaderTypeForFileType(AudioFileTypeByFilename(dir / name));
        EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / name, {})), made[backend]);
        if (backend == ReaderBackendUnsupported) ++refused;
    }
    EXPECT_EQ(refused, 3u) << "kind 0, and -1 and 17 whose files are named as kind 0";
    EXPECT_TRUE(m_alerts.empty()) << "the caller tells the user";
}

TEST_F(AudioFileFactory, ReaderProbesWithTheSoundFileLibraryAndFallsBack) {
    TempDir dir;
    test::writeWithLibsndfile(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, test::ramp(2, 1000));
    test::writeWithLibsndfile(dir / "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100,
                              test::ramp(1, 1000));
    test::writeWithLibsndfile(dir / "tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000,
                              test::ramp(2, 1000));
    // AIFF-C (the float kind), and a WAVE whose name has no extension.
    test::writeWithLibsndfile(dir / "tone.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100,
                              test::ramp(2, 1000));
    test::writeWithLibsndfile(dir / "tone", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, test::ramp(2, 1000));
    test::writeWithLibsndfile(dir / "silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                              SampleChunk{{}, {}});
    // A WAVE written as a stream, whose data chunk says 0 bytes though samples follow: the library
    // takes it at its word, the platform reads on to the end of the file.
    test::writeWithLibsndfile(dir / "streamed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                              test::ramp(2, 1000));
    std::string streamed = test::readBytes(dir / "streamed.wav");
    const size_t data = streamed.find("data");
    ASSERT_NE(data, std::string::npos);
    streamed.replace(data + 4, 4, std::string(4, '\0'));
    test::writeBytes(dir / "streamed.wav", streamed);
    test::writeBytes(dir / "damaged.wav", std::string("RIFF\x24\x00\x00\x00WAVEjunkjunkjunk", 20));
    test::writeBytes(dir / "samples.raw", std::string(800, '\0'));

    for (const char* name : {"tone.wav", "tone.flac", "tone.aiff", "tone.aifc", "tone"}) {
        SCOPED_TRACE(name);
        const auto reader = AudioFileReader::AudioFileReaderForFile(dir / name, {});
        EXPECT_EQ(classOf(reader), classNamed<SNDFileReader>());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->outputFormat(), AudioFormat{}) << "returned unopened, untouched";
    }
    EXPECT_EQ(test::readBytes(dir / "tone.aifc").substr(8, 4), "AIFC");
    for (const char* name : {"tone.aifc", "tone"}) {
        SCOPED_TRACE(name);
        const auto reader = AudioFileReader::AudioFileReaderForFile(dir / name, {});
        reader->setOutputFormat(formats::k44Khz32BitStereo);
        ASSERT_TRUE(reader->open(dir / name, {}));
        const SampleChunk read = test::readAll(*reader, 4096);
        const SampleChunk written = test::ramp(2, 1000);
        ASSERT_EQ(read.size(), 2u);
        ASSERT_EQ(read[1].size(), 1000u);
        EXPECT_NEAR(read[1][997], written[1][997], 2.0 / 32768);
    }

    // Opened by the library but without a single frame: the platform reader gets its turn.
    const auto silent = AudioFileReader::AudioFileReaderForFile(dir / "silent.wav", {});
    EXPECT_EQ(classOf(silent), classNamed<CoreAudioFileReader>());
    const auto fallback = AudioFileReader::AudioFileReaderForFile(dir / "streamed.wav", {});
    EXPECT_EQ(classOf(fallback), classNamed<CoreAudioFileReader>());
    ASSERT_NE(fallback, nullptr);
    fallback->setOutputFormat(formats::k44Khz32BitStereo);
    const status opened = fallback->open(dir / "streamed.wav", {});
    ASSERT_TRUE(opened) << opened.error().description;
    const SampleChunk read = test::readAll(*fallback, 4096);
    fallback->close();
    const SampleChunk written = test::ramp(2, 1000);
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read[0].size(), 1000u);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 1000; i += 97)
            EXPECT_NEAR(read[c][i], written[c][i], 2.0 / 32768); // 16-bit samples
    EXPECT_TRUE(m_alerts.empty());

    // Raw data: by the switch whatever the name, and by the name with the switch off.
    AudioFileReaderFlags raw;
    raw.raw = true;
    EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / "tone.wav", raw)),
              classNamed<RawFileReader>());
    EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / "samples.raw", {})),
              classNamed<RawFileReader>());
    EXPECT_TRUE(m_alerts.empty()) << "no probe, no message";

    // A WAVE file the library refuses (even where the platform might read it) and an unlisted
    // extension: no reader, and no box of its own: the caller tells the user once.
    for (const char* name : {"damaged.wav", "notes.txt"}) {
        SCOPED_TRACE(name);
        m_alerts.clear();
        EXPECT_EQ(AudioFileReader::AudioFileReaderForFile(dir / name, {}), nullptr);
        EXPECT_TRUE(m_alerts.empty());
    }
    // A file that is not there, known by its content or its name: the library's reader, whose open
    // says in words that it is gone, and still no box.
    for (const std::string name : {"noextension", "missing.ogg"}) {
        SCOPED_TRACE(name);
        m_alerts.clear();
        const auto reader = AudioFileReader::AudioFileReaderForFile(dir / name, {});
        ASSERT_EQ(classOf(reader), classNamed<SNDFileReader>());
        reader->setOutputFormat(formats::k44Khz32BitStereo);
        const status opened = reader->open(dir / name, {});
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().happened, "There is no file \u201C" + name + "\u201D.");
        EXPECT_TRUE(m_alerts.empty());
    }
}

// Reads until the end or the first error; the frames before it are kept.
status readUntilTheEnd(AudioFileReader& reader, SampleChunk& all) {
    for (int guard = 0; guard < 10000; ++guard) {
        SampleChunk chunk;
        if (status read = reader.readSampleChunkWithSize(4096, chunk); !read) return read;
        if (chunk.empty() || chunk.front().empty()) return true;
        all.resize(chunk.size());
        for (size_t c = 0; c < chunk.size(); ++c)
            all[c].insert(all[c].end(), chunk[c].begin(), chunk[c].end());
    }
    return PXO_ERROR(1, "the reader never ended");
}

// Damage that cuts a file short or spoils a frame is told in words, whichever reader decodes the
// file: the one the factory picks, and the platform reader every file can fall to.
TEST_F(AudioFileFactory, DamageIsToldAsDamageWhicheverReaderDecodesTheFile) {
    TempDir dir;
    test::writeWithLibsndfile(dir / "whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100,
                              test::ramp(2, 17640));
    const std::string flac = test::readBytes(dir / "whole.flac");
    const size_t first = flac.find("\xff\xf8"), second = flac.find("\xff\xf8", first + 2);
    ASSERT_NE(second, std::string::npos);
    // The last byte before the frame's checksum: the frame still decodes, to other samples.
    std::string flipped = flac;
    flipped[second - 3] ^= 0x01;
    // Its first subframe says more bits are unused than a sample has: no decoder can read on.
    std::string broken = flac;
    broken.replace(first + 6, 5, std::string("\x01\0\0\0\0", 5));
    const auto aacWriter = AudioFileWriter::AudioFileWriterForFileType(AudioFileTypeM4A, {}, {44100, 2, 0});
    ASSERT_TRUE(test::writeInSlices(*aacWriter, dir / "whole.m4a", {44100, 2, 4}, {44100, 2, 0}, {},
                                    test::ramp(2, 17640)));
    std::string aac = test::readBytes(dir / "whole.m4a");
    const size_t data = aac.find("mdat");
    ASSERT_NE(data, std::string::npos);
    for (size_t i = 0; i < 32; ++i)
        aac[data + (aac.size() - data) / 2 + i] ^= '\xff';

    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"flipped.flac", flipped},
        {"broken.flac", broken},
        {"cut.flac", flac.substr(0, first) + flac.substr(second)},
        {"flipped.m4a", aac},
    };
    for (const auto& file : damaged) {
        SCOPED_TRACE(file.name);
        test::writeBytes(dir / file.name, file.bytes);
        // An independent decoder finds the damage too.
        const std::string quoted = "'" + dir / file.name + "'";
        EXPECT_NE(test::runTool(std::string(file.name).ends_with(".flac")
                                    ? "flac -t -s " + quoted
                                    : "ffmpeg -nostdin -v quiet -xerror -i " + quoted + " -f null -")
                      .exitCode,
                  0);
        const auto chosen = AudioFileReader::AudioFileReaderForFile(dir / file.name, {});
        ASSERT_NE(chosen, nullptr);
        const std::shared_ptr<AudioFileReader> readers[] = {chosen, std::make_shared<CoreAudioFileReader>()};
        for (const auto& reader : readers) {
            SCOPED_TRACE(classOf(reader).name());
            reader->setOutputFormat({44100, 2, 4});
            status read = reader->open(dir / file.name, {});
            ASSERT_TRUE(read) << read.error().description;
            SampleChunk frames;
            read = readUntilTheEnd(*reader, frames);
            ASSERT_FALSE(read) << "read as whole: " << (frames.empty() ? 0 : frames[0].size()) << " frames";
            EXPECT_EQ(read.error().cause, pxo::Cause::File) << read.error().description;
            EXPECT_NE(read.error().happened.find("\u201C" + std::string(file.name) +
                                                 "\u201D is damaged: only its first "),
                      std::string::npos)
                << read.error().happened;
            EXPECT_NE(read.error().happened.find("of the 0.4 seconds it states could be read."),
                      std::string::npos)
                << read.error().happened;
        }
    }
    // The broken first frame is the one the sound-file library reads nothing from.
    EXPECT_EQ(classOf(AudioFileReader::AudioFileReaderForFile(dir / "broken.flac", {})),
              classNamed<CoreAudioFileReader>());
    EXPECT_TRUE(m_alerts.empty());
}

// Ogg files whose streams follow one another are refused in words by every reader: each would
// read only the first part. One stream alone still opens.
TEST_F(AudioFileFactory, ChainedOggFilesAreRefusedInWords) {
    TempDir dir;
    const struct {
        const char* name;
        int format;
        int rate;
    } kinds[] = {{"chained.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
                 {"chained-opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string part = dir / (std::string("part-") + kind.name);
        test::writeWithLibsndfile(part, kind.format, kind.rate, test::ramp(2, 4800));
        test::writeBytes(dir / kind.name, test::readBytes(part) + test::readBytes(part));
        // The inspector answers for what the library opens whole, and refuses the rest in words.
        const status inspected =
            AudioFileInspector::AudioFileInspectorForFile(dir / kind.name)->inspectFile(dir / kind.name);
        if (!inspected) {
            EXPECT_EQ(inspected.error().cause, pxo::Cause::File);
        }
        const auto chosen = AudioFileReader::AudioFileReaderForFile(dir / kind.name, {});
        ASSERT_NE(chosen, nullptr);
        const std::shared_ptr<AudioFileReader> readers[] = {chosen, std::make_shared<CoreAudioFileReader>()};
        for (const auto& reader : readers) {
            SCOPED_TRACE(classOf(reader).name());
            reader->setOutputFormat({44100, 2, 4});
            const status opened = reader->open(dir / kind.name, {});
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().cause, pxo::Cause::File);
            EXPECT_NE(opened.error().happened.find("\u201C" + std::string(kind.name) +
                                                   "\u201D holds several recordings one after another"),
                      std::string::npos)
                << opened.error().happened;
            reader->setOutputFormat({44100, 2, 4});
            const status single = reader->open(part, {});
            EXPECT_TRUE(single) << single.error().description;
        }
    }
    EXPECT_TRUE(m_alerts.empty());
}

// A FLAC file written to a pipe states no length: it is inspected and read to its end, exactly.
TEST_F(AudioFileFactory, AFlacFileThatStatesNoLengthIsReadWhole) {
    TempDir dir;
    test::writeWithLibsndfile(dir / "whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100,
                              test::ramp(2, 17640));
    std::string bytes = test::readBytes(dir / "whole.flac");
    // The stream information's 36-bit sample count, after the rate, channels and sample size.
    bytes[21] = static_cast<char>(bytes[21] & 0xf0);
    bytes.replace(22, 4, std::string(4, '\0'));
    test::writeBytes(dir / "streamed.flac", bytes);
    ASSERT_EQ(test::runTool("metaflac --show-total-samples '" + dir / "streamed.flac" + "'").output, "0\n");

    const auto inspector = AudioFileInspector::AudioFileInspectorForFile(dir / "streamed.flac");
    const status inspected = inspector->inspectFile(dir / "streamed.flac");
    ASSERT_TRUE(inspected) << inspected.error().description;
    EXPECT_EQ(inspector->audioFormat().value_or(AudioFormat{}), (AudioFormat{44100, 2, 2}));
    EXPECT_FALSE(inspector->lengthInFrames().has_value());

    const auto readWhole = [&](const std::string& name) {
        const auto reader = AudioFileReader::AudioFileReaderForFile(dir / name, {});
        EXPECT_NE(reader, nullptr);
        if (!reader) return SampleChunk();
        reader->setOutputFormat({44100, 2, 4});
        EXPECT_TRUE(reader->open(dir / name, {}));
        return test::readAll(*reader, 4096);
    };
    const SampleChunk read = readWhole("streamed.flac");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].size(), 17640u);
    EXPECT_EQ(read, readWhole("whole.flac"));
    EXPECT_TRUE(m_alerts.empty());
}

TEST_F(AudioFileFactory, MultitrackProjectGoesToThePlatformReader) {
    cfg::setMultiTrackProjectFileExtension("hvq");
    TempDir dir;
    test::writeBytes(dir / "song.hvq", "not a sound file");
    const Path project = dir / "song.hvq";
    const auto reader = AudioFileReader::AudioFileReaderForFile(project, {});
    ASSERT_EQ(classOf(reader), classNamed<CoreAudioFileReader>());
    reader->setOutputFormat(formats::k44Khz32BitStereo);
    const status opened = reader->open(project, {});
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().description.find("incompatible with this application"), std::string::npos);
}

// An MP3 export read back through the factories: the inspector made for the .mp3 name finds the
// tags the MP3 writer wrote, non-ASCII text included.
TEST_F(AudioFileFactory, MP3ExportInspectsBackWithItsMetadata) {
    TempDir dir;
    const std::string path = dir / "Café.mp3";
    const AudioFileWriterFlags flags = test::withMetadata();
    const auto writer = AudioFileWriter::AudioFileWriterForFileType(AudioFileTypeMP3, flags, {44100, 2, 2});
    ASSERT_EQ(classOf(writer), classNamed<LameAudioFileWriter>());
    const status written =
        test::writeInSlices(*writer, path, {44100, 2, 4}, {44100, 2, 2}, flags, test::ramp(2, 44100), 4096);
    ASSERT_TRUE(written) << written.error().description;

    const auto inspector = AudioFileInspector::AudioFileInspectorForFile(path);
    ASSERT_EQ(classOf(inspector), classNamed<CoreAudioFileInspector>());
    const status inspected = inspector->inspectFile(path);
    ASSERT_TRUE(inspected) << inspected.error().description;
    auto text = [](Optional<std::string> value) { return value.value_or(std::string("(none)")); };
    EXPECT_EQ(text(inspector->title()), "Café");
    EXPECT_EQ(text(inspector->artist()), "Ærø 北京");
    EXPECT_EQ(text(inspector->album()), "Plain Album");
    EXPECT_EQ(text(inspector->comments()), "Überall");
    EXPECT_EQ(text(inspector->trackNumber()), "3");
    EXPECT_EQ(text(inspector->maxTrackNumber()), "12");
    EXPECT_EQ(text(inspector->year()), "2014");
    EXPECT_EQ(text(inspector->genre()), "Rock");
    EXPECT_EQ(text(inspector->composer()), "(none)");
    ASSERT_TRUE(inspector->audioFormat().has_value());
    EXPECT_EQ(inspector->audioFormat().value().sampleRate, 44100);
    EXPECT_EQ(inspector->audioFormat().value().channelCount, 2);
    EXPECT_NEAR(inspector->durationInSeconds().value_or(0), 1.0, 0.1);
    EXPECT_TRUE(m_alerts.empty());
}

// Names and file bytes full of printf directives reach the logs, boxes and error texts as they
// stand: none of them is ever used as a format.
TEST_F(AudioFileFactory, FormatDirectivesInNamesAndFilesAreShownVerbatim) {
    TempDir dir;
    const std::string hostile = "%s%n%x%s%n";
    const std::string bytes = "%n%n%s%s%p%n%n%s%s%n%n%s%s%n%n%s%s%n%n%s%s";
    test::writeBytes(dir / (hostile + ".wav"), bytes);
    test::writeBytes(dir / (hostile + ".mp3"), bytes);

    EXPECT_EQ(AudioFileReader::AudioFileReaderForFile(dir / (hostile + ".wav"), {}), nullptr);

    SNDFileReader library;
    library.setOutputFormat(formats::k44Khz32BitStereo);
    const status refused = library.open(dir / (hostile + ".wav"), {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().description.find(hostile + ".wav'"), std::string::npos);
    EXPECT_NE(refused.error().description.find("File Header: " + bytes.substr(0, 31)), std::string::npos);

    CoreAudioFileReader platform;
    platform.setOutputFormat(formats::k44Khz32BitStereo);
    const status incompatible = platform.open(dir / (hostile + ".mp3"), {});
    ASSERT_FALSE(incompatible);
    EXPECT_EQ(incompatible.error().code, 26);
    EXPECT_NE(incompatible.error().description.find("File header:\n'" + bytes.substr(0, 31) + "'"),
              std::string::npos);
    const status missing = platform.open(dir / (hostile + "-gone.mp3"), {});
    EXPECT_EQ(missing.error().code, 23);
    EXPECT_EQ(missing.error().happened, "There is no file \u201C" + hostile + "-gone.mp3\u201D.");

    CoreAudioFileInspector inspector;
    EXPECT_EQ(inspector.inspectFile(dir / (hostile + ".mp3")).error().code, 2);

    SNDAudioFileWriter writer;
    writer.setInputFormat(formats::k44Khz32BitStereo);
    writer.setOutputFormat({44100, 2, 2});
    EXPECT_EQ(writer.open(dir / (hostile + "/missing.flac"), {}).error().code, 1);
}

} // namespace
} // namespace vesk
