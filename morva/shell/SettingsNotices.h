// What the user is told once at launch about settings that could not be used: a settings file
// that could not be read (set aside by the defaults store) and stored values for new documents'
// format that no document can have (set aside here, so the registered ones answer). Nothing of
// either is lost silently, and the next launch finds nothing more to say. Main thread.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <string>
#include <vector>

struct SettingsNotice {
    std::string message;
    std::string informativeText;
};

// Sets aside the unusable format values and answers a notice for each kind of setting set aside.
std::vector<SettingsNotice> setAsideUnusableSettings(foundation::UserDefaults& defaults);
