// What the framework's tests share: a temporary defaults store with a clock the test sets, links
// caught instead of opened, the alerts on screen, and waiting on the event loop.
#pragma once

#include "nrrater/NRRater/NRRater.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "testsupport/TempDir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace nrratertest {

// Receives the links the framework opens for the schemes it is registered for.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : {"https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// Processes events until pred holds or the state wait limit passes.
inline bool waitUntil(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The visible alert with that message, if any.
inline QMessageBox* alertWithText(const QString& message) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == message)
            return box;
    return nullptr;
}

inline bool pressAlertButton(QMessageBox* box, const QString& title) {
    if (!box) return false;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title) {
            button->click();
            return true;
        }
    return false;
}

inline void closeEveryAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) delete box;
}

// A rater over a private store whose clock the test sets.
struct RaterFixture {
    testsupport::TempDir dir;
    std::unique_ptr<foundation::UserDefaults> defaults =
        std::make_unique<foundation::UserDefaults>(dir / "defaults.plist");
    double now = 1.7e9;
    std::unique_ptr<NRRater> rater = std::make_unique<NRRater>(*defaults, [this] { return now; });

    void configure(int64_t appID = 123, const QString& campaign = QStringLiteral("ab")) {
        rater->setAppID(appID);
        rater->setItcCampaign(campaign);
        rater->setStoreHost(QStringLiteral("store.morva.example"));
        rater->setFeedbackEmailAddress(QStringLiteral("support@morva.example"));
    }
};

} // namespace nrratertest
