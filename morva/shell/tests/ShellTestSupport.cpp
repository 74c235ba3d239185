/*
 * Prepares the test process in two stages, then serves the tests with helpers. Static
 * initialization points the XDG folders into a temporary directory and registers a GoogleTest
 * environment; that environment's set-up configures the engine once, before the first test. Alerts
 * then collect in one process-wide list that outlives each test, while sheet answers last only as
 * long as their ScriptedSheets object.
 */
#include "morva/shell/tests/ShellTestSupport.h"

#include "morva/shell/AppDelegate.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/MainQueueBinding.h"
#include "testsupport/TaggedSoundFile.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

namespace shelltest {

namespace {

// The user defaults, the instance socket and kept documents in folders of their own, chosen before main: Qt's
// fonts read the configuration folder when the application starts and must not see it change.
struct PrivateHome {
    testsupport::TempDir folder;
    // setenv copies its value, so the temporary strings may die on each line; the 1 replaces a
    // variable that is already set.
    PrivateHome() {
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    }
};
const PrivateHome privateHome;

// Configured once, before the first test: the engine as the application sets it up.
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QApplication::setApplicationName("Morva");
        dispatch::setMainThread();
        pxo::Error error;
        (void)vesk::cfg::init(error);
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
        vesk::registerDocumentFileBackends();
        uip::bindMainQueueToEventLoop();
        vesk::utils::os::setAlertPresenter(
            [](const std::string& message, const std::string&) { shownAlerts().push_back(message); });
    }
    void TearDown() override { AppDelegate::waitForAudioUnitScan(); }
};

// GoogleTest owns and deletes the environment; the variable exists only to make the registration
// run before main.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

bool processEventsUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Checked only between rounds, so a slow handler can overrun the limit; 0.5 seconds gives
        // 500 ms.
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

ScriptedSheets::ScriptedSheets(std::deque<int> answers) : m_answers(std::move(answers)) {
    setAlertSheetRunner([this](NRUIWindow&, const AlertSheetRequest& request) {
        m_requests.push_back(request);
        // The request is recorded first, so a sheet beyond the script still shows up in
        // requests(): with one answer listed, the second sheet gets this value.
        if (m_answers.empty()) return int(AlertNoButtonReturn);
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

ScriptedSheets::~ScriptedSheets() {
    // The runner captured this object's address and must not outlive it.
    setAlertSheetRunner({});
}

std::vector<std::string>& shownAlerts() {
    static std::vector<std::string> alerts;
    return alerts;
}

void writeWave(const std::string& path, int64_t frames) {
    // `frames` must not be negative, since the cast would turn it into a huge size; 441 frames
    // last 10 ms.
    std::vector<std::vector<float>> channels(2, std::vector<float>(size_t(frames), 0.25f));
    testsupport::writeTaggedSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, channels);
}

std::shared_ptr<vesk::WaveDocument> newDocument(const std::string& bundle) {
    const vesk::Path path =
        bundle.empty() ? vesk::utils::fs::tempFilePathWithFileExtension("mrv") : vesk::Path(bundle);
    auto document = std::make_shared<vesk::WaveDocument>();
    auto created = document->initNewAtPathWithFormat(path, {44100, 2, 4}, {44100, 2, 2});
    // Does not stop on failure: the caller still gets a non-null document.
    EXPECT_TRUE(created) << path.string();
    return document;
}

void writeBundle(const std::string& path) {
    auto document = newDocument(path);
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(document->save(document->initialDocumentRevisionID()));
}

std::vector<std::string> temporaryBundles() {
    std::vector<std::string> bundles;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry :
         std::filesystem::directory_iterator(vesk::utils::fs::temporaryDirectory().string(), error))
        if (entry.path().extension() == ".mrv") bundles.push_back(entry.path().string());
    return bundles;
}

// Keeps a reference to `log`, which must outlive this object. The view starts without a parent,
// and the destructor deletes it only if none has adopted it.
FakeSubcontroller::FakeSubcontroller(std::string name, std::vector<std::string>& log)
    : m_name(std::move(name)), m_log(log), m_view(new QWidget) {
    respondTo("cut:", [this](QObject*) { note("cut"); });
}

} // namespace shelltest
