/*
 * Builds the controls of a panel's form and gives each its frame on creation. Actions travel by
 * name: a button or menu item is given a target and an action such as "ok:", and the panel answers
 * to that name. The combo box and the text field get no target here, so the caller connects to
 * their signals itself.
 */
#include "morva/panels/PanelForm.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"

#include <QComboBox>
#include <QMenu>

NRUILabel* addFormLabel(QWidget& form, const QRectF& frame, const QString& text, bool alignRight) {
    auto* label = uip::View::create<NRUILabel>(frame, &form);
    label->setAlignment(alignRight ? NRUILabel::Right : NRUILabel::Left);
    label->setTitle(text);
    return label;
}

NRUIButton* addFormButton(QWidget& form, const QRectF& frame, const QString& title, QObject* target,
                          std::string action) {
    auto* button = uip::View::create<NRUIButton>(frame, &form);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(std::move(action));
    return button;
}

QComboBox* addFormComboBox(QWidget& form, const QRectF& frame, bool editable) {
    auto* box = new QComboBox(&form);
    // Qt's combo box knows nothing of the theme; it takes the text fields' colours so it does not
    // stand out of the form in the platform's light style.
    QPalette colors = box->palette();
    const QColor face = NRUIColor::uiBackgroundColorWithLevel(0).toQColor();
    const QColor text = NRUIColor::uiTextFieldColorWithLevel(0).toQColor();
    // Different parts of a combo box draw from different roles, so all three get the same face.
    // The colours are read once, when the box is built.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        colors.setColor(role, face);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        colors.setColor(role, text);
    colors.setColor(QPalette::Highlight, NRUIColor::uiControlActiveColorWithLevel(0).toQColor());
    colors.setColor(QPalette::HighlightedText, NRUIColor::uiControlFontActiveColorWithLevel(0).toQColor());
    box->setPalette(colors);
    box->setEditable(editable);
    // A typed value is the box's text; it never becomes an item of the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    uip::setWidgetFrame(*box, frame);
    return box;
}

NRUITextField* addFormTextField(QWidget& form, const QRectF& frame) {
    auto* field = new NRUITextField(&form);
    uip::setWidgetFrame(*field, frame);
    return field;
}

// Every item sends the same action, so the receiver tells the choice by the sending QAction and
// its position in the menu, which follows the order of `items`.
NRUIPopupButton* addFormPopupButton(QWidget& form, const QRectF& frame, const QStringList& items,
                                    QObject* target, const std::string& action) {
    auto* popup = uip::View::create<NRUIPopupButton>(frame, &form);
    auto menu = std::make_shared<QMenu>();
    for (const QString& item : items)
        uip::setMenuItemAction(menu->addAction(item), action, target);
    popup->setMenu(menu);
    return popup;
}

NRUIButton* addOkAndCancelButtons(QWidget& form, QObject* target, const QString& okTitle,
                                  NRUIButton** cancelButton) {
    const double width = 90, height = 26, margin = 16;
    // Worked out once from the form's present width, so the form must be sized first. At 400 wide,
    // OK starts at 400 - 16 - 90 = 294 and Cancel at 294 - 10 - 90 = 194.
    const double okX = form.width() - margin - width;
    NRUIButton* cancel = addFormButton(form, QRectF(okX - 10 - width, margin, width, height),
                                       QStringLiteral("Cancel"), target, "cancelOperation:");
    if (cancelButton) *cancelButton = cancel;
    NRUIButton* ok = addFormButton(form, QRectF(okX, margin, width, height), okTitle, target, "ok:");
    ok->uip::View::setKeyEquivalent(QKeySequence(Qt::Key_Return));
    return ok;
}

void setComboBoxItems(QComboBox& box, const QStringList& items) {
    // Saved first, because clear() also empties an editable box's text: a typed "440" outlives the
    // refill. A box that is not editable starts again on its first item. Signals are not blocked,
    // so connected slots run during the refill.
    const QString text = box.currentText();
    box.clear();
    box.addItems(items);
    if (box.isEditable()) box.setEditText(text);
}
