// Morva's start-up: hand the files to a Morva already running for this user, or configure the
// engine, name the application's document kinds, hand the document-bundle readers and inspectors
// to the sound-file factories, and run the application with its delegate.
#include "morva/CommandLine.h"
#include "morva/ScratchRemover.h"
#include "morva/project/TemporaryBundle.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "morva/shell/Alerts.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/ApplicationStyle.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/SingleInstance.h"
#include "morva/shell/TerminationSignals.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/welcome/MorvaServiceSettings.h"
#include "morva/welcome/NRSplashWindowController.h"
#include "nrrater/NRRater/NRRater.h"
#include "platform/audio/PulseLibrary.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/FileNameText.h"
#include "platform/ui/FirstPaintReport.h"
#include "platform/ui/FontDatabaseMeanwhile.h"
#include "platform/ui/MainQueueBinding.h"
#include "platform/ui/NamedImagesInAdvance.h"
#include "platform/ui/PressMoments.h"
#include "platform/ui/WindowFocusReturn.h"
#include "platform/ui/WindowSystem.h"
#include "vesk/devices/DeviceRelease.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/LongFileWork.h"
#include "vesk/foundation/PendingSaves.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSessionManager>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Long enough for the first window on a busy machine; a wait for the devices before it shows
// waits no longer than this.
constexpr std::chrono::seconds kSoundServerLibraryHoldLimit(1);
// A plug-in scan asked to stop ends at its next plug-in; one still reading a large plug-in after
// this is left behind, so that Quit never waits for it.
constexpr std::chrono::milliseconds kPluginScanStopLimit(100);
// How long the end of the program lets a Save As finish (a logout gives a little time before it
// kills), and how long a stopped one may take to remove its partial copy.
constexpr std::chrono::seconds kLongFileWorkFinishLimit(10);
constexpr std::chrono::seconds kLongFileWorkStopLimit(5);
// How long the end of the program lets the closed windows' temporary bundles go: a long document's
// samples take seconds, and what is left goes with the scratch directory in a helper after it.
constexpr std::chrono::milliseconds kBundleRemovalLimit(500);

// The files the command line names, made absolute. Taken from the bytes as given, not through Qt's
// decoded arguments, so that a name that is not UTF-8 still names its file.
QStringList absolutePaths(int argc, char** argv) {
    QStringList paths;
    for (const std::string& argument : morva::commandline::fileArguments(argc, argv)) {
        if (argument.empty()) continue;
        std::error_code ec;
        std::string path = std::filesystem::absolute(argument, ec).lexically_normal().string();
        if (ec) continue;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        paths << uip::fileNameText(path);
    }
    return paths;
}

void configureEngine() {
    vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
    vesk::cfg::resetToDefaults();
    vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
    vesk::cfg::setWaveDocumentHumanReadableName("Morva Document (.mrv)");
    vesk::cfg::setMultiTrackProjectFileExtension(vesk::Path("hvq"));
    vesk::cfg::setMultiTrackProjectHumanReadableName("Morva Multitrack Project (.jtp)");
    vesk::registerDocumentFileBackends();
    // No devices are chosen here: the application delegate's device follower makes the first
    // choice beside the first window (the stored devices, else the defaults) and follows a late or
    // silent server, so a choice here would only hold that one up by the server's time limit.
}

// Showing the first window makes Qt connect to the session bus (for its accessibility bridge) and
// wait for the connection. Begun on a worker now, it is made while the window is built. The
// returned future waits for it when it goes, before the application does.
std::future<void> connectToSessionBusMeanwhile() {
    return std::async(std::launch::async, [] { (void)QDBusConnection::sessionBus(); });
}

// The rating framework counts this launch when it is first asked for; the welcome window is made
// the first time it shows and kept for the process.
void connectRatingAndWelcome(AppDelegate& delegate, std::unique_ptr<NRSplashWindowController>& splash) {
    const morva::ServiceSettings services = morva::serviceSettings(foundation::UserDefaults::standard());
    NRRater& rater = NRRater::sharedInstance();
    rater.setFeedbackEmailAddress(services.supportEmailAddress);
    vesk::cfg::setSupportEmailAddress(services.supportEmailAddress.toStdString());
    rater.setFeedbackEndpointURL(services.feedbackEndpointURL);
    rater.setLaunchCountThreshold(7);
    rater.setAppID(services.storeAppID);
    rater.setAutoPromptForRating(true);
    rater.setItcCampaign(QStringLiteral("morva"));
    rater.setStoreHost(services.storeHost);

    delegate.setLaunchHooks({
        .currentLaunchCount = [&rater] { return rater.currentLaunchCount(); },
        .showSplashWindow =
            [&splash, &rater] {
                if (!splash) {
                    splash = std::make_unique<NRSplashWindowController>(foundation::UserDefaults::standard(),
                                                                        rater.appName());
                    MainMenu::addCommandShortcut(*splash, "terminate:");
                }
                splash->showWindow();
            },
        .promptForRatingOrDoNothing =
            [&splash, &rater] {
                const auto prompt = [&rater] {
                    // Quit works from the prompt too once the user has given it the keyboard.
                    if (rater.promptForRatingOrDoNothing() && rater.visibleAlert())
                        MainMenu::addCommandShortcut(*rater.visibleAlert(), "terminate:");
                };
                // The question waits for the welcome window, whose field may have the keyboard.
                if (splash)
                    splash->whenOffScreen(prompt);
                else
                    prompt();
            },
    });
    // The mail forms have nowhere to write to until the settings give the support address.
    const auto mailForm = [&rater](void (NRRater::*show)()) {
        return [&rater, show](QObject*) {
            const QString address = AppDelegate::supportEmailAddressOrTell();
            if (address.isEmpty()) return;
            rater.setFeedbackEmailAddress(address);
            (rater.*show)();
        };
    };
    delegate.respondTo("contactSupport:", mailForm(&NRRater::showContactSupportDialog));
    delegate.respondTo("reportBug:", mailForm(&NRRater::showBugReportDialog));
    delegate.respondTo("requestFeature:", mailForm(&NRRater::showFeatureRequestDialog));
    delegate.respondTo("rateApp:", [&rater](QObject*) { rater.showRatingDialog(); });
    delegate.respondTo("leaveFeedback:", [&rater](QObject*) { rater.showRatingDialog(); });
}

QtMessageHandler g_toolkitMessages = nullptr;

// The toolkit's word that no program takes a link: the program tells the user itself, in a message
// with the address.
void withoutWhatIsTold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("Unable to detect a launcher for"))) return;
    if (g_toolkitMessages) g_toolkitMessages(type, context, message);
}

// A device choice still asking a silent server is not waited for, which could take the server's
// whole time limit: what is ours is written out or removed, and the process ends without the
// destructors the choice may still read.
[[noreturn]] void endLeavingTheDeviceChoice(int status) {
    dispatch::drainMainQueue();
    vesk::devices::waitForDeviceReleases();
    (void)foundation::UserDefaults::standard().synchronize();
    vesk::utils::fs::removeTemporaryDirectoryIfEmpty();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    if (const auto removed = morva::runAsScratchRemover(argc, argv)) return *removed;
    if (const auto answered = morva::commandline::answerQuestions(argc, argv)) return *answered;
    if (morva::commandline::refuseUnknownOption(argc, argv)) return 2;
    if (morva::commandline::refuseWithoutDisplay(argc, argv)) return 1;
    // A person reading the terminal gets a plain line per thing that went wrong.
    vesk::utils::log::usePlainLines(isatty(STDERR_FILENO) == 1);
    dispatch::setMainThread();
    uip::preferX11WhereAvailable();
    morva::commandline::tellUnreachableDisplay();
    QApplication application(argc, argv);
    morva::commandline::displayReached();
    g_toolkitMessages = qInstallMessageHandler(withoutWhatIsTold);
    QApplication::setApplicationName(QStringLiteral("Morva"));
    QApplication::setApplicationVersion(QStringLiteral(MORVA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("morva"));
    QApplication::setStyle(new ApplicationStyle);

    const QStringList paths = absolutePaths(argc, argv);
    // One Morva per user: a running one opens the files and comes forward.
    const QString socketPath = SingleInstance::socketPath();
    if (SingleInstance::handOver(paths, socketPath)) return 0;
    // A write to a display that has gone fails instead of killing the process: the toolkit then
    // ends it through exit(), past the teardown, which leaves the scratch folder with the working
    // copies of the edited documents for the next start to bring back.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl+C, a closed terminal or the signal that follows a logout (or a service manager's stop)
    // ends the program without a question, as a session's end that allows none does: every edited
    // document is kept for the next start, which names it, and the temporary bundles go.
    std::shared_ptr<AppDelegate> delegate;
    const TerminationSignals terminationSignals([&delegate](int) {
        if (delegate) delegate->endKeepingUnsavedDocuments();
        QApplication::exit(0);
    });
    // Read on a worker while the engine, the delegate and the window start, ready for the
    // window's menus and text.
    const std::future<void> fonts =
        uip::readFontDatabaseMeanwhile(ZBWaveEditorWindowController::fontFamilies());
    // Drawn on a worker while the engine and the delegate start, ready for the first window.
    const uip::NamedImagesInAdvance windowImages(ZBWaveEditorWindowController::imageNames());

    const std::future<void> sessionBus = connectToSessionBusMeanwhile();
    // The devices are chosen meanwhile, but the sound server's library opens once the window shows.
    audio::holdLibraryOpening(kSoundServerLibraryHoldLimit);
    uip::afterFirstPaint(audio::releaseLibraryOpening);
    configureEngine();
    uip::bindMainQueueToEventLoop();
    // What processes killed before their teardown left in the temporary folder, and beside the
    // destinations of their saves; unsaved work in it is brought back first, and told.
    const std::future<size_t> abandonedScratch = std::async(std::launch::async, [] {
        const size_t removed =
            vesk::utils::fs::removeAbandonedTemporaryDirectories(AppDelegate::bringBackUnsavedDocuments) +
            vesk::utils::fs::removeLeftoversOfKilledSaves();
        dispatch::mainQueue()->async([] {
            if (const auto notice = AppDelegate::broughtBackDocumentsNotice())
                vesk::utils::os::messageBox(notice->message, notice->informativeText);
        });
        return removed;
    });
    uip::returnFocusWhenWindowsClose();
    uip::watchPresses();
    vesk::utils::os::setAlertPresenter(alerts::present);
    // Settings that cannot be written are told once; the program goes on with them in memory.
    foundation::UserDefaults::standard().setWriteFailureHandler([](int reason) {
        const std::string folder =
            std::filesystem::path(foundation::UserDefaults::standardPath()).parent_path().string();
        vesk::utils::os::messageBox_async("Morva cannot keep your settings.",
                                          "The folder " + vesk::utils::str::excerpt(folder, 160) +
                                              " cannot be written: " + vesk::whyAFolderRefused(reason) +
                                              ". Changes to settings last until Morva quits.");
    });
    uip::reportFirstPaintToEnvironmentFd();

    // Made before the delegate, which it outlives: the delegate's last windows tell it the quit.
    SingleInstance instance;
    delegate = AppDelegate::create();
    // The toolkit's quit (the session manager's last word among others) ends the program through
    // the delegate, which asks nothing and keeps what is edited.
    application.installEventFilter(delegate.get());
#if QT_CONFIG(sessionmanager)
    // A logout asks about unsaved work as Quit does; the session manager cancels it when the user
    // keeps a window open.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [&delegate](QSessionManager& manager) {
                         if (delegate && !delegate->applicationShouldEndSession(manager.allowsInteraction()))
                             manager.cancel();
                         manager.release();
                     });
#endif
    std::unique_ptr<NRSplashWindowController> splash;
    connectRatingAndWelcome(*delegate, splash);
    // A start while the windows close opens its file in a Morva of its own: the ending one would
    // take it and end without opening it.
    delegate->setQuitObserver([&instance](bool quitting) {
        if (quitting)
            instance.close();
        else
            (void)instance.listenAgain();
    });
    (void)instance.listen(
        [&delegate](const QStringList& handedOver) { delegate->openFilesFromOutside(handedOver); },
        socketPath);

    delegate->applicationWillFinishLaunching();
    delegate->openFiles(paths);
    delegate->applicationDidFinishLaunching();
    if (delegate->editorControllers().empty()) {
        instance.close();
        AppDelegate::stopAudioUnitScan();
        (void)AppDelegate::waitForAudioUnitScan(kPluginScanStopLimit);
        audio::releaseLibraryOpening();
        if (vesk::cfg::deviceChoiceUnderWay()) endLeavingTheDeviceChoice(1);
        vesk::cfg::waitForDeviceChoices();
        return 1;
    }

    const int status = terminationSignals.received() ? 0 : QApplication::exec();
    application.removeEventFilter(delegate.get());
    // From now on a hand-over starts a Morva of its own rather than waiting for this one to end.
    instance.close();
    AppDelegate::stopAudioUnitScan();
    // A Save As under way finishes, or its partial copy is removed, before the windows close.
    if (!vesk::utils::fs::endLongFileWork(kLongFileWorkFinishLimit, kLongFileWorkStopLimit))
        VESK_WARN("a save was still under way at the end");
    // Nothing is pasted any more: the clipboard lets its documents go (a clip of its own, its bundle),
    // and the windows closing next need not copy their clips out.
    ZBPasteBoardManager::defaultManager().setCopyInfo({});
    // Closes what is left: temporary bundles go with their windows.
    splash.reset();
    // A working copy left for the next start keeps the scratch folder from a remover.
    const bool workLeft = delegate->leftWorkForTheNextStart();
    delegate.reset();
    // What is still being removed then goes in a helper, once this process has ended.
    if (!waitForTemporaryBundleRemovals(kBundleRemovalLimit) && !workLeft &&
        !morva::leaveScratchFolderToARemover(vesk::utils::fs::temporaryDirectory().string()))
        VESK_WARN("temporary bundles still being removed are left to the next start");
    (void)AppDelegate::waitForAudioUnitScan(kPluginScanStopLimit);
    audio::releaseLibraryOpening();
    if (vesk::cfg::deviceChoiceUnderWay()) endLeavingTheDeviceChoice(status);
    vesk::cfg::waitForDeviceChoices();
    dispatch::drainMainQueue();
    // The inputs the closed windows let go are stopped on a queue of their own: none outlives us.
    vesk::devices::waitForDeviceReleases();
    return status;
}
