/*
 * Gathers the service settings into one plain value, read from the user defaults at the moment of
 * the call. The result keeps no link to the defaults, so a caller that holds it does not see later
 * changes.
 */
#include "morva/welcome/MorvaServiceSettings.h"

namespace morva {
namespace {

// Presence decides, not content: a stored value replaces the fallback even when it is empty. The
// store's number follows the same rule, so a stored 0 is kept.
QString stringSetting(const foundation::UserDefaults& defaults, const char* key, const char* fallback) {
    return QString::fromStdString(defaults.objectForKey(key) ? defaults.stringForKey(key) : fallback);
}

} // namespace

ServiceSettings serviceSettings(const foundation::UserDefaults& defaults) {
    using namespace settingkeys;
    constexpr int64_t kDeploymentStoreAppID = 1000000001;
    return {
        .supportEmailAddress = stringSetting(defaults, supportEmailAddress, ""),
        .feedbackEndpointURL = stringSetting(defaults, feedbackEndpointURL, ""),
        .storeAppID =
            defaults.objectForKey(storeAppID) ? defaults.integerForKey(storeAppID) : kDeploymentStoreAppID,
        .storeHost = stringSetting(defaults, storeHost, ""),
        .websiteURL = stringSetting(defaults, websiteURL, ""),
        .manualURL = stringSetting(defaults, manualURL, ""),
        .pluginsURL = stringSetting(defaults, pluginsURL, ""),
        .mailingList = {.apiKey = stringSetting(defaults, mailingListAPIKey, ""),
                        .listID = stringSetting(defaults, mailingListID, ""),
                        .apiHost = stringSetting(defaults, mailingListAPIHost, "")},
    };
}

} // namespace morva
