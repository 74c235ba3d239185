#include "morva/shell/DesktopLinks.h"

#include "platform/ui/FileNameText.h"
#include "platform/ui/PlainTextMessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace DesktopLinks {

namespace {

QPointer<QMessageBox>& lastMessage() {
    static QPointer<QMessageBox> message;
    return message;
}

// A message that never blocks the caller, with the address to copy when there is one: what the
// user asked to see is still reachable by hand.
void tellNotOpened(const QString& message, const QString& explanation, const QString& address,
                   const QString& copyButton) {
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(), message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(address.isEmpty() ? explanation : explanation + QStringLiteral("\n\n") + address);
    // The address comes from the settings: shown as it stands, never as markup.
    uip::showTextsPlain(*box);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wide enough for a whole address on its line.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setMinimumWidth(
            std::max(360, informative->fontMetrics().horizontalAdvance(address) + 8));
    if (!address.isEmpty()) {
        QPushButton* copy = box->addButton(copyButton, QMessageBox::ActionRole);
        QObject::connect(copy, &QPushButton::clicked, box, [address] {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(address);
        });
    }
    QPushButton* close = box->addButton(QMessageBox::Close);
    box->setDefaultButton(close);
    box->setEscapeButton(close);
    // Written to standard error too, as every alert of the program is.
    std::fprintf(stderr, "[ALERT] %s\n%s\n%s\n", qPrintable(message), qPrintable(explanation),
                 qPrintable(address));
    std::fflush(stderr);
    box->setModal(false);
    box->show();
    // Said in answer to the user's command: the keyboard goes to it, so Escape or Return closes it.
    box->raise();
    box->activateWindow();
    lastMessage() = box;
}

} // namespace

bool openWebPage(const QUrl& page) {
    if (QDesktopServices::openUrl(page)) return true;
    tellNotOpened(QStringLiteral("No web browser could be opened"),
                  QStringLiteral("%1 found no program to show the page. Open this address in a web browser:")
                      .arg(QApplication::applicationDisplayName()),
                  page.toString(), kCopyAddressButton);
    return false;
}

bool openFolder(const QString& folder) {
    if (QDesktopServices::openUrl(uip::localFileUrl(folder))) return true;
    tellNotOpened(QStringLiteral("No file manager could be opened"),
                  QStringLiteral("%1 found no program to show the folder. It is here:")
                      .arg(QApplication::applicationDisplayName()),
                  uip::readableFileName(folder), kCopyPathButton);
    return false;
}

void tellAddressNotSet(const QString& page, const QString& settingKey) {
    tellNotOpened(QStringLiteral("No address is set for %1").arg(page),
                  QStringLiteral("%1 has no address for this page yet. Set \u201C%2\u201D in its settings "
                                 "(in ~/.config/morva/) to the page's address, and this item opens it.")
                      .arg(QApplication::applicationDisplayName(), settingKey),
                  {}, {});
}

QMessageBox* shownMessage() {
    return lastMessage();
}

} // namespace DesktopLinks
