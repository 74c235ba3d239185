// Tests that need the private sound server that scripts/test.sh starts (a null sink, its monitor,
// both the defaults) skip, saying why, when the script could not start it or did not run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#define MORVA_REQUIRE_PRIVATE_SOUND_SERVER()                                                                 \
    do {                                                                                                     \
        const char* state = std::getenv("MORVA_SOUND_SERVER");                                               \
        if (!state || std::string(state) != "started")                                                       \
            GTEST_SKIP() << "No private sound server: "                                                      \
                         << (state ? state : "run the tests through scripts/test.sh, which starts one");     \
    } while (false)

namespace morva::test {

// The null sink the script loads and makes the default output.
inline const std::string kNullSink = "morva_test_sink";

// Points the sound server's clients at a socket that does not exist, for the life of the object.
class ScopedAbsentSoundServer {
public:
    ScopedAbsentSoundServer() {
        if (const char* current = std::getenv("PULSE_SERVER")) m_saved = current;
        setenv("PULSE_SERVER", "unix:/nonexistent/morva/native", 1);
    }
    ~ScopedAbsentSoundServer() {
        if (m_saved)
            setenv("PULSE_SERVER", m_saved->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    ScopedAbsentSoundServer(const ScopedAbsentSoundServer&) = delete;
    ScopedAbsentSoundServer& operator=(const ScopedAbsentSoundServer&) = delete;

private:
    std::optional<std::string> m_saved;
};

// Runs a pactl command against the private server; its output, or nothing when it failed.
inline std::optional<std::string> pactl(const std::string& arguments) {
    FILE* pipe = popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

} // namespace morva::test
