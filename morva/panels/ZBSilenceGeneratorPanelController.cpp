/*
 * Connects the shared generator panel to the silence generator, which has no parameter rows of its
 * own, only the base class's duration and two modes. OK runs apply, which the base class's
 * canApply can refuse; cancelling tells the delegate and stores nothing. An expired delegate is
 * skipped, and the panel still closes.
 */
#include "morva/panels/ZBSilenceGeneratorPanelController.h"

#include "morva/panels/MorvaDefaultsKeys.h"

ZBSilenceGeneratorPanelController::ZBSilenceGeneratorPanelController(foundation::UserDefaults& defaults)
    : GeneratorPanel(
          QStringLiteral("Generate Silence"), 0, defaults,
          {MorvaDefaultsKeys::kSilenceGeneratorDuration, MorvaDefaultsKeys::kSilenceGeneratorWriteMode,
           MorvaDefaultsKeys::kSilenceGeneratorLocationMode},
          {"Warning: ZBSilenceGeneratorPanelController::generatorWriteMode - writeModePopUp has an "
           "invalid index selected!",
           "Warning: ZBSilenceGeneratorPanelController::generatorLocationMode - locationModePopUp has an "
           "invalid index selected!"}) {
    respondTo("ok:", [this](QObject*) { apply(); });
}

void ZBSilenceGeneratorPanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->silenceGeneratorPanelControllerDidShowWindow(nullptr);
}

void ZBSilenceGeneratorPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->silenceGeneratorPanelControllerDidCloseWindow(nullptr);
}

// A refused entry returns before the delegate hears of it. The owner keeps the panel only until
// its close callback, so close() comes last.
void ZBSilenceGeneratorPanelController::apply() {
    if (!canApply()) return;
    if (auto delegate = m_delegate.lock()) delegate->silenceGeneratorPanelControllerDidApply(this);
    saveDefaults();
    close();
}

void ZBSilenceGeneratorPanelController::cancelOperation() {
    if (auto delegate = m_delegate.lock()) delegate->silenceGeneratorPanelControllerDidCancel(this);
    close();
}
