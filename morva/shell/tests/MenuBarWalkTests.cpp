// Every item of a real editor window's menu bar, walked on a stereo and a mono document and while
// no editor window has the keyboard: each shows every key it has, and is disabled, or enabled and,
// when chosen, opens its window, asks its file question, shows its message or changes the
// document. The table below is the test's data: an item without a row (a new item nobody answers,
// say) fails it, as does a row whose item has gone.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PluginEffectTags.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/tests/VirtualCard.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/NRErrorReportController.h"
#include "morva/shell/RecentDocuments.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "morva/welcome/NRSplashWindowController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/Beep.h"
#include "platform/ui/MenuItemTitle.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowFocusReturn.h"
#include "platform/ui/tests/MenuTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace shelltest;

// The user manual in the source tree.
extern const char kUserManual[];

namespace {

// Picks the branch of MenuBarWalk::check() that judges an item. For every kind but Off, validation
// must report the item as enabled; Off and Untriggered items are not triggered.
enum class Kind {
    Off,         // disabled
    Changes,     // the document, its selection, view or transport, or the window, is no longer as it was
    Runs,        // runs without a window, message or beep; what it sets may be so already
    Opens,       // a window with this title shows: a panel, a sheet or a modal dialog
    Asks,        // the file dialog with this title is asked for
    Alert,       // a message with this text shows
    Untriggered, // enabled, but not chosen here, for the reason given
};

// The detail is a title, a message text or a reason, depending on the kind, and is empty for Off,
// Changes and Runs. A "%@" in it is replaced by the application's display name before it is
// compared.
struct Outcome {
    Kind kind = Kind::Off;
    QString detail;
};

const Outcome off{Kind::Off, {}};
const Outcome changes{Kind::Changes, {}};
const Outcome runs{Kind::Runs, {}};
// A modal dialog's title must equal this text, while a window that stays open need only contain
// it, so "Amplify" also accepts a longer panel title.
Outcome opens(const char* title) {
    return {Kind::Opens, QString::fromUtf8(title)};
}
// This must be the one file request the item makes. "Export Panel" is the name check() enters for
// a run of the export panel, which is counted apart from the other dialogs.
Outcome asks(const char* title) {
    return {Kind::Asks, QString::fromUtf8(title)};
}
// The message must have exactly this text and be the only one shown.
Outcome alert(const char* text) {
    return {Kind::Alert, QString::fromUtf8(text)};
}
// The reason is there for whoever reads the table; check() does not print or compare it.
Outcome untriggered(const char* reason) {
    return {Kind::Untriggered, QString::fromUtf8(reason)};
}

// The application's commands are answered while no editor window has the keyboard too.
enum class Answerer { Application, Window };

// The walks pick `stereo` or `mono` by the channel count of their document. The answerer matters
// in walkWithoutEditorWindow(), where it decides whether the item may be enabled.
struct Row {
    const char* path; // menu titles and the item's, " > "-separated; "*" stands for any title
    Answerer answerer;
    Outcome stereo;
    Outcome mono;
};

const char* const kWebPage = "opens a web page in the browser";
const char* const kRater = "the rating framework's dialogs, which the program connects at start";

// The table is built on the first call and lives until the program ends, so pointers to its rows
// stay valid. The walk relies on that when it gathers the rows it has met in a set.
const std::vector<Row>& menuTable() {
    using enum Answerer;
    // The outcomes hold for the state prepare() sets up. Choosing 100% speed or the default scheme
    // is `runs`, since both are set already; Pause and Stop are off because the transport is idle.
    // Undo is enabled and Redo is not, so the starting revision has one before it and none after.
    static const std::vector<Row> rows{
        {"%@ > About %@", Application, opens("About %@"), opens("About %@")},
        {"%@ > Welcome to %@", Application, opens("Welcome to %@"), opens("Welcome to %@")},
        {"%@ > Preferences...", Application, opens("Preferences"), opens("Preferences")},
        {"%@ > Quit %@", Application, untriggered("ends the run"), untriggered("ends the run")},

        {"File > New", Application, opens("%@ - Untitled"), opens("%@ - Untitled")},
        {"File > New With Parameters...", Application, opens("New Document"), opens("New Document")},
        {"File > Open...", Application, asks("Import Audio File"), asks("Import Audio File")},
        {"File > Open Recent > Clear Menu", Application, runs, runs},
        {"File > Close", Window, untriggered("closes the window walked"),
         untriggered("closes the window walked")},
        {"File > Save", Window, asks("Export Panel"), asks("Export Panel")},
        {"File > Save As...", Window, asks("Export Panel"), asks("Export Panel")},
        {"File > Save as %@ Document…", Window, asks("Save as %@ Document"), asks("Save as %@ Document")},
        {"File > Import Audio File...", Window, asks("Import Audio File"), asks("Import Audio File")},
        {"File > Batch Export Marked Regions...", Window, off, off},
        // The walked documents are untitled: no file of the user's to show.
        {"File > Show in File Manager", Window, off, off},
        {"File > Document Info", Window, opens("Info"), opens("Info")},

        {"Edit > Undo", Window, changes, changes},
        {"Edit > Redo", Window, off, off},
        {"Edit > Cut", Window, changes, changes},
        {"Edit > Copy", Window, runs, runs},
        {"Edit > Paste", Window, changes, changes},
        {"Edit > Paste Overwrite", Window, changes, changes},
        {"Edit > Paste Mix 50/50", Window, changes, changes},
        {"Edit > Delete", Window, changes, changes},
        {"Edit > Crop", Window, changes, changes},
        {"Edit > Select All", Window, changes, changes},
        {"Edit > Deselect All", Window, changes, changes},
        {"Edit > Select Range...", Window, opens("Custom Range"), opens("Custom Range")},
        {"Edit > Select to Beginning", Window, changes, changes},
        {"Edit > Select to End", Window, changes, changes},
        {"Edit > Select Visible Range", Window, changes, changes},
        {"Edit > Select Visible Range of Left Channel", Window, changes, changes},
        {"Edit > Select Visible Range of Right Channel", Window, changes, off},
        {"Edit > Extend Selection to Next Grid Line", Window, changes, changes},
        {"Edit > Extend Selection to Previous Grid Line", Window, changes, changes},

        {"Marker > Drop Marker", Window, changes, changes},
        {"Marker > Rename Marker...", Window, off, off},
        {"Marker > Delete Selected Markers", Window, off, off},
        {"Marker > Delete All Markers", Window, off, off},
        {"Marker > Select All Marked Regions", Window, off, off},
        {"Marker > Select Regions of Selected Markers", Window, off, off},
        {"Marker > Detect Silence...", Window, opens("Detect Silence"), opens("Detect Silence")},

        {"View > Zoom In", Window, changes, changes},
        {"View > Zoom Out", Window, changes, changes},
        {"View > Show Whole Document", Window, changes, changes},
        {"View > Show 10 %", Window, changes, changes},
        {"View > Show One Frame per Point", Window, changes, changes},
        {"View > Show 1 Second", Window, changes, changes},
        {"View > Show 5 Seconds", Window, changes, changes},
        {"View > Show 10 Seconds", Window, changes, changes},
        {"View > Show Range...", Window, opens("Custom Range"), opens("Custom Range")},
        {"View > Scroll to Selection", Window, changes, changes},
        {"View > Scroll to Cursor", Window, changes, changes},
        {"View > Default Colour Scheme", Application, runs, runs},
        {"View > High-Octane Colour Scheme", Application, changes, changes},

        {"Transport > Play", Window, changes, changes},
        {"Transport > Play Selection", Window, changes, changes},
        {"Transport > Record", Window, changes, changes},
        {"Transport > Pause", Window, off, off},
        {"Transport > Stop", Window, off, off},
        {"Transport > Loop", Window, changes, changes},
        {"Transport > Go to Beginning", Window, changes, changes},
        {"Transport > Go to End", Window, changes, changes},
        {"Transport > Cursor to Next Grid Line", Window, changes, changes},
        {"Transport > Cursor to Previous Grid Line", Window, changes, changes},
        {"Transport > Next Marker", Window, off, off},
        {"Transport > Previous Marker", Window, off, off},
        {"Transport > Go to Location...", Window, opens("Go to Location"), opens("Go to Location")},
        {"Transport > Playback Speed > 10%", Window, changes, changes},
        {"Transport > Playback Speed > 30%", Window, changes, changes},
        {"Transport > Playback Speed > 50%", Window, changes, changes},
        {"Transport > Playback Speed > 80%", Window, changes, changes},
        {"Transport > Playback Speed > 100%", Window, runs, runs},
        {"Transport > Playback Speed > 130%", Window, changes, changes},
        {"Transport > Playback Speed > 160%", Window, changes, changes},
        {"Transport > Playback Speed > 200%", Window, changes, changes},

        {"Effects > Amplify...", Window, opens("Amplify"), opens("Amplify")},
        {"Effects > Normalize...", Window, opens("Normalize"), opens("Normalize")},
        {"Effects > Fade In", Window, changes, changes},
        {"Effects > Fade Out", Window, changes, changes},
        {"Effects > Silence", Window, changes, changes},
        {"Effects > Reverse", Window, changes, changes},
        {"Effects > Invert", Window, changes, changes},
        {"Effects > Swap Channels", Window, changes, off},
        {"Effects > Convert to Mono", Window, changes, off},
        {"Effects > Convert to Mono [Mixdown]", Window, changes, off},
        {"Effects > Convert to Stereo", Window, off, changes},
        {"Effects > Change Sample Rate...", Window, opens("Sample Rate"), opens("Sample Rate")},
        {"Effects > Change Bit Depth...", Window, opens("Bit Depth"), opens("Bit Depth")},
        {"Effects > Generate Sine Wave...", Window, opens("Sine"), opens("Sine")},
        {"Effects > Insert Silence...", Window, opens("Silence"), opens("Silence")},
        // The installed plug-ins decide: mda's and x42's come in stereo, some in mono too.
        {"Effects > Delay", Window, opens("Delay"), opens("Delay")},
        {"Effects > Distortion", Window, opens("Distortion"), opens("Distortion")},
        {"Effects > Graphic EQ", Window, opens("Graphic EQ"), opens("Graphic EQ")},
        {"Effects > Peak Limiter", Window, opens("Peak Limiter"), opens("Peak Limiter")},
        {"Effects > Dynamics Processor", Window, opens("Dynamics Processor"), opens("Dynamics Processor")},
        {"Effects > Low-pass Filter", Window, opens("Low-pass Filter"), opens("Low-pass Filter")},
        {"Effects > High-pass Filter", Window, opens("High-pass Filter"), opens("High-pass Filter")},
        {"Effects > Band-pass Filter", Window, opens("Band-pass Filter"), opens("Band-pass Filter")},
        {"Effects > High-shelf Filter", Window, opens("High-shelf Filter"), opens("High-shelf Filter")},
        {"Effects > Low-shelf Filter", Window, opens("Low-shelf Filter"), opens("Low-shelf Filter")},
        {"Effects > Parametric EQ", Window, opens("Parametric EQ"), opens("Parametric EQ")},
        {"Effects > Multiband Compressor", Window, opens("Multiband Compressor"), off},
        {"Effects > Matrix Reverb", Window, opens("Matrix Reverb"), off},
        {"Effects > Sample Delay", Window, off, opens("Sample Delay")},
        {"Effects > Pitch", Window, opens("Pitch"), off},
        {"Effects > Filter", Window, opens("Filter"), off},
        {"Effects > Beep", Window, off, off},
        {"Effects > Effect Rack...", Window, opens("Effect Rack"), opens("Effect Rack")},

        {"LV2 Plug-ins > I can't find my plug-ins...", Application,
         alert("Morva supports only LV2 effect plug-ins"), alert("Morva supports only LV2 effect plug-ins")},
        {"LV2 Plug-ins > Download Free Effects...", Application, untriggered(kWebPage),
         untriggered(kWebPage)},
        {"LV2 Plug-ins > * > *", Window,
         untriggered("each opens its plug-in's panel, as the Effects menu test shows"),
         untriggered("each opens its plug-in's panel, as the Effects menu test shows")},

        {"Window > Minimize", Window, untriggered("no window manager here gives a minimised window back"),
         untriggered("no window manager here gives a minimised window back")},
        {"Window > Zoom", Window, changes, changes},

        {"Help > %@ Help", Application, untriggered(kWebPage), untriggered(kWebPage)},
        {"Help > %@ Manual", Application, untriggered(kWebPage), untriggered(kWebPage)},
        {"Help > Visit the Website", Application, untriggered(kWebPage), untriggered(kWebPage)},
        {"Help > Contact Support...", Application, untriggered(kRater), untriggered(kRater)},
        {"Help > Report a Bug...", Application, untriggered(kRater), untriggered(kRater)},
        {"Help > Request a Feature...", Application, untriggered(kRater), untriggered(kRater)},
        {"Help > Rate %@...", Application, untriggered(kRater), untriggered(kRater)},
        {"Help > Leave Feedback...", Application, untriggered(kRater), untriggered(kRater)},
    };
    return rows;
}

// Plug-in names hold slashes.
const QString kSeparator = QStringLiteral(" > ");

// Compares title by title, and both paths must have the same depth. "LV2 Plug-ins > * > *" thus
// takes any item in a plug-in submenu but not "LV2 Plug-ins > Download Free Effects...", which has
// two titles. A "*" stands for a whole title, not for part of one.
bool matches(const QString& pattern, const QString& path) {
    const QStringList want = pattern.split(kSeparator), have = path.split(kSeparator);
    if (want.size() != have.size()) return false;
    for (qsizetype i = 0; i < want.size(); ++i)
        if (want[i] != QLatin1String("*") && want[i] != have[i]) return false;
    return true;
}

// The first matching row wins, so a pattern with "*" placed above an exact row could take its
// item. Null means that the table has no row, which walk() reports as a failure.
const Row* rowFor(const QString& path) {
    for (const Row& row : menuTable())
        if (matches(QString::fromUtf8(row.path), path)) return &row;
    return nullptr;
}

// The leaf items of the bar by path, the application's name written "%@" as in the table.
void collectItems(QMenu& menu, const QString& path, std::vector<std::pair<QString, QAction*>>& items) {
    // Recurses through submenus and appends to `items` in menu order. A submenu's own entry is not
    // listed, just the items inside it.
    const QString name = QApplication::applicationDisplayName();
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        const QString itemPath = path + kSeparator + uip::menuItemTitle(action).replace(name, "%@");
        if (QMenu* submenu = action->menu()) {
            // Open Recent fills itself as it opens.
            Q_EMIT submenu->aboutToShow();
            collectItems(*submenu, itemPath, items);
        } else if (!uip::menuItemAction(action).empty()) {
            // Items that carry no command, such as a mere caption, are passed over and so need no
            // row in the table.
            items.emplace_back(itemPath, action);
        }
    }
}

// The actions still belong to the bar, so the list must not outlive it. Each call announces every
// submenu as about to show, which lets menus that fill on opening bring their items up to date.
std::vector<std::pair<QString, QAction*>> menuItems(QMenuBar& bar) {
    std::vector<std::pair<QString, QAction*>> items;
    const QString name = QApplication::applicationDisplayName();
    for (QAction* menu : bar.actions())
        if (menu->menu()) collectItems(*menu->menu(), QString(menu->text()).replace(name, "%@"), items);
    return items;
}

// An NRUIWindow is asked for its own title, which need not be the one Qt holds for the widget.
QString titleOf(QWidget& window) {
    if (auto* nrWindow = dynamic_cast<NRUIWindow*>(&window)) return nrWindow->title();
    return window.windowTitle();
}

// Popups and tooltips are left out, so an open menu or a hint does not pass for a window that a
// command opened. check() takes this set before the trigger and compares it with later ones.
std::set<QWidget*> visibleWindows() {
    std::set<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip)
            shown.insert(widget);
    return shown;
}

// What a menu command can change, written out.
std::string stateOf(ZBWaveEditorWindowController& window) {
    // Two of these texts are compared to tell whether a command did anything. A `changes` row
    // passes as soon as one field differs, and a command whose effect is not written here would
    // fail its row, so a new kind of effect needs a field.
    MorvaProject& project = *window.project();
    const auto document = window.waveDocument();
    std::ostringstream state;
    state << "revision " << project.activeRevisionID().value << " channels "
          << project.workingFormat().channelCount << " cursor " << project.cursorPosition();
    for (const vesk::Selection& selection : project.allSelections()) {
        // The channels follow the range, which tells a selection of the left channel from one of
        // the same frames on both. The starting selection begins " selection 44100+44100", then
        // lists its channels.
        state << " selection " << selection.range.m_begin << '+' << selection.range.m_length;
        for (const auto channel : selection.range.validChannels(project.workingFormat()))
            state << ':' << channel;
    }
    const vesk::Range visible = project.visibleRange();
    state << " visible " << visible.m_begin << '+' << visible.m_length << " transport "
          << int(document->transportState()) << " loop " << document->looping() << " rate "
          << document->playbackRate() << " markers " << project.allMarkers().size() << " chain "
          << document->dspChain().size() << " scheme "
          << foundation::UserDefaults::standard().stringForKey(MorvaDefaultsKeys::kColorSchemeName);
    // The window's frame is included for Window > Zoom, which alters nothing else in this text.
    const QRect frame = window.window()->geometry();
    state << " frame " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height();
    return state.str();
}

// Takes real editor windows through the whole table. walk() hands each item to check(), which has
// prepare() restore the starting state if the last item was triggered, validates and triggers the
// item, judges the outcome and has closeNew() remove the windows it left. The members carry the
// window walked and its starting revision between these steps.
class MenuBarWalk {
public:
    explicit MenuBarWalk(std::shared_ptr<AppDelegate> delegate) : m_delegate(std::move(delegate)) {}

    // Opens a window on a tone of `channels` channels and walks its bar.
    void walk(int32_t channels) {
        const std::string name = channels == 1 ? "mono" : "stereo";
        SCOPED_TRACE(name);
        m_delegate->spawnNewEditorWindowWithDocument(documentWithTone(kFrames, channels), {});
        // The window just spawned is the last in the delegate's list.
        m_window = m_delegate->editorControllers().back();
        // Commands are validated through the active window, so the walk must not begin before the
        // new one has the keyboard.
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == m_window->window(); }));
        // The launch scan has handed the installed plug-ins to the menus.
        ASSERT_TRUE(processEventsUntil([] { return knownPlugins().has_value(); }, 60));
        // The revision every later prepare() returns to, read before any command has edited the
        // document.
        m_base = m_window->project()->activeRevisionID();
        m_channels = channels;
        // Forces a prepare() for the first item of this window, even if the last item of the
        // previous walk was not triggered.
        m_chosen = true;
        QMenuBar& bar = *m_window->containerView()->menuBar();
        // Collects the rows met, so that the table is checked both ways: an item without a row
        // fails in the loop, and a row without an item fails after it. The row with "*" needs at
        // least one plug-in in the menus.
        std::set<const Row*> seen;
        for (const auto& [path, item] : menuItems(bar)) {
            SCOPED_TRACE(path.toStdString());
            const Row* row = rowFor(path);
            if (!row) {
                ADD_FAILURE() << "an item the table does not know: " << path.toStdString();
                continue;
            }
            seen.insert(row);
            check(*item, channels == 1 ? row->mono : row->stereo);
        }
        for (const Row& row : menuTable())
            EXPECT_TRUE(seen.count(&row)) << "no item for the row " << row.path;
        uitest::saveSnapshot(renderedWidget(*m_window->window()),
                             QStringLiteral("menu-walk-%1").arg(QString::fromStdString(name)));
        // The commands have edited the document, so closing may ask about saving; the scripted
        // third button declines. Without an answer the question would hold up the run.
        ScriptedSheets dontSave({AlertThirdButtonReturn});
        m_window->window()->close();
        QCoreApplication::processEvents();
    }

    // With another window holding the keyboard, only the application's commands are enabled in the
    // editor window's bar; once that window closes, the editor window has the keyboard back.
    void walkWithoutEditorWindow() {
        // Nothing is triggered in this walk, it just validates. That is why it needs neither
        // prepare() nor m_window.
        m_delegate->spawnNewEditorWindowWithDocument(documentWithTone(kFrames), {});
        auto window = m_delegate->editorControllers().back();
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window->window(); }));
        NRSplashWindowController welcome(foundation::UserDefaults::standard(), QStringLiteral("Morva"));
        welcome.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&welcome, uitest::kStateWaitMs));
        for (const auto& [path, item] : menuItems(*window->containerView()->menuBar())) {
            const Row* row = rowFor(path);
            // An item the table lacks is skipped here, as walk() has already reported it.
            if (!row) continue;
            // Untriggered items count as enabled, since that kind limits only what is chosen. Rows
            // answered by the window must be disabled, whatever their outcome with a document in
            // front.
            const bool expected = row->answerer == Answerer::Application && row->stereo.kind != Kind::Off;
            EXPECT_EQ(uip::validateMenuItem(item), expected) << path.toStdString();
        }
        // The keyboard comes back through returnFocusWhenWindowsClose(), which the test calls
        // before it opens any window.
        welcome.close();
        EXPECT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window->window(); }))
            << "the editor window has the keyboard again";
        for (const char* path : {"File > Save As...", "Effects/Reverse"})
            for (const auto& [itemPath, item] : menuItems(*window->containerView()->menuBar()))
                if (itemPath == QLatin1String(path)) {
                    EXPECT_TRUE(uip::validateMenuItem(item)) << path;
                }
        window->window()->close();
        QCoreApplication::processEvents();
    }

private:
    // Four seconds at 44100 frames a second, 176400 frames. The positions in prepare() are
    // fractions of it.
    static constexpr int64_t kFrames = 4 * 44100;

    // The same starting point for every item: idle, the audio as loaded, a selection, the cursor
    // inside it, part of the document shown, normal speed, no loop, the default scheme.
    void prepare() {
        // Works in a fixed order: the transport is stopped, the running edit is awaited, the
        // revision is restored, and then selection, cursor and view are set. Setting those earlier
        // would let the undo steps change them again.
        MorvaProject& project = *m_window->project();
        const auto document = m_window->waveDocument();
        if (document->transportState() != vesk::TransportState::Idle) project.stop();
        ASSERT_TRUE(
            processEventsUntil([&] { return document->transportState() == vesk::TransportState::Idle; }));
        // Back by Undo and Redo, once the last edit has ended and its revision is the active one.
        ASSERT_TRUE(processEventsUntil(
            [&] { return !project.userInterfaceLocked && !project.isRunningLongCommand(); }));
        // Takes one step per pass and waits for it to finish before the next. If the base is 3, an
        // edit made 4 and one Undo goes back to 3; choosing Edit > Undo left 2, and one Redo
        // returns. A step that does not move the revision fails the wait and leaves the method, so
        // the loop cannot run on.
        while (project.activeRevisionID() != m_base) {
            const auto revision = project.activeRevisionID();
            // Revisions are numbered as they are made: an older one is left by Redo.
            if (revision.value < m_base.value)
                project.redo();
            else
                project.undo();
            ASSERT_TRUE(processEventsUntil([&] {
                return project.activeRevisionID() != revision && !project.userInterfaceLocked &&
                       !project.isRunningLongCommand();
            }));
        }
        // Converting to mono or stereo changes the channel count, and the selection below is made
        // against the working format, so that must have followed the revision first.
        ASSERT_TRUE(processEventsUntil([&] { return project.workingFormat().channelCount == m_channels; }));
        // Selects frames 44100 to 88200, puts the cursor at 58800 and shows 22050 to 110250.
        // Selection and cursor are in view and clear of both ends, so moving, zooming or extending
        // in either direction has an effect.
        project.selectRange(vesk::Range(kFrames / 4, kFrames / 4));
        project.moveCursorToPosition(kFrames / 3);
        m_window->waveEditorViewController()->waveViewController()->changeDisplayRange(
            vesk::Range(kFrames / 8, kFrames / 2));
        // The loop can only be toggled here, so it is switched when it is on and left alone
        // otherwise.
        if (project.looping()) project.toggleLoop();
        project.setPlaybackRate(1.0f);
        foundation::UserDefaults::standard().setObjectForKey(std::string("Default"),
                                                             MorvaDefaultsKeys::kColorSchemeName);
        // Zoom is a toggle, so sending it again brings the window back to its former frame. The
        // remembered frame tells that the last chosen item was Zoom.
        if (m_unzoomedFrame) {
            m_window->window()->tryToPerform("performZoom:", nullptr);
            m_unzoomedFrame.reset();
        }
        QCoreApplication::processEvents();
    }

    void check(QAction& item, const Outcome& expected) {
        // Only a chosen item can have changed what the next one is validated against.
        if (m_chosen) prepare();
        m_chosen = false;
        // Validation comes before the keys are read because it may give the item another title,
        // and the keys must still show then.
        const bool enabled = uip::validateMenuItem(&item);
        EXPECT_EQ(enabled, expected.kind != Kind::Off);
        // Every key of the item shows in its menu, whatever title validation has just given it.
        QStringList keys;
        // Builds the expected text from all of the item's shortcuts, joined by a comma and a
        // space. An item without shortcuts gives an empty text and must show none.
        for (const QKeySequence& key : item.shortcuts())
            keys << key.toString(QKeySequence::NativeText);
        EXPECT_EQ(uitest::shownMenuItemKeys(item), keys.join(QStringLiteral(", ")));
        // An item that should be off but is enabled also returns here: it has failed already and
        // is not triggered, as nothing says what it would do.
        if (!enabled || expected.kind == Kind::Off || expected.kind == Kind::Untriggered) return;

        // Everything the outcome is judged by is noted before the trigger, because a command may
        // finish its work before trigger() returns.
        const std::string before = stateOf(*m_window);
        const std::set<QWidget*> shownBefore = visibleWindows();
        const int64_t beeps = uip::beepCount();
        const size_t alerts = shownAlerts().size();
        // These two must exist before the trigger and until the checks are done: one answers and
        // records the file dialogs, the other records error windows.
        ScriptedFileDialogs dialogs;
        ErrorWindowWatcher errors;
        std::vector<QString> modalTitles, modalTexts;
        // A modal dialog runs inside the trigger: noted and cancelled as soon as it shows.
        QTimer modalWatch;
        // trigger() does not return while a modal dialog is up, but the dialog's own event loop
        // still runs this timer. Rejecting the dialog from here is what lets the test go on.
        QObject::connect(&modalWatch, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Error report windows are left to the watcher above, whose list is checked for every
            // triggered item at the end.
            if (!modal || dynamic_cast<NRErrorReportController*>(modal)) return;
            modalTitles.push_back(modal->windowTitle());
            // Message boxes are noted by text as well as by title, since the Alert kind compares
            // the text.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) modalTexts.push_back(box->text());
            modal->reject();
        });
        modalWatch.start(5);
        // Taken before the trigger, as the geometry is that of the zoomed window afterwards. It
        // also makes the next prepare() undo the zoom.
        if (uip::menuItemAction(&item) == "performZoom:") m_unzoomedFrame = m_window->window()->geometry();
        m_chosen = true;
        item.trigger();

        // Looks afresh on each call, so a panel that shows some passes of the event loop after the
        // trigger is found by the waits below.
        const auto newWindows = [&] {
            std::vector<QWidget*> shown;
            for (QWidget* window : visibleWindows())
                if (!shownBefore.count(window)) shown.push_back(window);
            return shown;
        };
        const auto newWindowTitled = [&](const QString& title) {
            for (QWidget* window : newWindows())
                if (titleOf(*window).contains(title)) return true;
            return false;
        };
        // Serves the failure messages, which then tell what did open when the expected window did
        // not.
        const auto shownTitles = [&] {
            QStringList titles = QStringList(modalTitles.begin(), modalTitles.end());
            for (QWidget* window : newWindows())
                titles << titleOf(*window);
            return titles.join(QStringLiteral(", "));
        };
        const QString name = QApplication::applicationDisplayName();
        const QString detail = QString(expected.detail).replace("%@", name);
        switch (expected.kind) {
        case Kind::Changes:
            // Edits may end after the trigger has returned, so the state is polled until it
            // differs. On failure the message gives the state from before.
            EXPECT_TRUE(processEventsUntil([&] { return stateOf(*m_window) != before; })) << before;
            break;
        case Kind::Opens:
            // A modal dialog has been rejected by now and survives only in modalTitles, while a
            // panel or sheet is still among the new windows. Either one satisfies the row.
            EXPECT_TRUE(processEventsUntil(
                [&] {
                    return std::count(modalTitles.begin(), modalTitles.end(), detail) > 0 ||
                           newWindowTitled(detail);
                },
                10))
                << detail.toStdString() << " shown: " << shownTitles().toStdString();
            break;
        case Kind::Asks: {
            // Gathers save requests, export panel runs and open requests in one list. Comparing it
            // with a list of one makes a second question fail as much as a missing or a different
            // one.
            std::vector<QString> asked = dialogs.saveRequests;
            if (dialogs.exportPanelRuns > 0) asked.push_back(QStringLiteral("Export Panel"));
            asked.insert(asked.end(), dialogs.openRequests.begin(), dialogs.openRequests.end());
            EXPECT_EQ(asked, std::vector<QString>{detail}) << "export panel runs " << dialogs.exportPanelRuns
                                                           << " shown: " << shownTitles().toStdString();
            break;
        }
        case Kind::Alert: {
            // A message can arrive as a message box or through the recorded alerts, so both are
            // joined. Starting at `alerts` leaves out what earlier items showed.
            std::vector<QString> shown = modalTexts;
            for (size_t i = alerts; i < shownAlerts().size(); ++i)
                shown.push_back(QString::fromStdString(shownAlerts()[i]));
            EXPECT_EQ(shown, std::vector<QString>{detail});
            break;
        }
        case Kind::Runs:
            // One pass of the event loop gives a window that was put off until then the chance to
            // appear and fail the check.
            QCoreApplication::processEvents();
            EXPECT_TRUE(newWindows().empty() && modalTitles.empty());
            break;
        // Off and Untriggered have returned above.
        default:
            break;
        }
        modalWatch.stop();
        EXPECT_EQ(errors.shown(), std::vector<std::string>{});
        // The Alert kind is exempt because its branch has already compared its messages.
        if (expected.kind != Kind::Alert) {
            EXPECT_EQ(shownAlerts().size(), alerts);
        }
        EXPECT_EQ(uip::beepCount(), beeps) << "no refusal that validation could have known";
        // Windows left open would cover the editor window and be counted as already shown for the
        // next item, which could hide that it opened one.
        closeNew(newWindows());
    }

    void closeNew(const std::vector<QWidget*>& windows) {
        for (QWidget* window : windows) {
            // Picks out further editor windows, such as those from File > New: an NRUIWindow
            // without a parent that is not the window walked. Closing one may raise the question
            // about saving, so an answer is scripted for each.
            if (auto* editor = dynamic_cast<NRUIWindow*>(window);
                editor && editor != m_window->window() && editor->parentWidget() == nullptr) {
                ScriptedSheets dontSave({AlertThirdButtonReturn});
                editor->close();
            } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
                // Rejecting a dialog ends it as a cancel does, so nothing set in it is applied to
                // the document.
                dialog->reject();
            } else {
                window->close();
            }
        }
        QCoreApplication::processEvents();
        // The offscreen platform hands the keyboard on by its own rules; the window tests on the
        // virtual X server check that it comes back.
        m_window->window()->activateWindow();
        // The next item is validated through the active window, and without this wait its commands
        // could appear disabled.
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == m_window->window(); }));
    }

    std::shared_ptr<AppDelegate> m_delegate;
    // The window being walked. It is set by walk() before the first check and used by all the
    // private methods.
    std::shared_ptr<ZBWaveEditorWindowController> m_window;
    // The revision the document had when its walk began.
    vesk::WaveDocumentRevisionID m_base;
    int32_t m_channels = 0;
    // True when a walk has just begun or the last checked item was triggered, so that the state
    // may differ from the starting point.
    bool m_chosen = true;
    // Holds a value from the choice of Window > Zoom until the following prepare() has undone it.
    std::optional<QRect> m_unzoomedFrame;
};

// Connects what the commands need before launching, then walks a stereo document, a mono one, and
// the bar without the keyboard.
TEST(ShellMenuBar, EveryItemIsDisabledOrDoesWhatItSays) {
    // Documents other tests of the program opened would be items the table does not know.
    RecentDocuments::clearRecentDocuments();
    uip::returnFocusWhenWindowsClose();
    // Comes before the launch below, so that the plug-ins the menus receive are the test ones.
    plugins::testing::useTestPlugins();
    morva::test::VirtualCard card;
    // Lets the card run by itself, since the transport commands are awaited here and no code steps
    // its clock.
    card.runFreely();
    auto delegate = AppDelegate::create();
    // A reply that does nothing keeps the delegate from acting on a request to quit during the
    // test.
    delegate->setTerminationReply([](bool) {});
    // As the program connects them at start.
    for (const char* action :
         {"contactSupport:", "reportBug:", "requestFeature:", "rateApp:", "leaveFeedback:"})
        delegate->respondTo(action, [](QObject*) {});
    // Made at the first request and kept, so a later one shows the same window again. The hook
    // holds a reference to this variable, which must therefore live as long as hooks can run.
    std::unique_ptr<NRSplashWindowController> welcome;
    delegate->setLaunchHooks({{},
                              [&] {
                                  if (!welcome)
                                      welcome = std::make_unique<NRSplashWindowController>(
                                          foundation::UserDefaults::standard(), QStringLiteral("Morva"));
                                  welcome->showWindow();
                              },
                              {}});
    // Called after the hooks and handlers are set. The walks wait for the plug-in list that
    // follows from it.
    delegate->applicationWillFinishLaunching();

    MenuBarWalk walk(delegate);
    walk.walk(2);
    walk.walk(1);
    walk.walkWithoutEditorWindow();
    // Runs over a copy of the list, because closing a window may take its controller out of the
    // delegate's own list during the loop.
    for (const auto& controller : std::vector(delegate->editorControllers()))
        controller->window()->close();
    QCoreApplication::processEvents();
    // The scan must have ended before the locals of this test go out of scope.
    AppDelegate::waitForAudioUnitScan();
}

// The keys the manual names are the ones the menus show, and an item's keys are named all or
// none: the manual once named Delete where the menu shows Del.
TEST(ShellMenuBar, TheManualNamesTheKeysTheMenusShow) {
    QFile file(QString::fromUtf8(kUserManual));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kUserManual;
    std::set<QString> named;
    // Captures the text between the tags up to the next "<", so "<kbd>Ctrl+S</kbd>" gives
    // "Ctrl+S". A tag with attributes would not match.
    const QRegularExpression kbd(QStringLiteral("<kbd>([^<]*)</kbd>"));
    for (const QRegularExpressionMatch& match : kbd.globalMatch(QString::fromUtf8(file.readAll())))
        named.insert(match.captured(1));
    // With no key found, both comparisons below would pass without having checked anything.
    ASSERT_FALSE(named.empty());

    // Keys belong to the items themselves, so a bar without window or document is enough here.
    std::unique_ptr<QMenuBar> bar(MainMenu::makeMenuBar());
    std::set<QString> shown;
    for (const auto& [path, item] : menuItems(*bar)) {
        // Splits the shown text at the separator that check() joins with. Dropping empty parts
        // gives an item without keys an empty list instead of one empty key.
        const QStringList keys =
            uitest::shownMenuItemKeys(*item).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        shown.insert(keys.begin(), keys.end());
        // An item none of whose keys is named is allowed, as the manual need not cover it. If an
        // item shows Del and Backspace and the manual names Del alone, the loop below fails for
        // Backspace.
        if (std::none_of(keys.begin(), keys.end(), [&](const QString& key) { return named.count(key); }))
            continue;
        for (const QString& key : keys)
            EXPECT_TRUE(named.count(key)) << path.toStdString() << " shows " << key.toStdString()
                                          << ", which the manual does not name beside its other keys";
    }
    // The opposite direction: a key in the manual must be shown by some menu item, so a shortcut
    // that was changed or removed fails here until the manual follows.
    for (const QString& key : named)
        EXPECT_TRUE(shown.count(key)) << "the manual names " << key.toStdString() << ", which no menu shows";
}

} // namespace
