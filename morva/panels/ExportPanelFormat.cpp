/*
 * Reads and stores the chosen type row, puts an output format into words, warns before channels
 * are merged, and attaches the format sheet to its panel. The functions keep no state of their
 * own: the row lives in the defaults passed in. The summary describes the format as the writer
 * would store it, not as the document holds it.
 */
#include "morva/panels/ExportPanelFormat.h"

#include "morva/panels/NRFileFormatConfigController.h"
#include "vesk/foundation/Utils.h"

#include <QDialog>

int rememberedFileTypeRow(foundation::UserDefaults& defaults, int rowCount) {
    // The row is checked at 64 bits before it is narrowed to int; with a rowCount of 0 the result
    // is still 0.
    const int64_t row = defaults.integerForKey(kLastSelectedFileTypeKey);
    return row >= 0 && row < rowCount ? int(row) : 0;
}

void rememberFileTypeRow(foundation::UserDefaults& defaults, int row) {
    defaults.setIntegerForKey(row, kLastSelectedFileTypeKey);
}

QString channelCountText(int channels) {
    if (channels == 1) return QStringLiteral("Mono");
    if (channels == 2) return QStringLiteral("Stereo");
    return QStringLiteral("%1 Channels").arg(channels);
}

QString audioFormatSummary(vesk::AudioFileType type, const vesk::AudioFormat& format,
                           const vesk::AudioFileWriterFlags& flags) {
    // A document keeps every channel; a sound file what its writer stores.
    const vesk::AudioFormat stored = type == vesk::AudioFileTypeWaveDocument
                                         ? format
                                         : vesk::AudioFileWriter::storedFormat(type, flags, format);
    QString text = QStringLiteral("%1hz/").arg(int(stored.sampleRate));
    // A width of 2 bytes gives "16bit/"; a width of 0 leaves the part out together with its slash.
    if (stored.bytePerSample != 0) text += QStringLiteral("%1bit/").arg(stored.bytePerSample * 8);
    text += channelCountText(stored.channelCount);
    if (flags.bitrate != 0) text += QStringLiteral(" @ %1kbps").arg(flags.bitrate);
    return text;
}

void warnOfMixdown(vesk::AudioFileType type, int documentChannels, int exportChannels) {
    const int storable = vesk::AudioFileWriter::maximumChannelCount(type);
    // Only the document's count decides whether the box appears; exportChannels merely fills in
    // its text.
    if (type == vesk::AudioFileTypeWaveDocument || documentChannels <= storable) return;
    vesk::utils::os::messageBox(QStringLiteral("%1 channels will be mixed down to %2")
                                    .arg(documentChannels)
                                    .arg(exportChannels)
                                    .toStdString(),
                                QStringLiteral("%1 holds at most %2 channels.")
                                    .arg(QString::fromStdString(vesk::AudioFileTypeName(type)))
                                    .arg(storable)
                                    .toStdString());
}

// The window flags are passed along because QWidget's setParent without them clears the window
// type, which would embed the dialog in the panel as a plain child. With a null panel window the
// move is skipped and the sheet still begins.
void beginFormatSheetOnPanel(NRFileFormatConfigController& sheet, QWidget* panelWindow,
                             std::function<void()> didEnd) {
    // The sheet was made before the panel had a window of its own to hang on.
    if (QDialog* sheetWindow = sheet.window();
        sheetWindow && panelWindow && sheetWindow->parentWidget() != panelWindow)
        sheetWindow->setParent(panelWindow, sheetWindow->windowFlags());
    sheet.beginSheet([didEnd = std::move(didEnd)](int) { didEnd(); });
}
