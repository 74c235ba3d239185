/*
 * Goes from the cheap checks to the costly one, the two environment variables before a call of
 * xprop, and returns the reason of the first that fails.
 */
#include "testsupport/PrivateDisplay.h"

#include "testsupport/ExternalTool.h"

#include <cstdlib>

namespace testsupport {

std::optional<std::string> whyNotPrivateDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return "no X server: run through scripts/with-virtual-display.sh";
    const char* token = std::getenv("MORVA_VIRTUAL_DISPLAY");
    if (!token || !*token)
        return std::string("the display ") + display +
               " was not started for the tests: run through scripts/with-virtual-display.sh";
    // The display's name goes through the shell in quotes, so it may hold none.
    if (std::string(display).find('\'') != std::string::npos)
        return std::string("the display ") + display + " is not one the tests start";
    const ToolRun run =
        runTool(std::string("xprop -display '") + display + "' -root -notype " + kPrivateDisplayProperty);
    // A shell exits with 127 when it finds no such command, so a missing tool is told apart from a
    // wrong display.
    if (run.exitCode == 127) return "xprop (x11-utils) is not installed";
    // The whole output must match, so a root window without the property, or with the token of
    // another run, is refused.
    if (run.exitCode != 0 || run.output != std::string(kPrivateDisplayProperty) + " = \"" + token + "\"\n")
        return std::string("the display ") + display +
               " is not the one scripts/with-virtual-display.sh started: run through that script";
    return std::nullopt;
}

} // namespace testsupport
