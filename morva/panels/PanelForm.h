// The building blocks of the panels' forms: controls placed by y-up frames in the form (0, 0 is
// the bottom-left corner), wired to an action of their panel. Each control is owned by `form`.
// Main thread only.
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <string>

class NRUIButton;
class NRUILabel;
class NRUIPopupButton;
class NRUITextField;
class QComboBox;
class QObject;
class QWidget;

NRUILabel* addFormLabel(QWidget& form, const QRectF& frame, const QString& text, bool alignRight = true);
NRUIButton* addFormButton(QWidget& form, const QRectF& frame, const QString& title, QObject* target,
                          std::string action);
// A combo box of the items; an editable one also takes any typed text.
QComboBox* addFormComboBox(QWidget& form, const QRectF& frame, bool editable);
NRUITextField* addFormTextField(QWidget& form, const QRectF& frame);
// A pop-up of the items, each of which sends `action` to target once chosen.
NRUIPopupButton* addFormPopupButton(QWidget& form, const QRectF& frame, const QStringList& items,
                                    QObject* target, const std::string& action);
// OK (or `okTitle`) and Cancel at the form's bottom right, sending "ok:" and "cancelOperation:" to
// target; Return clicks OK while it is enabled. Answers OK, and Cancel through `cancelButton`.
NRUIButton* addOkAndCancelButtons(QWidget& form, QObject* target,
                                  const QString& okTitle = QStringLiteral("OK"),
                                  NRUIButton** cancelButton = nullptr);
// Fills a combo box with the items anew, each once however often it is filled.
void setComboBoxItems(QComboBox& box, const QStringList& items);
