/*
 * Gives panel tests private settings and turns their windows into pictures that can be saved and
 * checked. The configuration variable is switched first, then the defaults store opens under it,
 * and the old value comes back at destruction. Snapshots step the shared animator's clock before
 * they grab, which relies on the global environment having put it on the test clock. The checked
 * snapshot finds text through the colour and area helpers, working in image pixels rather than
 * window points.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/ZBSettingsWindowController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>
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

// Initialising this global registers the environment before the tests start; the pointer itself is
// not read. GoogleTest takes ownership, so nothing here may delete it.
[[maybe_unused]] const auto* const kAnimatorTestClock =
    ::testing::AddGlobalTestEnvironment(new AnimatorTestClock);

} // namespace

PrivateConfigHome::PrivateConfigHome() {
    // Copied before setenv(), which may invalidate the pointer getenv() gave. An absent value
    // stays distinct from an empty one, so the destructor knows to unset the variable.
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

// m_home is declared before m_store, so the folder and variable are in place when the store opens
// and outlast it at destruction.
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

QImage saveScreenSnapshot(QWidget& window, const QString& name) {
    uip::Animator::shared().advance(5000);
    window.repaint();
    QImage image = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    uitest::saveSnapshot(image, name);
    return image;
}

QColor commonColour(const QImage& image, const QRect& area) {
    return uitest::mostCommonColour(image, area);
}

// A pixel counts when its largest channel difference exceeds the tolerance: against a background
// of 240 with tolerance 40, a channel at 200 does not count and 199 does. An area outside the
// image gives 0.
int inkAgainst(const QImage& image, const QRect& area, const QColor& background, int tolerance) {
    const QRect inside = area & image.rect();
    int count = 0;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                               std::abs(c.blue() - background.blue())}) > tolerance;
        }
    }
    return count;
}

QRect textArea(const QRect& frame, double scale, int right) {
    // Four points in from each edge: clear of a bezel's ring, on the text's line.
    const QRectF inside = QRectF(frame).adjusted(4, 4, -4 - right, -4);
    // QRect corners are inclusive, hence the minus one. A frame at 10,20 of 100 by 22 with scale 2
    // and right 24 gives pixels 28,48 to 163,75.
    return QRect(
        QPoint(static_cast<int>(inside.left() * scale), static_cast<int>(inside.top() * scale)),
        QPoint(static_cast<int>(inside.right() * scale) - 1, static_cast<int>(inside.bottom() * scale) - 1));
}

QImage checkedWindowSnapshot(QWidget& window, const QString& name) {
    uip::Animator::shared().advance(5000);
    QImage image = window.grab().toImage();
    uitest::saveSnapshot(image, name);
    // The checks below count raw pixels, so the ratio moves into scale: an image 1200 pixels wide
    // of a 600-point window gives 2.
    image.setDevicePixelRatio(1);
    const double scale = static_cast<double>(image.width()) / window.width();
    SCOPED_TRACE(name.toStdString());
    if (auto* nrWindow = dynamic_cast<NRUIWindow*>(&window)) {
        const QColor wanted = nrWindow->backgroundColor().toQColor(),
                     most = commonColour(image, image.rect());
        EXPECT_LE(std::abs(most.red() - wanted.red()) + std::abs(most.green() - wanted.green()) +
                      std::abs(most.blue() - wanted.blue()),
                  6)
            << "the window's background: " << most.name().toStdString() << ", not "
            << wanted.name().toStdString();
    }
    std::vector<QRect> shown;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || control->window() != &window) continue;
        // The pop-up is checked through its current text; its inner field lies within the same
        // frame and would be reported as an overlap.
        if (qobject_cast<QComboBox*>(control->parentWidget())) continue; // an editable pop-up's field
        QString text;
        bool enabled = control->isEnabled();
        if (auto* label = dynamic_cast<NRUILabel*>(control)) {
            text = label->title();
        } else if (auto* button = dynamic_cast<NRUIButton*>(control)) {
            text = button->title();
            enabled = button->isEnabled(); // its own state, not the widget's
        } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
            text = field->text().isEmpty() ? field->placeholderText() : field->text();
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            text = box->currentText();
        }
        if (text.trimmed().isEmpty()) continue;
        // Hidden under a parent that clips it away: nothing to see.
        const QRect frame(control->mapTo(&window, QPoint()), control->size());
        if (!window.rect().contains(frame.center())) continue;
        const int arrow = qobject_cast<QComboBox*>(control) ? 24 : 0;
        // Ink is measured against the commonest colour of the control's own text area, not the
        // window's, so a button's face does not count as text.
        const QRect inside = textArea(frame, scale, arrow);
        // A disabled control's text is drawn faint.
        const int ink = inkAgainst(image, inside, commonColour(image, inside), enabled ? 40 : 12);
        EXPECT_GE(ink, 8) << "the text \"" << text.toStdString() << "\" of a "
                          << control->metaObject()->className() << " at " << frame.x() << "," << frame.y();
        // Frames may share up to two points: one spanning x 0 to 49 passes beside one starting at
        // 48 and fails beside one starting at 47.
        for (const QRect& other : shown)
            EXPECT_FALSE(other.adjusted(1, 1, -1, -1).intersects(frame.adjusted(1, 1, -1, -1)))
                << "\"" << text.toStdString() << "\" overlaps another control's text";
        shown.push_back(frame);
    }
    return image;
}

std::map<std::string, QByteArray> folderDigest(const std::string& folder) {
    std::map<std::string, QByteArray> digest;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders get no entry, so an empty one added or removed does not change the digest.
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
    // Drops what the setup itself caused, so a test finds only the notifications of its own
    // actions.
    m_listener->clear();
}

std::vector<vesk::Marker> PanelDocumentTest::markers() const {
    return {{1, 4410, 0, "Intro"}, {2, 22050, 4410, "Chorus"}};
}

} // namespace panels::test
