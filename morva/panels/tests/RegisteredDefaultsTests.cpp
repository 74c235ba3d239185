/*
 * Pins down what the defaults store answers when nothing has been saved, when something has, and
 * when the file on disk is broken. A table of keys, kinds and values is compared with the
 * registered set, then saved values are followed through the file into a second store that plays
 * the next start. The store comes from the shared fixture, except in the damaged-file test, which
 * opens a new one on the same path. Queued work is pumped before the file is looked for.
 */
#include "PanelTestSupport.h"

#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/RegisteredDefaults.h"
#include "morva/panels/ZBSettingsWindowController.h"
#include "testsupport/TempDir.h"

#include <filesystem>

using namespace panels::test;
using foundation::PlistValue;

namespace {

enum class Kind { Float, Integer, Boolean, String };

struct RegisteredDefault {
    const char* key;
    Kind kind;
    // The literal's C++ type decides what is held: 1.0 makes a real, 0 an integer and true a
    // boolean. A new row needs its literal written in the form that matches its Kind.
    PlistValue value;
};

// Written out from the product's table, independently of the code that registers it.
const RegisteredDefault kTable[] = {
    {"ZBSilenceGeneratorPanelController.duration", Kind::Float, 1.0},
    {"ZBSilenceGeneratorPanelController.writeMode", Kind::Integer, 0},
    {"ZBSilenceGeneratorPanelController.locationMode", Kind::Integer, 0},
    {"ZBSineWaveGeneratorPanelController.duration", Kind::Float, 1.0},
    {"ZBSineWaveGeneratorPanelController.frequency", Kind::Float, 50.0},
    {"ZBSineWaveGeneratorPanelController.amplitude", Kind::Float, -3.0},
    {"ZBSineWaveGeneratorPanelController.writeMode", Kind::Integer, 0},
    {"ZBSineWaveGeneratorPanelController.locationMode", Kind::Integer, 0},
    {"OutputMixer.gain", Kind::Float, 1.0},
    {"ZBNormalizePanel.level", Kind::Float, 0.0},
    {"ZBAmplifyPanel.gain", Kind::Float, 0.0},
    {"ColorSchemeName", Kind::String, "Default"},
    {"export.last_export_metadata", Kind::Boolean, true},
    {"export.last_show_file_in_finder", Kind::Boolean, true},
    {"export.last_include_track_numbers", Kind::Boolean, true},
    {"documentFormat.sampleRate", Kind::Integer, 44100},
    {"documentFormat.bitDepth", Kind::Integer, 16},
    {"documentFormat.channelCount", Kind::Integer, 2},
    {"custom_documentFormat.sampleRate", Kind::Integer, 44100},
    {"custom_documentFormat.bitDepth", Kind::Integer, 16},
    {"custom_documentFormat.channelCount", Kind::Integer, 2},
    {"showFeedbackButton", Kind::Boolean, true},
    {"waveView.refreshInterval", Kind::Integer, 60},
    {"waveViewUpdateDuringRecording", Kind::Boolean, true},
    {"customLocationPanel_timeval", Kind::Integer, 0},
    {"customLocationPanel_idx", Kind::Integer, 0},
    {"customRangePanel_begin_timeval", Kind::Integer, 0},
    {"customRangePanel_begin_idx", Kind::Integer, 0},
    {"customRangePanel_end_timeval", Kind::Integer, 0},
    {"customRangePanel_end_idx", Kind::Integer, 0},
    {"ShowSplashScreen", Kind::Boolean, true},
};

// Asks the value which type it holds and converts nothing.
bool hasKind(const PlistValue& value, Kind kind) {
    switch (kind) {
    case Kind::Float:
        return value.isReal();
    case Kind::Integer:
        return value.isInteger();
    case Kind::Boolean:
        return value.isBool();
    case Kind::String:
        return value.isString();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return false;
}

using RegisteredDefaults = DefaultsTest;

TEST_F(RegisteredDefaults, EveryKeyAnswersItsTypeAndValueWithNothingWritten) {
    // The loop finds table keys that are not registered; the equal sizes rule out the opposite, a
    // registered key that the table lacks.
    EXPECT_EQ(morvaRegisteredDefaults().size(), std::size(kTable));
    for (const auto& entry : kTable) {
        SCOPED_TRACE(entry.key);
        const auto value = m_defaults->objectForKey(entry.key);
        // Ends the test on a missing key, since the next lines dereference the value.
        ASSERT_TRUE(value);
        EXPECT_TRUE(hasKind(*value, entry.kind));
        EXPECT_EQ(*value, entry.value);
    }
    // Registering must leave the disk alone: even after the queued work and an explicit
    // synchronize there is no file, so a registered value is not frozen into the user's settings.
    pumpMainQueue();
    EXPECT_TRUE(m_defaults->synchronize());
    EXPECT_FALSE(std::filesystem::exists(m_private.plistPath()));
}

TEST_F(RegisteredDefaults, StoredValuesTakePrecedenceAndReadBackTypedAtTheNextStart) {
    // An integer setting written as a real, a float setting written as an integer.
    m_defaults->setDoubleForKey(48000.0, MorvaDefaultsKeys::kDocumentSampleRate);
    // The typed reads convert between number kinds: 3 comes back as 3.0f, just as the real 48000.0
    // above comes back as the integer 48000.
    m_defaults->setIntegerForKey(3, MorvaDefaultsKeys::kSineGeneratorDuration);
    m_defaults->setBoolForKey(false, MorvaDefaultsKeys::kShowSplashScreen);
    pumpMainQueue();
    ASSERT_TRUE(std::filesystem::exists(m_private.plistPath()));

    const auto next = m_private.nextStart();
    EXPECT_EQ(next->integerForKey(MorvaDefaultsKeys::kDocumentSampleRate), 48000);
    EXPECT_FLOAT_EQ(next->floatForKey(MorvaDefaultsKeys::kSineGeneratorDuration), 3.0f);
    EXPECT_FALSE(next->boolForKey(MorvaDefaultsKeys::kShowSplashScreen));
    // This key was not stored, so the answer shows that the next start has its registered defaults
    // beside the values loaded from the file.
    EXPECT_EQ(next->integerForKey(MorvaDefaultsKeys::kDocumentBitDepth), 16);
}

TEST_F(RegisteredDefaults, ADamagedFileGivesTheRegisteredDefaults) {
    // The XML breaks off inside a key, before a single entry is complete.
    testsupport::TempDir::writeAll(m_private.plistPath(), "<?xml version=\"1.0\"?><plist><dict><key>");
    // Opened after the damage is done, because the fixture's own store was made before it.
    foundation::UserDefaults store(m_private.plistPath());
    // The controller is a temporary. What it registers stays with the store, and the reads below
    // rely on that.
    ZBSettingsWindowController(store).registerDefaults();
    EXPECT_EQ(store.integerForKey(MorvaDefaultsKeys::kWaveViewRefreshInterval), 60);
    EXPECT_EQ(store.stringForKey(MorvaDefaultsKeys::kColorSchemeName), "Default");
    EXPECT_EQ(ZBSettingsWindowController(store).defaultAudioFormat(), (vesk::AudioFormat{44100, 2, 2}));
}

// The same controller is asked before and after the changes, so it must put the format together
// from the store at each call and not keep one from its construction. Bits become bytes: 24 / 8 =
// 3.
TEST_F(RegisteredDefaults, DefaultAudioFormatReadsTheThreeDocumentKeys) {
    ZBSettingsWindowController settings(*m_defaults);
    EXPECT_EQ(settings.defaultAudioFormat(), (vesk::AudioFormat{44100, 2, 2}));
    m_defaults->setIntegerForKey(96000, MorvaDefaultsKeys::kDocumentSampleRate);
    m_defaults->setIntegerForKey(1, MorvaDefaultsKeys::kDocumentChannelCount);
    m_defaults->setIntegerForKey(24, MorvaDefaultsKeys::kDocumentBitDepth);
    EXPECT_EQ(settings.defaultAudioFormat(), (vesk::AudioFormat{96000, 1, 3}));
}

} // namespace
