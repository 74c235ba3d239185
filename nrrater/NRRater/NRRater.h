// The rating and feedback framework's one way in: counts launches, decides when to ask for a store
// review, asks, builds the store links and opens the support centre on one of its forms.
// The application takes sharedInstance() once its QApplication exists, on the main thread, and
// only strings and numbers cross; the framework owns every window, form and alert it makes.
// Main thread only.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

class NRFeedbackWindowController;

class NRRater {
public:
    // Seconds since 1970.
    using Clock = std::function<double()>;

    // Answers to the review prompt, as its buttons report them.
    static constexpr int kLeaveReview = 1;
    static constexpr int kDontAskAgain = 0;
    static constexpr int kNotRightNow = -1;

    static constexpr const char* kLaunchCountKey = "NRRaterLaunchCount";
    static constexpr const char* kDontShowKey = "NRRaterDontShow2";
    static constexpr const char* kLastAskedKey = "NRRaterLastAsked";
    static constexpr const char* kPromptCampaignTag = "nrrtrpmpt";
    static constexpr const char* kRatingFormCampaignTag = "nrrtr";

    // The process's instance over the standard user defaults; its creation counts this launch.
    static NRRater& sharedInstance();

    // An instance over the given store and clock (tests); counts one launch in that store.
    NRRater(foundation::UserDefaults& defaults, Clock now);
    ~NRRater();
    NRRater(const NRRater&) = delete;
    NRRater& operator=(const NRRater&) = delete;

    int64_t appID() const { return m_appID; }
    void setAppID(int64_t appID) { m_appID = appID; }
    int64_t goodRatingThreshold() const { return m_goodRatingThreshold; }
    void setGoodRatingThreshold(int64_t threshold) { m_goodRatingThreshold = threshold; }
    const QString& itcCampaign() const { return m_itcCampaign; }
    void setItcCampaign(const QString& campaign) { m_itcCampaign = campaign; }
    int64_t launchCountThreshold() const { return m_launchCountThreshold; }
    void setLaunchCountThreshold(int64_t threshold) { m_launchCountThreshold = threshold; }
    bool autoPromptForRating() const { return m_autoPromptForRating; }
    void setAutoPromptForRating(bool prompt) { m_autoPromptForRating = prompt; }
    const QString& feedbackEmailAddress() const { return m_feedbackEmailAddress; }
    void setFeedbackEmailAddress(const QString& address) { m_feedbackEmailAddress = address; }
    // Where low ratings are posted (https); empty sends them by mail instead.
    const QString& feedbackEndpointURL() const { return m_feedbackEndpointURL; }
    void setFeedbackEndpointURL(const QString& url) { m_feedbackEndpointURL = url; }
    // The web host of the store's product pages; empty opens no store link.
    const QString& storeHost() const { return m_storeHost; }
    void setStoreHost(const QString& host) { m_storeHost = host; }
    QMessageBox* visibleAlert() const { return m_visibleAlert; }

    int64_t currentLaunchCount() const;
    // Shows the review prompt when every condition holds; true when it did. The prompt never holds
    // up the application: it leaves the keyboard where it is, and its windows may cover it.
    bool promptForRatingOrDoNothing();
    void showRatingPrompt();
    void testRatingPrompt() { showRatingPrompt(); }
    void alertDidEnd(int returnCode);

    QString appName() const;
    QString appVersion() const;
    QString versionedAppName() const;
    QString systemVersion() const;

    // The product page with the campaign tag; empty without a store host or id.
    QUrl storeLink(const QString& campaignTag) const;
    void openStoreLink(const QString& campaignTag) const;

    void loadFeedbackWindow();
    void showRatingDialog();
    void showBugReportDialog();
    void showFeatureRequestDialog();
    void showContactSupportDialog();
    // The support centre last made, if any (tests).
    NRFeedbackWindowController* feedbackWindowController() const;

private:
    void showDialog(const std::function<void(NRFeedbackWindowController&)>& activate);

    foundation::UserDefaults& m_defaults;
    Clock m_now;
    int64_t m_appID = 0;
    int64_t m_goodRatingThreshold = 4;
    QString m_itcCampaign;
    int64_t m_launchCountThreshold = 5;
    bool m_autoPromptForRating = true;
    QString m_feedbackEmailAddress;
    QString m_feedbackEndpointURL;
    QString m_storeHost;
    QPointer<QMessageBox> m_visibleAlert;
    QPointer<NRFeedbackWindowController> m_feedbackController;
};
