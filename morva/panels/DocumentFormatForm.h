// The format entries of a new document, shared by the preferences and the new-document dialog: an
// editable sample-rate list, the channel list (Mono, Stereo) and an editable bit-depth list, read
// from and saved to three user-default keys. Typed values are checked as they are typed: a rate
// must be a whole number from 1 to 384000 and a depth one of 8, 16, 24 or 32, and a value that
// fails is never stored. The boxes are owned by the form widget they were added to; main thread.
#pragma once

#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Types.h"

#include <QPointF>
#include <QString>

#include <optional>

class QComboBox;
class QWidget;

class DocumentFormatForm {
public:
    struct Keys {
        const char* sampleRate;
        const char* channelCount;
        const char* bitDepth;
    };

    static inline const QString kSampleRateMessage =
        QStringLiteral("Enter a sample rate from 1 to 384000 Hz.");
    static inline const QString kBitDepthMessage = QStringLiteral("Choose a bit depth of 8, 16, 24 or 32.");

    // Three labelled rows, 30 points apart, the top one with its top-left corner at `topLeft`.
    DocumentFormatForm(QWidget& form, const QPointF& topLeft, Keys keys);

    // Fills the lists anew and selects what the keys hold.
    void fill(const foundation::UserDefaults& defaults);
    // Stores each entry that passes its check.
    void save(foundation::UserDefaults& defaults) const;
    // Rate and bytes per sample as typed (0 for text that is no number), the channel count from
    // the list; unchecked.
    vesk::AudioFormat format() const;
    // The first entry that fails its check, named; empty when both pass.
    QString validationMessage() const;

    // A whole number from 1 to 384000; none otherwise.
    static std::optional<int> sampleRateFromText(const QString& text);
    // 8, 16, 24 or 32; none otherwise.
    static std::optional<int> bitDepthFromText(const QString& text);

    QComboBox* sampleRateBox = nullptr;
    QComboBox* channelCountBox = nullptr;
    QComboBox* bitDepthBox = nullptr;

private:
    int channelCount() const;

    Keys m_keys;
};
