/*
 * Counts launches, decides when to ask for a review, and opens the store page or the support
 * window. The stored defaults carry the launch count, the time of the last postponement and the
 * don't-ask flag from one run to the next; promptForRatingOrDoNothing reads them and alertDidEnd
 * writes the user's answer back. The support dialogs all pass through showDialog, which loads a
 * new window, selects its category and then shows it.
 */
#include "nrrater/NRRater/NRRater.h"

#include "nrrater/NRRater/NRAlert.h"
#include "nrrater/NRRater/NRFeedbackWindowController.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSysInfo>
#include <QUrlQuery>
#include <QtDebug>

#include <chrono>

namespace {

constexpr double kOneWeekInSeconds = 604800;
constexpr const char* kStoreAffiliateToken = "2718k3Qx";

// Wall-clock time, since the value is stored and compared in later runs; a steady clock has no
// fixed starting point to compare against.
double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

NRRater& NRRater::sharedInstance() {
    // Lives for the whole process: destroyed at exit it would delete windows after the application.
    static NRRater* instance = new NRRater(foundation::UserDefaults::standard(), secondsSince1970);
    return *instance;
}

NRRater::NRRater(foundation::UserDefaults& defaults, Clock now)
    : m_defaults(defaults), m_now(std::move(now)) {
    // Constructing the object is what counts a launch. Through sharedInstance that happens at its
    // first call, so a run that never calls it isn't counted.
    m_defaults.setIntegerForKey(m_defaults.integerForKey(kLaunchCountKey) + 1, kLaunchCountKey);
    // Written at once, without holding up the launch for the disk.
    m_defaults.synchronizeInBackground();
}

NRRater::~NRRater() {
    // The alert's handler captures this object and the window holds a reference to it, so neither
    // may outlive it. Deleting a null pointer does nothing, so there need not be either.
    delete m_visibleAlert.data();
    delete m_feedbackController.data();
}

int64_t NRRater::currentLaunchCount() const {
    return m_defaults.integerForKey(kLaunchCountKey);
}

// Every condition must hold at once. The week counts from the last "Not right now": put off at
// second 1,000,000, the prompt is due again from 1,604,800 on, that second included. The result
// tells the caller whether the prompt was shown.
bool NRRater::promptForRatingOrDoNothing() {
    // Asking for a review is pointless while there is no page to leave it on.
    const bool due = !m_defaults.boolForKey(kDontShowKey) && m_autoPromptForRating &&
                     !storeLink(QString::fromLatin1(kPromptCampaignTag)).isEmpty() &&
                     m_now() - m_defaults.doubleForKey(kLastAskedKey) >= kOneWeekInSeconds &&
                     currentLaunchCount() >= m_launchCountThreshold;
    if (due) showRatingPrompt();
    return due;
}

void NRRater::showRatingPrompt() {
    const QString message =
        QStringLiteral("You've been using %1 for some time now. Would you like to leave a review?")
            .arg(appName());
    const QString informative = QString::fromUtf8(
        "Ok, we hate these stupid \u201cPlease rate our app\u201d panels as much as you do, but in "
        "the store we live and die by your ratings. And getting enough ratings after an update "
        "takes ages.\n\nSo, in the politest way possible, we\u2019d like to ask \u2014 just this once \u2014 "
        "that "
        "if you like our app you go back and rate it, so we can stay in business and continue making cool "
        "software.");
    // Runs parallel to the button titles below, so both lists must be reordered together. Closing
    // the box without a button reports the last position, 2, which gives kNotRightNow and so only
    // postpones the question.
    const int codes[] = {kLeaveReview, kDontAskAgain, kNotRightNow};
    // Removes a prompt that is still open, so that there is at most one.
    delete m_visibleAlert.data();
    m_visibleAlert = nrrater::showAlert(
        message, informative,
        {QStringLiteral("Yes, I'll leave a review"), QStringLiteral("Don't ask me again"),
         QStringLiteral("Not right now")},
        [this, codes](int button) { alertDidEnd(codes[button]); }, nrrater::AlertPresence::Unasked);
}

void NRRater::alertDidEnd(int returnCode) {
    if (returnCode == kLeaveReview) {
        // Set as soon as the user agrees, whether or not a review follows, so the automatic prompt
        // does not come back.
        m_defaults.setBoolForKey(true, kDontShowKey);
        openStoreLink(kPromptCampaignTag);
    } else if (returnCode == kDontAskAgain) {
        m_defaults.setBoolForKey(true, kDontShowKey);
    } else if (returnCode == kNotRightNow) {
        m_defaults.setDoubleForKey(m_now(), kLastAskedKey);
        m_defaults.setBoolForKey(false, kDontShowKey);
    }
    m_visibleAlert = nullptr;
}

QString NRRater::appName() const {
    return QCoreApplication::applicationName();
}

QString NRRater::appVersion() const {
    return QCoreApplication::applicationVersion();
}

QString NRRater::versionedAppName() const {
    return QStringLiteral("%1 v%2").arg(appName(), appVersion());
}

QString NRRater::systemVersion() const {
    return QSysInfo::prettyProductName();
}

// An empty link means that no store page is configured, and both the prompt and openStoreLink rely
// on that. The two campaign parts are joined without a separator: "a" and "b" give ct=ab.
QUrl NRRater::storeLink(const QString& campaignTag) const {
    if (m_storeHost.isEmpty() || m_appID == 0) return {};
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(m_storeHost);
    link.setPath(QStringLiteral("/app/id%1").arg(m_appID));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("at"), QString::fromLatin1(kStoreAffiliateToken));
    query.addQueryItem(QStringLiteral("ct"), campaignTag + m_itcCampaign);
    link.setQuery(query);
    return link;
}

void NRRater::openStoreLink(const QString& campaignTag) const {
    const QUrl link = storeLink(campaignTag);
    if (link.isEmpty()) {
        nrrater::showAlert(QStringLiteral("No store page is set"),
                           QStringLiteral("%1 has no address of a page to leave a review on: its store "
                                          "page is a setting that has not been set.")
                               .arg(appName()),
                           {QStringLiteral("OK")});
        return;
    }
    QDesktopServices::openUrl(link);
}

NRFeedbackWindowController* NRRater::feedbackWindowController() const {
    return m_feedbackController;
}

void NRRater::loadFeedbackWindow() {
    if (appName().isEmpty()) {
        qWarning("NRRater: no app name set!");
        return;
    }
    if (m_appID == 0) {
        qWarning("NRRater: no app id set!");
        return;
    }
    // The old window may be running the slot that asked for this one; let it finish first.
    if (m_feedbackController) m_feedbackController->deleteLater();
    // The pointer moves to the new window at once, while the old one lives on until the event loop
    // deletes it. The new window has no form yet; showDialog's activate call supplies it.
    m_feedbackController = new NRFeedbackWindowController(*this);
}

void NRRater::showDialog(const std::function<void(NRFeedbackWindowController&)>& activate) {
    loadFeedbackWindow();
    // A refused load keeps the previous window, or none.
    if (!m_feedbackController) return;
    // Runs before showWindow so that the window appears with its form in place. After a refused
    // load it switches the category of the window that was kept.
    activate(*m_feedbackController);
    m_feedbackController->showWindow();
}

void NRRater::showRatingDialog() {
    showDialog([](NRFeedbackWindowController& window) { window.activateRatingView(); });
}

void NRRater::showBugReportDialog() {
    showDialog([](NRFeedbackWindowController& window) { window.activateBugReportView(); });
}

void NRRater::showFeatureRequestDialog() {
    showDialog([](NRFeedbackWindowController& window) { window.activateFeatureRequestView(); });
}

void NRRater::showContactSupportDialog() {
    showDialog([](NRFeedbackWindowController& window) { window.activateContactSupportView(); });
}
