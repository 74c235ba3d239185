/*
 * Turns the typed level into a ceiling and reports showing, closing, applying and cancelling to a
 * weakly held delegate, each skipped once the delegate is gone.
 */
#include "morva/panels/ZBNormalizePanelController.h"

#include "morva/panels/MorvaDefaultsKeys.h"
#include "vesk/foundation/Utils.h"

ZBNormalizePanelController::ZBNormalizePanelController(foundation::UserDefaults& defaults)
    : DecibelLevelPanel(QStringLiteral("Normalize"), defaults, MorvaDefaultsKeys::kNormalizeLevel,
                        {-40.0f, 0.0f}) {
    respondTo("ok:", [this](QObject*) { apply(); });
}

float ZBNormalizePanelController::dbCeiling() const {
    // A typed +6 counts as 0 dB, so the linear ceiling is at most 1.
    return clampedFieldDb({-kTypingLimitDb, 0.0f});
}

float ZBNormalizePanelController::linearCeiling() const {
    return vesk::utils::math::decibelToLinear(dbCeiling());
}

void ZBNormalizePanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->normalizePanelControllerDidShowWindow(this);
}

void ZBNormalizePanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->normalizePanelControllerDidCloseWindow(this);
}

void ZBNormalizePanelController::apply() {
    if (!canApply()) return;
    // The delegate reads the ceiling while the panel is still open; close() comes last because the
    // owner may drop the panel in its close callback.
    if (auto delegate = m_delegate.lock()) delegate->normalizePanelControllerDidApply(this);
    saveDefaults();
    close();
}

void ZBNormalizePanelController::cancelOperation() {
    if (auto delegate = m_delegate.lock()) delegate->normalizePanelControllerDidCancel(this);
    close();
}
