#include "morva/shell/AppDelegate.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PluginEffectTags.h"
#include "morva/panels/ZBSettingsWindowController.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "morva/shell/AudioUnitsMenu.h"
#include "morva/shell/DesktopLinks.h"
#include "morva/shell/DeviceFollower.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/RecentDocuments.h"
#include "morva/shell/UserManual.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/welcome/MorvaServiceSettings.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/FileNameText.h"
#include "platform/ui/FirstPaintReport.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/AudioUnitLookup.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A page on a real site: its address is a setting, and while it has none the user is told so.
void openWebPage(QString morva::ServiceSettings::*page, const QString& name, const char* settingKey) {
    const QString address = morva::serviceSettings(foundation::UserDefaults::standard()).*page;
    if (address.isEmpty())
        DesktopLinks::tellAddressNotSet(name, QString::fromLatin1(settingKey));
    else
        DesktopLinks::openWebPage(QUrl(address));
}

// The manual set in the settings, else the one shipped with the program.
void openManual() {
    const QString address = morva::serviceSettings(foundation::UserDefaults::standard()).manualURL;
    DesktopLinks::openWebPage(address.isEmpty() ? uip::localFileUrl(UserManual::path()) : QUrl(address));
}

} // namespace

QString AppDelegate::supportEmailAddressOrTell() {
    const QString address = morva::serviceSettings(foundation::UserDefaults::standard()).supportEmailAddress;
    if (address.isEmpty())
        DesktopLinks::tellAddressNotSet(tr("the support mail"),
                                        QString::fromLatin1(morva::settingkeys::supportEmailAddress));
    return address;
}

std::shared_ptr<AppDelegate> AppDelegate::create() {
    std::shared_ptr<AppDelegate> delegate(new AppDelegate);
    return delegate;
}

AppDelegate::AppDelegate() : m_settingsController(std::make_unique<ZBSettingsWindowController>()) {
    m_terminationReply = [](bool terminate) {
        if (terminate) QCoreApplication::quit();
    };
    answerApplicationCommands();
    uip::setApplicationResponder(this);
}

AppDelegate::~AppDelegate() {
    m_closedControllers.clear();
    m_editorControllers.clear();
}

void AppDelegate::answerApplicationCommands() {
    respondTo("newDocument:", [this](QObject*) { newDocument(); });
    respondTo("newDocumentWithParameters:", [this](QObject*) { newDocumentWithParameters(); });
    respondTo("showPreferences:", [this](QObject*) {
        m_settingsController->showWindow();
        m_settingsController->window()->activateWindow();
    });
    respondTo("openDocument:", [this](QObject*) { openDocument(); });
    respondTo("openRecentDocument:", [this](QObject* sender) {
        if (sender) applicationOpenFile(sender->property(MainMenu::kRecentPathProperty).toString());
    });
    respondTo("clearRecentDocuments:", [](QObject*) { RecentDocuments::clearRecentDocuments(); });
    respondTo("swtichColorScheme:", [this](QObject* sender) {
        auto* item = qobject_cast<QAction*>(sender);
        swtichColorScheme(item ? uip::menuItemTag(item) : 0);
    });
    respondTo("terminate:", [this](QObject*) {
        if (applicationShouldTerminate() == TerminateReply::TerminateNow) replyToTermination(true);
    });
    respondTo("showAboutPanel:", [](QObject*) {
        const QString name = QApplication::applicationDisplayName();
        QMessageBox box(QMessageBox::Information, QObject::tr("About %1").arg(name),
                        QStringLiteral("%1 %2").arg(name, QApplication::applicationVersion()),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setIconPixmap(QApplication::windowIcon().pixmap(64));
        // As wide as its title needs: the short text alone made a box whose title bar showed "…".
        if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            text->setMinimumWidth(text->fontMetrics().horizontalAdvance(box.windowTitle()) + 160);
        box.exec();
    });
    respondTo("showSplashWindow:", [this](QObject*) {
        if (m_launchHooks.showSplashWindow) m_launchHooks.showSplashWindow();
    });
    respondTo("visitWebsite:", [](QObject*) {
        openWebPage(&morva::ServiceSettings::websiteURL, tr("the web site"), morva::settingkeys::websiteURL);
    });
    respondTo("showHelpX:", [](QObject*) { openManual(); });
    respondTo("downloadMoreAUs:", [](QObject*) {
        openWebPage(&morva::ServiceSettings::pluginsURL, tr("the page of free effects"),
                    morva::settingkeys::pluginsURL);
    });
    respondTo("whereAreMyAudioUnits:", [](QObject*) {
        QMessageBox alert(QMessageBox::Information, QApplication::applicationDisplayName(),
                          QStringLiteral("Morva supports only LV2 effect plug-ins"), QMessageBox::Ok);
        alert.setInformativeText(QStringLiteral(
            "Morva lists the LV2 effect plug-ins installed in the system's LV2 folders (such as "
            "/usr/lib/lv2 and ~/.lv2) and in the folders LV2_PATH names, by their maker. Debian packages "
            "such as mda-lv2, x42-plugins and calf-plugins install more.\n\nInstruments are not "
            "supported, nor are VST, LADSPA or DSSI plug-ins. A plug-in bundle that could not be read "
            "is named at the end of this menu."));
        alert.exec();
    });
    respondTo("testFileAccess:", [](QObject*) {});
}

// --- Launch -------------------------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching() {
    // Everything below that reads a user default runs after this.
    m_settingsController->registerDefaults();
    m_launchNotices = setAsideUnusableSettings(foundation::UserDefaults::standard());
    if (auto kept = keptDocumentsNotice()) m_launchNotices.push_back(std::move(*kept));
    m_abortCancelShizzle = false;
    // The plug-in scan would compete with the first window for the processor.
    uip::afterFirstPaint([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->buildAudioUnitsMenu();
    });
    m_editorControllers.clear();
    NRUIColor::switchUIStyle(1);
    m_splashWindowDefsKey = QString::fromLatin1(MorvaDefaultsKeys::kShowSplashScreen);
    restoreAudioDevices();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (m_editorControllers.empty()) newDocument();
    // Without a window there is nothing to quit from.
    if (m_editorControllers.empty()) {
        replyToTermination(true);
        return;
    }
    if (!m_launchNotices.empty())
        QTimer::singleShot(0, this, [notices = std::exchange(m_launchNotices, {})] {
            for (const SettingsNotice& notice : notices)
                vesk::utils::os::messageBox(notice.message, notice.informativeText);
        });
    const bool splashWanted =
        foundation::UserDefaults::standard().boolForKey(m_splashWindowDefsKey.toStdString());
    // The very first launch never shows the welcome window.
    if (splashWanted && m_launchHooks.currentLaunchCount && m_launchHooks.currentLaunchCount() > 1)
        QTimer::singleShot(kSplashDelayMs, this, [this] { tryToPerform("showSplashWindow:", nullptr); });
    QTimer::singleShot(kRatingPromptDelayMs, this, [this] {
        if (m_launchHooks.promptForRatingOrDoNothing) m_launchHooks.promptForRatingOrDoNothing();
    });
}

namespace {

// The one scan of the process: it fills the catalogue that was current when it began, which it
// holds, and every later launch in the process gets what it found. Main thread.
struct AudioUnitScan {
    // Held while a finished scan hands its catalogue to the main queue and while a stop is asked
    // for: once the stop is asked for, nothing more reaches the event loop that is about to go.
    std::mutex handOver;
    std::stop_source stop;
    std::shared_future<void> ended;
};
// Never destroyed: a scan left behind at the end of the process still reaches it.
AudioUnitScan& audioUnitScan() {
    static auto* const scan = new AudioUnitScan;
    return *scan;
}

// What the scan found, for the menus of every launch in the process. Main thread.
struct PluginCatalogue {
    MenuModel menu;
    std::vector<vesk::AudioComponentDescription> installed;
    uint64_t generation = 0; // of the catalogue's list it was made from
};

std::optional<PluginCatalogue>& scannedCatalogue() {
    static std::optional<PluginCatalogue> catalogue;
    return catalogue;
}

void handOverCatalogue(const PluginCatalogue& catalogue) {
    setKnownPlugins(catalogue.installed);
    MainMenu::setAudioUnitsMenu(catalogue.menu);
}

// Hands the newest catalogue to the menus: one made before a later list came is dropped.
void takeCatalogue(PluginCatalogue catalogue) {
    if (scannedCatalogue() && scannedCatalogue()->generation > catalogue.generation) return;
    scannedCatalogue() = std::move(catalogue);
    handOverCatalogue(*scannedCatalogue());
}

PluginCatalogue catalogueMenu(const vesk::AUCache& cache) {
    // Read first: the list read after it is at least as new.
    const uint64_t generation = cache.generation();
    const std::vector<vesk::AUCacheEntry> entries = cache.entries();
    std::vector<vesk::AudioComponentDescription> installed;
    for (const vesk::AUCacheEntry& entry : entries)
        installed.push_back(entry.description);
    return {audioUnitsMenuFor(entries, cache.unreadableBundles()), std::move(installed), generation};
}

} // namespace

void AppDelegate::stopAudioUnitScan() {
    std::lock_guard lock(audioUnitScan().handOver);
    audioUnitScan().stop.request_stop();
}

bool AppDelegate::waitForAudioUnitScan(std::optional<std::chrono::milliseconds> limit) {
    const std::shared_future<void>& ended = audioUnitScan().ended;
    if (!ended.valid()) return true;
    if (!limit) {
        ended.wait();
        return true;
    }
    return ended.wait_for(*limit) == std::future_status::ready;
}

void AppDelegate::buildAudioUnitsMenu() {
    if (audioUnitScan().ended.valid()) {
        // A later launch in the same process (the tests make many) gets the one scan's catalogue.
        if (scannedCatalogue()) handOverCatalogue(*scannedCatalogue());
        return;
    }
    auto scanned = std::make_shared<std::promise<void>>();
    audioUnitScan().ended = scanned->get_future().share();
    // Read here, on the main thread, which alone replaces the global catalogue.
    std::shared_ptr<vesk::AUCache> cache = vesk::g_AUCache;
    if (!cache) {
        MainMenu::setAudioUnitsMenu(MainMenu::fixedAudioUnitsMenu());
        scanned->set_value();
        return;
    }
    // A bundle the scan set aside that settles later brings a new list, and the menus follow it.
    vesk::utils::audio::setLaterAudioUnitScanHandler(
        [cache, stop = audioUnitScan().stop.get_token()](vesk::utils::audio::AudioUnitScan later) {
            std::lock_guard lock(audioUnitScan().handOver);
            if (stop.stop_requested() || !cache->takeScan(std::move(later))) return;
            dispatch::mainQueue()->async(
                [catalogue = catalogueMenu(*cache)]() mutable { takeCatalogue(std::move(catalogue)); });
        });
    dispatch::globalQueue(dispatch::Priority::Background)
        ->async([scanned, cache, stop = audioUnitScan().stop.get_token()] {
            if (cache->scanSystemForAUs(stop)) {
                std::lock_guard lock(audioUnitScan().handOver);
                // Kept though the launching delegate may have gone: the catalogue is the process's.
                if (!stop.stop_requested())
                    dispatch::mainQueue()->async([catalogue = catalogueMenu(*cache)]() mutable {
                        takeCatalogue(std::move(catalogue));
                    });
            }
            scanned->set_value();
        });
}

void AppDelegate::restoreAudioDevices() {
    // Asks the sound server: done beside the first window, and again whenever the server or its
    // devices change. The transport bars learn the devices from the same notice as a choice in the
    // device selector.
    if (!m_deviceFollower)
        m_deviceFollower = DeviceFollower::create([weak = weak_from_this()](bool input, bool output) {
            if (auto self = weak.lock()) self->devicesDidChange(input, output);
        });
    m_deviceFollower->start();
}

void AppDelegate::devicesDidChange(bool input, bool output) {
    for (const auto& controller : m_editorControllers) {
        if (const auto project = controller->project())
            project->audioDevicesDidChangeElsewhere(input, output);
    }
}

// --- Quitting -----------------------------------------------------------------------------------------

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    if (m_editorControllers.empty()) return TerminateReply::TerminateNow;
    m_abortCancelShizzle = false;
    if (QApplication::activeModalWidget()) return TerminateReply::TerminateCancel;
    m_terminationPending = true;
    if (m_quitObserver) m_quitObserver(true);
    dispatch::mainQueue()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->runClosingPass();
    });
    return TerminateReply::TerminateLater;
}

void AppDelegate::runClosingPass() {
    if (closeEveryWindowAsked() && m_editorControllers.empty()) replyToTermination(true);
}

bool AppDelegate::closeEveryWindowAsked() {
    m_abortCancelShizzle = false;
    auto controllers = m_editorControllers;
    // The windows that can keep the quit from happening (a question, a write under way) go first, so
    // that one kept open leaves the others open too.
    std::stable_partition(controllers.begin(), controllers.end(), [](const auto& controller) {
        const auto project = controller->project();
        return controller->hasUnsavedChanges() || (project && project->userInterfaceLocked);
    });
    for (const auto& controller : controllers) {
        // The close question waits for its answer, so this close has ended before the next.
        if (NRUIWindow* window = controller->window()) window->tryToPerform("performClose:", this);
        if (std::exchange(m_abortCancelShizzle, false)) return false;
    }
    return true;
}

void AppDelegate::cancelTermination() {
    replyToTermination(false);
    m_abortCancelShizzle = true;
}

void AppDelegate::replyToTermination(bool terminate) {
    // One reply per quit: the pass's YES, or the NO of the window kept open.
    if (!m_terminationPending && !terminate) return;
    m_terminationPending = false;
    if (m_quitObserver) m_quitObserver(terminate);
    if (m_terminationReply) m_terminationReply(terminate);
}

void AppDelegate::waveEditorControllerWillClose(ZBWaveEditorWindowController& controller) {
    auto it = std::find_if(m_editorControllers.begin(), m_editorControllers.end(),
                           [&](const auto& entry) { return entry.get() == &controller; });
    if (it == m_editorControllers.end()) return;
    m_closedControllers.push_back(std::move(*it));
    m_editorControllers.erase(it);
    QTimer::singleShot(0, this, [this] { m_closedControllers.clear(); });
    // With no dock to stay in, the last window closed by hand ends the application, and nothing
    // is left to paste into: the clipboard need not take the closing window's audio.
    if (m_editorControllers.empty()) ZBPasteBoardManager::defaultManager().setCopyInfo({});
    if (m_editorControllers.empty() && !m_terminationPending) replyToTermination(true);
}

bool AppDelegate::validateMenuItem(uip::MenuItemState& item) {
    if (QApplication::activeModalWidget()) return false;
    if (item.action == "swtichColorScheme:") {
        const std::string scheme =
            foundation::UserDefaults::standard().stringForKey(MorvaDefaultsKeys::kColorSchemeName);
        const bool hiOctane = QString::fromStdString(scheme).toUpper() == QLatin1String("HIOCTANE");
        item.checked = item.tag == (hiOctane ? 1 : 0);
    }
    return true;
}
