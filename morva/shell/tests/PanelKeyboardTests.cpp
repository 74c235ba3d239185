// Floating panels of a real editor window on the run's virtual X server, opened and typed at
// through the server (XTest, as a user clicks and types), without a window manager and under
// openbox: each panel opens as the active window with its first field focused, the keys reach that
// field and never the editor window behind it (Backspace deletes no audio, Space starts no
// playback), and Escape closes it.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBToolbarController.h"
#include "morva/shell/ZBToolbarView.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/ui/WindowFocusReturn.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelltest;

namespace {

void xdotool(const std::string& arguments) {
    const testsupport::ToolRun run = testsupport::runTool("xdotool " + arguments);
    ASSERT_EQ(run.exitCode, 0) << "xdotool " << arguments << ": " << run.output;
}

// A press and release of the first button at a point of the widget, through the X server.
void clickAt(const QWidget& widget, QPoint point, int button = 1) {
    const QPoint global = widget.mapToGlobal(point);
    xdotool("mousemove --sync " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click " +
            std::to_string(button));
}

// Clicks the item of the next pop-up menu once the menu is on the screen, then `open` opens it: a
// context menu runs its own event loop until it closes, so the item is clicked from inside it.
void chooseFromMenu(const std::function<void()>& open, const QString& title) {
    bool clicked = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        watch.stop();
        for (QAction* item : menu->actions())
            if (item->text() == title) {
                clickAt(*menu, menu->actionGeometry(item).center());
                clicked = true;
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
        menu->close();
    });
    watch.start();
    open();
    EXPECT_TRUE(processEventsUntil([&] { return clicked && !QApplication::activePopupWidget(); }))
        << "the menu with " << title.toStdString() << " did not open or close";
}

// Clicks the menu bar's menu, then its item.
void chooseFromMenuBar(QMenuBar& bar, const QString& menuTitle, const QString& title) {
    for (QAction* menu : bar.actions()) {
        if (menu->text() != menuTitle) continue;
        return chooseFromMenu([&] { clickAt(bar, bar.actionGeometry(menu).center()); }, title);
    }
    FAIL() << "no menu " << menuTitle.toStdString();
}

// The window manager for the runs that have one: started on the run's display for the test's life,
// and ended with it (also when the test process dies).
class Openbox {
public:
    Openbox() {
        const std::string ready = "touch '" + readyMark() + "'";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execlp("openbox", "openbox", "--sm-disable", "--startup", ready.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Openbox() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        // Its windows are the clients' again once it has gone, and Qt has read its leaving.
        processEventsUntil([] { return !uip::windowManagerRuns(); });
        QCoreApplication::processEvents();
    }
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    bool started() const { return m_pid > 0; }
    // It names itself on the root window before it handles the windows mapped meanwhile: a window
    // shown then was never mapped (in about half the loaded runs). Its startup command runs once
    // it does.
    bool managesWindows() const { return ::access(readyMark().c_str(), F_OK) == 0; }

private:
    std::string readyMark() const { return m_folder / "ready"; }

    testsupport::TempDir m_folder;
    pid_t m_pid = -1;
};

enum class WindowManager { None, Openbox };

class PanelKeyboard : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        uip::returnFocusWhenWindowsClose();
        if (GetParam() == WindowManager::Openbox) {
            m_openbox = std::make_unique<Openbox>();
            ASSERT_TRUE(m_openbox->started());
            ASSERT_TRUE(processEventsUntil([&] {
                return uip::windowManagerRuns() && m_openbox->managesWindows();
            })) << "openbox did not start (is it installed?)";
        }
        auto document = documentWithTone(3 * 44100);
        m_window = ZBWaveEditorWindowController::create(document, {});
        m_window->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window->window(), uitest::kStateWaitMs));
        project().moveCursorToPosition(44100);
        project().dropMarker();
        ASSERT_TRUE(processEventsUntil([&] { return project().allMarkers().size() == 1; }));
        ASSERT_NO_FATAL_FAILURE(waitForTheEditor());
        // Everything selected: a Backspace reaching the editor would delete it all.
        xdotool("key --clearmodifiers ctrl+a");
        ASSERT_TRUE(processEventsUntil([&] { return project().selectionsHoldingAudio().size() == 1; }));
    }
    void TearDown() override {
        if (m_window && m_window->window()) {
            ScriptedSheets dontSave({AlertThirdButtonReturn});
            m_window->window()->close();
            QCoreApplication::processEvents();
        }
        m_window.reset();
        m_openbox.reset();
    }

    MorvaProject& project() const { return *m_window->project(); }
    NRUIWindow& editor() const { return *m_window->window(); }

    void waitForTheEditor() {
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == &editor(); }))
            << "the editor window does not have the keyboard";
    }

    // The panel of that title once it shows.
    QWidget* shownPanel(const QString& title) {
        QWidget* found = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == title) found = window;
            return found != nullptr;
        })) << "no panel "
            << title.toStdString();
        return found;
    }

    morva::test::VirtualCard m_card;
    std::unique_ptr<Openbox> m_openbox;
    std::shared_ptr<ZBWaveEditorWindowController> m_window;
};

struct PanelCase {
    const char* name;
    QString title;
    // Opens the panel as a user does, through the server.
    std::function<void(ZBWaveEditorWindowController&)> open;
    // The panel has a first text field (the rack has none).
    bool hasField;
};

} // namespace

TEST_P(PanelKeyboard, EachPanelTakesTheKeysTypedIntoItAndEscapeClosesIt) {
    // Space in the editor itself plays: the keys below could reach the transport.
    xdotool("key --clearmodifiers space");
    ASSERT_TRUE(
        processEventsUntil([&] { return project().transportState() == vesk::TransportState::Playing; }));
    xdotool("key --clearmodifiers ctrl+period");
    ASSERT_TRUE(processEventsUntil([&] { return project().transportState() == vesk::TransportState::Idle; }));

    const PanelCase cases[] = {
        {"an effect panel from the toolbar", QStringLiteral("Amplify"),
         [](ZBWaveEditorWindowController& window) {
             const auto* button = window.toolbarController()->toolbarView()->amplifyButton();
             clickAt(*button, button->rect().center());
         },
         true},
        {"Edit Marker from its marker", QStringLiteral("Edit Marker"),
         [](ZBWaveEditorWindowController& window) {
             ZBWaveView& view = *window.waveEditorViewController()->waveViewController()->waveView();
             const vesk::Marker marker = window.project()->allMarkers().front();
             const QRectF caption = view.captionRectForMarkerInsideRect(marker, view.channelRect(0));
             chooseFromMenu([&] { clickAt(view, view.mapFromBounds(caption.center()).toPoint(), 3); },
                            QStringLiteral("Rename Marker"));
         },
         true},
        {"Document Info from its key", QStringLiteral("Info"),
         [](ZBWaveEditorWindowController&) { xdotool("key --clearmodifiers ctrl+alt+i"); }, true},
        {"a generator from a menu", QStringLiteral("Generate Sine Wave"),
         [](ZBWaveEditorWindowController& window) {
             chooseFromMenuBar(*window.containerView()->menuBar(), QStringLiteral("Effects"),
                               QStringLiteral("Generate Sine Wave..."));
         },
         true},
        {"the rack from a menu", QStringLiteral("Effect Rack [Untitled]"),
         [](ZBWaveEditorWindowController& window) {
             chooseFromMenuBar(*window.containerView()->menuBar(), QStringLiteral("Effects"),
                               QStringLiteral("Effect Rack..."));
         },
         false},
    };
    const auto revision = project().activeRevisionID();
    const auto length = project().document()->lengthInFrames(revision);
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(waitForTheEditor());
        c.open(*m_window);
        QPointer<QWidget> panel = shownPanel(c.title);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == panel; }))
            << "the panel did not become the active window";
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (c.hasField) {
            ASSERT_TRUE(field && panel->isAncestorOf(field)) << "its first field has no focus";
            EXPECT_EQ(field->selectedText(), field->text()) << "typing replaces the field's text";
        }

        xdotool("key --clearmodifiers 1 2 BackSpace space 3");
        if (c.hasField) {
            EXPECT_TRUE(processEventsUntil([&] { return field->text() == QStringLiteral("1 3"); }))
                << "the field holds \"" << field->text().toStdString() << "\"";
            // Drawn as the key window: its close button is the red one, not the grey of a window
            // in the background.
            const QImage picture = panel->grab().toImage();
            uitest::saveSnapshot(picture, QStringLiteral("panel-keyboard-%1-%2")
                                              .arg(c.title.section(' ', 0, 0).toLower())
                                              .arg(GetParam() == WindowManager::None ? "bare" : "openbox"));
            const auto* closeButton = static_cast<NRUIWindow*>(panel.data())->closeButton();
            const QRect box =
                QRect(closeButton->mapTo(panel, QPoint(0, 0)), closeButton->size()) & picture.rect();
            int red = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor ink = picture.pixelColor(x, y);
                    red += ink.red() > 180 && ink.green() < 120 && ink.blue() < 120 ? 1 : 0;
                }
            EXPECT_GT(red, 20) << "the panel is drawn as a window in the background";
        }
        // Escape, typed after the rest, closes the panel: by then every key above has been read.
        xdotool("key --clearmodifiers Escape");
        const auto describe = [] {
            QWidget* active = QApplication::activeWindow();
            QWidget* focus = QApplication::focusWidget();
            return std::string("active: ") + (active ? active->windowTitle().toStdString() : "none") +
                   ", focus: " + (focus ? focus->metaObject()->className() : "none");
        };
        ASSERT_TRUE(processEventsUntil([&] { return !panel || !panel->isVisible(); }))
            << "Escape left the panel open; " << describe();
        EXPECT_EQ(project().activeRevisionID(), revision) << "a key edited the document";
        EXPECT_EQ(project().document()->lengthInFrames(project().activeRevisionID()), length);
        EXPECT_EQ(project().transportState(), vesk::TransportState::Idle) << "a key reached the transport";
    }
}

// Go to Location and the range sheet opened with their text not selected, so the typed seconds
// were added to it: "2" and Return went to 0.0002 s.
TEST_P(PanelKeyboard, TheSheetsOpenWithTheirTextSelectedSoTypedSecondsReplaceIt) {
    const auto typeIntoSheet = [&](const char* keys, const QString& title) {
        ASSERT_NO_FATAL_FAILURE(waitForTheEditor());
        xdotool(std::string("key --clearmodifiers ") + keys);
        QPointer<QWidget> sheet = shownPanel(title);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == sheet; }))
            << "the sheet did not take the keyboard";
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(field && sheet->isAncestorOf(field)) << "its first field has no focus";
        EXPECT_EQ(field->selectedText(), field->text());
    };
    ASSERT_NO_FATAL_FAILURE(typeIntoSheet("ctrl+g", QStringLiteral("Go to Location")));
    xdotool("type 2");
    xdotool("key Return");
    EXPECT_TRUE(processEventsUntil([&] { return project().cursorPosition() == 2 * 44100; }))
        << "the cursor is at " << project().cursorPosition();

    ASSERT_NO_FATAL_FAILURE(typeIntoSheet("ctrl+shift+r", QStringLiteral("Custom Range")));
    xdotool("type 1");
    xdotool("key Tab");
    xdotool("type 2.5");
    xdotool("key Return");
    const std::vector<vesk::Selection> range{{vesk::Range(44100, 66150)}};
    EXPECT_TRUE(processEventsUntil([&] { return project().allSelections() == range; }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PanelKeyboard,
                         ::testing::Values(WindowManager::None, WindowManager::Openbox),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(info.param == WindowManager::None ? "None" : "Openbox");
                         });
