/*
 * Builds a sheet of combo boxes for one export file type and turns the selected rows into an audio
 * format and writer flags. The constructor works out the offered values from the type and the
 * source format, and loadWindow fills the boxes in the same order, so a row number is also an
 * index into the matching list. Type defaults are selected first, then remembered values are laid
 * over them. Each showing starts with a snapshot of the rows: OK saves the current selections,
 * Cancel puts the snapshot back, and both finish through end, which hands the code to the
 * completion.
 */
#include "morva/panels/NRFileFormatConfigController.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "morva/panels/ExportPanelFormat.h"
#include "morva/panels/PanelForm.h"

#include <QComboBox>
#include <QDialog>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 250;

// Entries of the dictionary stored under userDefaultsKey. Changing one of these strings makes the
// value saved under the old string unreachable.
const char* const kSampleRateKey = "format_sampleRate";
const char* const kChannelCountKey = "format_channelCount";
// Holds bytes, not bits: a 24-bit choice is stored as 3.
const char* const kBytePerSampleKey = "format_bytePerSample";
const char* const kBitRateKey = "flags_bitRate";
// Holds the row of the sample format box, 0 for float and 1 for integer, unlike the other entries,
// which hold real values.
const char* const kSampleFormatKey = "flags_sampleFormat";

bool usesLossyRates(vesk::AudioFileType type) {
    return type == vesk::AudioFileTypeMP3 || type == vesk::AudioFileTypeM4A;
}

// MP3 and M4A get a fixed list that ends at 48000. For other types a 12000 Hz source is inserted
// between 11025 and 16000, which keeps the list ascending; a rate already listed is not added
// twice, and a rate of zero or below adds nothing.
std::vector<int> sampleRatesFor(vesk::AudioFileType type, const vesk::AudioFormat& source) {
    if (usesLossyRates(type)) return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    std::vector<int> rates{8000,  11025, 16000,  22050,  44100,  48000,
                           88200, 96000, 176400, 192000, 352800, 384000};
    // Every other writer takes any rate, so the document's own is offered among the others: a
    // document at 12 or 37.8 kHz is never written at another rate the user did not pick.
    if (const int own = int(source.sampleRate);
        own > 0 && std::find(rates.begin(), rates.end(), own) == rates.end())
        rates.insert(std::upper_bound(rates.begin(), rates.end(), own), own);
    return rates;
}

// The offered rate nearest to the document's, which the encoder would convert to anyway; 48000
// without a document rate.
int nearestRate(const std::vector<int>& rates, int rate) {
    // 48000 is in both lists of sampleRatesFor, so the fallback can always be selected.
    if (rate <= 0) return 48000;
    // With the MP3 list, 96000 gives 48000, and 37800 gives 32000 (5800 away) rather than 44100
    // (6300 away). On a tie the earlier, lower rate wins: 28000 gives 24000.
    return *std::min_element(rates.begin(), rates.end(),
                             [rate](int a, int b) { return std::abs(a - rate) < std::abs(b - rate); });
}

// A depth missing here can't be selected: indexIn then answers row 0, so an 8-bit source exported
// as WAV starts at 16 bit.
std::vector<int> bitDepthsFor(vesk::AudioFileType type) {
    switch (type) {
    case vesk::AudioFileTypeWAV:
        return {16, 24, 32};
    case vesk::AudioFileTypeMP3:
        return {16};
    case vesk::AudioFileTypeFLAC:
        return {8, 16, 24};
    default:
        return {8, 16, 24, 32};
    }
}

// Mono and stereo always; a source with more channels than that also gets its own count where the
// type's writer can store it.
std::vector<int> channelLayoutsFor(vesk::AudioFileType type, const vesk::AudioFormat& source) {
    // Six source channels give 1, 2, 6 if the writer can store six, and just 1, 2 if its maximum
    // is lower.
    std::vector<int> layouts{1, 2};
    if (source.channelCount > 2 && source.channelCount <= vesk::AudioFileWriter::maximumChannelCount(type))
        layouts.push_back(source.channelCount);
    // The largest count must stay last, because selectDefaultPositions reads back() as the upper
    // limit.
    return layouts;
}

// Gives one text per value in the same order, which keeps box rows and list indexes aligned.
QStringList rowTexts(const std::vector<int>& values, const QString& format) {
    QStringList texts;
    for (const int value : values)
        texts << format.arg(value);
    return texts;
}

// A row of the box, or row 0 for one the box does not have.
void selectRow(QComboBox& box, int64_t row) {
    // The row stays 64 bits wide until it has been checked, so a huge stored number leads to row 0
    // instead of being cut down to some other row.
    if (box.count() == 0) return;
    box.setCurrentIndex(row >= 0 && row < box.count() ? int(row) : 0);
}

} // namespace

NRFileFormatConfigController::NRFileFormatConfigController(vesk::AudioFileType fileType,
                                                           const vesk::AudioFormat& sourceAudioFormat,
                                                           bool tryToRestoreFormatFromUserDefaults,
                                                           bool isIEEEFloatSampleType,
                                                           foundation::UserDefaults& defaults,
                                                           QWidget* parentWindow)
    : m_fileType(fileType), m_sourceAudioFormat(sourceAudioFormat),
      m_sampleRates(sampleRatesFor(fileType, sourceAudioFormat)),
      m_bitDepths(bitDepthsFor(fileType)), m_bitRates{64, 128, 192, 256, 320},
      m_channelLayouts(channelLayoutsFor(fileType, sourceAudioFormat)),
      m_tryToRestoreFormat(tryToRestoreFormatFromUserDefaults),
      m_isIEEEFloatSampleType(isIEEEFloatSampleType), m_defaults(defaults) {
    // Both actions are registered before loadWindow adds the OK and Cancel buttons. loadWindow
    // comes last because it fills the boxes from the lists initialized above.
    respondTo("ok:", [this](QObject*) { onOKButton(); });
    respondTo("cancelOperation:", [this](QObject*) { onCanelButton(); });
    loadWindow(parentWindow);
}

NRFileFormatConfigController::~NRFileFormatConfigController() {
    // The parent window may already have destroyed the dialog. m_window is a QPointer and is null
    // by then, so the delete does nothing.
    delete m_window;
}

// Each type's hash ends its key, so settings remembered for MP3 don't replace those for WAV.
std::string NRFileFormatConfigController::userDefaultsKey(vesk::AudioFileType fileType) {
    return "org.morva.NRFileFormatConfigController.hash_" + vesk::AudioFileTypeHash(fileType);
}

// A missing value gives 0, the same answer as a match in the first row. Callers that must tell the
// two apart check the list first, as selectUserSavedPositions does for rates and channels.
int NRFileFormatConfigController::indexIn(const std::vector<int>& list, int value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? 0 : int(found - list.begin());
}

void NRFileFormatConfigController::loadWindow(QWidget* parentWindow) {
    // Escape and the close box reject the dialog, which is the sheet's Cancel.
    m_window = new QDialog(parentWindow);
    m_window->setWindowModality(Qt::WindowModal);
    m_window->setWindowTitle(QStringLiteral("File Format"));
    m_window->setFixedSize(kWidth, kHeight);
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, NRUIColor::uiBackgroundColorWithLevel(0).toQColor());
    m_window->setPalette(palette);
    // A rejection counts as Cancel only while a completion is waiting. end empties m_didEnd, so a
    // sheet that has already ended isn't cancelled again.
    QObject::connect(m_window, &QDialog::rejected, this, [this] {
        if (m_didEnd) onCanelButton();
    });

    QWidget& form = *m_window;
    // The box spans 132 to 324 of the 340 wide window, leaving 16 on the right, the same margin
    // the labels have on the left.
    const double labelX = 16, labelWidth = 110, boxX = 132, boxWidth = kWidth - 148;
    // y falls as the row number grows: row 0 is at 202, row 1 at 170 and row 4 at 74.
    auto rowY = [](int row) { return kHeight - 48.0 - row * 32; };
    fileTypeLabel = addFormLabel(form, QRectF(labelX, rowY(0) + 6, kWidth - 32, 20),
                                 QString::fromStdString(vesk::AudioFileTypeName(m_fileType)), false);
    auto addRow = [&](int row, const QString& title, NRUILabel** label) {
        NRUILabel* made = addFormLabel(form, QRectF(labelX, rowY(row), labelWidth, 22), title);
        if (label) *label = made;
        return addFormComboBox(form, QRectF(boxX, rowY(row), boxWidth, 22), false);
    };
    sampleRateBox = addRow(1, QStringLiteral("Sample Rate:"), nullptr);
    channelLayoutBox = addRow(2, QStringLiteral("Channels:"), nullptr);
    bitDepthBox = addRow(3, QStringLiteral("Bit Depth:"), nullptr);
    // Sample format and bit rate share row 4. They don't collide because the first shows only for
    // WAV and the second only for MP3.
    sampleFormatBox = addRow(4, QStringLiteral("Sample Format:"), &sampleFormatLabel);
    bitRateBox = addRow(4, QStringLiteral("Bit Rate:"), &bitRateLabel);
    addOkAndCancelButtons(form, this);

    sampleRateBox->addItems(rowTexts(m_sampleRates, QStringLiteral("%1 Hz")));
    for (const int channels : m_channelLayouts)
        channelLayoutBox->addItem(channelCountText(channels));
    bitDepthBox->addItems(rowTexts(m_bitDepths, QStringLiteral("%1 Bit")));
    bitRateBox->addItems(rowTexts(m_bitRates, QStringLiteral("%1 kbps")));
    const bool hasBitRate = m_fileType == vesk::AudioFileTypeMP3;
    bitRateBox->setVisible(hasBitRate);
    bitRateLabel->setVisible(hasBitRate);
    // The order is fixed: fileFlags, selectDefaultPositions and the remembered row all take row 0
    // as float and row 1 as integer.
    sampleFormatBox->addItems({kFloatFormatText, kIntegerFormatText});
    setSampleFormatVisible(m_fileType == vesk::AudioFileTypeWAV);

    // The defaults go first so that an entry missing from the remembered settings leaves a
    // sensible selection in its box.
    selectDefaultPositions();
    if (m_tryToRestoreFormat) selectUserSavedPositions();
    // Only a depth the user picks changes what the sheet shows, never one it selects itself.
    QObject::connect(bitDepthBox, &QComboBox::activated, this, [this] { bitDepthDidChange(); });
}

void NRFileFormatConfigController::selectDefaultPositions() {
    // This is the same conversion to int as in sampleRatesFor, so a source rate that was added to
    // the list is found again here.
    const int sourceRate = int(m_sourceAudioFormat.sampleRate);
    const int sourceDepth = m_sourceAudioFormat.bytePerSample * 8;
    // More channels than the type can store are mixed down to two; Mono would lose more.
    channelLayoutBox->setCurrentIndex(
        indexForChannelCount(std::min(m_sourceAudioFormat.channelCount, m_channelLayouts.back())));
    switch (m_fileType) {
    case vesk::AudioFileTypeAAC:
    case vesk::AudioFileTypeM4A:
    case vesk::AudioFileTypeMP3:
        // The document's rate where the encoder can state it, else the nearest one it can.
        sampleRateBox->setCurrentIndex(indexForSampleRate(nearestRate(m_sampleRates, sourceRate)));
        bitDepthBox->setCurrentIndex(indexForBitDepth(16));
        // The row is set even where the bit rate box is hidden, as for M4A; fileFlags then reports
        // 0 instead of this value.
        bitRateBox->setCurrentIndex(indexForBitRate(192));
        break;
    case vesk::AudioFileTypeOGG:
        sampleRateBox->setCurrentIndex(indexForSampleRate(sourceRate));
        bitDepthBox->setCurrentIndex(indexForBitDepth(16));
        bitRateBox->setCurrentIndex(indexForBitRate(192));
        break;
    case vesk::AudioFileTypeFLAC:
    case vesk::AudioFileTypeAppleLossless:
        sampleRateBox->setCurrentIndex(indexForSampleRate(sourceRate));
        // The lossless types start at 24 bit whatever the source depth is.
        bitDepthBox->setCurrentIndex(indexForBitDepth(24));
        break;
    default:
        sampleRateBox->setCurrentIndex(indexForSampleRate(sourceRate));
        // The remaining types, WAV among them, follow the source: 3 bytes per sample select 24
        // bit.
        bitDepthBox->setCurrentIndex(indexForBitDepth(sourceDepth));
        break;
    }
    sampleFormatBox->setCurrentIndex(m_isIEEEFloatSampleType ? 0 : 1);
}

void NRFileFormatConfigController::selectUserSavedPositions() {
    // Keep stored in scope while dictionary is in use, since the pointer is obtained from it. With
    // nothing stored, or something other than a dictionary, the defaults stay selected.
    const auto stored = m_defaults.objectForKey(userDefaultsKey(m_fileType));
    const auto* dictionary = stored ? stored->dictionary() : nullptr;
    if (!dictionary) return;
    auto number = [&](const char* key) -> std::optional<int64_t> {
        const auto entry = dictionary->find(key);
        if (entry == dictionary->end()) return std::nullopt;
        return entry->second.toInt64();
    };
    // A remembered rate this list lacks (the own rate of another document) keeps the document's.
    if (auto rate = number(kSampleRateKey);
        rate && std::count(m_sampleRates.begin(), m_sampleRates.end(), int(*rate)))
        selectRow(*sampleRateBox, indexForSampleRate(int(*rate)));
    // A remembered count this source does not offer (six channels, remembered from another
    // document) keeps the default rather than falling to Mono.
    if (auto channels = number(kChannelCountKey);
        channels && std::count(m_channelLayouts.begin(), m_channelLayouts.end(), int(*channels)))
        selectRow(*channelLayoutBox, indexForChannelCount(int(*channels)));
    // Stored bytes become bits again, so 3 selects 24. Unlike the rate and channel count above, a
    // depth or bit rate that isn't offered selects row 0, not the default.
    if (auto bytes = number(kBytePerSampleKey)) selectRow(*bitDepthBox, indexForBitDepth(int(*bytes * 8)));
    if (auto bitRate = number(kBitRateKey)) selectRow(*bitRateBox, indexForBitRate(int(*bitRate)));
    // This entry is already a row, so selectRow's range check is what guards against a number the
    // box doesn't have.
    if (auto row = number(kSampleFormatKey)) selectRow(*sampleFormatBox, *row);
}

// Values are stored instead of rows because rows shift with the source: 16000 is row 2 in the
// plain WAV list but row 3 once a 12000 Hz source has been inserted. Each current row indexes its
// list directly, so every box must have a selected row and match its list in length and order.
void NRFileFormatConfigController::saveUserPositions() {
    foundation::PlistValue::Dictionary positions{
        {kSampleRateKey, int64_t(m_sampleRates[size_t(sampleRateBox->currentIndex())])},
        {kChannelCountKey, int64_t(m_channelLayouts[size_t(channelLayoutBox->currentIndex())])},
        {kBytePerSampleKey, int64_t(m_bitDepths[size_t(bitDepthBox->currentIndex())] / 8)},
    };
    // A hidden choice is left out of the dictionary, so the next sheet of this type uses its
    // default for it.
    if (isBitRateVisible()) positions[kBitRateKey] = int64_t(m_bitRates[size_t(bitRateBox->currentIndex())]);
    if (isSampleFormatVisible()) positions[kSampleFormatKey] = int64_t(sampleFormatBox->currentIndex());
    m_defaults.setObjectForKey(std::move(positions), userDefaultsKey(m_fileType));
    m_defaults.synchronize();
}

// Reads the boxes as they stand, including changes not yet confirmed while the sheet is open. Rows
// for 44100 Hz, stereo and 24 bit give 44100, 2 and 3.
vesk::AudioFormat NRFileFormatConfigController::audioFormat() const {
    return vesk::AudioFormat{float(m_sampleRates[size_t(sampleRateBox->currentIndex())]),
                             m_channelLayouts[size_t(channelLayoutBox->currentIndex())],
                             m_bitDepths[size_t(bitDepthBox->currentIndex())] / 8};
}

vesk::AudioFileWriterFlags NRFileFormatConfigController::fileFlags() const {
    vesk::AudioFileWriterFlags flags;
    flags.useAppleLossless = m_fileType == vesk::AudioFileTypeAppleLossless;
    flags.writeMetadata = false;
    flags.interleaved = true;
    // False only when the choice is showing and its second row is selected. A hidden box means
    // float, whatever row it still holds.
    flags.floatSamples = !isSampleFormatVisible() || sampleFormatBox->currentIndex() == 0;
    flags.bitrate = isBitRateVisible() ? m_bitRates[size_t(bitRateBox->currentIndex())] : 0;
    flags.ditherMode = 2;
    return flags;
}

bool NRFileFormatConfigController::isBitRateVisible() const {
    // isHidden reports the box's own state. isVisible would be false for every box until the sheet
    // is shown, and fileFlags must answer before that.
    return !bitRateBox->isHidden();
}

bool NRFileFormatConfigController::isSampleFormatVisible() const {
    return !sampleFormatBox->isHidden();
}

void NRFileFormatConfigController::setSampleFormatVisible(bool visible) {
    sampleFormatBox->setVisible(visible);
    sampleFormatLabel->setVisible(visible);
}

void NRFileFormatConfigController::bitDepthDidChange() {
    if (m_fileType != vesk::AudioFileTypeWAV) return;
    // Picking 24 bit hides the choice, which makes fileFlags report float samples. Picking 32
    // brings it back with its earlier row still selected.
    setSampleFormatVisible(m_bitDepths[size_t(bitDepthBox->currentIndex())] == 32);
}

// Rows are enough here, since the lists don't change during the controller's life. The values are
// listed in the order of the members of Selections and must stay so.
NRFileFormatConfigController::Selections NRFileFormatConfigController::selections() const {
    return {sampleRateBox->currentIndex(), channelLayoutBox->currentIndex(), bitDepthBox->currentIndex(),
            bitRateBox->currentIndex(),    sampleFormatBox->currentIndex(),  isSampleFormatVisible()};
}

void NRFileFormatConfigController::restore(const Selections& selections) {
    sampleRateBox->setCurrentIndex(selections.sampleRate);
    channelLayoutBox->setCurrentIndex(selections.channels);
    bitDepthBox->setCurrentIndex(selections.bitDepth);
    bitRateBox->setCurrentIndex(selections.bitRate);
    sampleFormatBox->setCurrentIndex(selections.sampleFormat);
    // Visibility has to be put back explicitly: setCurrentIndex doesn't emit activated, so
    // bitDepthDidChange doesn't run.
    setSampleFormatVisible(selections.sampleFormatVisible);
}

void NRFileFormatConfigController::beginSheet(std::function<void(int code)> didEnd) {
    // The snapshot and the completion are both in place before the dialog opens, because open
    // returns at once and the answer arrives later through end.
    m_shownWith = selections();
    m_didEnd = std::move(didEnd);
    m_window->open();
}

void NRFileFormatConfigController::onOKButton() {
    // The flag and the saved settings come before end, whose completion may read them or destroy
    // this object.
    m_hasBeenCancelled = false;
    saveUserPositions();
    end(kResponseOK);
}

void NRFileFormatConfigController::onCanelButton() {
    // The rows are restored before end for the same reason. If the sheet opened at 44100 and the
    // user picked 96000, the completion sees 44100 from audioFormat after a Cancel.
    m_hasBeenCancelled = true;
    // What the user changed in this showing is dropped, so the export uses what was confirmed.
    if (m_shownWith) restore(*m_shownWith);
    end(kResponseCancel);
}

void NRFileFormatConfigController::end(int code) {
    // The completion may drop this sheet: take it out first and touch nothing after.
    auto didEnd = std::exchange(m_didEnd, nullptr);
    // m_didEnd is already empty here, so a rejection raised while hiding can't start a second
    // Cancel.
    m_window->hide();
    // The callback is a local by now, so it stays alive while it runs even if it destroys the
    // controller.
    if (didEnd) didEnd(code);
}
