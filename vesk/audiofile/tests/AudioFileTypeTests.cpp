/*
 * Checks how audio file types map to display names, hash keys and extensions, and how an extension
 * or file name maps back to a type. Two of the types, the wave document and the multitrack
 * project, take their name and extensions from the process-wide configuration in cfg, while the
 * rest are fixed. The fixture therefore saves that configuration before each test and restores it
 * afterwards, and a test picks a known configuration before it looks at anything that depends on
 * it. The table of fixed rows drives the forward checks, and the later tests cover the reverse
 * lookup and which match wins when several types claim an extension.
 */
#include "vesk/audiofile/AudioFileType.h"

#include "vesk/foundation/Config.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Sets the document kinds the way start-up does (or leaves the engine's defaults), and puts the
// previous configuration back afterwards.
class AudioFileTypeTest : public ::testing::Test {
protected:
    // Has to read all four settings before the test body changes any, since these copies are the
    // only record of the earlier state.
    void SetUp() override {
        m_extensions = cfg::waveDocumentFileExtensions();
        m_name = cfg::waveDocumentHumanReadableName();
        m_multiExtension = cfg::multiTrackProjectFileExtension();
        m_multiName = cfg::multiTrackProjectHumanReadableName();
    }
    // GoogleTest runs this after a failed assertion too, so one failing test does not leak its
    // document kinds into the next.
    void TearDown() override { configure(m_extensions, m_name, m_multiExtension, m_multiName); }

    // Replaces all four settings together, so no test runs with a mix of its own values and those
    // of an earlier configuration.
    static void configure(std::vector<Path> extensions, std::string name, Path multiExtension,
                          std::string multiName) {
        cfg::setWaveDocumentFileExtensions(std::move(extensions));
        cfg::setWaveDocumentHumanReadableName(std::move(name));
        cfg::setMultiTrackProjectFileExtension(std::move(multiExtension));
        cfg::setMultiTrackProjectHumanReadableName(std::move(multiName));
    }
    static void configureLikeTheApplication() {
        configure({"mrv", "wnx"}, "Morva Document (.mrv)", "hvq", "Morva Multitrack Project (.jtp)");
    }
    static void configureEngineDefaults() {
        configure({"rix2"}, "Vesk Audio File Version 2 (.rix2)", "zolp", "Vesk Multi Track Project (.zolp)");
    }

private:
    std::vector<Path> m_extensions;
    std::string m_name;
    Path m_multiExtension;
    std::string m_multiName;
};

// The type is held as a plain number, so the rows also pin the numeric values of the enumeration.
// The key is that number as four hexadecimal bytes, highest first: 10 gives "00 00 00 0a" and 16
// gives "00 00 00 10".
struct FixedRow {
    int type;
    const char* name;
    const char* key;
    std::vector<Path> extensions;
};

// Types 1 and 2 are absent because their names and extensions come from the configuration. The
// order within an extension list matters, as the vectors are compared element by element.
const std::vector<FixedRow> kFixedRows = {
    {0, "Unknown Audio File Type", "00 00 00 00", {"dat"}},
    {3, "Advanced Audio Coding (.aac)", "00 00 00 03", {"aac"}},
    {4, "Core Audio Format (.caf)", "00 00 00 04", {"caf"}},
    {5, "MPEG-4 Part 14 (.m4a)", "00 00 00 05", {"m4a", "m4r"}},
    {6, "PCM Wave (.wav)", "00 00 00 06", {"wav"}},
    {7, "Aiff (.aiff)", "00 00 00 07", {"aif", "aiff"}},
    {8, "MPEG-2 Audio Layer III (.mp3)", "00 00 00 08", {"mp3"}},
    {9, "OGG Vorbis (.ogg)", "00 00 00 09", {"ogg", "oga", "opus"}},
    {10, "Flac Lossless (.flac)", "00 00 00 0a", {"flac"}},
    {11, "Apple Lossless (.m4a)", "00 00 00 0b", {"m4a"}},
    {12, "MPEG 4 Video (.mp4)", "00 00 00 0c", {"mp4"}},
    {13, "Apple Quicktime Video (.mov)", "00 00 00 0d", {"mov"}},
    {14, "Raw Sample Data File", "00 00 00 0e", {"raw"}},
    {15, "Norvan 2 File", "00 00 00 0f", {"rix"}},
    {16, "Morva File", "00 00 00 10", {"mrv"}},
};

} // namespace

// Type 16 must go on listing "mrv" even while the application's configuration also gives that
// extension to the wave document.
TEST_F(AudioFileTypeTest, FixedKindsHaveTheirNamesKeysAndExtensionsUnderAnyConfiguration) {
    for (auto configureCase : {configureLikeTheApplication, configureEngineDefaults}) {
        configureCase();
        for (const FixedRow& row : kFixedRows) {
            const auto type = static_cast<AudioFileType>(row.type);
            SCOPED_TRACE(row.type);
            EXPECT_EQ(AudioFileTypeName(type), row.name);
            EXPECT_EQ(AudioFileTypeHash(type), row.key);
            EXPECT_EQ(AudioFileTypeExtensions(type), row.extensions);
        }
    }
}

// Changing the configuration halfway catches a name or list cached at the first call. The keys do
// not depend on it.
TEST_F(AudioFileTypeTest, DocumentKindsFollowTheConfigurationAtEachCall) {
    configureEngineDefaults();
    EXPECT_EQ(AudioFileTypeName(AudioFileTypeWaveDocument), "Vesk Audio File Version 2 (.rix2)");
    EXPECT_EQ(AudioFileTypeExtensions(AudioFileTypeWaveDocument), std::vector<Path>{"rix2"});
    EXPECT_EQ(AudioFileTypeExtensions(AudioFileTypeMultiTrackProject), std::vector<Path>{"zolp"});

    configureLikeTheApplication();
    EXPECT_EQ(AudioFileTypeName(AudioFileTypeWaveDocument), "Morva Document (.mrv)");
    EXPECT_EQ(AudioFileTypeName(AudioFileTypeMultiTrackProject), "Morva Multitrack Project (.jtp)");
    EXPECT_EQ(AudioFileTypeExtensions(AudioFileTypeWaveDocument), (std::vector<Path>{"mrv", "wnx"}));
    EXPECT_EQ(AudioFileTypeExtensions(AudioFileTypeMultiTrackProject), std::vector<Path>{"hvq"});
    EXPECT_EQ(AudioFileTypeHash(AudioFileTypeWaveDocument), "00 00 00 01");
    EXPECT_EQ(AudioFileTypeHash(AudioFileTypeMultiTrackProject), "00 00 00 02");
}

// 17 is the first value past the last row, 16, and -1 lies just below the first.
TEST_F(AudioFileTypeTest, ValuesOutsideTheListFallBackToUnknown) {
    for (int value : {-1, 17, 99}) {
        const auto type = static_cast<AudioFileType>(value);
        EXPECT_EQ(AudioFileTypeName(type), "Unknown Audio File Type");
        EXPECT_EQ(AudioFileTypeHash(type), "00 00 00 00");
        EXPECT_EQ(AudioFileTypeExtensions(type), std::vector<Path>{"dat"});
    }
}

TEST_F(AudioFileTypeTest, ExtensionsClassifyInAnyLetterCase) {
    configureLikeTheApplication();
    // "M4A" is listed by both 5 and 11, and the lookup must settle on 5. The leading dot in ".wav"
    // is not stripped, so callers pass the bare extension.
    const std::vector<std::pair<const char*, int>> cases = {
        {"WAV", 6},  {"Wav", 6},  {"wav", 6}, {"AIF", 7}, {"aiff", 7},  {"m4r", 5},  {"M4A", 5},  {"aac", 3},
        {"caf", 4},  {"mp3", 8},  {"ogg", 9}, {"OGA", 9}, {"FLAC", 10}, {"mp4", 12}, {"mov", 13}, {"raw", 14},
        {"rix", 15}, {".wav", 0}, {"dat", 0}, {"", 0},    {"xyz", 0},   {"opus", 9},
    };
    for (const auto& [extension, type] : cases)
        EXPECT_EQ(AudioFileTypeByExtension(extension), type) << extension;
}

TEST_F(AudioFileTypeTest, ConfiguredDocumentExtensionsWinOverTheFixedOnes) {
    configureLikeTheApplication();
    EXPECT_EQ(AudioFileTypeByExtension("mrv"), AudioFileTypeWaveDocument);
    EXPECT_EQ(AudioFileTypeByExtension("WNX"), AudioFileTypeWaveDocument);
    // Extensions match whole: "rix2" is not taken for type 15, whose extension is "rix".
    EXPECT_EQ(AudioFileTypeByExtension("rix2"), AudioFileTypeUnknown);
    EXPECT_EQ(AudioFileTypeByExtension("hvq"), AudioFileTypeMultiTrackProject);

    configureEngineDefaults();
    // Once no document claims "mrv", the same extension falls through to the fixed type 16.
    EXPECT_EQ(AudioFileTypeByExtension("mrv"), AudioFileTypeMorvaFile);
    EXPECT_EQ(AudioFileTypeByExtension("rix2"), AudioFileTypeWaveDocument);
    EXPECT_EQ(AudioFileTypeByExtension("zolp"), AudioFileTypeMultiTrackProject);
    EXPECT_EQ(AudioFileTypeByExtension("hvq"), AudioFileTypeUnknown);

    // A document extension also beats the multitrack one; upper case in the configuration is
    // unreachable since lookups are lower-cased.
    configure({"zolp", "ABC"}, "doc", "zolp", "multi");
    EXPECT_EQ(AudioFileTypeByExtension("zolp"), AudioFileTypeWaveDocument);
    EXPECT_EQ(AudioFileTypeByExtension("abc"), AudioFileTypeUnknown);
}

TEST_F(AudioFileTypeTest, EmptyConfigurationClaimsNoFileWithoutExtension) {
    // The unset multitrack extension equals that of a file without one, so a bare comparison would
    // classify README as a multitrack project.
    configure({}, "", "", "");
    EXPECT_EQ(AudioFileTypeByExtension(""), AudioFileTypeUnknown);
    EXPECT_EQ(AudioFileTypeByFilename("/music/README"), AudioFileTypeUnknown);
    EXPECT_EQ(AudioFileTypeByExtension("mrv"), AudioFileTypeMorvaFile);
    // The list is empty here, without the "dat" of the unknown type, so a caller must check before
    // taking its first element.
    EXPECT_TRUE(AudioFileTypeExtensions(AudioFileTypeWaveDocument).empty());
}

TEST_F(AudioFileTypeTest, FileNamesClassifyByTheirLastExtension) {
    configureLikeTheApplication();
    EXPECT_EQ(AudioFileTypeByFilename("/music/Song.FLAC"), AudioFileTypeFLAC);
    EXPECT_EQ(AudioFileTypeByFilename("/music/archive.tar.mp3"), AudioFileTypeMP3);
    // The dot belongs to the directory, so only the last path component may supply the extension.
    EXPECT_EQ(AudioFileTypeByFilename("/music.d/noextension"), AudioFileTypeUnknown);
    EXPECT_EQ(AudioFileTypeByFilename("/projects/Take.mrv"), AudioFileTypeWaveDocument);
    EXPECT_EQ(AudioFileTypeByFilename(""), AudioFileTypeUnknown);
}
