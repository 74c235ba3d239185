/*
 * Offers a fixed list of bit depths in a popup and hands the choice to a delegate. The constructor
 * sets the list and the depth to start from, loadContent turns both into the popup, and
 * adjustedBitDepth reads the popup back when the delegate asks. Apply and Cancel each tell the
 * delegate first and then close, and the closing sends its own report.
 */
#include "morva/panels/ZBBitDepthAdjustmentPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/ValueListIndex.h"

#include <QStringList>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 100;

} // namespace

ZBBitDepthAdjustmentPanelController::ZBBitDepthAdjustmentPanelController(int64_t currentBitDepth)
    : PanelController(QStringLiteral("Bit Depth"), QSize(kWidth, kHeight)), m_bitDepths{8, 16, 24, 32},
      m_currentDocumentBitDepth(currentBitDepth) {
    respondTo("ok:", [this](QObject*) { apply(); });
}

void ZBBitDepthAdjustmentPanelController::loadContent(QWidget& content) {
    QStringList titles;
    // The titles keep the order of m_bitDepths, because the popup's row is later used as an index
    // into that list.
    for (int64_t depth : m_bitDepths)
        titles << QString::asprintf("%lli", static_cast<long long>(depth));
    addFormLabel(content, QRectF(16, kHeight - 41, 80, 18), QStringLiteral("Bit depth:"));
    m_bitDepthButton =
        addFormPopupButton(content, QRectF(104, kHeight - 44, 100, 24), titles, this, std::string());
    addFormLabel(content, QRectF(208, kHeight - 41, 40, 18), QStringLiteral("bits"), false);
    m_bitDepthButton->setSelectedItemIndex(preselectedIndex(m_bitDepths, m_currentDocumentBitDepth));
    addOkAndCancelButtons(content, this, QStringLiteral("Apply"));
}

int64_t ZBBitDepthAdjustmentPanelController::adjustedBitDepth() const {
    const int64_t index = m_bitDepthButton ? m_bitDepthButton->selectedItemIndex() : 0;
    // Row 2 gives 24. While there is no popup the index is 0, which gives 8, as does a row outside
    // the list.
    return index >= 0 && index < int64_t(m_bitDepths.size()) ? m_bitDepths[size_t(index)] : m_bitDepths[0];
}

void ZBBitDepthAdjustmentPanelController::windowDidShow() {
    if (auto delegate = m_delegate.lock()) delegate->bitDepthAdjustmentPanelControllerDidShowWindow(this);
}

void ZBBitDepthAdjustmentPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->bitDepthAdjustmentPanelControllerDidCloseWindow(this);
}

void ZBBitDepthAdjustmentPanelController::apply() {
    // Reports before closing: the owner keeps the panel until the close report, so nothing here
    // may use a member after close().
    if (auto delegate = m_delegate.lock()) delegate->bitDepthAdjustmentPanelControllerDidApply(this);
    close();
}

void ZBBitDepthAdjustmentPanelController::cancelOperation() {
    if (auto delegate = m_delegate.lock()) delegate->bitDepthAdjustmentPanelControllerDidCancel(this);
    close();
}
