// The addresses and accounts of the services around the application (support mail, feedback
// endpoint, store page, web pages, mailing list), in one place. Each is a user default with the
// deployment's value as its fallback; the support address, the pages that need a real site (web
// site, store, plug-ins) and the mailing list's key, list and host have none, so a copy built
// without them opens and sends nothing, and says so. An empty manual address means the manual shipped with
// the program.
#pragma once

#include "morva/welcome/MailingListClient.h"
#include "platform/foundation/UserDefaults.h"

#include <QString>

#include <cstdint>

namespace morva {

struct ServiceSettings {
    QString supportEmailAddress;
    QString feedbackEndpointURL; // empty: low ratings go by mail
    int64_t storeAppID = 0;
    QString storeHost;
    QString websiteURL;
    QString manualURL;
    QString pluginsURL;
    MailingListAccount mailingList;
};

namespace settingkeys {
inline constexpr const char* supportEmailAddress = "services.supportEmailAddress";
inline constexpr const char* feedbackEndpointURL = "services.feedbackEndpointURL";
inline constexpr const char* storeAppID = "services.storeAppID";
inline constexpr const char* storeHost = "services.storeHost";
inline constexpr const char* websiteURL = "services.websiteURL";
inline constexpr const char* manualURL = "services.manualURL";
inline constexpr const char* pluginsURL = "services.pluginsURL";
inline constexpr const char* mailingListAPIKey = "services.mailingList.apiKey";
inline constexpr const char* mailingListID = "services.mailingList.listID";
inline constexpr const char* mailingListAPIHost = "services.mailingList.apiHost";
} // namespace settingkeys

// The values set in defaults, else the deployment's.
ServiceSettings serviceSettings(const foundation::UserDefaults& defaults);

} // namespace morva
