// One time-position entry of the go-to and range panels: a text field and the pop-up choosing its
// format, with the field's mode and the two user-default keys it is remembered under. Switching
// the format rewrites the field's value in the new format. The controls are owned by the form
// they were added to; main thread only.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <string>

class NRUIPopupButton;
class NRUITextField;
class QObject;
class QWidget;

class TimePositionField {
public:
    struct Keys {
        const char* seconds;
        const char* formatIndex;
    };

    // The pop-up's items send `formatAction` to `panel`; every edit of the text calls `edited`.
    TimePositionField(QWidget& form, const QRectF& fieldFrame, const QRectF& popupFrame, QObject* panel,
                      const std::string& formatAction, Keys keys);

    // Selects the stored format and shows the stored seconds in it.
    void restore(const foundation::UserDefaults& defaults, double sampleRate);
    // The pop-up chose a format: the field's value, read in the old mode, is rewritten in the new.
    void formatterDidChange(double sampleRate);
    // True when `sender` is one of this field's pop-up items.
    bool isFormatSender(const QObject* sender) const;
    // Writes the value and the mode's placeholder; another mode leaves the field as it is.
    void updateTextFieldWithSeconds(double seconds, int32_t mode, double sampleRate);
    double seconds(double sampleRate) const;
    void save(foundation::UserDefaults& defaults, double sampleRate) const;

    bool hasOnlyAllowedCharacters() const;
    bool isEmpty() const;
    // The clock-time message when the field holds a clock time that cannot be read; else empty.
    QString validationMessage() const;

    NRUITextField* field = nullptr;
    NRUIPopupButton* formatChooser = nullptr;
    int32_t mode = 0;

private:
    Keys m_keys;
};
