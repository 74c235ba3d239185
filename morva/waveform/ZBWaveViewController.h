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
#include "morva/waveform/ZBWavePeakPyramid.h"
#include "morva/waveform/ZBWaveViewDelegate.h"
#include "vesk/support/PeaksCache.h"

#include <QPointer>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZBWaveView;

class ZBWaveViewController : public MorvaProjectEventListener,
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

    // Registers the controller with the project.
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
    // Limits the range to the document, shows it and makes it the project's visible range.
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
    // Hands the active revision's state and pyramid to the view, generating the pyramid if needed.
    void reloadWaveViewWithCurrentRevision();
    void clearCaches();

    // --- MorvaProjectEventListener
    void projectDidBeginRecording(ProjectRef) override {}
    void projectDidSwitchActiveRevision(ProjectRef project, RevisionID revision,
                                        RevisionID previousRevision) override;
    void projectDidUpdateSelections(ProjectRef project) override;
    void projectDidChangeVisibleRange(ProjectRef project) override;
    void projectDidRebase(ProjectRef project) override;
    void projectDidFinishSaveOperation(ProjectRef project, vesk::Path path) override;

    // --- ZBWaveViewDelegate
    QMenu* contextMenuForWaveView(ZBWaveView&) override { return nullptr; }
    QMenu* markerContextMenuForWaveView(ZBWaveView&) override { return nullptr; }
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

    // A refresh waits for the next tick.
    bool isRefreshRequested() const { return m_forceWaveViewRefresh; }
    // A pyramid generation for the cache key (or for any key) is running.
    bool isGenerating(const std::string& key) const;
    bool isGeneratingAny() const;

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
    void handOver(ZBSharedPeakPyramid pyramid, const RevisionState& state, bool ignoreMetadata);
    // A generation's result reaches the view only for its revision, or (pyramid alone) for a
    // revision with the same audio; `withState` asks for the revision's state too when it is active.
    void deliverGenerated(ZBSharedPeakPyramid pyramid, const RevisionState& state, bool withState);
    void startGeneration(const std::string& key, const RevisionState& state, Int64 width, size_t firstLevel);
    // The generation job's work on the global queue.
    void generate(const std::shared_ptr<vesk::WaveDocument>& document, const std::string& key,
                  const RevisionState& state, Int64 width, size_t firstLevel);
    void followCursorWhilePlayingOrRecording(vesk::TransportState state);
    Int64 activeLength() const;
    vesk::TransportState transportState() const;
    vesk::Range limitedToDocument(vesk::Range range) const;

    std::shared_ptr<MorvaProject> m_project;
    bool m_forceWaveViewRefresh = false;
    vesk::PeaksCache m_mipmapCache;
    int32_t m_generatorCounter = 0;
    std::map<std::string, bool> m_workList;
    std::vector<vesk::Marker> m_fakeMarkers;
    Int64 m_lastRecordingUpdateOffset = 0;
    bool m_restoreTo100PercentAfterRecording = false;
    ChannelData m_tmpData;
    // Set on the main thread, consumed by the data requests of the view's load.
    std::atomic<bool> m_killTmpData{false};
    std::mutex m_tmpDataLock;
    QPointer<ZBWaveView> m_waveView;
};
