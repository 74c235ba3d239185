/*
 * Drives the real welcome window against an HTTPS server on the loopback interface and checks what
 * the user sees, what the server receives and what is stored. The fixture points the mailing-list
 * settings at that server, so a subscription takes the whole path through window, client and
 * network and back by the event loop. Settings are read when a window is constructed, so tests
 * that need other values change the defaults before calling makeWindow. Further tests cover the
 * opening states, placement, closing keys, callbacks held until closing, and the check box.
 */
#include "morva/welcome/NRSplashWindowController.h"

#include "morva/welcome/MorvaServiceSettings.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/HttpsClient.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/LoopbackHttpsServer.h"
#include "testsupport/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Has the form the client demands. Its centre "us07" does not show in any address here, because
// the host setting has no placeholder for it.
const char* kTestKey = "0123456789abcdef0123456789abcdef-us07";
// The text subscribe() shows while a request is under way; the waits below end when the label says
// something else.
const QString kSubscribing = QStringLiteral("Subscribing ...");

// Each test gets its own server, directory and defaults, so a stored subscription does not carry
// over to the next. The directory is declared before the defaults, whose file path is made from
// it, and so outlives them.
class NRSplashWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running against a server that did not
        // start.
        ASSERT_EQ(server.startError(), "");
        // Lets the HTTPS client accept the test server's certificate; it has to be set before a
        // window sends anything.
        net::setExtraCertificateAuthorityFile(server.certificateFile());
        // With the launch default true, the check box starts unticked.
        defaults.registerDefaults({{NRSplashWindowController::kShowAtLaunchKey, true}});
        defaults.setObjectForKey(std::string(kTestKey), morva::settingkeys::mailingListAPIKey);
        defaults.setObjectForKey(std::string("a1b2c3d4e5"), morva::settingkeys::mailingListID);
        // No data-centre placeholder: the loopback server stands in for the centre's host.
        defaults.setObjectForKey("127.0.0.1:" + std::to_string(server.port()),
                                 morva::settingkeys::mailingListAPIHost);
    }
    // The setting belongs to the whole process, so it is taken back for the tests that follow.
    void TearDown() override { net::setExtraCertificateAuthorityFile(""); }

    std::unique_ptr<NRSplashWindowController> makeWindow() {
        // The short time limit lets the case without a timely answer end after 400 ms instead of
        // the usual ten seconds.
        auto window = std::make_unique<NRSplashWindowController>(defaults, QStringLiteral("Morva"), 400ms);
        window->showWindow();
        return window;
    }

    // Runs the event loop while it waits, because the answer is delivered on the main queue and
    // would not arrive during a plain sleep. The ten seconds are far above the request limit of
    // 400 ms, so even a timed-out request reports in time; false means that the condition did not
    // come true.
    static bool waitUntil(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    // Subscribes address and waits for the answer.
    void subscribeAndWait(NRSplashWindowController& window, const QString& address) {
        window.emailField()->setText(address);
        window.subscribe();
        // subscribe() sets the waiting text before it returns, so a text left from earlier cannot
        // end the wait. A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return window.subscribeStatusLabel()->text() != kSubscribing; }));
    }

    testsupport::LoopbackHttpsServer server;
    testsupport::TempDir dir;
    foundation::UserDefaults defaults{dir / "defaults.plist"};
};

// The opening state with a usable account and no stored address: the field and button are open for
// use.
TEST_F(NRSplashWindowTest, FirstOpeningInvitesAnAddressSnapshot) {
    auto window = makeWindow();
    EXPECT_EQ(window->windowTitle(), "Welcome to Morva");
    EXPECT_EQ(window->emailField()->placeholderText(), "Enter your email address here");
    EXPECT_FALSE(window->emailField()->isReadOnly());
    EXPECT_TRUE(window->subscribeButton()->isEnabled());
    EXPECT_FALSE(window->showWindowCheckbox()->isChecked());
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    uitest::saveSnapshot(window->grab().toImage(), QStringLiteral("welcome_first_opening"));
}

// The address has a "+", which form decoding would read as a space; it must arrive unchanged
// through the percent-encoding.
TEST_F(NRSplashWindowTest, SubscriptionRequestCarriesTheListMethodAndKeyInTheBody) {
    auto window = makeWindow();
    subscribeAndWait(*window, QStringLiteral("me+news@example.com"));

    const auto requests = server.requests();
    // Stops the test here if there is no request, since the first one is indexed below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/1.3/?method=listSubscribe");
    // The key must be missing from the request line and from every header, which leaves the body
    // as its one place.
    EXPECT_EQ(requests[0].target.find(kTestKey), std::string::npos);
    for (const auto& [name, value] : requests[0].headers)
        EXPECT_EQ(value.find(kTestKey), std::string::npos) << name;
    // Undoes the client's steps in reverse: percent-decoding first, then parsing the JSON.
    const QJsonObject sent =
        QJsonDocument::fromJson(
            QUrl::fromPercentEncoding(QByteArray::fromStdString(requests[0].body)).toUtf8())
            .object();
    // keys() gives the names sorted, so the list can be compared in a fixed order.
    EXPECT_EQ(sent.keys(), (QStringList{"apikey", "double_optin", "email_address", "id", "merge_vars",
                                        "update_existing"}));
    EXPECT_EQ(sent["apikey"].toString(), kTestKey);
    EXPECT_EQ(sent["id"].toString(), "a1b2c3d4e5");
    EXPECT_EQ(sent["email_address"].toString(), "me+news@example.com");
    // toString() gives an empty string for a JSON boolean, so this also checks that the flags
    // travel as the text "true".
    EXPECT_EQ(sent["double_optin"].toString(), "true");
    EXPECT_EQ(sent["update_existing"].toString(), "true");
    EXPECT_EQ(sent["merge_vars"].toObject(),
              (QJsonObject{{"FNAME", QStringLiteral("First")}, {"LNAME", QStringLiteral("Last")}}));
}

// One window per scripted reply: only the accepted one locks the form and stores the address, and
// each of the others leaves the user able to try again.
TEST_F(NRSplashWindowTest, AnswersDecideBetweenSubscribedAndTryAgain) {
    struct Case {
        const char* name;
        testsupport::ScriptedReply reply;
        const char* status; // the status text, or its beginning followed by "*"
    };
    // The last reply is held back for 2 s, five times the window's limit of 400 ms, so the client
    // gives up first.
    const Case cases[] = {
        {"accepted", {.body = "{}"}, "Awesome! Now check your E-Mail to confirm the subscription!"},
        {"refused", {.body = R"({"error":"x"})"}, "Error: x"},
        {"not JSON", {.body = "Service Unavailable", .contentType = "text/plain"}, "Error: *"},
        {"server error", {.status = 500, .body = "{}"}, "Error: The server answered with status 500."},
        {"no answer in time", {.delay = 2s}, "Error: *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The accepted case stores its address; left in place, it would make the next window open
        // locked and read-only.
        defaults.removeObjectForKey(NRSplashWindowController::kSubscribedAddressKey);
        server.setReply(c.reply);
        auto window = makeWindow();
        subscribeAndWait(*window, QStringLiteral("me@example.com"));

        const QString status = window->subscribeStatusLabel()->text();
        const QString expected = QString::fromUtf8(c.status);
        if (expected.endsWith('*')) {
            // The expected text still includes its "*", so "Error: *" counts 8 characters and the
            // status needs at least 9: the prefix of 7 and two or more of a reason.
            EXPECT_TRUE(status.startsWith(expected.chopped(1)) && status.size() > expected.size())
                << status.toStdString();
        } else {
            EXPECT_EQ(status, expected);
        }
        const bool accepted = std::string(c.name) == "accepted";
        // Button and field move in opposite ways: after acceptance the button is off and the field
        // read-only, after a failure the button is on and the field open.
        EXPECT_EQ(window->subscribeButton()->isEnabled(), !accepted);
        EXPECT_EQ(window->emailField()->isReadOnly(), accepted);
        EXPECT_EQ(defaults.stringForKey(NRSplashWindowController::kSubscribedAddressKey),
                  accepted ? "me@example.com" : "");
        if (accepted) {
            // The field has to be empty for its new placeholder to show.
            EXPECT_TRUE(window->emailField()->text().isEmpty());
            EXPECT_EQ(window->emailField()->placeholderText(), "Subscribed with me@example.com");
        }
    }
}

// Guards the capture of the address in subscribe(): reading the field again when the answer comes
// would store the wrong one.
TEST_F(NRSplashWindowTest, StoresTheAddressThatWasSentNotTheFieldLater) {
    // The delay keeps the request under way while the field is changed below.
    server.setReply({.body = "{}", .delay = 100ms});
    auto window = makeWindow();
    window->emailField()->setText(QStringLiteral("sent@example.com"));
    window->subscribe();
    window->emailField()->setText(QStringLiteral("typed-later@example.com"));
    ASSERT_TRUE(waitUntil([&] { return window->subscribeStatusLabel()->text() != kSubscribing; }));
    EXPECT_EQ(defaults.stringForKey(NRSplashWindowController::kSubscribedAddressKey), "sent@example.com");
}

// Covers both refusals in subscribe(): an empty field, then an account lacking one of its three
// settings.
TEST_F(NRSplashWindowTest, NothingIsSentWithoutAnAddressOrAnAccount) {
    auto window = makeWindow();
    window->subscribe();
    EXPECT_EQ(window->subscribeStatusLabel()->text(), "Please enter an email address!");
    EXPECT_TRUE(window->subscribeStatusLabel()->isVisible());
    // focusWidget() tells which child has the focus within the window, so the check does not
    // depend on the window being the active one.
    EXPECT_EQ(window->focusWidget(), window->emailField());

    // Each setting is removed alone and put back at the end of the round, so one missing value
    // must be enough to lock the form.
    for (const char* key : {morva::settingkeys::mailingListAPIKey, morva::settingkeys::mailingListID,
                            morva::settingkeys::mailingListAPIHost}) {
        SCOPED_TRACE(key);
        const auto kept = defaults.objectForKey(key);
        defaults.removeObjectForKey(key);
        // Told as the window opens, before an address is typed for nothing.
        auto unset = makeWindow();
        EXPECT_TRUE(unset->subscribeStatusLabel()->isVisible());
        EXPECT_TRUE(unset->subscribeStatusLabel()->text().contains("not set up"));
        EXPECT_TRUE(unset->emailField()->isReadOnly());
        EXPECT_FALSE(unset->subscribeButton()->isEnabled());
        // Setting text from code works on a read-only field, and calling subscribe() goes past the
        // disabled button, so the account check inside subscribe() is what has to stop the
        // request.
        unset->emailField()->setText(QStringLiteral("me@example.com"));
        unset->subscribe();
        defaults.setObjectForKey(*kept, key);
    }
    // Gives anything still queued a chance to run, so that a late connection would be counted.
    QApplication::processEvents();
    // Counts connections, not requests, and covers the whole test, the first window included.
    EXPECT_EQ(server.connectionCount(), 0u);
}

// What would cover the window (the rating prompt) waits until it is closed.
TEST_F(NRSplashWindowTest, WhatWaitsForTheWindowRunsOnceItCloses) {
    // The window is showing, so the first callback has to be held back; closing it releases the
    // callback from hideEvent.
    auto window = makeWindow();
    int ran = 0;
    window->whenOffScreen([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    window->close();
    EXPECT_EQ(ran, 1);
    // Now the window is hidden, so the callback runs within the call.
    window->whenOffScreen([&] { ++ran; });
    EXPECT_EQ(ran, 2) << "a closed window kept it waiting";
    // A second round of showing and closing finds the list empty; callbacks left in it would raise
    // the count above 2.
    window->showWindow();
    window->close();
    EXPECT_EQ(ran, 2) << "ran twice";
}

TEST_F(NRSplashWindowTest, LaterLaunchShowsTheSubscriptionReadOnlySnapshot) {
    // Stored before the window is made, as a former launch would have left it; windowDidLoad looks
    // only once.
    defaults.setObjectForKey(std::string("me@example.com"), NRSplashWindowController::kSubscribedAddressKey);
    auto window = makeWindow();
    EXPECT_EQ(window->emailField()->placeholderText(), "Already subscribed with me@example.com");
    EXPECT_TRUE(window->emailField()->isReadOnly());
    EXPECT_FALSE(window->subscribeButton()->isEnabled());
    EXPECT_EQ(window->subscribeStatusLabel()->text(), "Thanks for subscribing!");
    QApplication::processEvents();
    uitest::saveSnapshot(window->grab().toImage(), QStringLiteral("welcome_already_subscribed"));
}

// Placement is checked twice, by geometry and by the pixels of a picture, and each opening ends
// with one of the two closing keys.
TEST_F(NRSplashWindowTest, OpensCentredOverTheActiveWindowAndEscapeOrCtrlWClosesIt) {
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("Editor"));
    // Larger than the welcome window: at 460 by 240 over 620 by 420, about 80 pixels stay free on
    // the left and right and 90 above and below.
    editor.setGeometry(120, 60, 620, 420);
    editor.setAutoFillBackground(true);
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Window, QColor(30, 60, 160));
    editor.setPalette(palette);
    editor.show();
    editor.activateWindow();
    // The editor has to be active before the window is made, because showWindow() centres over
    // whichever window is active at that moment.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, uitest::kStateWaitMs));
    auto window = makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), uitest::kStateWaitMs));
    // Within the frame's width, which the platform tells only once the window shows.
    const int frame = window->frameGeometry().width() - window->width();
    // The length adds the horizontal and vertical offsets. With frame sides of 1 pixel each, frame
    // is 2 and the two centres may differ by 5 in total.
    EXPECT_LE((window->frameGeometry().center() - editor.frameGeometry().center()).manhattanLength(),
              2 * frame + 1);
    const QImage screen = uitest::screenPicture({&editor, window.get()});
    uitest::saveSnapshot(screen, QStringLiteral("welcome_placement"));
    // In the picture the welcome window lies over the middle of the (blue) editor, whose blue shows
    // on every side around it.
    const QRect welcome = window->frameGeometry();
    // The same colour as the editor's palette, since the pixels are compared exactly.
    const QColor blue(30, 60, 160);
    EXPECT_NE(screen.pixelColor(welcome.center()), blue);
    // Four points 2 pixels inside the editor's left, right, top and bottom edges, level with the
    // welcome window's centre.
    for (const QPoint edge : {QPoint(editor.x() + 2, welcome.center().y()),
                              QPoint(editor.geometry().right() - 2, welcome.center().y()),
                              QPoint(welcome.center().x(), editor.y() + 2),
                              QPoint(welcome.center().x(), editor.geometry().bottom() - 2)})
        EXPECT_EQ(screen.pixelColor(edge), blue)
            << "the editor is covered at " << edge.x() << "," << edge.y();

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Escape";
    // Opened again over a window that has moved: centred over it again, never at the screen's corner.
    editor.move(40, 100);
    // The editor must be the active window again, or the second opening would be centred over
    // something else.
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, uitest::kStateWaitMs));
    // The same window object is shown again, so this checks that its place is worked out at each
    // opening and not kept from the first.
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), uitest::kStateWaitMs));
    EXPECT_LE((window->frameGeometry().center() - editor.frameGeometry().center()).manhattanLength(),
              2 * frame + 1);
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible()) << "Ctrl+W";
}

// Goes both ways through the stored value: a ticked box stores false, and a second window made
// from that value opens ticked.
TEST_F(NRSplashWindowTest, CheckBoxIsTheOppositeOfShowAtLaunch) {
    auto window = makeWindow();
    window->showWindowCheckbox()->setChecked(true);
    EXPECT_FALSE(defaults.boolForKey(NRSplashWindowController::kShowAtLaunchKey));
    // A temporary window, gone at the end of the statement; the first one stays and is unticked
    // next.
    EXPECT_TRUE(makeWindow()->showWindowCheckbox()->isChecked());
    window->showWindowCheckbox()->setChecked(false);
    EXPECT_TRUE(defaults.boolForKey(NRSplashWindowController::kShowAtLaunchKey));
}

} // namespace
