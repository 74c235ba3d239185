/*
 * Sets up the shared time panel with a single Location field and, when a start place was given,
 * writes that place into the field.
 */
#include "morva/panels/ZBCustomLocationPanelController.h"

#include "morva/panels/MorvaDefaultsKeys.h"

ZBCustomLocationPanelController::ZBCustomLocationPanelController(foundation::UserDefaults& defaults)
    : TimePositionPanel(QStringLiteral("Go to Location"),
                        {{QStringLiteral("Location:"),
                          {MorvaDefaultsKeys::kLocationSeconds, MorvaDefaultsKeys::kLocationFormatIndex}}},
                        true, defaults) {}

void ZBCustomLocationPanelController::windowDidLoad() {
    // The base load comes first, so that the given place has the last word.
    TimePositionPanel::windowDidLoad();
    if (!m_startSeconds) return;
    location().updateTextFieldWithSeconds(*m_startSeconds, location().mode, sampleRate());
    controlTextDidChange();
}
