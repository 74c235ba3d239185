// What the shell's tests share: the engine configured as the application configures it, user
// defaults in a private folder, sheets and alerts answered by script, sound files and bundles
// made on disk, and a bounded wait for what the event loop delivers.
#pragma once

#include "morva/shell/AlertSheet.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

// Runs the event loop (and with it the main queue) until `done` holds; false after `seconds`, by
// default the limit of any wait for a state.
bool processEventsUntil(const std::function<bool()>& done,
                        double seconds = std::chrono::duration<double>(dispatch::kStateWaitLimit).count());

// Answers alert sheets from a list (1000, 1001, 1002) and writes down what they asked.
class ScriptedSheets {
public:
    explicit ScriptedSheets(std::deque<int> answers = {});
    ~ScriptedSheets();
    void answer(int response) { m_answers.push_back(response); }
    const std::vector<AlertSheetRequest>& requests() const { return m_requests; }

private:
    std::deque<int> m_answers;
    std::vector<AlertSheetRequest> m_requests;
};

// The alerts shown through the engine's message box, as "message" entries.
std::vector<std::string>& shownAlerts();

// A 16-bit stereo WAVE file of `frames` frames at 44.1 kHz.
void writeWave(const std::string& path, int64_t frames = 441);
// A new document in a temporary bundle, or in `bundle` when given.
std::shared_ptr<vesk::WaveDocument> newDocument(const std::string& bundle = {});
// A saved native bundle at path.
void writeBundle(const std::string& path);
// The document bundles now in the private scratch directory.
std::vector<std::string> temporaryBundles();

// A placed sub-controller that writes down the fan-out messages and answers one action.
// Tests that show the shell's real windows: on the run's own X server, never on another display.
class ShellWindows : public ::testing::Test {
protected:
    void SetUp() override { MORVA_REQUIRE_PRIVATE_X_SERVER(); }
};

class FakeSubcontroller : public ZBPlacedSubcontroller {
public:
    FakeSubcontroller(std::string name, std::vector<std::string>& log);
    ~FakeSubcontroller() override {
        if (m_view && !m_view->parent()) delete m_view;
    }
    QWidget* view() const override { return m_view; }
    void configureWithNewDocument() override { note("configure"); }
    void destroyEverything() override { note("destroy"); }
    void lockUserInterface() override { note("lock"); }
    void unlockUserInterface() override { note("unlock"); }
    void switchColorScheme(const std::string& scheme) override { note("scheme " + scheme); }

private:
    void note(const std::string& message) { m_log.push_back(m_name + ": " + message); }

    std::string m_name;
    std::vector<std::string>& m_log;
    QPointer<QWidget> m_view;
};

} // namespace shelltest

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
