// The platform choice made before the application starts, over the environment a desktop session
// gives; the test puts back the variables it changes.
#include "platform/ui/WindowSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void setVariable(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

TEST(WindowSystem, X11IsPreferredWhereAnXServerRunsUnlessTheUserChoseAPlatform) {
    struct Case {
        std::optional<std::string> display, chosen, result;
    };
    const Case cases[] = {
        {":1", std::nullopt, "xcb"},      // X11 or XWayland
        {":1", "wayland", "wayland"},     // the user's choice stands
        {std::nullopt, std::nullopt, {}}, // Wayland without X11: Qt's own choice
        {"", std::nullopt, {}},
    };
    const auto display = variable("DISPLAY"), platform = variable("QT_QPA_PLATFORM");
    for (const auto& c : cases) {
        setVariable("DISPLAY", c.display);
        setVariable("QT_QPA_PLATFORM", c.chosen);
        uip::preferX11WhereAvailable();
        EXPECT_EQ(variable("QT_QPA_PLATFORM"), c.result) << c.display.value_or("(none)");
    }
    setVariable("DISPLAY", display);
    setVariable("QT_QPA_PLATFORM", platform);
}

} // namespace
