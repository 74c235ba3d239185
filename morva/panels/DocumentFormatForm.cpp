/*
 * Builds three labelled combo boxes and moves an audio format between them, the user defaults and
 * the caller. Text is read in two ways: a strict parse decides what may be saved and which message
 * is shown, while a lenient one gives format() a value for whatever stands in the boxes. A caller
 * that needs a valid format therefore has to see an empty validationMessage() first. fill() has to
 * run before the boxes offer choices.
 */
#include "morva/panels/DocumentFormatForm.h"

#include "morva/panels/PanelForm.h"

#include <QComboBox>
#include <QWidget>

#include <algorithm>

namespace {

const QStringList kSampleRates = {"8000",  "11025", "16000",  "22050",  "44100",  "48000",
                                  "88200", "96000", "176400", "192000", "352800", "384000"};
const QStringList kBitDepths = {"8", "16", "24", "32"};
const QStringList kChannels = {"Mono", "Stereo"};

// The whole text as a decimal number without sign; none for anything else.
std::optional<long long> wholeNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    // Rejects signs, decimal points and inner spaces, so "-8" and "44.1" give none.
    if (trimmed.isEmpty() ||
        !std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok);
    // Digits alone can still overflow a long long; ok is then false.
    return ok ? std::optional(value) : std::nullopt;
}

// The leading number of the text, 0 when there is none, as the platform reads a typed integer.
int leadingInteger(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == '-' || trimmed[end] == '+')) ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    // Converts only the sign and digits found at the front: "44100 Hz" gives 44100, while empty
    // text, a lone sign or an overflowing number gives 0.
    return trimmed.left(end).toInt();
}

void selectItem(QComboBox& box, const QString& text) {
    const int index = box.findText(text);
    if (index >= 0) box.setCurrentIndex(index);
    // A value missing from the list, such as a rate of 12345, still appears in an editable box; a
    // fixed list keeps its selection.
    if (box.isEditable()) box.setEditText(text);
}

} // namespace

DocumentFormatForm::DocumentFormatForm(QWidget& form, const QPointF& topLeft, Keys keys) : m_keys(keys) {
    const double labelWidth = 110, boxWidth = 120, rowHeight = 24, rowStep = 30;
    // y grows upwards here, so later rows have smaller values: with a top edge of 200, rows 0 and
    // 1 start at 176 and 146.
    const auto row = [&](int index) { return topLeft.y() - rowHeight - index * rowStep; };
    addFormLabel(form, QRectF(topLeft.x(), row(0) + 3, labelWidth, 18), QStringLiteral("Sample rate:"));
    sampleRateBox =
        addFormComboBox(form, QRectF(topLeft.x() + labelWidth + 8, row(0), boxWidth, rowHeight), true);
    addFormLabel(form, QRectF(topLeft.x(), row(1) + 3, labelWidth, 18), QStringLiteral("Channels:"));
    channelCountBox =
        addFormComboBox(form, QRectF(topLeft.x() + labelWidth + 8, row(1), boxWidth, rowHeight), false);
    addFormLabel(form, QRectF(topLeft.x(), row(2) + 3, labelWidth, 18), QStringLiteral("Bit depth:"));
    bitDepthBox =
        addFormComboBox(form, QRectF(topLeft.x() + labelWidth + 8, row(2), boxWidth, rowHeight), true);
}

void DocumentFormatForm::fill(const foundation::UserDefaults& defaults) {
    setComboBoxItems(*channelCountBox, kChannels);
    setComboBoxItems(*sampleRateBox, kSampleRates);
    setComboBoxItems(*bitDepthBox, kBitDepths);
    selectItem(*bitDepthBox, QString::number(defaults.integerForKey(m_keys.bitDepth)));
    selectItem(*sampleRateBox, QString::number(defaults.integerForKey(m_keys.sampleRate)));
    // A stored count of 1 or less selects Mono, and anything larger selects Stereo.
    channelCountBox->setCurrentIndex(defaults.integerForKey(m_keys.channelCount) <= 1 ? 0 : 1);
}

void DocumentFormatForm::save(foundation::UserDefaults& defaults) const {
    if (const auto rate = sampleRateFromText(sampleRateBox->currentText()))
        defaults.setIntegerForKey(*rate, m_keys.sampleRate);
    if (const auto depth = bitDepthFromText(bitDepthBox->currentText()))
        defaults.setIntegerForKey(*depth, m_keys.bitDepth);
    defaults.setIntegerForKey(channelCount(), m_keys.channelCount);
}

vesk::AudioFormat DocumentFormatForm::format() const {
    // Bits become bytes by whole division: 24 gives 3, and an unlisted 12 gives 1.
    return vesk::AudioFormat{static_cast<vesk::Float32>(leadingInteger(sampleRateBox->currentText())),
                             channelCount(), leadingInteger(bitDepthBox->currentText()) / 8};
}

QString DocumentFormatForm::validationMessage() const {
    if (!sampleRateFromText(sampleRateBox->currentText())) return kSampleRateMessage;
    if (!bitDepthFromText(bitDepthBox->currentText())) return kBitDepthMessage;
    return {};
}

int DocumentFormatForm::channelCount() const {
    // With nothing selected the index is -1, which the clamp turns into one channel.
    return std::clamp(channelCountBox->currentIndex() + 1, 1, 2);
}

std::optional<int> DocumentFormatForm::sampleRateFromText(const QString& text) {
    const auto value = wholeNumber(text);
    // Checked while still a long long, so the narrowing to int cannot lose digits.
    if (!value || *value < 1 || *value > 384000) return std::nullopt;
    return int(*value);
}

std::optional<int> DocumentFormatForm::bitDepthFromText(const QString& text) {
    const auto value = wholeNumber(text);
    // Compared after conversion back to text, so "024" counts as 24.
    if (!value || !kBitDepths.contains(QString::number(*value))) return std::nullopt;
    return int(*value);
}
