// The framework's alerts: parentless message boxes that never block the caller. The pressed button
// is reported by its position; closing the box without a button counts as the last one.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace nrrater {

// Shows the alert at once; onEnd (if set) runs once with the index of the pressed button. The box
// deletes itself when it closes. Main thread only.
QPointer<QMessageBox> showAlert(const QString& message, const QString& informativeText,
                                const QStringList& buttons, std::function<void(int)> onEnd = {});

} // namespace nrrater
