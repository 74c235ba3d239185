/*
 * Collects what the user should hear about unusable settings. A damaged file is only reported,
 * from what the defaults store recorded, while bad format values are set aside by the call made
 * here. The two checks are independent, so the result holds none, one or two notices, the file's
 * first.
 */
#include "morva/shell/SettingsNotices.h"

#include "morva/panels/StoredDocumentFormat.h"
#include "vesk/foundation/Utils.h"

using vesk::utils::str::excerpt;

std::vector<SettingsNotice> setAsideUnusableSettings(foundation::UserDefaults& defaults) {
    std::vector<SettingsNotice> notices;
    if (const auto& damaged = defaults.damagedFile()) {
        const std::string reason = excerpt(damaged->reason, 120);
        // An empty setAsideAt means the damaged file could not be moved, so the text names the
        // settings file itself instead of a saved copy.
        notices.push_back(
            {"Your settings could not be read.",
             damaged->setAsideAt.empty()
                 ? "The settings file " + excerpt(defaults.path(), 200) + " is damaged (" + reason +
                       ") and could not be moved aside. Morva starts with its standard settings."
                 : "The damaged settings file was saved as " + excerpt(damaged->setAsideAt, 200) + " (" +
                       reason + "). Morva starts with its standard settings."});
    }
    const std::vector<std::string> setAside = setAsideInvalidDocumentFormat(defaults);
    if (!setAside.empty()) {
        // Joined with commas between entries: A and B become "A, B".
        std::string values;
        for (const std::string& value : setAside)
            values += (values.empty() ? "" : ", ") + value;
        notices.push_back({"A setting for new documents could not be used.",
                           "The stored format of new documents is not one a document can have, so it was set "
                           "aside (" +
                               values +
                               ") and the standard format is used. You can choose another in Preferences."});
    }
    return notices;
}
