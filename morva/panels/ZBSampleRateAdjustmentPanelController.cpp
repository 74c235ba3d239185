/*
 * Offers a fixed list of rates in a popup and turns the selected index back into a rate when
 * asked. The popup titles and m_sampleRates share one order, which is what makes the index usable
 * for both. Apply and Cancel each tell the delegate first and close afterwards, so the delegate
 * can still query the controls.
 */
#include "morva/panels/ZBSampleRateAdjustmentPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/ValueListIndex.h"
#include "platform/ui/View.h"

#include <QStringList>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 130;

} // namespace

ZBSampleRateAdjustmentPanelController::ZBSampleRateAdjustmentPanelController(float currentSampleRate)
    : PanelController(QStringLiteral("Sample Rate"), QSize(kWidth, kHeight)),
      m_sampleRates{8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000},
      m_currentDocumentSampleRate(currentSampleRate) {
    respondTo("ok:", [this](QObject*) { apply(); });
}

void ZBSampleRateAdjustmentPanelController::loadContent(QWidget& content) {
    QStringList titles;
    // One title per rate in list order: index 4 reads "44100" and stands for m_sampleRates[4].
    for (float rate : m_sampleRates)
        titles << QString::asprintf("%.0f", double(rate));
    addFormLabel(content, QRectF(16, kHeight - 41, 90, 18), QStringLiteral("Sample rate:"));
    // Frames count from the bottom edge: the popup spans 86 to 110 and its label 89 to 107, so
    // both centre on 98.
    m_sampleRateButton =
        addFormPopupButton(content, QRectF(114, kHeight - 44, 120, 24), titles, this, std::string());
    addFormLabel(content, QRectF(238, kHeight - 41, 30, 18), QStringLiteral("Hz"), false);
    m_sampleRateButton->setSelectedItemIndex(preselectedIndex(m_sampleRates, m_currentDocumentSampleRate));
    m_resampleCheckbox = uip::View::create<NRUICheckbox>(QRectF(114, kHeight - 74, 190, 20), &content);
    m_resampleCheckbox->setTitle(QStringLiteral("Resample audio"));
    m_resampleCheckbox->setOn(true);
    addOkAndCancelButtons(content, this, QStringLiteral("Apply"));
}

float ZBSampleRateAdjustmentPanelController::adjustedSampleRate() const {
    // An unloaded panel or an index outside the list, such as -1 for no selection, falls back to
    // the first rate, 8000.
    const int64_t index = m_sampleRateButton ? m_sampleRateButton->selectedItemIndex() : 0;
    return index >= 0 && index < int64_t(m_sampleRates.size()) ? m_sampleRates[size_t(index)]
                                                               : m_sampleRates[0];
}

bool ZBSampleRateAdjustmentPanelController::resample() const {
    // False until the content is loaded, although the checkbox starts switched on.
    return m_resampleCheckbox && m_resampleCheckbox->isOn();
}

void ZBSampleRateAdjustmentPanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->sampleRateAdjustmentPanelControllerDidShowWindow(this);
}

void ZBSampleRateAdjustmentPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->sampleRateAdjustmentPanelControllerDidCloseWindow(this);
}

void ZBSampleRateAdjustmentPanelController::apply() {
    // The owner may release the panel in its close callback, so nothing follows close().
    if (auto delegate = m_delegate.lock()) delegate->sampleRateAdjustmentPanelControllerDidApply(this);
    close();
}

void ZBSampleRateAdjustmentPanelController::cancelOperation() {
    if (auto delegate = m_delegate.lock()) delegate->sampleRateAdjustmentPanelControllerDidCancel(this);
    close();
}
