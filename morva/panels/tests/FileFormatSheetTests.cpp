/*
 * Checks how the export format sheet chooses, offers, remembers and restores audio settings. A
 * sheet is built from a file type, the document's format and a defaults store, then driven through
 * its combo boxes and button handlers as a user would, and read back through audioFormat() and
 * fileFlags(). Confirming writes the choices under a key that belongs to the file type, and a
 * later sheet built on that store with restore on starts from them. Cancelling returns to the last
 * confirmed choices. Remembered values that the sheet has no row for must not reach the result.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "morva/panels/NRFileFormatConfigController.h"

#include <QComboBox>
#include <QDialog>

using namespace panels::test;
using vesk::AudioFileType;
using vesk::AudioFormat;

namespace {

class FileFormatSheet : public DefaultsTest {
protected:
    // Builds a sheet over the fixture's own defaults unless a store is passed, which lets a test
    // reopen a sheet on the settings of a later start. AudioFormat is rate, channels, bytes per
    // sample, so the default source is 44100 Hz stereo at 32 bit.
    std::unique_ptr<NRFileFormatConfigController> sheet(AudioFileType type,
                                                        AudioFormat source = {44100, 2, 4},
                                                        bool restore = true, bool isFloat = true,
                                                        foundation::UserDefaults* store = nullptr) {
        return std::make_unique<NRFileFormatConfigController>(type, source, restore, isFloat,
                                                              store ? *store : *m_defaults, nullptr);
    }
};

TEST_F(FileFormatSheet, PreselectsPerTypeFromTheSource) {
    struct Case {
        const char* name;
        AudioFileType type;
        AudioFormat source;
        bool isFloat;
        // Length of the rate list, which shows whether the document's rate was added as an extra
        // row: WAVE has 12 rows at 48000 Hz but 13 at 12000 Hz.
        size_t rateCount;
        // What the sheet should preselect, with the depth in bytes. It differs from the source
        // where the type can't hold it: FLAC turns 4 bytes into 3, and MP3 turns six channels into
        // two.
        AudioFormat expected;
        int bitRate; // what fileFlags carries
        bool sampleFormatShown;
        bool floatSamples;
    };
    // Nearest is by distance in Hz: for MP3 at 37800, 32000 is 5800 away and 44100 is 6300 away,
    // so 32000 wins. Apple Lossless goes to 3 bytes even from a 2 byte source, so its depth isn't
    // simply copied or capped.
    const Case cases[] = {
        // The lossy kinds keep the document's rate where they can state it, else take the nearest.
        {"MP3", vesk::AudioFileTypeMP3, {44100, 2, 4}, true, 9, {44100, 2, 2}, 192, false, true},
        {"MP3 at 96000 Hz", vesk::AudioFileTypeMP3, {96000, 2, 4}, true, 9, {48000, 2, 2}, 192, false, true},
        {"MP3 at 37800 Hz", vesk::AudioFileTypeMP3, {37800, 1, 2}, true, 9, {32000, 1, 2}, 192, false, true},
        {"AAC in MPEG-4", vesk::AudioFileTypeM4A, {44100, 1, 4}, true, 9, {44100, 1, 2}, 0, false, true},
        {"AAC in MPEG-4 at 12000 Hz",
         vesk::AudioFileTypeM4A,
         {12000, 2, 4},
         true,
         9,
         {12000, 2, 2},
         0,
         false,
         true},
        // Vorbis keeps the document's rate, which it is offered when no row holds it.
        {"Ogg Vorbis", vesk::AudioFileTypeOGG, {22050, 2, 2}, false, 12, {22050, 2, 2}, 0, false, true},
        {"Ogg Vorbis at 96000 Hz",
         vesk::AudioFileTypeOGG,
         {96000, 1, 3},
         false,
         12,
         {96000, 1, 2},
         0,
         false,
         true},
        {"Ogg Vorbis at 12000 Hz",
         vesk::AudioFileTypeOGG,
         {12000, 2, 2},
         false,
         13,
         {12000, 2, 2},
         0,
         false,
         true},
        {"Apple Lossless",
         vesk::AudioFileTypeAppleLossless,
         {96000, 2, 2},
         true,
         12,
         {96000, 2, 3},
         0,
         false,
         true},
        {"FLAC from float", vesk::AudioFileTypeFLAC, {44100, 2, 4}, true, 12, {44100, 2, 3}, 0, false, true},
        // Every lossless kind takes any rate: the document's is offered where no row holds it.
        {"WAVE at 12000 Hz", vesk::AudioFileTypeWAV, {12000, 2, 2}, true, 13, {12000, 2, 2}, 0, true, true},
        {"WAVE at 37800 Hz", vesk::AudioFileTypeWAV, {37800, 1, 3}, true, 13, {37800, 1, 3}, 0, true, true},
        {"FLAC at 24000 Hz", vesk::AudioFileTypeFLAC, {24000, 2, 4}, true, 13, {24000, 2, 3}, 0, false, true},
        {"Apple Lossless at 32000 Hz",
         vesk::AudioFileTypeAppleLossless,
         {32000, 2, 2},
         true,
         13,
         {32000, 2, 3},
         0,
         false,
         true},
        {"CAF at 12000 Hz", vesk::AudioFileTypeCAF, {12000, 1, 2}, true, 13, {12000, 1, 2}, 0, false, true},
        {"AIFF at 24000 Hz", vesk::AudioFileTypeAIFF, {24000, 2, 3}, true, 13, {24000, 2, 3}, 0, false, true},
        {"WAVE of 6 channels", vesk::AudioFileTypeWAV, {48000, 6, 3}, true, 12, {48000, 6, 3}, 0, true, true},
        {"MP3 of 6 channels",
         vesk::AudioFileTypeMP3,
         {48000, 6, 3},
         true,
         9,
         {48000, 2, 2},
         192,
         false,
         true},
        {"WAVE from integers",
         vesk::AudioFileTypeWAV,
         {44100, 2, 4},
         false,
         12,
         {44100, 2, 4},
         0,
         true,
         false},
        {"AIFF", vesk::AudioFileTypeAIFF, {176400, 1, 1}, true, 12, {176400, 1, 1}, 0, false, true},
        {"CAF of 6 channels", vesk::AudioFileTypeCAF, {44100, 6, 4}, true, 12, {44100, 6, 4}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restore is requested although nothing in this test confirms a sheet or stores a value,
        // so the expected selections come from the type and the source alone.
        auto made = sheet(c.type, c.source, true, c.isFloat);
        EXPECT_EQ(made->sampleRates().size(), c.rateCount);
        EXPECT_EQ(made->audioFormat(), c.expected);
        const auto flags = made->fileFlags();
        EXPECT_EQ(flags.bitrate, c.bitRate);
        EXPECT_EQ(made->isBitRateVisible(), c.type == vesk::AudioFileTypeMP3);
        EXPECT_EQ(made->isSampleFormatVisible(), c.sampleFormatShown);
        // An integer source gives integer samples only where the choice is shown. The Ogg Vorbis
        // rows also come from integers, yet expect true because their sheet has no such choice.
        EXPECT_EQ(flags.floatSamples, c.floatSamples);
        EXPECT_EQ(flags.useAppleLossless, c.type == vesk::AudioFileTypeAppleLossless);
        EXPECT_FALSE(flags.writeMetadata);
        EXPECT_EQ(made->fileTypeLabel->title().toStdString(), vesk::AudioFileTypeName(c.type));
        // Mono and stereo always; the source's own count where the type holds it.
        const int rows = c.source.channelCount > 2 && c.expected.channelCount > 2 ? 3 : 2;
        ASSERT_EQ(made->channelLayoutBox->count(), rows);
        EXPECT_EQ(made->channelLayoutBox->itemText(1), "Stereo");
        if (rows == 3) {
            EXPECT_EQ(made->channelLayoutBox->itemText(2), "6 Channels");
        }
    }
}

// Depths here are in bits, while AudioFormat counts bytes. The lists also explain the
// preselection: a 32 bit source lands on 24 for FLAC, whose list ends there, and on 16 for MP3,
// which has no other row.
TEST_F(FileFormatSheet, OffersEachWritersDepths) {
    EXPECT_EQ(sheet(vesk::AudioFileTypeMP3)->bitDepths(), (std::vector<int>{16}));
    EXPECT_EQ(sheet(vesk::AudioFileTypeFLAC)->bitDepths(), (std::vector<int>{8, 16, 24}));
    EXPECT_EQ(sheet(vesk::AudioFileTypeWAV)->bitDepths(), (std::vector<int>{16, 24, 32}));
    EXPECT_EQ(sheet(vesk::AudioFileTypeAIFF)->bitDepths(), (std::vector<int>{8, 16, 24, 32}));
    const auto mp3 = sheet(vesk::AudioFileTypeMP3);
    EXPECT_EQ(mp3->bitRateBox->currentText(), "192 kbps");
    EXPECT_EQ(mp3->sampleRateBox->itemText(2), "12000 Hz");
    EXPECT_EQ(mp3->bitDepthBox->itemText(0), "16 Bit");
}

TEST_F(FileFormatSheet, WaveDepthDecidesTheSampleFormatChoice) {
    // The source is 16 bit, so the visible choice at opening doesn't come from the depth. The
    // depth rule takes effect once bitDepthDidChange() runs.
    auto wave = sheet(vesk::AudioFileTypeWAV, {44100, 2, 2});
    EXPECT_TRUE(wave->isSampleFormatVisible()) << "a WAVE sheet opens with the choice whatever the depth";
    wave->bitDepthBox->setCurrentIndex(wave->indexForBitDepth(32));
    // Called by hand after the row is set, so the test doesn't depend on the box's signal reaching
    // the handler.
    wave->bitDepthDidChange();
    ASSERT_TRUE(wave->isSampleFormatVisible());
    EXPECT_EQ(wave->sampleFormatBox->itemText(0), NRFileFormatConfigController::kFloatFormatText);
    wave->sampleFormatBox->setCurrentIndex(1);
    EXPECT_FALSE(wave->fileFlags().floatSamples) << "32 bit Integer";
    // The integer row was the last one picked, so this shows that a hidden choice is not read from
    // that earlier pick.
    wave->bitDepthBox->setCurrentIndex(wave->indexForBitDepth(24));
    wave->bitDepthDidChange();
    EXPECT_FALSE(wave->isSampleFormatVisible());
    EXPECT_TRUE(wave->fileFlags().floatSamples) << "a hidden choice means float samples";
    EXPECT_EQ(wave->audioFormat().bytePerSample, 3);
}

TEST_F(FileFormatSheet, OKRemembersPerTypeUnderItsKeyForTheNextStart) {
    auto mp3 = sheet(vesk::AudioFileTypeMP3);
    mp3->sampleRateBox->setCurrentIndex(mp3->indexForSampleRate(22050));
    // Row 0 is mono, which is stored below as a channel count of 1 and not as a row index.
    mp3->channelLayoutBox->setCurrentIndex(0);
    mp3->bitRateBox->setCurrentIndex(mp3->indexForBitRate(320));
    mp3->onOKButton();
    EXPECT_FALSE(mp3->hasBeenCancelled());
    // A second type is confirmed before the store is reopened, so the checks below can tell
    // whether the two types overwrite each other.
    auto wave = sheet(vesk::AudioFileTypeWAV, {44100, 2, 4}, true, true);
    wave->sampleFormatBox->setCurrentIndex(1);
    wave->onOKButton();

    const auto next = m_private.nextStart();
    // The key is spelled out rather than taken from userDefaultsKey(), so a change to the key's
    // form fails here instead of silently losing settings users have already saved.
    const auto stored = next->objectForKey("org.morva.NRFileFormatConfigController.hash_00 00 00 08");
    // Stops the test here if the entry is missing or of another kind, since the next line
    // dereferences it.
    ASSERT_TRUE(stored && stored->dictionary());
    const auto& entries = *stored->dictionary();
    EXPECT_EQ(entries.at("format_sampleRate").toInt64(), 22050);
    EXPECT_EQ(entries.at("format_channelCount").toInt64(), 1);
    EXPECT_EQ(entries.at("format_bytePerSample").toInt64(), 2);
    EXPECT_EQ(entries.at("flags_bitRate").toInt64(), 320);
    EXPECT_FALSE(entries.contains("flags_sampleFormat")) << "MP3 has no sample-format choice";

    auto remembered = sheet(vesk::AudioFileTypeMP3, {44100, 2, 4}, true, true, next.get());
    EXPECT_EQ(remembered->audioFormat(), (AudioFormat{22050, 1, 2}));
    EXPECT_EQ(remembered->fileFlags().bitrate, 320);
    // The source is float, so false can only come from the remembered integer row: a stored choice
    // outranks the document's.
    EXPECT_FALSE(
        sheet(vesk::AudioFileTypeWAV, {44100, 2, 4}, true, true, next.get())->fileFlags().floatSamples);
    EXPECT_EQ(sheet(vesk::AudioFileTypeM4A, {44100, 2, 4}, true, true, next.get())->audioFormat().sampleRate,
              44100)
        << "AAC keeps its own settings";
    // Same store and type as the sheet that came back at 22050 Hz; only the restore argument
    // differs.
    EXPECT_EQ(sheet(vesk::AudioFileTypeMP3, {44100, 2, 4}, false, true, next.get())->audioFormat().sampleRate,
              44100)
        << "without the request the defaults stay";
}

TEST_F(FileFormatSheet, RememberedValuesOutsideTheListsFallBack) {
    // Each entry is judged by itself: the rate is refused while the 3 bytes beside it are
    // accepted, giving 24 bit at the document's 44100 Hz. A remembered rate, unlike the
    // document's, doesn't get a row added for it.
    m_defaults->setObjectForKey(foundation::PlistValue::Dictionary{{"format_sampleRate", 12345.9},
                                                                   {"format_bytePerSample", int64_t(3)},
                                                                   {"flags_sampleFormat", int64_t(7)}},
                                NRFileFormatConfigController::userDefaultsKey(vesk::AudioFileTypeWAV));
    // The source is integer, so the float result below shows that an invalid row falls to row 0
    // and not back to the document's own sample format.
    auto wave = sheet(vesk::AudioFileTypeWAV, {44100, 2, 4}, true, false);
    EXPECT_EQ(wave->audioFormat(), (AudioFormat{44100, 2, 3}))
        << "a rate the list lacks and absent channels keep the document's";
    EXPECT_TRUE(wave->fileFlags().floatSamples) << "row 7 does not exist: row 0";

    m_defaults->setObjectForKey(foundation::PlistValue::Dictionary{{"format_channelCount", int64_t(6)}},
                                NRFileFormatConfigController::userDefaultsKey(vesk::AudioFileTypeCAF));
    EXPECT_EQ(sheet(vesk::AudioFileTypeCAF, {44100, 2, 4}, true, false)->audioFormat().channelCount, 2)
        << "six channels remembered from another document: a stereo one stays stereo";

    // A value of the wrong kind counts as nothing remembered, leaving the usual FLAC preselection
    // of 3 bytes from a 4 byte source.
    m_defaults->setObjectForKey(std::string("not a dictionary"),
                                NRFileFormatConfigController::userDefaultsKey(vesk::AudioFileTypeFLAC));
    EXPECT_EQ(sheet(vesk::AudioFileTypeFLAC)->audioFormat(), (AudioFormat{44100, 2, 3}));
}

TEST_F(FileFormatSheet, CancelPutsBackTheSelectionsAndStoresNothing) {
    auto mp3 = sheet(vesk::AudioFileTypeMP3);
    int ended = -1;
    mp3->beginSheet([&](int code) { ended = code; });
    mp3->sampleRateBox->setCurrentIndex(mp3->indexForSampleRate(8000));
    mp3->bitRateBox->setCurrentIndex(0);
    mp3->onCanelButton();
    // Checked straight after the handler, so the callback must have run by the time
    // onCanelButton() returns.
    EXPECT_EQ(ended, NRFileFormatConfigController::kResponseCancel);
    EXPECT_TRUE(mp3->hasBeenCancelled());
    EXPECT_EQ(mp3->audioFormat(), (AudioFormat{44100, 2, 2}));
    EXPECT_EQ(mp3->fileFlags().bitrate, 192);
    EXPECT_FALSE(
        m_defaults->objectForKey(NRFileFormatConfigController::userDefaultsKey(vesk::AudioFileTypeMP3)));

    // The same sheet is opened again, and confirming moves the point that a later cancel returns
    // to from 44100 to 32000 Hz.
    mp3->beginSheet([&](int code) { ended = code; });
    mp3->sampleRateBox->setCurrentIndex(mp3->indexForSampleRate(32000));
    mp3->onOKButton();
    EXPECT_EQ(ended, NRFileFormatConfigController::kResponseOK);
    mp3->beginSheet([](int) {});
    mp3->sampleRateBox->setCurrentIndex(0);
    // Closes through the dialog itself, the path QDialog takes for Escape, rather than through the
    // sheet's button handler. Both must put the selections back.
    mp3->window()->reject();
    EXPECT_EQ(mp3->audioFormat().sampleRate, 32000) << "Escape cancels back to the last confirmed choice";
}

TEST_F(FileFormatSheet, EverySheetShowsItsTypeAndTheRowsOfItsTypeOnTheBackground) {
    for (const AudioFileType type :
         {vesk::AudioFileTypeMP3, vesk::AudioFileTypeM4A, vesk::AudioFileTypeOGG, vesk::AudioFileTypeFLAC,
          vesk::AudioFileTypeAppleLossless, vesk::AudioFileTypeWAV, vesk::AudioFileTypeAIFF,
          vesk::AudioFileTypeCAF}) {
        SCOPED_TRACE(vesk::AudioFileTypeName(type));
        auto made = sheet(type);
        made->window()->show();
        // The last two characters of the type's hash go into the snapshot's name to tell the types
        // apart.
        const QImage image = checkedWindowSnapshot(
            *made->window(), QStringLiteral("format-sheet-%1")
                                 .arg(QString::fromStdString(vesk::AudioFileTypeHash(type)).right(2)));
        // Only MP3 has a bit rate and only WAVE a sample format; the fourth row holds either or nothing.
        EXPECT_EQ(made->bitRateBox->isVisibleTo(made->window()), type == vesk::AudioFileTypeMP3);
        EXPECT_EQ(made->sampleFormatBox->isVisibleTo(made->window()), type == vesk::AudioFileTypeWAV);
        // The commonest colour of the whole picture stands for the background, so the controls
        // drawn on it don't disturb the comparison.
        const QColor background = commonColour(image, image.rect()),
                     wanted = NRUIColor::uiBackgroundColorWithLevel(0).toQColor();
        // The channel differences are added up, so being off by one in red, green and blue still
        // passes with 3, while a shift of 4 in one channel fails.
        EXPECT_LE(std::abs(background.red() - wanted.red()) + std::abs(background.green() - wanted.green()) +
                      std::abs(background.blue() - wanted.blue()),
                  3)
            << background.name().toStdString();
        made->window()->hide();
    }
}

} // namespace
