#include "PanelTestSupport.h"

#include "morva/panels/ZBSettingsWindowController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdlib>
#include <filesystem>

namespace panels::test {

namespace {

// Every panel test runs on the animator's test clock: no test waits for an animation, and a
// snapshot shows the controls at rest.
class AnimatorTestClock : public ::testing::Environment {
public:
    void SetUp() override { uip::Animator::shared().useTestClock(true); }
};

[[maybe_unused]] const auto* const kAnimatorTestClock =
    ::testing::AddGlobalTestEnvironment(new AnimatorTestClock);

} // namespace

PrivateConfigHome::PrivateConfigHome() {
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) m_previous = previous;
    ::setenv("XDG_CONFIG_HOME", m_folder.path().c_str(), 1);
}

PrivateConfigHome::~PrivateConfigHome() {
    if (m_previous)
        ::setenv("XDG_CONFIG_HOME", m_previous->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

std::string PrivateConfigHome::plistPath() const {
    return m_folder / "morva/Morva.plist";
}

PrivateDefaults::PrivateDefaults() : m_store(std::make_unique<foundation::UserDefaults>(m_home.plistPath())) {
    EXPECT_EQ(foundation::UserDefaults::standardPath(), m_home.plistPath());
    ZBSettingsWindowController(*m_store).registerDefaults();
}

std::unique_ptr<foundation::UserDefaults> PrivateDefaults::nextStart() const {
    EXPECT_TRUE(m_store->synchronize());
    auto store = std::make_unique<foundation::UserDefaults>(m_home.plistPath());
    ZBSettingsWindowController(*store).registerDefaults();
    return store;
}

void pumpMainQueue() {
    while (dispatch::drainMainQueue() > 0) {
    }
}

void saveWindowSnapshot(QWidget& window, const QString& name) {
    uip::Animator::shared().advance(5000);
    uitest::saveSnapshot(window.grab().toImage(), name);
}

std::map<std::string, QByteArray> folderDigest(const std::string& folder) {
    std::map<std::string, QByteArray> digest;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        QFile file(QString::fromStdString(entry.path().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.path();
        digest[std::filesystem::relative(entry.path(), folder).string()] =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return digest;
}

void PanelDocumentTest::SetUp() {
    ProjectTest::SetUp();
    m_audio = revisionWithAudio(m_initial, 44100, false, markers());
    bind(m_audio);
    ASSERT_TRUE(m_document->save(m_audio)) << "the bundle starts saved";
    m_listener->clear();
}

std::vector<vesk::Marker> PanelDocumentTest::markers() const {
    return {{1, 4410, 0, "Intro"}, {2, 22050, 4410, "Chorus"}};
}

} // namespace panels::test
