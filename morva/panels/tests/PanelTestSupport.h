// Shared fixtures of the panel tests: a private XDG_CONFIG_HOME per test with a user-defaults store
// on its Morva.plist and the application's defaults registered; a real document in a temporary
// bundle on the virtual sound card with its project; a digest of every file of a bundle, so that
// "Cancel changes nothing" is checked byte for byte.
#pragma once

#include "morva/project/tests/ProjectFixture.h"
#include "morva/project/tests/VirtualCard.h"
#include "platform/foundation/UserDefaults.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace panels::test {

// Points XDG_CONFIG_HOME at a fresh folder for its life and gives the old value back after.
class PrivateConfigHome {
public:
    PrivateConfigHome();
    ~PrivateConfigHome();
    PrivateConfigHome(const PrivateConfigHome&) = delete;
    PrivateConfigHome& operator=(const PrivateConfigHome&) = delete;

    // Where the application keeps its defaults under this folder.
    std::string plistPath() const;

private:
    testsupport::TempDir m_folder;
    std::optional<std::string> m_previous;
};

// A private configuration folder and a store on its Morva.plist with the 31 defaults registered,
// as the application has them once it has launched.
class PrivateDefaults {
public:
    PrivateDefaults();

    foundation::UserDefaults& store() { return *m_store; }
    std::string plistPath() const { return m_home.plistPath(); }
    // Writes what is pending and opens a second store on the same file with the defaults
    // registered, standing for the next start of the application.
    std::unique_ptr<foundation::UserDefaults> nextStart() const;

private:
    PrivateConfigHome m_home;
    std::unique_ptr<foundation::UserDefaults> m_store;
};

// Runs every main-queue block that is waiting (the defaults write there), and those they queue.
void pumpMainQueue();

// Lets every running animation finish on the animator's test clock (the panel tests' clock), then writes the
// window as it shows to <build>/snapshots/<name>.png.
void saveWindowSnapshot(QWidget& window, const QString& name);

// saveWindowSnapshot as the X server shows the window, the native windows in it included (a
// plug-in's own interface), and gives the picture back: for tests on the run's X server.
QImage saveScreenSnapshot(QWidget& window, const QString& name);

// saveWindowSnapshot that checks what every shown form must show, and gives the picture back: the
// window's background colour under most of it, and the text of each shown label, button, text field
// and pop-up as ink inside the control's frame.
QImage checkedWindowSnapshot(QWidget& window, const QString& name);

// The colour most pixels of the area (the image's pixels, y down) show, and how many stand out from
// it by more than `tolerance` in red, green or blue.
QColor commonColour(const QImage& image, const QRect& area);
int inkAgainst(const QImage& image, const QRect& area, const QColor& background, int tolerance = 40);
// The pixels of a control's frame (window points, y down) where its text line lies, `right` points
// short of its right edge (a pop-up's arrow).
QRect textArea(const QRect& frame, double scale = 1, int right = 0);

// Every file under the folder, by path relative to it, with a digest of its bytes.
std::map<std::string, QByteArray> folderDigest(const std::string& folder);

class DefaultsTest : public ::testing::Test {
protected:
    PrivateDefaults m_private;
    foundation::UserDefaults* m_defaults = &m_private.store();
};

// A project on a saved document of one second of the 44.1 kHz stereo staircase with two markers,
// in a temporary bundle, on the virtual sound card, beside private defaults.
class PanelDocumentTest : public morva::test::ProjectTest {
protected:
    void SetUp() override;

    std::string bundlePath() const { return m_tempDir / "Project.rix2"; }
    std::vector<vesk::Marker> markers() const;

    morva::test::VirtualCard m_card;
    PrivateDefaults m_private;
    foundation::UserDefaults* m_defaults = &m_private.store();
    morva::test::RevisionID m_audio;
};

} // namespace panels::test
