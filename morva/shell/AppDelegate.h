#pragma once
// The application's delegate: launch (the registered defaults, the Audio Units menu, the chosen
// sound devices, the first window), the documents (new, opened in place, imported from another
// kind of sound file; one editor window each, AppDelegate_Documents.cpp), the application-wide
// commands at the end of the responder chain, and the quit protocol that closes every editor
// window in turn and stops at the first one the user keeps open. Closing the last window quits.
// Made once with create(); it holds the editor window controllers, which hold it weakly.
// Main thread only.

#include "morva/shell/SettingsNotices.h"
#include "morva/shell/ZBWaveEditorWindowControllerDelegate.h"
#include "platform/ui/Responder.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DeviceFollower;
class ZBSettingsWindowController;
class ZBWaveEditorWindowController;
namespace vesk {
class WaveDocument;
}

class AppDelegate : public QObject,
                    public uip::Responder,
                    public ZBWaveEditorWindowControllerDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    enum class TerminateReply { TerminateNow, TerminateCancel, TerminateLater };
    // What the welcome window and the review prompt fill in; empty, they show nothing.
    struct LaunchHooks {
        std::function<int64_t()> currentLaunchCount;
        // Shows the welcome window in front with the keyboard, at launch as from the menu.
        std::function<void()> showSplashWindow;
        std::function<void()> promptForRatingOrDoNothing;
    };
    static constexpr int kSplashDelayMs = 200;
    static constexpr int kRatingPromptDelayMs = 1000;

    static std::shared_ptr<AppDelegate> create();

    // The support address the mail forms write to, from the settings; while none is set, empty,
    // and the user is told which setting holds it.
    static QString supportEmailAddressOrTell();
    ~AppDelegate() override;

    // The plug-in scan that launch starts once the first window has been painted runs once per
    // process. Quitting asks it to stop at its next plug-in (it hands over nothing then), and
    // waits for it at most `limit`: a scan still reading one large plug-in is left behind, which
    // is safe, since it holds what it uses and replaces the remembered catalogue only atomically.
    // The wait is true when no scan runs any more; without a limit it waits for the scan's end.
    static void stopAudioUnitScan();
    static bool waitForAudioUnitScan(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    void setLaunchHooks(LaunchHooks hooks) { m_launchHooks = std::move(hooks); }
    // Receives the answer to a quit that was answered "later": true ends the process. By default
    // true quits the Qt event loop.
    void setTerminationReply(std::function<void(bool terminate)> reply) {
        m_terminationReply = std::move(reply);
    }

    // Told true when a quit begins (from then on nothing handed over could be opened) and false
    // when the user keeps a window open and the program goes on.
    void setQuitObserver(std::function<void(bool quitting)> observer) {
        m_quitObserver = std::move(observer);
    }

    // --- Launch and quit
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The Quit command asks this; a "later" answer is followed by the termination reply.
    TerminateReply applicationShouldTerminate();
    void cancelTermination() override;
    // The desktop's session is ending (a logout or shutdown). With leave to ask, every editor
    // window closes as at Quit, asking about unsaved work; false when the user keeps one open, so
    // that the session manager cancels the end. Without it, nothing is asked and the edited
    // documents are kept (endKeepingUnsavedDocuments); true.
    bool applicationShouldEndSession(bool mayAsk);
    // An end that asks nothing (a session's end that allows no question, a termination signal, the
    // toolkit's quit): takes are stopped and running commands waited for up to the limit, then
    // each edited document goes on in a Morva document in keptDocumentsFolder(), which the next
    // start names. One a command still writes leaves its working copy for the next start instead.
    static constexpr std::chrono::milliseconds kEndCommandLimit{5000};
    void endKeepingUnsavedDocuments(std::chrono::milliseconds commandLimit = kEndCommandLimit);
    // Whether an end left a working copy in the scratch folder for the next start to bring back.
    bool leftWorkForTheNextStart() const { return m_workLeftForTheNextStart; }
    // Installed on the application: its Quit event ends the program so, without a question.
    bool eventFilter(QObject* watched, QEvent* event) override;
    static QString keptDocumentsFolder();
    // What the start tells of the documents kept at the last end, once; none when none.
    static std::optional<SettingsNotice> keptDocumentsNotice();
    // For the start's clean-up of a crashed Morva's scratch folder (any thread): brings each bundle
    // its windows recorded as unsaved into keptDocumentsFolder(). False, telling the user, when one
    // could not be: the folder then stays for a later start.
    static bool bringBackUnsavedDocuments(const std::string& scratchFolder);
    // What the start tells of the documents brought back, once; none when none. Main thread.
    static std::optional<SettingsNotice> broughtBackDocumentsNotice();
    // Files handed over by a second instance: each is opened (or its window brought forward);
    // none brings the front window forward, or opens a new document when there is none.
    void openFilesFromOutside(const QStringList& paths);
    // Opens each file as the platform's open request does; a file of no kind Morva opens is told.
    void openFiles(const QStringList& paths);

    // --- Documents
    void newDocument();
    // Runs the new-document dialog; its OK makes a document in the chosen format.
    void newDocumentWithParameters();
    std::shared_ptr<vesk::WaveDocument>
    newTemporaryDocumentWithFormat(const vesk::AudioFormat& workFormat,
                                   const vesk::AudioFormat& playbackFormat);
    void openDocument();
    bool applicationOpenFile(const QString& path);
    // Whether a file whose name has no extension is a regular file the sound-file readers recognise.
    static bool isSoundFileByContent(const QString& path);
    // Whether the file's extension is one Morva opens, or it has none and is a sound file by content.
    static bool isOpenable(const QString& path);
    void openFileAtPathAndSpawnNewEditorWindow(const QString& path);
    void spawnNewEditorWindowWithDocument(std::shared_ptr<vesk::WaveDocument> document,
                                          pxo::optional<vesk::Path> representedPath);
    void swtichColorScheme(int64_t tag);

    const std::vector<std::shared_ptr<ZBWaveEditorWindowController>>& editorControllers() const {
        return m_editorControllers;
    }
    ZBSettingsWindowController& settingsController() { return *m_settingsController; }

    bool validateMenuItem(uip::MenuItemState& item) override;

    // ZBWaveEditorWindowControllerDelegate
    void waveEditorControllerWillClose(ZBWaveEditorWindowController& controller) override;
    void waveEditorControllerDidClose(ZBWaveEditorWindowController&) override {}
    // The last window closing for a file that did not come in leaves an empty document, as a
    // launch with nothing to open does.
    void waveEditorControllerCouldNotReadFile(ZBWaveEditorWindowController& controller) override;

private:
    AppDelegate();

    void answerApplicationCommands();
    // The window whose file is the one at the path (compared after resolving links); none when
    // no window has it.
    ZBWaveEditorWindowController* editorControllerForFile(const QString& path) const;
    // A new document in that format, or a beep (and a logged warning) for a format out of range.
    void newDocumentWithFormat(const vesk::AudioFormat& format);
    void buildAudioUnitsMenu();
    void restoreAudioDevices();
    // The directions whose device a choice changed: every document's player follows.
    void devicesDidChange(bool input, bool output);
    void runClosingPass();
    // Closes every editor window in turn, each asking about its unsaved work; false at the first
    // the user keeps open.
    bool closeEveryWindowAsked();
    void keepUnsavedDocuments();
    void waitForWindowsToRest(std::chrono::milliseconds limit);
    void replyToTermination(bool terminate);

    bool m_abortCancelShizzle = false;
    // A quit answered "later" waits for its closing pass.
    bool m_terminationPending = false;
    bool m_workLeftForTheNextStart = false;
    QString m_splashWindowDefsKey;
    // Told once the launch has a window.
    std::vector<SettingsNotice> m_launchNotices;
    std::vector<std::shared_ptr<ZBWaveEditorWindowController>> m_editorControllers;
    // Closed windows' controllers, released on the next turn of the event loop: the close event
    // that dropped them is still running in them.
    std::vector<std::shared_ptr<ZBWaveEditorWindowController>> m_closedControllers;
    std::unique_ptr<ZBSettingsWindowController> m_settingsController;
    std::shared_ptr<DeviceFollower> m_deviceFollower;
    LaunchHooks m_launchHooks;
    std::function<void(bool)> m_terminationReply;
    std::function<void(bool)> m_quitObserver;
};
