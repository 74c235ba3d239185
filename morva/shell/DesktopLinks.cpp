#include "morva/shell/DesktopLinks.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/FileNameText.h"
#include "platform/ui/PlainTextMessageBox.h"
#include "vesk/foundation/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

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
    vesk::utils::log::alert(message.toStdString(), (explanation + QLatin1Char('\n') + address).toStdString());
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

void tellAddressNotSet(const QString& what, const QString& settingKey) {
    tellNotOpened(
        QStringLiteral("No address is set for %1").arg(what),
        QStringLiteral("%1 has no address for %2 yet. Set \u201C%3\u201D in its settings (%4) to "
                       "the address, and this item uses it.")
            .arg(QApplication::applicationDisplayName(), what, settingKey,
                 uip::readableFileName(QString::fromStdString(foundation::UserDefaults::standardPath()))),
        {}, {});
}

QMessageBox* shownMessage() {
    return lastMessage();
}

} // namespace DesktopLinks
