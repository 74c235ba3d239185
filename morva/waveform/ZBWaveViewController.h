#pragma once
// Connects one document's project to its waveform view: hands the view the cursor, length,
// selections, markers, format and peak pyramid, answers the view's questions (including the
// averages and raw samples its background load asks for), turns the view's reports into project
// calls, and moves the view along with playback and recording on each tick.
//
// Always made with create(); main thread, except the two data requests of the view's load.
// Long documents get a pyramid of peak levels per revision, generated on a global queue and kept
// in the bundle's peak cache so that undo and redo show a revision's waveform at once.
#include "morva/project/MorvaProject.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "morva/project/WaveEditorSubcontroller.h"
#include "morva/waveform/ZBIdleTickMark.h"
#include "morva/waveform/ZBPeakJobs.h"
#include "morva/waveform/ZBPeakPyramidRecycler.h"
#include "morva/waveform/ZBWavePeakPyramid.h"
#include "morva/waveform/ZBWaveViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Responder.h"
#include "vesk/support/PeaksCache.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class ZBCustomRangeWindowController;
class ZBWaveView;

class ZBWaveViewController : public QObject,
                             public uip::Responder,
                             public MorvaProjectEventListener,
                             public WaveEditorSubcontroller,
                             public ZBWaveViewDelegate,
                             public std::enable_shared_from_this<ZBWaveViewController> {
public:
    using Int64 = vesk::Int64;

    // Pyramid levels, as multiples of the width class, in the pyramid's order.
    static constexpr std::array<Int64, 6> kLevelFactors{1, 3, 9, 12, 48, 128};
    static constexpr Int64 kWidthClassStep = 1536;
    static constexpr const char* kDidStartGeneratingNotification = "DIDSTARTGENERATINGMIPMAPS";
    static constexpr const char* kDidEndGeneratingNotification = "DIDENDGENERATINGMIPMAPS";
    // Posted with the project as its object whenever a drag changes the proposed selection.
    static constexpr const char* kDidChangeProposedSelectionNotification = "ZBDidChangeProposedSelection";
    static constexpr const char* kUpdateDuringRecordingKey = "waveViewUpdateDuringRecording";

    // Registers the controller with the project and its menu commands with the responder chain.
    static std::shared_ptr<ZBWaveViewController> create(std::shared_ptr<MorvaProject> project);
    ~ZBWaveViewController() override;
    ZBWaveViewController(const ZBWaveViewController&) = delete;
    ZBWaveViewController& operator=(const ZBWaveViewController&) = delete;

    // The view the controller drives (owned by its window); the controller becomes its delegate.
    void setWaveView(ZBWaveView* view);
    ZBWaveView* waveView() const { return m_waveView; }

    // --- WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string& schemeName) override;

    // --- Visible range
    vesk::Range displayRange() const;
    // Limits the range to the document, shows it and makes it the project's visible range; drawn
    // at once while idle, else at the next tick.
    void changeDisplayRange(vesk::Range range);
    bool restoresWholeDocumentAfterRecording() const { return m_restoreTo100PercentAfterRecording; }

    // The refresh timer's beat: follows the cursor and reloads the view's data on request.
    void tick();

    // --- Peak pyramid
    // The view's width in whole steps of 1536 points, at least one step.
    Int64 mapWidth() const;
    static Int64 mapWidthForViewWidth(double width);
    std::string cacheKeyForRevisionID(vesk::WaveDocumentRevisionID revision) const;
    // The index of the level factor nearest the zoom (document ÷ visible length); ties go to the
    // smaller factor, and a zoom that is not a number (nothing visible) to the first.
    static size_t firstLevelIndexForZoom(double zoom);
    // The peak counts of a document's pyramid, in the level order: the table's factors times the
    // width class, up to the finest the view can draw (peak levels show more than five seconds
    // across fewer than two width classes of points), which the last level is cut to. So the
    // pyramid, and its peak file, grow with the audio, never beyond what it summarises.
    static std::vector<Int64> levelCountsForDocument(Int64 length, double sampleRate, Int64 width);
    // Hands the active revision's state and pyramid to the view, generating the pyramid if needed.
    void reloadWaveViewWithCurrentRevision();

    // --- MorvaProjectEventListener
    void projectDidBeginRecording(ProjectRef project) override;
    void projectDidChangeRecordingPosition(ProjectRef project) override;
    void projectDidChangeCursorPosition(ProjectRef project) override;
    void projectDidFinishRecording(ProjectRef project) override;
    void projectDidSwitchActiveRevision(ProjectRef project, RevisionID revision,
                                        RevisionID previousRevision) override;
    void projectDidUpdateSelections(ProjectRef project) override;
    void projectDidChangeVisibleRange(ProjectRef project) override;
    void projectDidRebase(ProjectRef project) override;
    void projectDidFinishSaveOperation(ProjectRef project, vesk::Path path) override;

    // --- ZBWaveViewDelegate
    // The window menu bar's Edit menu, a separator and its Effects menu, made anew each time.
    QMenu* contextMenuForWaveView(ZBWaveView& view) override;
    QMenu* markerContextMenuForWaveView(ZBWaveView& view) override;
    void waveViewDidChangeDisplayRange(ZBWaveView& view, const vesk::Range& range) override;
    void waveViewDidChangeProposedSelection(ZBWaveView& view, const vesk::Selection& selection) override;
    void waveViewDidUpdateSelections(ZBWaveView& view,
                                     const std::vector<vesk::Selection>& selections) override;
    void waveViewDidChangeCursorPosition(ZBWaveView& view, Int64 frame) override;
    ChannelData avgDataForWaveViewRangeViewBounds(ZBWaveView& view, const vesk::Range& range,
                                                  const QRectF& viewBounds) override;
    ChannelData wireFrameDataForWaveViewRangeViewBounds(ZBWaveView& view, const vesk::Range& range,
                                                        const QRectF& viewBounds) override;
    void waveViewDidSelectMarkerAddToExistingSelection(const vesk::Marker& marker,
                                                       bool addToExistingSelection) override;
    void waveViewDidDeselectAllMarkers(ZBWaveView& view) override;
    void waveViewDidAlterMarkers(ZBWaveView& view) override;
    void waveViewDidSetContextMarker(const pxo::optional<vesk::Marker>& marker) override;
    void waveViewDidSetChannelMuted(ZBWaveView& view, Int64 channel, bool muted) override;
    bool waveViewIsChannelMuted(ZBWaveView& view, Int64 channel) override;

    // --- Menu commands (ZBWaveViewController_Commands.cpp); each also answers its action name
    // ("next:", "zoomIn:" ...) in the responder chain. Refusals beep and change nothing.
    bool validateMenuItem(uip::MenuItemState& item) override;
    void next();
    void previous();
    void nextAndSelect();
    void previousAndSelect();
    void selectVisibleRangeBetweenMarkers();
    void selectVisibleRangeChannelBetweenMarkers(Int64 channel);
    void scrollToSelectionVisible();
    void scrollToCursor();
    void setDisplayRangeTo100Percent();
    void setDisplayRangeTo10Percent();
    void setDisplayRangeTo1to1();
    void zoomIn();
    void zoomOut();
    void setDisplayRangeToNSeconds(double seconds);
    void setDisplayRangeToEnd(double beginSeconds, double endSeconds);
    // The range sheets: on OK they select, or show, the range typed into them.
    void selectCustomRange();
    void setDisplayRangeToCustom();
    // The range sheet while it shows.
    ZBCustomRangeWindowController* customRangeSheet() const { return m_customRangeSheet.get(); }

    // --- The silence detector's preview markers: shown after the document's, never part of it.
    void addFakeMarkersForRanges(const std::vector<vesk::Range>& ranges);
    void addFakeMarkers(const std::vector<vesk::Marker>& markers);
    void clearFakeMarkers();

    // --- Recording (ZBWaveViewController_Recording.cpp)
    // Where "waveViewUpdateDuringRecording" is read (observed from configureWithNewDocument on) and
    // where the range sheet keeps its formats; the standard store unless set.
    void setUserDefaults(foundation::UserDefaults& defaults) { m_userDefaults = &defaults; }
    // Where the controller's internal faults are reported, on the main queue.
    void setErrorReporter(std::function<void(const pxo::Error&)> reporter) {
        m_errorReporter = std::move(reporter);
    }
    // The frame up to which the live waveform has fetched the recording.
    Int64 recordingDataUpdateOffset();
    // After a recording: the whole document when it was all in view before, else the recorded
    // range (the selection) unless it shows already.
    void scrollToSelectionVisibleIfNotVisibleAlready();

    // A refresh waits for the next tick.
    bool isRefreshRequested() const { return m_forceWaveViewRefresh; }
    // Called whenever the next tick has work that the project's callbacks do not announce: a
    // refresh asked for, a peak generation begun, a report from the view. The host's timer, which
    // rests while nothing can change, wakes on it.
    void setTickWaker(std::function<void()> waker) { m_tickWaker = std::move(waker); }
    // Something the tick follows may change without a callback: a gesture in the view is under way.
    bool isTrackingGesture() const;
    // A pyramid generation for the cache key (or for any key) is running.
    bool isGenerating(const std::string& key) const;
    bool isGeneratingAny() const;
    // The window's peak jobs; a removal of its bundle asked after the window closes waits for them.
    const std::shared_ptr<ZBPeakJobs>& peakJobs() const { return m_peakJobs; }

private:
    explicit ZBWaveViewController(std::shared_ptr<MorvaProject> project);

    // What the view shows of a revision besides its pyramid.
    struct RevisionState {
        vesk::WaveDocumentRevisionID revision;
        Int64 cursor = 0;
        Int64 length = 0;
        std::vector<vesk::Selection> selections;
        std::vector<vesk::Marker> markers;
        std::vector<Int64> selectedMarkerIDs;
        vesk::AudioFormat format;
    };
    RevisionState activeRevisionState() const;
    std::vector<vesk::Marker> markersWithPreview(vesk::WaveDocumentRevisionID revision) const;
    // The markers without the previews among them.
    std::vector<vesk::Marker> documentMarkersOf(std::vector<vesk::Marker> markers) const;
    void handOver(ZBSharedPeakPyramid pyramid, const RevisionState& state, bool ignoreMetadata);
    // A generation's result reaches the view only for its revision or a revision with the same
    // audio; `withState` asks for the active revision's state (format included) too.
    void deliverGenerated(ZBSharedPeakPyramid pyramid, const RevisionState& state, bool withState);
    // Main thread: a generation's first level is in, or it stopped; the last one tells.
    void countGenerationEnded();
    void startGeneration(const std::string& key, const RevisionState& state, Int64 width, size_t firstLevel);
    // The generation job's work on the global queue.
    void generate(const std::shared_ptr<const vesk::WaveDocument>& document, const std::string& key,
                  const RevisionState& state, Int64 width, size_t firstLevel);
    void followCursorWhilePlayingOrRecording(vesk::TransportState state);
    // A new range while idle is drawn at once (nothing to follow: the tick would only delay it);
    // otherwise the next tick draws it.
    void refreshForNewRange();
    // Asks the next tick for a refresh.
    void requestRefresh();
    void wakeTick() const {
        if (m_tickWaker) m_tickWaker();
    }
    Int64 activeLength() const;
    vesk::Range limitedToDocument(vesk::Range range) const;
    void registerCommands();
    // The view's first selection widened by its length ÷ divisor on each side, at least six frames
    // long and inside the document; nothing (after a beep) without a selection.
    std::optional<vesk::Range> firstSelectionWidenedBy(Int64 divisor);
    // Begins the range sheet; `apply` gets its begin and end in seconds on OK.
    void beginCustomRangeSheet(std::function<void(double, double)> apply);
    // Mode 1 or 2 as the user default asks.
    void switchToRecordingMode();
    // The averages while recording live (m_tmpDataLock held).
    void updateLiveData(const vesk::Range& range, const QRectF& viewBounds);
    // Reports a callback that arrived off the main thread; the caller proceeds either way.
    void reportFault(pxo::Error error) const;

    std::shared_ptr<MorvaProject> m_project;
    bool m_forceWaveViewRefresh = false;
    // What the last tick found while idle; nothing while the document plays or records.
    std::optional<ZBIdleTickMark> m_idleTickMark;
    vesk::PeaksCache m_mipmapCache;
    // Cleared when the window closes, as its bundle may go at once: a generation still running
    // then writes no peak file into it. The lock spans each write.
    bool m_writesPeakFiles = true;
    std::mutex m_peakFilesLock;
    // Cancelled when the window closes; the bundle's removal waits for them.
    std::shared_ptr<ZBPeakJobs> m_peakJobs = std::make_shared<ZBPeakJobs>();
    // Cached pyramids are read into the memory of those the view let go of.
    ZBPeakPyramidRecycler m_pyramids;
    int32_t m_generatorCounter = 0;
    std::map<std::string, bool> m_workList;
    std::vector<vesk::Marker> m_fakeMarkers;
    Int64 m_lastRecordingUpdateOffset = 0;
    // Guarded by m_tmpDataLock, like the accumulator: the view's load reads and writes both.
    Int64 m_lastRecordingDataUpdateOffset = 0;
    bool m_restoreTo100PercentAfterRecording = false;
    ChannelData m_tmpData;
    // Set on the main thread, consumed by the data requests of the view's load.
    std::atomic<bool> m_killTmpData{false};
    std::mutex m_tmpDataLock;
    double m_desiredAccumulator = 0.0;
    QPointer<ZBWaveView> m_waveView;
    foundation::UserDefaults* m_userDefaults;
    foundation::NotificationCenter::Observer m_updateDuringRecordingObserver;
    // The menus handed to the view last; replaced at the next request.
    std::unique_ptr<QMenu> m_contextMenu;
    std::unique_ptr<QMenu> m_markerContextMenu;
    std::unique_ptr<ZBCustomRangeWindowController> m_customRangeSheet;
    std::function<void(const pxo::Error&)> m_errorReporter;
    std::function<void()> m_tickWaker;
};
