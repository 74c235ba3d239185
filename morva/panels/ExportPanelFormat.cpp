#include "morva/panels/ExportPanelFormat.h"

#include "morva/panels/NRFileFormatConfigController.h"
#include "vesk/foundation/Utils.h"

#include <QDialog>

int rememberedFileTypeRow(foundation::UserDefaults& defaults, int rowCount) {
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

QString audioFormatSummary(const vesk::AudioFormat& format, const vesk::AudioFileWriterFlags& flags) {
    const QString channels = channelCountText(format.channelCount);
    QString text = QStringLiteral("%1hz/%2bit/%3")
                       .arg(int(format.sampleRate))
                       .arg(format.bytePerSample * 8)
                       .arg(channels);
    if (flags.bitrate != 0) text += QStringLiteral(" @ %1kbps").arg(flags.bitrate);
    return text;
}

void warnOfMixdown(vesk::AudioFileType type, int documentChannels, int exportChannels) {
    const int storable = vesk::AudioFileWriter::maximumChannelCount(type);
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

void beginFormatSheetOnPanel(NRFileFormatConfigController& sheet, QWidget* panelWindow,
                             std::function<void()> didEnd) {
    // The sheet was made before the panel had a window of its own to hang on.
    if (QDialog* sheetWindow = sheet.window();
        sheetWindow && panelWindow && sheetWindow->parentWidget() != panelWindow)
        sheetWindow->setParent(panelWindow, sheetWindow->windowFlags());
    sheet.beginSheet([didEnd = std::move(didEnd)](int) { didEnd(); });
}
