// The sheet in which the user picks the output format of one export file type: sample rate,
// channels, bit depth and, where the type has them, the MP3 bit rate and the WAVE 32-bit sample
// format. The offered lists and the preselection depend on the type and the source format; OK
// remembers the choice per type in the user defaults (under the type's key), Cancel stores nothing
// and puts back the selections the sheet had when it was shown. Its window and boxes are built
// at construction, so audioFormat and fileFlags answer before it is ever shown.
// Owned by the panel that made it for its selected type; main thread only.
#pragma once

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Responder.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/foundation/Types.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class NRUILabel;
class QComboBox;
class QWidget;

class NRFileFormatConfigController : public QObject, public uip::Responder {
public:
    // The codes the sheet ends with.
    static constexpr int kResponseOK = 1;
    static constexpr int kResponseCancel = 0;
    static inline const QString kFloatFormatText = QStringLiteral("32 bit IEEE Float");
    static inline const QString kIntegerFormatText = QStringLiteral("32 bit Integer");

    // `parentWindow` is the window the sheet hangs on (the export panel's).
    NRFileFormatConfigController(vesk::AudioFileType fileType, const vesk::AudioFormat& sourceAudioFormat,
                                 bool tryToRestoreFormatFromUserDefaults, bool isIEEEFloatSampleType,
                                 foundation::UserDefaults& defaults, QWidget* parentWindow);
    ~NRFileFormatConfigController() override;
    NRFileFormatConfigController(const NRFileFormatConfigController&) = delete;
    NRFileFormatConfigController& operator=(const NRFileFormatConfigController&) = delete;

    // The key of a type's remembered settings.
    static std::string userDefaultsKey(vesk::AudioFileType fileType);

    // The selected rate, channel count and depth (in bytes).
    vesk::AudioFormat audioFormat() const;
    // Apple Lossless for type 11, float samples unless "32 bit Integer" is shown and chosen, the
    // bit rate when the type has one; no metadata.
    vesk::AudioFileWriterFlags fileFlags() const;

    // Shows the sheet window-modally on its parent; `didEnd` gets 1 (OK) or 0 (Cancel) once the
    // sheet has closed.
    void beginSheet(std::function<void(int code)> didEnd);
    void onOKButton();
    void onCanelButton();
    // The user picked a depth: for WAVE the sample-format choice shows exactly at 32 bit.
    void bitDepthDidChange();
    bool hasBeenCancelled() const { return m_hasBeenCancelled; }

    int indexForSampleRate(int sampleRate) const { return indexIn(m_sampleRates, sampleRate); }
    int indexForChannelCount(int channelCount) const { return indexIn(m_channelLayouts, channelCount); }
    int indexForBitDepth(int bitDepth) const { return indexIn(m_bitDepths, bitDepth); }
    int indexForBitRate(int bitRate) const { return indexIn(m_bitRates, bitRate); }

    QDialog* window() const { return m_window; }
    vesk::AudioFileType fileType() const { return m_fileType; }
    const std::vector<int>& sampleRates() const { return m_sampleRates; }
    const std::vector<int>& bitDepths() const { return m_bitDepths; }
    bool isBitRateVisible() const;
    bool isSampleFormatVisible() const;

    QComboBox* sampleRateBox = nullptr;
    QComboBox* bitDepthBox = nullptr;
    QComboBox* channelLayoutBox = nullptr;
    QComboBox* bitRateBox = nullptr;
    QComboBox* sampleFormatBox = nullptr;
    NRUILabel* bitRateLabel = nullptr;
    NRUILabel* sampleFormatLabel = nullptr;
    NRUILabel* fileTypeLabel = nullptr;

private:
    // The selections of every box and whether the sample-format choice shows.
    struct Selections {
        int sampleRate, channels, bitDepth, bitRate, sampleFormat;
        bool sampleFormatVisible;
    };

    static int indexIn(const std::vector<int>& list, int value);
    void loadWindow(QWidget* parentWindow);
    void selectDefaultPositions();
    void selectUserSavedPositions();
    void saveUserPositions();
    void setSampleFormatVisible(bool visible);
    Selections selections() const;
    void restore(const Selections& selections);
    void end(int code);

    vesk::AudioFileType m_fileType;
    vesk::AudioFormat m_sourceAudioFormat;
    std::vector<int> m_sampleRates;
    std::vector<int> m_bitDepths;
    std::vector<int> m_bitRates;
    std::vector<int> m_channelLayouts;
    bool m_tryToRestoreFormat;
    bool m_isIEEEFloatSampleType;
    bool m_hasBeenCancelled = false;
    foundation::UserDefaults& m_defaults;
    QPointer<QDialog> m_window;
    // The selections when the sheet was last shown; none before the first showing.
    std::optional<Selections> m_shownWith;
    std::function<void(int)> m_didEnd;
};
