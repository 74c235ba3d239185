/*
 * Reads a gain in decibels from the form, hands it out as a linear factor and previews it through
 * the project's playback volume. The volume to return to sits in m_oldDocumentPlaybackGain:
 * configureWithDocument takes it, switching the preview on takes it afresh, and Apply, Cancel and
 * closing write it back. Apply and Cancel call the delegate before close(), while the panel's gain
 * can still be read.
 */
#include "morva/panels/ZBAmplifyPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/project/MorvaProject.h"
#include "platform/ui/View.h"
#include "vesk/foundation/Utils.h"

ZBAmplifyPanelController::ZBAmplifyPanelController(std::shared_ptr<MorvaProject> project,
                                                   foundation::UserDefaults& defaults)
    : DecibelLevelPanel(QStringLiteral("Amplify"), defaults, MorvaDefaultsKeys::kAmplifyGain,
                        {-kTypingLimitDb, kTypingLimitDb}),
      m_project(std::move(project)) {
    respondTo("ok:", [this](QObject*) { apply(); });
    respondTo("previewDidChange:", [this](QObject*) { previewDidChange(); });
}

void ZBAmplifyPanelController::loadContent(QWidget& content) {
    DecibelLevelPanel::loadContent(content);
    m_previewCheckbox = uip::View::create<NRUICheckbox>(QRectF(16, 20, 120, 20), &content);
    m_previewCheckbox->setTitle(QStringLiteral("Preview"));
    m_previewCheckbox->setTarget(this);
    m_previewCheckbox->setAction("previewDidChange:");
}

void ZBAmplifyPanelController::configureWithDocument() {
    m_oldDocumentPlaybackGain = playbackVolume();
}

float ZBAmplifyPanelController::gainDb() const {
    return clampedFieldDb({-kTypingLimitDb, kTypingLimitDb});
}

float ZBAmplifyPanelController::gainLinear() const {
    return vesk::utils::math::decibelToLinear(gainDb());
}

// The checkbox is null until loadContent has made it, so a level set earlier than that changes no
// volume.
void ZBAmplifyPanelController::levelDidChange() {
    if (m_previewCheckbox && m_previewCheckbox->isOn()) setPlaybackVolume(gainLinear());
}

void ZBAmplifyPanelController::previewDidChange() {
    if (m_previewCheckbox->isOn()) {
        // Must come before the next line, which overwrites the volume that switching the preview
        // off has to restore.
        m_oldDocumentPlaybackGain = playbackVolume();
        setPlaybackVolume(gainLinear());
    } else {
        setPlaybackVolume(m_oldDocumentPlaybackGain);
    }
}

void ZBAmplifyPanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->amplifyPanelControllerDidShowWindow(this);
}

void ZBAmplifyPanelController::windowWillClose() {
    setPlaybackVolume(m_oldDocumentPlaybackGain);
    if (m_previewCheckbox) m_previewCheckbox->setOn(false);
    if (auto delegate = m_delegate.lock()) delegate->amplifyPanelControllerDidCloseWindow(this);
}

void ZBAmplifyPanelController::apply() {
    if (!canApply()) return;
    // Undone before the delegate applies the effect, or the gain would be heard twice: once in the
    // audio and once in the playback volume.
    setPlaybackVolume(m_oldDocumentPlaybackGain);
    if (auto delegate = m_delegate.lock()) delegate->amplifyPanelControllerDidApply(this);
    saveDefaults();
    close();
}

void ZBAmplifyPanelController::cancelOperation() {
    setPlaybackVolume(m_oldDocumentPlaybackGain);
    if (auto delegate = m_delegate.lock()) delegate->amplifyPanelControllerDidCancel(this);
    close();
}

void ZBAmplifyPanelController::setPlaybackVolume(float volume) const {
    if (m_project) m_project->setPlaybackVolume(volume);
}

float ZBAmplifyPanelController::playbackVolume() const {
    return m_project ? m_project->playbackVolume() : 1.0f;
}
