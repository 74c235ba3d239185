/*
 * Reads what the running program tells its user from its log and its windows, and answers it by
 * keyboard. Alerts are found as text in the log file, while the message boxes are found by window
 * title, so dismissing one checks the words first and only then looks for the box to picture and
 * close. Every key goes through one helper that focuses the window beforehand. Failures are
 * reported as gtest failures; a fatal one returns from the helper alone, and the calling test runs
 * on unless it checks.
 */
#include "morva/tests/ProgramAlerts.h"

#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace programtest {

std::string alertsIn(const std::string& log) {
    const std::string text = testsupport::TempDir::readAll(log);
    // npos is the largest size_t, so the minimum picks whichever mark was found, and is npos only
    // when both are missing.
    const size_t first = std::min(text.find("[ALERT] "), text.find("[QUESTION] "));
    if (first == std::string::npos) return {};
    std::string told;
    std::istringstream lines(text.substr(first));
    for (std::string line; std::getline(lines, line);)
        if (line.find(" [!] pxo::Error: ") == std::string::npos) told += line + "\n";
    return told;
}

// Without a compositor a grab shows whatever the screen holds there: hence the wait.
void snapshotWindow(const std::string& window, const std::string& base) {
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    const std::string name = std::filesystem::path(base).filename();
    // Zeros make both expectations below fail when no grab ever succeeds: 0 > 0 / 2 is false.
    long dark = 0, light = 0, size = 0;
    const auto grab = [&] {
        if (testsupport::runTool("xwd -silent -id " + window + " -out '" + base + ".xwd'").exitCode != 0 ||
            testsupport::runTool("ffmpeg -loglevel error -y -i '" + base +
                                 ".xwd' -f rawvideo -pix_fmt gray '" + base + ".grey'")
                    .exitCode != 0)
            return false;
        // Raw gray is one byte a pixel, so the string's length is the pixel count.
        const std::string pixels = testsupport::TempDir::readAll(base + ".grey");
        const auto count = [&](int low, int high) {
            return std::count_if(pixels.begin(), pixels.end(), [&](char p) {
                // A plain char may be signed: without the cast, white (255) would compare as -1.
                return static_cast<unsigned char>(p) >= low && static_cast<unsigned char>(p) <= high;
            });
        };
        dark = count(0, 79);
        light = count(201, 255);
        size = static_cast<long>(pixels.size());
        // For a 400 by 100 window, 40000 pixels, this asks for at least 20001 light and 501 dark
        // ones.
        return light > size / 2 && dark > 500;
    };
    // The result is dropped because the expectations below tell which of the two conditions
    // failed.
    waitUntil(grab, kEndSeconds);
    EXPECT_GT(light, size / 2) << name << ": its face is not light";
    EXPECT_GT(dark, 500) << name << ": it shows no words";
    const testsupport::ToolRun png =
        testsupport::runTool("ffmpeg -loglevel error -y -i '" + base + ".xwd' '" + base + ".png'");
    EXPECT_EQ(png.exitCode, 0) << png.output;
    std::filesystem::remove(base + ".xwd");
    std::filesystem::remove(base + ".grey");
}

void press(const std::string& window, const std::string& keys) {
    xdotool("windowfocus --sync " + window);
    // Several chords separated by spaces are pressed in turn.
    xdotool("key --clearmodifiers " + keys);
}

void saveAsMorvaDocumentOver(const std::string& window, const std::string& destination) {
    saveAsMorvaDocument(window, destination);
    const auto question = windowTitled("Morva", int(kStartSeconds));
    ASSERT_TRUE(question) << "no question to replace";
    press(*question, "y");
}

void dropMarker(const std::string& window, const std::string& title) {
    press(window, "ctrl+alt+m");
    ASSERT_TRUE(windowTitled(title + "*", int(kStartSeconds))) << "no marker was dropped";
}

void mixOverItself(const std::string& window, const std::string& title) {
    press(window, "ctrl+a ctrl+c ctrl+shift+v");
    ASSERT_TRUE(windowTitled(title + "*", int(kStartSeconds))) << "the mix did not change the document";
}

void dismissAlertSaying(const std::string& log, const std::vector<std::string>& words,
                        const std::string& snapshot) {
    // `words` must not be empty; its first entry decides when the waiting ends.
    ASSERT_TRUE(
        waitUntil([&] { return alertsIn(log).find(words.front()) != std::string::npos; }, kStartSeconds))
        << "no alert saying \"" << words.front() << "\"; the program's alerts:\n"
        << alertsIn(log);
    // Read afresh, and holding every alert logged so far, not just the latest.
    const std::string told = alertsIn(log);
    for (const std::string& word : words)
        EXPECT_NE(told.find(word), std::string::npos) << "the alert does not say \"" << word << "\":\n"
                                                      << told;
    for (const char* developer : {"Code:", "Location:", "File: ", "Line: "})
        EXPECT_EQ(told.find(developer), std::string::npos) << "the alert speaks to a developer:\n" << told;
    EXPECT_FALSE(windowTitled("Error", 0)) << "the error report window is up";
    const auto alert = windowTitled("Morva", int(kStartSeconds));
    ASSERT_TRUE(alert) << "the alert's window is not up";
    if (!snapshot.empty()) snapshotWindow(*alert, snapshot);
    press(*alert, "Return");
    // The next alert, if one waited, has the same title.
    ASSERT_TRUE(waitUntil([&] { return windowTitled("Morva", 0) != alert; }, kEndSeconds))
        << "the alert stayed";
}

} // namespace programtest
