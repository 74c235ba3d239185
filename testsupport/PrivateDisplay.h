// Tests that press keys, move the pointer or start the program run only on a virtual X server of
// the run's own (scripts/with-virtual-display.sh), never in the windows of a developer's desktop.
// That script leaves a token on its server's root window and in MORVA_VIRTUAL_DISPLAY; a display
// counts as ours only when its root window holds the token the environment names, so a variable
// inherited into a desktop session does not make the desktop ours.
#pragma once

#include "testsupport/RunSkip.h"

#include <optional>
#include <string>

namespace testsupport {

// The root-window property the script writes its token to.
inline constexpr char kPrivateDisplayProperty[] = "_MORVA_PRIVATE_DISPLAY";

// Why DISPLAY does not name a virtual X server of the run's own; nothing when it does.
std::optional<std::string> whyNotPrivateDisplay();

} // namespace testsupport

#define MORVA_REQUIRE_PRIVATE_DISPLAY()                                                                      \
    do {                                                                                                     \
        if (const auto why = testsupport::whyNotPrivateDisplay()) MORVA_SKIP_MISSING(*why);                  \
    } while (false)
