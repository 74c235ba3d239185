/*
 * Shows a title, a label and a Cancel button, and reports at most once that the user gave up. The
 * held callback doubles as the mark that the panel is still open: whichever of dismiss() and
 * windowWillClose() empties it first decides whether the owner is told.
 */
#include "morva/panels/PluginLookingPanel.h"

#include "morva/panels/PanelForm.h"

#include <utility>

PluginLookingPanel::PluginLookingPanel(const QString& name, std::function<void()> cancelled)
    : PanelController(lookingText(name), QSize(340, 96)), m_name(name), m_cancelled(std::move(cancelled)) {}

// Static because the constructor needs the title before m_name is set.
QString PluginLookingPanel::lookingText(const QString& name) {
    return QStringLiteral("Looking for \u201C%1\u201D\u2026").arg(name);
}

void PluginLookingPanel::dismiss() {
    // Not again from within the close that told the pick was given up.
    if (std::exchange(m_cancelled, {})) close();
}

void PluginLookingPanel::loadContent(QWidget& content) {
    addFormLabel(content, QRectF(20, 56, content.width() - 40, 20), lookingText(m_name), false);
    const double width = 90, margin = 16;
    m_cancelButton = addFormButton(content, QRectF(content.width() - margin - width, margin, width, 26),
                                   QStringLiteral("Cancel"), this, "cancelOperation:");
}

void PluginLookingPanel::windowWillClose() {
    // Emptied before the call, so a dismiss() made from inside the callback does not close again.
    if (auto cancelled = std::exchange(m_cancelled, {})) cancelled();
}
