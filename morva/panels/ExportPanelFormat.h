// What the Save As and batch export panels share of their type and format choice: the remembered
// type row, the one-line summary of the output format, and the format sheet hung on the panel.
// Main thread only.
#pragma once

#include "platform/foundation/UserDefaults.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/foundation/Types.h"

#include <QString>

#include <functional>

class NRFileFormatConfigController;
class QWidget;

// The type row both panels remember; a stored row outside 0..rowCount-1 gives row 0.
inline constexpr const char* kLastSelectedFileTypeKey = "export.last_selected_filetypeindex";
int rememberedFileTypeRow(foundation::UserDefaults& defaults, int rowCount);
void rememberFileTypeRow(foundation::UserDefaults& defaults, int row);

// "Mono", "Stereo", or "6 Channels".
QString channelCountText(int channels);

// What a file of the type written from `format` holds: "44100hz/16bit/Stereo", without the width for
// a lossy type (which stores none), with " @ 192kbps" when the flags carry a bit rate.
QString audioFormatSummary(vesk::AudioFileType type, const vesk::AudioFormat& format,
                           const vesk::AudioFileWriterFlags& flags);

// Before an export of a document with more channels than the type can store: a message box with
// "6 channels will be mixed down to 2" (the export's own count). Nothing for any other export.
void warnOfMixdown(vesk::AudioFileType type, int documentChannels, int exportChannels);

// Shows the sheet on the panel's window; `didEnd` runs once it has closed, whichever button.
void beginFormatSheetOnPanel(NRFileFormatConfigController& sheet, QWidget* panelWindow,
                             std::function<void()> didEnd);
