#include "vesk/audiofile/AudioFileFactories.h"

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

namespace vesk {
namespace {

using testing::TempDir;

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

template <typename T, typename P> bool is(const std::shared_ptr<P>& object) {
    return dynamic_cast<T*>(object.get()) != nullptr;
}

TEST_F(AudioFileFactory, WriterKindsOfEveryType) {
    for (AudioFileType type : allTypes()) {
        SCOPED_TRACE(type);
        WriterBackend expected = WriterBackendPlatform;
        if (type == AudioFileTypeOGG || type == AudioFileTypeFLAC)
            expected = WriterBackendSoundFileLibrary;
        else if (type == AudioFileTypeMP3)
            expected = WriterBackendMP3;
        else if (type == AudioFileTypeRaw)
            expected = WriterBackendRaw;

        AudioFileWriterFlags odd;
        odd.bitrate = 320;
        odd.useAppleLossless = true;
        EXPECT_EQ(fileWriterTypeForFileType(type, {}, formats::k44Khz32BitStereo), expected);
        EXPECT_EQ(fileWriterTypeForFileType(type, odd, AudioFormat{8000, 1, 1}), expected);

        const auto writer = AudioFileWriterForFileType(type, odd, AudioFormat{8000, 1, 1});
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(is<SNDAudioFileWriter>(writer), expected == WriterBackendSoundFileLibrary);
        EXPECT_EQ(is<LameAudioFileWriter>(writer), expected == WriterBackendMP3);
        EXPECT_EQ(is<RawFileWriter>(writer), expected == WriterBackendRaw);
        EXPECT_EQ(writer->inputFormat(), AudioFormat{}) << "the factory sets no format";
    }
}

TEST_F(AudioFileFactory, MP3WriterWritesMP3WhateverTheExtension) {
    TempDir dir;
    const auto writer = AudioFileWriterForFileType(AudioFileTypeMP3, {}, {});
    writer->setInputFormat({44100, 2, 4});
    writer->setOutputFormat({44100, 2, 2});
    ASSERT_TRUE(writer->open(dir / "export.wav", {}));
    Int64 written = 0;
    ASSERT_TRUE(writer->writeSampleChunk(testing::ramp(2, 4096), written));
    writer->close();
    EXPECT_EQ(testing::readBytes(dir / "export.wav").substr(0, 3), "ID3");
}

TEST_F(AudioFileFactory, InspectorKindsOfEveryType) {
    for (AudioFileType type : allTypes()) {
        SCOPED_TRACE(type);
        InspectorBackend expected = InspectorBackendPlatform;
        if (type == AudioFileTypeOGG || type == AudioFileTypeFLAC)
            expected = InspectorBackendSoundFileLibrary;
        else if (type == AudioFileTypeWaveDocument)
            expected = InspectorBackendWaveDocument;
        else if (type == AudioFileTypeNorvan2File)
            expected = InspectorBackendNorvan2Document;
        else if (type == AudioFileTypeMorvaFile)
            expected = InspectorBackendMorvaDocument;
        EXPECT_EQ(fileInspectorTypeForFileType(type), expected);
    }
}

TEST_F(AudioFileFactory, InspectorIsChosenByNameAlone) {
    cfg::setWaveDocumentFileExtensions({"mrv", "wnx"});
    TempDir dir;
    testing::writeBytes(dir / "wave.ogg", "RIFF");
    for (const char* name : {"Song.FLAC", "song.flac", "wave.ogg", "missing.ogg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(is<SNDFileInspector>(AudioFileInspectorForFile(dir / name)));
    }
    for (const char* name : {"song.wav", "song.mp3", "song.m4a", "clip.mov", "nodot", "x.unknown"}) {
        SCOPED_TRACE(name);
        const auto inspector = AudioFileInspectorForFile(dir / name);
        ASSERT_NE(inspector, nullptr);
        EXPECT_FALSE(is<SNDFileInspector>(inspector));
    }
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
        const auto inspector = AudioFileInspectorForFile(dir / c.name);
        ASSERT_NE(inspector, nullptr);
        const status inspected = inspector->inspectFile(dir / c.name);
        ASSERT_FALSE(inspected);
        EXPECT_NE(
            inspected.error().description.find(std::string("Inspecting ") + c.what + " is not supported yet"),
            std::string::npos);

        const auto reader = AudioFileReaderForFile(dir / c.name, {});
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
    auto bundleInspector = std::make_shared<SNDFileInspector>();
    auto norvanInspector = std::make_shared<SNDFileInspector>();
    auto bundleReader = std::make_shared<RawFileReader>();
    auto norvanReader = std::make_shared<RawFileReader>();
    setDocumentFileBackends({[&] { return bundleReader; }, [&] { return norvanReader; },
                             [&] { return bundleInspector; }, [&] { return norvanInspector; }});
    EXPECT_EQ(AudioFileInspectorForFile(dir / "Take.mrv"), bundleInspector);
    EXPECT_EQ(AudioFileInspectorForFile(dir / "Old.rix"), norvanInspector);
    EXPECT_EQ(AudioFileReaderForFile(dir / "Take.mrv", {}), bundleReader);
    EXPECT_EQ(AudioFileReaderForFile(dir / "Old.rix", {}), norvanReader);

    // Under the engine's default kinds "mrv" is kind 16, which takes the same bundle backends.
    cfg::setWaveDocumentFileExtensions({"rix2"});
    EXPECT_EQ(AudioFileTypeByFilename(dir / "Take.mrv"), AudioFileTypeMorvaFile);
    EXPECT_EQ(AudioFileInspectorForFile(dir / "Take.mrv"), bundleInspector);
    EXPECT_EQ(AudioFileReaderForFile(dir / "Take.mrv", {}), bundleReader);
}

TEST_F(AudioFileFactory, ReaderKindsOfEveryType) {
    const ReaderBackend table[] = {
        ReaderBackendUnsupported,      ReaderBackendWaveDocument,     ReaderBackendPlatform,
        ReaderBackendPlatform,         ReaderBackendPlatform,         ReaderBackendPlatform,
        ReaderBackendSoundFileLibrary, ReaderBackendSoundFileLibrary, ReaderBackendPlatform,
        ReaderBackendSoundFileLibrary, ReaderBackendSoundFileLibrary, ReaderBackendPlatform,
        ReaderBackendPlatform,         ReaderBackendPlatform,         ReaderBackendRaw,
        ReaderBackendNorvan2Document,  ReaderBackendMorvaDocument};
    for (AudioFileType type : allTypes()) {
        SCOPED_TRACE(type);
        const bool listed = type >= 0 && type <= 16;
        EXPECT_EQ(fileReaderTypeForFileType(type), listed ? table[type] : ReaderBackendPlatform);
    }
}

TEST_F(AudioFileFactory, ReaderProbesWithTheSoundFileLibraryAndFallsBack) {
    TempDir dir;
    testing::writeWithLibsndfile(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                                 testing::ramp(2, 1000));
    testing::writeWithLibsndfile(dir / "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100,
                                 testing::ramp(1, 1000));
    testing::writeWithLibsndfile(dir / "tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000,
                                 testing::ramp(2, 1000));
    testing::writeWithLibsndfile(dir / "silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                                 SampleChunk{{}, {}});
    testing::writeBytes(dir / "damaged.wav", std::string("RIFF\x24\x00\x00\x00WAVEjunkjunkjunk", 20));
    testing::writeBytes(dir / "samples.raw", std::string(800, '\0'));

    for (const char* name : {"tone.wav", "tone.flac", "tone.aiff"}) {
        SCOPED_TRACE(name);
        const auto reader = AudioFileReaderForFile(dir / name, {});
        ASSERT_TRUE(is<SNDFileReader>(reader));
        EXPECT_EQ(reader->outputFormat(), AudioFormat{}) << "returned unopened, untouched";
    }

    // Opened by the library but without a single frame: the platform reader gets its turn.
    const auto silent = AudioFileReaderForFile(dir / "silent.wav", {});
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(is<SNDFileReader>(silent));
    EXPECT_TRUE(m_alerts.empty());

    // Raw data: by the switch whatever the name, and by the name with the switch off.
    AudioFileReaderFlags raw;
    raw.raw = true;
    EXPECT_TRUE(is<RawFileReader>(AudioFileReaderForFile(dir / "tone.wav", raw)));
    EXPECT_TRUE(is<RawFileReader>(AudioFileReaderForFile(dir / "samples.raw", {})));
    EXPECT_TRUE(m_alerts.empty()) << "no probe, no message";

    // A WAVE file the library refuses, an unlisted extension and no extension: told, and no reader.
    for (const char* name : {"damaged.wav", "notes.txt", "noextension", "missing.ogg"}) {
        SCOPED_TRACE(name);
        m_alerts.clear();
        EXPECT_EQ(AudioFileReaderForFile(dir / name, {}), nullptr);
        ASSERT_EQ(m_alerts.size(), 1u);
        EXPECT_EQ(m_alerts[0],
                  "File Import Error: The file you're trying to open is of an unsupported format. If "
                  "you think this is a bug contact support.");
    }
}

TEST_F(AudioFileFactory, MultitrackProjectGoesToThePlatformReader) {
    cfg::setMultiTrackProjectFileExtension("hvq");
    TempDir dir;
    testing::writeBytes(dir / "song.hvq", "not a sound file");
    const Path project = dir / "song.hvq";
    const auto reader = AudioFileReaderForFile(project, {});
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(is<SNDFileReader>(reader));
    EXPECT_FALSE(is<RawFileReader>(reader));
    EXPECT_FALSE(reader->open(project, {}));
}

} // namespace
} // namespace vesk
