// Help and the file viewer on a desktop without a web browser or file manager (the offscreen
// platform opens no links at all): the user is told, with the address to copy, instead of nothing
// happening; where a program takes the link, nothing is said.
#include "morva/shell/AppDelegate.h"
#include "morva/shell/DesktopLinks.h"
#include "morva/shell/FileViewer.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace shelltest;

TEST(DesktopLinks, WithoutABrowserHelpSaysSoAndOffersTheAddressToCopy) {
    auto delegate = AppDelegate::create();
    ASSERT_TRUE(delegate->tryToPerform("showHelpX:", nullptr));
    QMessageBox* box = DesktopLinks::shownMessage();
    ASSERT_TRUE(box) << "Help did nothing a user could see";
    ASSERT_TRUE(processEventsUntil([&] { return box->isVisible() && QApplication::activeWindow() == box; }))
        << "the message does not have the keyboard";
    EXPECT_EQ(box->text(), "No web browser could be opened");
    const QString page = box->informativeText().section('\n', -1);
    EXPECT_TRUE(page.startsWith("file:///") && page.endsWith("/manual.html")) << page.toStdString();

    // The picture says it: the box's informative line carries the address in dark text.
    const QImage picture = box->grab().toImage();
    uitest::saveSnapshot(picture, "help-without-a-browser");
    int label = 0;
    for (const QLabel* text : box->findChildren<QLabel*>()) {
        if (!text->text().contains(page)) continue;
        const QRect area(text->mapTo(box, QPoint(0, 0)), text->size());
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ink += picture.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        EXPECT_GT(ink, 200) << "the address is not drawn";
        ++label;
    }
    EXPECT_EQ(label, 1);

    // Copy Address puts the page on the clipboard; the box goes on Close.
    QPushButton* copy = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == DesktopLinks::kCopyAddressButton) copy = static_cast<QPushButton*>(button);
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
    QPointer<QMessageBox> closing = box;
    box->button(QMessageBox::Close)->click();
    EXPECT_TRUE(processEventsUntil([&] { return closing.isNull(); }));
}

// The pages that need a real site have no address until the settings give one: their items say so.
TEST(DesktopLinks, APageWithoutAnAddressSaysWhichSettingHoldsIt) {
    auto delegate = AppDelegate::create();
    for (const auto& [action, setting] : {std::pair{"visitWebsite:", "services.websiteURL"},
                                          std::pair{"downloadMoreAUs:", "services.pluginsURL"}}) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(delegate->tryToPerform(action, nullptr));
        QPointer<QMessageBox> box = DesktopLinks::shownMessage();
        ASSERT_TRUE(box) << "the item did nothing a user could see";
        EXPECT_TRUE(box->text().startsWith("No address is set for")) << box->text().toStdString();
        EXPECT_TRUE(box->informativeText().contains(QLatin1String(setting)));
        // The settings file where it is, wherever XDG_CONFIG_HOME puts it.
        EXPECT_TRUE(box->informativeText().contains(
            QString::fromStdString(foundation::UserDefaults::standardPath())));
        box->close();
    }
}

// The mail forms too: with no support address there is no one to write to, and the item says so.
TEST(DesktopLinks, MailFormsWithoutASupportAddressSayWhichSettingHoldsIt) {
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey("services.supportEmailAddress");
    EXPECT_TRUE(AppDelegate::supportEmailAddressOrTell().isEmpty());
    QPointer<QMessageBox> box = DesktopLinks::shownMessage();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->informativeText().contains(QLatin1String("services.supportEmailAddress")));
    box->close();

    defaults.setObjectForKey(std::string("help@example.org"), "services.supportEmailAddress");
    const QMessageBox* before = DesktopLinks::shownMessage();
    EXPECT_EQ(AppDelegate::supportEmailAddressOrTell(), "help@example.org");
    EXPECT_EQ(DesktopLinks::shownMessage(), before);
    defaults.removeObjectForKey("services.supportEmailAddress");
}

TEST(DesktopLinks, WithoutAFileManagerTheFileViewerSaysWhereTheFileIs) {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")))
        GTEST_SKIP() << "this desktop's file manager would show the file";
    testsupport::TempDir folder;
    const QString file = QString::fromStdString(folder / "export.wav");
    EXPECT_FALSE(revealFileInFileViewer(file));
    QPointer<QMessageBox> box = DesktopLinks::shownMessage();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "No file manager could be opened");
    EXPECT_TRUE(box->informativeText().endsWith(QString::fromStdString(folder.path())));
    box->close();
    ASSERT_TRUE(processEventsUntil([&] { return box.isNull(); }));

    // After saves, said once in a run; asked for by hand, said every time.
    revealSavedFileInFileViewer(file);
    box = DesktopLinks::shownMessage();
    ASSERT_TRUE(box) << "the first save's reveal said nothing";
    box->close();
    ASSERT_TRUE(processEventsUntil([&] { return box.isNull(); }));
    revealSavedFileInFileViewer(file);
    EXPECT_EQ(DesktopLinks::shownMessage(), nullptr) << "said again at the next save";
    EXPECT_FALSE(revealFileInFileViewer(file));
    box = DesktopLinks::shownMessage();
    ASSERT_TRUE(box);
    box->close();
}

TEST(DesktopLinks, AProgramThatTakesTheLinkLeavesNothingToSay) {
    // A browser stands in for the desktop's: it takes the page.
    QTextBrowser browser;
    QDesktopServices::setUrlHandler("https", &browser, "setSource");
    QPointer<QMessageBox> before = DesktopLinks::shownMessage();
    EXPECT_TRUE(DesktopLinks::openWebPage(QUrl("https://example.org/help")));
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(browser.source(), QUrl("https://example.org/help"));
    EXPECT_EQ(DesktopLinks::shownMessage(), before.data());
}
