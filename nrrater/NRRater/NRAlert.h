// The framework's alerts: parentless message boxes that never block the caller. The pressed button
// is reported by its position; closing the box without a button counts as the last one.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace nrrater {

// How an alert comes up: in front with the keyboard, as the answer to what the user just did; or,
// unasked, as a window of its own that leaves the keyboard where it is and that the application's
// other windows may cover.
enum class AlertPresence { Answer, Unasked };

// Shows the alert at once; onEnd (if set) runs once with the index of the pressed button. The box
// deletes itself when it closes. Main thread only.
QPointer<QMessageBox> showAlert(const QString& message, const QString& informativeText,
                                const QStringList& buttons, std::function<void(int)> onEnd = {},
                                AlertPresence presence = AlertPresence::Answer);

} // namespace nrrater
