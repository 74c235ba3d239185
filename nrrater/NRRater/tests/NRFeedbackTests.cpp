/*
 * Exercises the support centre from the outside: forms are filled in through their widgets and
 * submitted, and the results are read from the links opened, the alerts shown, the clipboard and
 * the requests a local HTTPS server received. The window fixture sets up a configured rater and a
 * window; the rating fixture adds the server and opens the rating form. Mail links are decoded
 * back into recipient and query items before they are compared, so the tests check what a mail
 * program would read. Mail forms and store links act within the call, while the answer to a posted
 * rating has to be waited for.
 */
#include "NRRaterTestSupport.h"
#include "nrrater/NRRater/NRBugReportViewController.h"
#include "nrrater/NRRater/NRContactSupportViewController.h"
#include "nrrater/NRRater/NRFeatureRequestViewController.h"
#include "nrrater/NRRater/NRFeedbackWindowController.h"
#include "nrrater/NRRater/NRMailLink.h"
#include "nrrater/NRRater/NRRatingViewController.h"
#include "nrrater/NRRater/NRStarView.h"
#include "platform/net/HttpsClient.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/LoopbackHttpsServer.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace nrratertest;

// A mail link taken apart again; items keep the order they have in the link, so subject and body
// can be checked by position.
struct DecodedMail {
    QString recipient;
    QList<QPair<QString, QString>> items;
};

// The query stays encoded until it has been split into items. Decoding it first would turn an
// encoded & inside a text into a separator and break one item into two.
DecodedMail decode(const QUrl& link) {
    return {link.path(QUrl::FullyDecoded),
            QUrlQuery(link.query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded)};
}

TEST(NRMailLink, HostileTextsRoundTripAsTwoQueryItems) {
    // Each text carries characters that mean something in a link: & and = would start a further
    // item, # a fragment, % an escape, and + is often read as a space. The two bytes after the
    // percent sign are one non-ASCII letter in UTF-8.
    const QString subject = QString::fromUtf8("a&cc=x@y#z?+%\xc3\xbc\n");
    const QString body = QStringLiteral("&bcc=evil@example.com\r\n= %20 #top");
    const QString recipient = QStringLiteral("support+morva@example.com");
    const QUrl link = nrrater::mailLink(recipient, subject, body);

    EXPECT_EQ(link.scheme(), "mailto");
    // A raw # from either text would have cut the link there and left the rest as its fragment.
    EXPECT_TRUE(link.fragment().isNull());
    const DecodedMail mail = decode(link);
    EXPECT_EQ(mail.recipient, recipient);
    // Fatal on purpose, because the indexing below needs both items; a third one would mean that a
    // text had broken out of its own.
    ASSERT_EQ(mail.items.size(), 2);
    EXPECT_EQ(mail.items[0].first, "SUBJECT");
    EXPECT_EQ(mail.items[0].second.toUtf8(), subject.toUtf8());
    EXPECT_EQ(mail.items[1].first, "BODY");
    EXPECT_EQ(mail.items[1].second.toUtf8(), body.toUtf8());
    // What the mail program receives carries no raw delimiter from the texts.
    EXPECT_FALSE(link.toString(QUrl::FullyEncoded).contains("&cc="));
}

class NRFeedbackWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rater is configured before the window is built on it.
        fixture.configure();
        window = std::make_unique<NRFeedbackWindowController>(*fixture.rater);
    }
    // Alerts do not belong to the window, and alertWithText is given none to search in, so one
    // left up could answer for a later test.
    void TearDown() override { closeEveryAlert(); }

    // Decodes the single link opened since the last clear. A fatal assertion cannot be used in a
    // function that returns a value, so the empty case gives an empty mail and the caller's
    // comparisons fail instead of reading past the list.
    DecodedMail onlyMail() {
        EXPECT_EQ(links.opened.size(), 1u);
        return links.opened.empty() ? DecodedMail{} : decode(links.opened.back());
    }

    // The window refers to the fixture's rater. Members are destroyed in reverse order, so it is
    // declared last to go first.
    RaterFixture fixture;
    UrlCatcher links;
    std::unique_ptr<NRFeedbackWindowController> window;
};

TEST_F(NRFeedbackWindowTest, MailFormsComposeTheirMailAndClose) {
    // The bodies differ by form: contact support has the application and system lines, the bug
    // report puts its severity between them, and the feature request has an urgency but no system
    // line.
    const QString app = QStringLiteral("Application: Morva v3.0.0\n");
    const QString system = QStringLiteral("System: ") + fixture.rater->systemVersion() + "\n";

    window->activateContactSupportView();
    window->showWindow();
    window->contactSupportViewController()->subjectTextField()->setText(QStringLiteral("Crash"));
    window->contactSupportViewController()->messageTextView()->setPlainText(QStringLiteral("It fell over."));
    window->contactSupportViewController()->submitButton();
    auto mail = onlyMail();
    EXPECT_EQ(mail.recipient, "support@morva.example");
    // value() gives an empty pair for a missing item, so a short mail fails the comparison and
    // does not crash.
    EXPECT_EQ(mail.items.value(0).second, "[Morva] Crash");
    EXPECT_EQ(mail.items.value(1).second, app + system + "\nIt fell over.");
    EXPECT_FALSE(window->isVisible());

    // onlyMail expects exactly one link, so the one before has to be dropped first.
    links.opened.clear();
    window->activateBugReportView();
    window->bugReportViewController()->bugSeverityPopUp()->setCurrentIndex(2);
    window->bugReportViewController()->bugDescriptionTextView()->setPlainText(QStringLiteral("Steps"));
    window->bugReportViewController()->submitButton();
    mail = onlyMail();
    EXPECT_EQ(mail.items.value(0).second, "[Morva] Bug Report");
    EXPECT_EQ(mail.items.value(1).second, app + "Bug Severity: Serious\n" + system + "\nSteps");

    links.opened.clear();
    window->activateFeatureRequestView();
    // The urgency starts on its second item.
    EXPECT_EQ(window->featureRequestViewController()->urgencyPopUp()->currentIndex(), 1);
    window->featureRequestViewController()->featureDescriptionView()->setPlainText(QStringLiteral("Loops"));
    window->featureRequestViewController()->submitButton();
    mail = onlyMail();
    EXPECT_EQ(mail.items.value(0).second, "[Morva] Feature Request");
    EXPECT_EQ(mail.items.value(1).second, app + "Feature Urgency: Important\n\nLoops");
}

TEST_F(NRFeedbackWindowTest, ChangingTheCategoryTwiceGivesAFreshForm) {
    window->activateBugReportView();
    NRBugReportViewController* first = window->bugReportViewController();
    first->bugDescriptionTextView()->setPlainText(QStringLiteral("draft"));
    // The first form is expected to be deleted, so only this guarded pointer may be looked at
    // afterwards; the raw one would dangle.
    const QPointer<NRBugReportViewController> watch(first);

    window->categorySelectPopUp()->setCurrentIndex(NRFeedbackWindowController::ContactSupport);
    EXPECT_NE(window->contactSupportViewController(), nullptr);
    window->categorySelectPopUp()->setCurrentIndex(NRFeedbackWindowController::BugReport);

    // No events are processed in between, so the old form has to be gone by the time the category
    // change returns.
    EXPECT_TRUE(watch.isNull());
    ASSERT_NE(window->bugReportViewController(), nullptr);
    EXPECT_TRUE(window->bugReportViewController()->bugDescriptionTextView()->toPlainText().isEmpty());
    // A count of 2 would mean that a replaced form was still in the container.
    EXPECT_EQ(window->subviewContainer()->layout()->count(), 1);
}

TEST(NRStarView, RatingFollowsTheClickedFifth) {
    NRStarView view;
    view.resize(100, 20);
    struct Case {
        double x;
        int rating;
    };
    // In a view 100 wide each star takes 20, so 19.99 gives 1.9995 and is cut to 1, while 20 gives
    // exactly 2. Left of the view the cast cuts towards zero: -25 gives -0.25 and so 0, where
    // rounding down would give -1.
    for (const Case c :
         {Case{0, 1}, Case{19.99, 1}, Case{20, 2}, Case{99.9, 5}, Case{100, 6}, Case{-1, 0}, Case{-25, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(view.ratingForMouseLocation({c.x, 10}), c.rating);
    }
}

TEST(NRStarView, ThreeStarsAreFilledSnapshot) {
    NRStarView view;
    view.resize(160, 32);
    view.setRating(3);
    const QImage image = view.grab().toImage();
    uitest::saveSnapshot(image, QStringLiteral("nrrater_three_stars"));
    const auto isGold = [&](int star) {
        // Samples the centre of a star: cells are 32 wide, so star 2 is read at x = 80 and star 3
        // at x = 112, either side of the filled width of 96. The image is in device pixels, hence
        // the factor.
        const QColor colour = image.pixelColor(QPoint(16 + 32 * star, 16) * image.devicePixelRatio());
        // The fill colours differ in blue: gold has 0x1a, well below 100, and grey has 0xe4, while
        // both have more than 200 in red.
        return colour.red() > 200 && colour.blue() < 100;
    };
    EXPECT_TRUE(isGold(0));
    EXPECT_TRUE(isGold(2));
    EXPECT_FALSE(isGold(3));
    EXPECT_FALSE(isGold(4));
}

TEST_F(NRFeedbackWindowTest, FormSnapshots) {
    window->resize(480, 400);
    window->show();
    using Window = NRFeedbackWindowController;
    const std::pair<void (Window::*)(), const char*> forms[] = {
        {&Window::activateFeatureRequestView, "nrrater_feature_request"},
        {&Window::activateBugReportView, "nrrater_bug_report"},
        {&Window::activateRatingView, "nrrater_rating"},
        {&Window::activateContactSupportView, "nrrater_contact_support"},
    };
    // All four forms go through the same window, so each round also checks that the new form took
    // the place of the one before.
    for (const auto& [activate, name] : forms) {
        (window.get()->*activate)();
        // Only the rating form has stars to set; for the others the pointer is null.
        if (window->ratingViewController()) window->ratingViewController()->starView()->setRating(3);
        // Lets pending layout and paint work finish before the window is grabbed.
        QApplication::processEvents();
        EXPECT_EQ(window->subviewContainer()->layout()->count(), 1);
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        uitest::saveSnapshot(image, QString::fromLatin1(name));
    }
}

class NRRatingSubmitTest : public NRFeedbackWindowTest {
protected:
    void SetUp() override {
        NRFeedbackWindowTest::SetUp();
        // Fatal, because without a running server the tests that post would fail for a reason that
        // has nothing to do with the form.
        ASSERT_EQ(server.startError(), "");
        // Makes the client accept the local server's certificate, which it would otherwise have no
        // authority for. The setting lives outside the fixture, so TearDown has to replace it.
        net::setExtraCertificateAuthorityFile(server.certificateFile());
        window->activateRatingView();
        window->showWindow();
        form = window->ratingViewController();
    }
    void TearDown() override {
        net::setExtraCertificateAuthorityFile("");
        NRFeedbackWindowTest::TearDown();
    }

    // Sets the stars directly and not by a click, so a test can also pass the 0 and 6 that the
    // view itself may hold.
    void submit(int stars, const QString& review) {
        form->starView()->setRating(stars);
        form->textView()->setPlainText(review);
        form->submitButton();
    }

    testsupport::LoopbackHttpsServer server;
    // Owned by the window, and out of date once another form is activated.
    NRRatingViewController* form = nullptr;
};

TEST_F(NRRatingSubmitTest, LowRatingIsPostedThenThanked) {
    fixture.rater->setFeedbackEndpointURL(QString::fromStdString(server.url("/morva/feedback.php")));
    submit(3, QStringLiteral("Too many clicks & no \"undo\""));
    // Checked before waiting: the form closes on submit and not when the server answers.
    EXPECT_FALSE(window->isVisible());

    ASSERT_TRUE(waitUntil([] { return alertWithText(QStringLiteral("Thank You")) != nullptr; }));
    EXPECT_EQ(alertWithText(QStringLiteral("Thank You"))->informativeText(),
              "Your feedback has been submitted.");
    const auto requests = server.requests();
    // Exactly one request shows that the rating was neither lost nor posted twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/morva/feedback.php");
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
    EXPECT_EQ(sent.value("rating").toInt(), 3);
    EXPECT_EQ(sent.value("message").toString(), "Too many clicks & no \"undo\"");
    EXPECT_EQ(sent.value("app").toString(), "Morva v3.0.0");
    EXPECT_EQ(sent.value("system").toString(), fixture.rater->systemVersion());
    // Delivered feedback must not open a mail as well.
    EXPECT_TRUE(links.opened.empty());
}

TEST_F(NRRatingSubmitTest, LowRatingGoesToTheMailProgramWhenTheEndpointCannotTakeIt) {
    struct Case {
        const char* name;
        const char* endpoint;
        int status;
    };
    // Where the status is 200 the server would have accepted a post, so a mail in those rounds
    // comes from the endpoint setting and not from a refused request. The word "server" stands for
    // the local server's address, which is known only at run time.
    for (const Case c : {Case{"no endpoint", "", 200}, Case{"endpoint fails", "server", 500},
                         Case{"endpoint unreachable", "https://127.0.0.1:1/", 200},
                         Case{"endpoint not secure", "http://127.0.0.1/", 200}}) {
        SCOPED_TRACE(c.name);
        links.opened.clear();
        server.setReply({.status = c.status});
        const QString endpoint = QString::fromUtf8(c.endpoint);
        fixture.rater->setFeedbackEndpointURL(endpoint == "server" ? QString::fromStdString(server.url())
                                                                   : endpoint);
        window->activateRatingView();
        // Fetched again each round, because activating the view may replace the form.
        form = window->ratingViewController();
        // No star clicked: the rating is clamped up to 1, which is a low rating.
        submit(0, QStringLiteral("crashes on save"));

        // The mail follows the submitter's answer, so the link may not be there when submit
        // returns.
        ASSERT_TRUE(waitUntil([&] { return !links.opened.empty(); }));
        const DecodedMail mail = decode(links.opened[0]);
        EXPECT_EQ(mail.recipient, "support@morva.example");
        EXPECT_EQ(mail.items.value(0).second, "[Morva] Rating");
        EXPECT_TRUE(mail.items.value(1).second.contains("Rating: 1 of 5"));
        EXPECT_TRUE(mail.items.value(1).second.endsWith("\n\ncrashes on save"));
        // Thanks and the mail fallback exclude each other.
        EXPECT_EQ(alertWithText(QStringLiteral("Thank You")), nullptr);
    }
}

// With no address to write to (the shipped setting is empty) the mail cannot be handed on: the
// user is told, and the text typed can be copied; a mail form stays open with it.
TEST_F(NRRatingSubmitTest, MailThatCannotBeHandedOnIsOfferedForTheClipboard) {
    const QString message = QStringLiteral("Your message could not be sent");
    fixture.rater->setFeedbackEmailAddress(QString());
    fixture.rater->setFeedbackEndpointURL(QString());
    // A known text shows whether anything was copied before the button was pressed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    submit(1, QStringLiteral("crashes on save"));
    EXPECT_FALSE(window->isVisible());
    // The rating form has already closed by now, so this alert is the only place left where the
    // typed text can be saved.
    ASSERT_TRUE(waitUntil([&] { return alertWithText(message) != nullptr; }));
    EXPECT_TRUE(alertWithText(message)->informativeText().startsWith("No address to send it to is set."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "copied only when asked";
    ASSERT_TRUE(pressAlertButton(alertWithText(message), nrrater::kCopyUnsentMailButton));
    // The whole mail body is copied, with the application and system lines first, so only its end
    // is the typed text.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith("\n\ncrashes on save"));
    EXPECT_TRUE(links.opened.empty());

    window->activateBugReportView();
    window->showWindow();
    window->bugReportViewController()->bugDescriptionTextView()->setPlainText(QStringLiteral("Steps"));
    window->bugReportViewController()->submitButton();
    // No wait here: a mail form tries its mail within submitButton and knows the result at once,
    // which is why it can stay open.
    ASSERT_NE(alertWithText(message), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->bugReportViewController()->bugDescriptionTextView()->toPlainText(), "Steps");
    EXPECT_TRUE(links.opened.empty());
}

TEST_F(NRRatingSubmitTest, GoodRatingWithReviewCopiesItThenOpensTheStore) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A click past the right edge gives 6, clamped to 5 on submit.
    submit(6, QStringLiteral("Lovely editor"));
    // Closing the window leaves the form in place, so its stored rating can still be read.
    EXPECT_EQ(form->rating(), 5);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Lovely editor");
    QMessageBox* thanks = alertWithText(QStringLiteral("Thank you for the great review!"));
    ASSERT_NE(thanks, nullptr);
    // The store page waits for the alert's button, so the user can first read that the review was
    // copied.
    EXPECT_TRUE(links.opened.empty());
    ASSERT_TRUE(pressAlertButton(thanks, QStringLiteral("Ok, Great!")));
    ASSERT_EQ(links.opened.size(), 1u);
    // The tag begins with the rating form's own nrrtr, which tells this link from one opened by
    // the review prompt.
    EXPECT_EQ(QUrlQuery(links.opened[0]).queryItemValue("ct"), "nrrtrab");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NRRatingSubmitTest, GoodRatingWithoutAStorePagePromisesNone) {
    // Without a host the store link is empty, and doSubmit checks that before it looks at the
    // review, so nothing is copied or promised.
    fixture.rater->setStoreHost({});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    submit(5, QStringLiteral("Lovely editor"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(alertWithText(QStringLiteral("Thank you for the great review!")), nullptr);
    // This alert comes from openStoreLink, which is called even though there is no link, so that
    // the user hears why nothing opened.
    EXPECT_NE(alertWithText(QStringLiteral("No store page is set")), nullptr);
    EXPECT_TRUE(links.opened.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NRRatingSubmitTest, GoodRatingWithoutReviewLeavesTheClipboardAlone) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Four is the lowest good rating under the default threshold, since 4 is not less than 4; the
    // empty review selects the alert that does not mention the clipboard.
    submit(4, {});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    ASSERT_TRUE(pressAlertButton(alertWithText(QStringLiteral("Thank you for the great rating!")),
                                 QStringLiteral("Ok, Great!")));
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0].path(), "/app/id123");
}

} // namespace
