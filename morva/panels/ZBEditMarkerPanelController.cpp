/*
 * Lets the user type a new caption for one marker and gives the delegate a changed copy. The
 * constructor keeps the marker, windowDidLoad puts its caption into the field that loadContent
 * made, and editedMarker builds the result from both when the delegate asks. The panel itself
 * changes nothing outside.
 */
#include "morva/panels/ZBEditMarkerPanelController.h"

#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PanelForm.h"

namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 110;

} // namespace

ZBEditMarkerPanelController::ZBEditMarkerPanelController(vesk::Marker marker)
    : PanelController(QStringLiteral("Edit Marker"), QSize(kWidth, kHeight)), m_marker(std::move(marker)) {
    respondTo("ok:", [this](QObject*) { ok(); });
}

void ZBEditMarkerPanelController::loadContent(QWidget& content) {
    addFormLabel(content, QRectF(16, kHeight - 41, 50, 18), QStringLiteral("Name:"));
    m_nameTextField = addFormTextField(content, QRectF(74, kHeight - 44, kWidth - 90, 24));
    addOkAndCancelButtons(content, this);
}

void ZBEditMarkerPanelController::windowDidLoad() {
    m_nameTextField->setText(QString::fromStdString(m_marker.caption));
}

void ZBEditMarkerPanelController::windowDidShow() {
    // The name field, the panel's first, opens focused and selected: typing replaces the old name.
    if (auto delegate = m_delegate.lock()) delegate->editMarkerPanelControllerDidShowWindow(nullptr);
}

void ZBEditMarkerPanelController::windowWillClose() {
    if (auto delegate = m_delegate.lock()) delegate->editMarkerPanelControllerDidCloseWindow(nullptr);
}

void ZBEditMarkerPanelController::ok() {
    // The delegate reads the field during this call. The close report that follows may end the
    // panel's life, so close() stays last.
    if (auto delegate = m_delegate.lock()) delegate->editMarkerPanelControllerDidApply(this);
    close();
}

void ZBEditMarkerPanelController::cancelOperation() {
    if (auto delegate = m_delegate.lock()) delegate->editMarkerPanelControllerDidCancel(this);
    close();
}

vesk::Marker ZBEditMarkerPanelController::editedMarker() const {
    // Works on a copy, so marker() still returns the old caption after an edit.
    vesk::Marker marker = m_marker;
    marker.caption = newMarkerCaption();
    return marker;
}

std::string ZBEditMarkerPanelController::newMarkerCaption() const {
    // Before the form is loaded this is empty, not the old caption, and editedMarker would then
    // carry an empty one.
    return m_nameTextField ? m_nameTextField->text().toStdString() : std::string();
}
