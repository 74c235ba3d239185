#include "platform/ui/PlainTextMessageBox.h"

#include <QLabel>
#include <QMessageBox>

namespace uip {

void showTextsPlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    // The informative text's label does not always follow the box's format.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

} // namespace uip
