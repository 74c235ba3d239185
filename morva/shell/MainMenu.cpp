/*
 * Describes the application's menus as data and turns them into Qt menu bars. model() gives the
 * whole table, makeMenuBar walks it through addMenu, fillMenu and addItems, and addItems goes back
 * to fillMenu for a submenu. Most entries carry an action name, attached with
 * uip::setMenuItemAction, rather than a direct call. The lists of recent documents and open
 * windows are refilled whenever their menu is about to show. The plug-in menu is shared state:
 * setAudioUnitsMenu stores it and rewrites it in the bars that still exist, while bars made later
 * read it from model().
 */
#include "morva/shell/MainMenu.h"

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/shell/RecentDocuments.h"
#include "platform/ui/FileNameText.h"
#include "platform/ui/MenuItemTitle.h"
#include "platform/ui/Responder.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace MainMenu {

namespace {

// Titles are read as UTF-8 because some hold a real ellipsis character. The second shortcut, the
// repeat setting and the enabled state keep the model's defaults; the helpers below change them on
// a copy.
MenuItemModel item(const char* title, const char* action, QKeySequence shortcut = {}, int64_t tag = 0) {
    return {QString::fromUtf8(title), action, std::move(shortcut), tag, {}};
}

// Takes and returns the model by value, so it can wrap an item inside the table: Redo gets
// Ctrl+Shift+Z and, through this, Ctrl+Y.
MenuItemModel withSecondShortcut(MenuItemModel model, QKeySequence second) {
    model.secondShortcut = std::move(second);
    return model;
}

// For commands that must not run again while their key is held down: with Ctrl+L held, toggleLoop:
// would otherwise be sent over and over.
MenuItemModel oncePerPress(MenuItemModel model) {
    model.actsOnRepeat = false;
    return model;
}

// The first shortcut stays ahead of the second, and empty ones are left out, so an item without
// keys gives an empty list.
QList<QKeySequence> shortcutsOf(const MenuItemModel& model) {
    QList<QKeySequence> keys;
    for (const QKeySequence& key : {model.shortcut, model.secondShortcut})
        if (!key.isEmpty()) keys << key;
    return keys;
}

// Menu entries and the window shortcuts of addCommandShortcut both take their keys here, which
// keeps keys and repeat behaviour the same in both.
void giveShortcuts(QAction& action, const MenuItemModel& model) {
    uip::setMenuItemShortcuts(&action, shortcutsOf(model));
    action.setAutoRepeat(model.actsOnRepeat);
}

// Having neither title nor action is what addItems recognises as a separator, so a real item needs
// at least one of them.
MenuItemModel separator() {
    return {};
}

// Holds the "looking" note until setAudioUnitsMenu assigns something else. Both model() and
// replaceAudioUnitsMenu read it, so new and existing bars show the same plug-ins.
MenuModel& audioUnitsMenu() {
    static MenuModel menu = lookingForAudioUnitsMenu();
    return menu;
}

// The bars are not owned here. A QPointer turns null when its bar is destroyed, so a bar can go
// without signing off; users of the list must test for null.
std::vector<QPointer<QMenuBar>>& menuBars() {
    static std::vector<QPointer<QMenuBar>> bars;
    return bars;
}

// With the display name "Morva", "About %@" becomes "About Morva"; a title without the mark comes
// back unchanged. The copy is needed because replace works in place.
QString withApplicationName(const QString& title) {
    QString filled = title;
    return filled.replace(QStringLiteral("%@"), QApplication::applicationDisplayName());
}

// Runs at each showing, so the list is current without anyone announcing a change. An entry shows
// just the file name, and the full path travels in a property for the action to read. The entries
// are validated one by one because this submenu is not filled through fillMenu, which sets up
// validation on show.
void fillOpenRecent(QMenu& menu) {
    menu.clear();
    for (const QString& path : RecentDocuments::recentDocuments()) {
        QAction* entry = menu.addAction(uip::readableFileName(QFileInfo(path).fileName()));
        entry->setProperty(kRecentPathProperty, path);
        entry->setToolTip(uip::readableFileName(path));
        uip::setMenuItemAction(entry, "openRecentDocument:");
        uip::validateMenuItem(entry);
    }
    menu.addSeparator();
    QAction* clear = menu.addAction(QObject::tr("Clear Menu"));
    uip::setMenuItemAction(clear, "clearRecentDocuments:");
    uip::validateMenuItem(clear);
}

// The open windows, the key one checked; choosing one brings it forward.
void fillWindowList(QMenu& menu, QAction* listStart) {
    // Only what follows the separator is deleted, so Minimize and Zoom stay. The list is a copy:
    // deleting an action takes it out of the menu but does not shift the indexes used here.
    const QList<QAction*> actions = menu.actions();
    for (qsizetype i = actions.indexOf(listStart) + 1; i < actions.size(); ++i)
        delete actions[i];
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Top-level widgets also include menus and other popups; the cast leaves out whatever is
        // not an NRUIWindow.
        auto* window = dynamic_cast<NRUIWindow*>(widget);
        if (!window || !window->isVisible() || window->isExcludedFromWindowsMenu()) continue;
        QAction* entry = menu.addAction(window->title());
        entry->setCheckable(true);
        entry->setChecked(window->isKeyWindow());
        // The window is the connection's context, so the connection ends with it and the captured
        // pointer is not used after the window is gone.
        QObject::connect(entry, &QAction::triggered, window, [window] {
            // A minimised window comes back as it was before, maximised or not.
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
        });
    }
}

// The menu titled "Window" in the table gets the window list, so renaming it there means changing
// this test too. Its fixed items must go in before the separator, since fillWindowList deletes
// everything after that.
void addMenu(QMenuBar& bar, const MenuModel& model) {
    QMenu* menu = bar.addMenu(withApplicationName(model.title));
    fillMenu(*menu, model.items);
    if (model.title == QLatin1String("Window")) {
        QAction* listStart = menu->addSeparator();
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu, listStart] { fillWindowList(*menu, listStart); });
    }
}

// The order of the tests matters. Open Recent has a title but no action and no submenu, so it must
// be caught before the last branch, which would make it a plain entry. Playback Speed also lacks
// an action but is known by its submenu, and the "looking" note, with a title alone, does become a
// plain entry.
void addItems(QMenu& menu, const std::vector<MenuItemModel>& items) {
    for (const MenuItemModel& model : items) {
        if (model.title.isEmpty() && model.action.empty()) {
            menu.addSeparator();
        } else if (model.title == QLatin1String(kOpenRecentTitle)) {
            QMenu* recent = menu.addMenu(model.title);
            QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] { fillOpenRecent(*recent); });
        } else if (!model.submenu.empty()) {
            QMenu* submenu = menu.addMenu(withApplicationName(model.title));
            // Going through fillMenu rather than addItems gives the submenu its own validation on
            // show.
            fillMenu(*submenu, model.submenu);
        } else {
            QAction* entry = menu.addAction(withApplicationName(model.title));
            entry->setEnabled(model.enabled);
            giveShortcuts(*entry, model);
            uip::setMenuItemTag(entry, model.tag);
            uip::setMenuItemAction(entry, model.action);
        }
    }
}

// The QMenu itself is kept and only its contents change, so it holds its place in the bar and the
// validation fillMenu set up on it. That is why addItems is called here: fillMenu would set that
// up again. The menu is found by its title, so a stored menu must keep kAudioUnitsTitle to be
// found in bars made after it.
void replaceAudioUnitsMenu(QMenuBar& bar) {
    for (QAction* action : bar.actions()) {
        if (action->menu() && action->text() == QLatin1String(kAudioUnitsTitle)) {
            action->menu()->clear();
            addItems(*action->menu(), audioUnitsMenu().items);
        }
    }
}

} // namespace

// Ends with a separator so that whatever a caller appends stands apart from these two items.
MenuModel fixedAudioUnitsMenu() {
    return {QString::fromLatin1(kAudioUnitsTitle),
            {item("I can't find my plug-ins...", "whereAreMyAudioUnits:"),
             item("Download Free Effects...", "downloadMoreAUs:"), separator()}};
}

// The note has no action and is disabled, as it only informs.
MenuModel lookingForAudioUnitsMenu() {
    MenuModel menu = fixedAudioUnitsMenu();
    MenuItemModel note = item("Looking for plug-ins\u2026", "");
    note.enabled = false;
    menu.items.push_back(std::move(note));
    return menu;
}

// Built anew at each call, because the plug-in menu in it can change. Items may share an action
// and then differ by tag: the colour schemes use 0 and 1, the playback speeds 1 to 8 and the fixed
// effects 1 to 17. A tag must therefore stay with its title when items are moved or added. A
// standard key such as QKeySequence::Copy yields just the platform's first binding, so a further
// key has to be given through withSecondShortcut.
std::vector<MenuModel> model() {
    return {
        {QStringLiteral("%@"),
         {item("About %@", "showAboutPanel:"), item("Welcome to %@", "showSplashWindow:"), separator(),
          // The desktop's usual Preferences key; the platform's standard one is empty on Linux.
          item("Preferences...", "showPreferences:", QKeySequence(Qt::CTRL | Qt::Key_Comma)), separator(),
          item("Quit %@", "terminate:", QKeySequence(Qt::CTRL | Qt::Key_Q))}},
        {QStringLiteral("File"),
         {item("New", "newDocument:", QKeySequence::New),
          item("New With Parameters...",
               "newDocumentWithParameters:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)),
          item("Open...", "openDocument:", QKeySequence::Open),
          {QString::fromLatin1(kOpenRecentTitle), "", {}, 0, {}},
          separator(),
          item("Close", "performClose:", QKeySequence(Qt::CTRL | Qt::Key_W)),
          item("Save", "saveDocument:", QKeySequence::Save),
          item("Save As...", "saveDocumentAs:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
          item("Save as Morva Document…", "forceSaveAsRIX:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)),
          separator(),
          item("Import Audio File...", "importFile:", QKeySequence(Qt::CTRL | Qt::Key_I)),
          item("Batch Export Marked Regions...", "batchExport:"),
          separator(),
          item("Show in File Manager", "revealInFinder:"),
          item("Document Info", "showInfoWindow:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I))}},
        {QStringLiteral("Edit"),
         {item("Undo", "performUndo:", QKeySequence::Undo),
          withSecondShortcut(item("Redo", "performRedo:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
                             QKeySequence(Qt::CTRL | Qt::Key_Y)),
          separator(),
          item("Cut", "cut:", QKeySequence::Cut),
          item("Copy", "copy:", QKeySequence::Copy),
          item("Paste", "paste:", QKeySequence::Paste),
          item("Paste Overwrite", "pasteOverwrite:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V)),
          item("Paste Mix 50/50", "pasteMix:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)),
          withSecondShortcut(item("Delete", "delete:", QKeySequence(Qt::Key_Backspace)),
                             QKeySequence(Qt::Key_Delete)),
          item("Crop", "crop:", QKeySequence(Qt::CTRL | Qt::Key_K)),
          separator(),
          item("Select All", "selectAll:", QKeySequence::SelectAll),
          item("Deselect All", "deselectAll:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)),
          item("Select Range...", "selectCustomRange:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)),
          item("Select to Beginning", "selectToBegin:", QKeySequence(Qt::SHIFT | Qt::Key_Home)),
          item("Select to End", "selectToEnd:", QKeySequence(Qt::SHIFT | Qt::Key_End)),
          item("Select Visible Range", "selectVisibleRange:"),
          item("Select Visible Range of Left Channel", "selectVisibleRangeChannel0:"),
          item("Select Visible Range of Right Channel", "selectVisibleRangeChannel1:"),
          item("Extend Selection to Next Grid Line",
               "nextAndSelect:", QKeySequence(Qt::SHIFT | Qt::Key_Right)),
          item("Extend Selection to Previous Grid Line",
               "previousAndSelect:", QKeySequence(Qt::SHIFT | Qt::Key_Left))}},
        {QStringLiteral("Marker"),
         {item("Drop Marker", "dropMarker:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)),
          item("Rename Marker...", "editSelectedMarker:"), separator(),
          item("Delete Selected Markers", "deleteMarkers:"), item("Delete All Markers", "deleteAllMarkers:"),
          separator(), item("Select All Marked Regions", "selectAllMarkedRegions:"),
          item("Select Regions of Selected Markers", "selectActiveMarkedRegions:"), separator(),
          item("Detect Silence...", "showSilenceDetectorPanel:")}},
        {QStringLiteral("View"),
         {item("Zoom In", "zoomIn:", QKeySequence::ZoomIn),
          item("Zoom Out", "zoomOut:", QKeySequence::ZoomOut),
          item("Show Whole Document", "setDisplayRangeTo100Percent:", QKeySequence(Qt::CTRL | Qt::Key_0)),
          item("Show 10 %", "setDisplayRangeTo10Percent:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0)),
          item("Show One Frame per Point",
               "setDisplayRangeTo1to1:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)),
          item("Show 1 Second", "setDisplayRangeTo1Second:", QKeySequence(Qt::CTRL | Qt::Key_1)),
          item("Show 5 Seconds", "setDisplayRangeTo5Seconds:", QKeySequence(Qt::CTRL | Qt::Key_5)),
          item("Show 10 Seconds", "setDisplayRangeTo10Seconds:", QKeySequence(Qt::CTRL | Qt::Key_9)),
          item("Show Range...", "setDisplayRangeToCustom:"), separator(),
          item("Scroll to Selection", "scrollToSelectionVisible:", QKeySequence(Qt::CTRL | Qt::Key_J)),
          item("Scroll to Cursor", "scrollToCursor:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J)),
          separator(), item("Default Colour Scheme", "swtichColorScheme:", {}, 0),
          item("High-Octane Colour Scheme", "swtichColorScheme:", {}, 1)}},
        {QStringLiteral("Transport"),
         {oncePerPress(item("Play", "play:", QKeySequence(Qt::Key_Space), kPlayItemTag)),
          item("Play Selection", "playSelection:"),
          oncePerPress(item("Record", "record:", QKeySequence(Qt::CTRL | Qt::Key_R))),
          item("Pause", "pause:"),
          oncePerPress(item("Stop", "stopX:", QKeySequence(Qt::CTRL | Qt::Key_Period))),
          oncePerPress(item("Loop", "toggleLoop:", QKeySequence(Qt::CTRL | Qt::Key_L))),
          separator(),
          item("Go to Beginning", "gotoBeginning:", QKeySequence(Qt::Key_Home)),
          item("Go to End", "gotoEnd:", QKeySequence(Qt::Key_End)),
          item("Cursor to Next Grid Line", "next:", QKeySequence(Qt::Key_Right)),
          item("Cursor to Previous Grid Line", "previous:", QKeySequence(Qt::Key_Left)),
          item("Next Marker", "gotoNextMarker:", QKeySequence(Qt::CTRL | Qt::Key_Right)),
          item("Previous Marker", "gotoPrevMarker:", QKeySequence(Qt::CTRL | Qt::Key_Left)),
          item("Go to Location...", "gotoCustomLocation:", QKeySequence(Qt::CTRL | Qt::Key_G)),
          separator(),
          {QStringLiteral("Playback Speed"),
           "",
           {},
           0,
           {item("10%", "changePlaybackSpeed:", {}, 1), item("30%", "changePlaybackSpeed:", {}, 2),
            item("50%", "changePlaybackSpeed:", {}, 3), item("80%", "changePlaybackSpeed:", {}, 4),
            item("100%", "changePlaybackSpeed:", {}, 5), item("130%", "changePlaybackSpeed:", {}, 6),
            item("160%", "changePlaybackSpeed:", {}, 7), item("200%", "changePlaybackSpeed:", {}, 8)}}}},
        {QStringLiteral("Effects"),
         {item("Amplify...", "amplify:"), item("Normalize...", "normalize:"), separator(),
          item("Fade In", "fadeInSelection:"), item("Fade Out", "fadeOutSelection:"),
          item("Silence", "silenceSelection:"), item("Reverse", "reverse:"), item("Invert", "invertSamples:"),
          item("Swap Channels", "swapChannels:"), separator(), item("Convert to Mono", "convertToMono:"),
          item("Convert to Mono [Mixdown]", "convertToMonoMixdown:"),
          item("Convert to Stereo", "convertToStereo:"), item("Change Sample Rate...", "changeSampleRate:"),
          item("Change Bit Depth...", "changeBitDepth:"), separator(),
          item("Generate Sine Wave...", "generateSineWave:"), item("Insert Silence...", "insertSilence:"),
          separator(),
          // The fixed plug-in items: each tag names a kind of effect, each title its history step.
          item("Delay", "performAUEffect:", {}, 1), item("Distortion", "performAUEffect:", {}, 2),
          item("Graphic EQ", "performAUEffect:", {}, 3), item("Peak Limiter", "performAUEffect:", {}, 4),
          item("Dynamics Processor", "performAUEffect:", {}, 5),
          item("Low-pass Filter", "performAUEffect:", {}, 6),
          item("High-pass Filter", "performAUEffect:", {}, 7),
          item("Band-pass Filter", "performAUEffect:", {}, 8),
          item("High-shelf Filter", "performAUEffect:", {}, 9),
          item("Low-shelf Filter", "performAUEffect:", {}, 10),
          item("Parametric EQ", "performAUEffect:", {}, 11),
          item("Multiband Compressor", "performAUEffect:", {}, 12),
          item("Matrix Reverb", "performAUEffect:", {}, 13), item("Sample Delay", "performAUEffect:", {}, 14),
          item("Pitch", "performAUEffect:", {}, 15), item("Filter", "performAUEffect:", {}, 16),
          item("Beep", "performAUEffect:", {}, 17), separator(), item("Effect Rack...", "showEffectRack:")}},
        audioUnitsMenu(),
        {QStringLiteral("Window"),
         {item("Minimize", "performMiniaturize:", QKeySequence(Qt::CTRL | Qt::Key_M)),
          item("Zoom", "performZoom:")}},
        {QStringLiteral("Help"),
         {item("%@ Help", "showHelpX:", QKeySequence::HelpContents), item("%@ Manual", "showHelpX:"),
          separator(), item("Visit the Website", "visitWebsite:"),
          item("Contact Support...", "contactSupport:"), item("Report a Bug...", "reportBug:"),
          item("Request a Feature...", "requestFeature:"), separator(), item("Rate %@...", "rateApp:"),
          item("Leave Feedback...", "leaveFeedback:")}},
    };
}

// Meant for a menu's first filling, since it also arranges for its items to be validated whenever
// it opens.
void fillMenu(QMenu& menu, const std::vector<MenuItemModel>& items) {
    addItems(menu, items);
    uip::validateMenuOnShow(&menu);
}

// Gives a window a command's keys without showing a menu. Only the items directly in each menu are
// searched, so changePlaybackSpeed:, which sits in a submenu, is not found and nothing is added.
// Where several items share an action the first one counts: showHelpX: takes its key from Help,
// not from Manual.
void addCommandShortcut(QWidget& window, const std::string& action) {
    for (const MenuModel& menu : model()) {
        const auto command = std::find_if(menu.items.begin(), menu.items.end(),
                                          [&](const MenuItemModel& item) { return item.action == action; });
        if (command == menu.items.end()) continue;
        // The window owns the action, and adding it to the window is what makes the keys work
        // there.
        auto* shortcut = new QAction(&window);
        giveShortcuts(*shortcut, *command);
        uip::setMenuItemAction(shortcut, action);
        window.addAction(shortcut);
        return;
    }
}

// The bar comes back without a parent, so the caller must place it in a window or delete it. It is
// remembered here for later changes of the plug-in menu.
QMenuBar* makeMenuBar() {
    // Our own bar in every window: a global menu would show one window's commands for another.
    // Set before the first bar is made, which then never asks the session bus for a global menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    auto* bar = new QMenuBar;
    for (const MenuModel& menu : model())
        addMenu(*bar, menu);
    auto& bars = menuBars();
    // Dropping the destroyed bars first keeps the list from growing as windows come and go.
    std::erase_if(bars, [](const QPointer<QMenuBar>& existing) { return existing.isNull(); });
    bars.emplace_back(bar);
    return bar;
}

// The menu is stored before the bars are rewritten, because replaceAudioUnitsMenu reads the stored
// one rather than taking an argument. With no bar open the call still counts for the next one
// made.
void setAudioUnitsMenu(const MenuModel& menu) {
    audioUnitsMenu() = menu;
    for (const QPointer<QMenuBar>& bar : menuBars())
        if (bar) replaceAudioUnitsMenu(*bar);
}

} // namespace MainMenu
