// The live waveform while recording on the stepped virtual sound card: where fetching starts, how
// the held averages grow, the switch between the live waveform and the banner, and the return
// to the finished document.
#include "morva/waveform/ZBRecordingPeaks.h"
#include "morva/waveform/tests/SineMicrophone.h"
#include "morva/waveform/tests/WaveColumnProbe.h"
#include "morva/waveform/tests/WaveCommandFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/support/SelectionManager.h"

namespace wavetest {
namespace {

using vesk::Range;
using vesk::TransportState;
using ChannelData = ZBWaveViewDelegate::ChannelData;

constexpr double kRate = 44100;
constexpr float kAmplitude = kSineAmplitude;
// One frame of the card's clock: 1/60 s.
constexpr vesk::Int64 kFrameStep = 735;

class LiveRecording : public WaveCommandTest {
protected:
    void SetUp() override {
        WaveCommandTest::SetUp();
        m_backend = std::make_shared<audio::VirtualBackend>();
        m_backend->setDevices({sineMicrophone()});
        audio::setBackend(m_backend);
        m_document->setTransport(nullptr); // the device transport
        m_defaults = std::make_unique<foundation::UserDefaults>(m_tempDir / "Defaults.plist");
        m_defaults->registerDefaults({{ZBWaveViewController::kUpdateDuringRecordingKey, true}});
    }
    void TearDown() override {
        if (m_document->transportState() != TransportState::Idle) (void)m_document->stop();
        morva::test::pumpMainQueue();
        WaveCommandTest::TearDown();
        audio::setBackend(nullptr);
    }

    RevisionID revisionWithSilence(Int64 frames) {
        auto session = m_document->beginEditingSession(m_initial, "Audio", true, "test");
        EXPECT_TRUE(session);
        auto clip = m_document->audioClip();
        const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(session.value());
        EXPECT_TRUE(clip->writeSamples(
            clipRevision, 0, vesk::SampleChunk(2, std::vector<float>(static_cast<size_t>(frames)))));
        EXPECT_TRUE(m_document->finishEditingSession(session.value(), ""));
        morva::test::pumpMainQueue();
        return session.value();
    }
    void bindLive(RevisionID revision) {
        bind(revision);
        m_view.reset(uip::View::create<TestWaveView>(QRectF(0, 0, 800, 300)));
        m_controller = ZBWaveViewController::create(m_project);
        m_controller->setUserDefaults(*m_defaults);
        m_controller->setWaveView(m_view.get());
        m_controller->configureWithNewDocument();
        finishGenerations();
    }
    void startRecording(ZBWaveDisplayMode mode = ZBWaveDisplayMode::RecordingLive) {
        m_recordingStart = m_project->cursorPosition();
        m_stepped = 0;
        m_project->record();
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_view->mode() == mode; }));
    }
    // Steps the card frame by frame as the refresh timer would tick, each tick followed by the
    // view's refresh. The recording reaches the document in whole blocks of the device.
    void record(Int64 frames) {
        for (Int64 done = 0; done < frames; done += kFrameStep) {
            m_backend->step(kFrameStep);
            m_stepped += kFrameStep;
            const Int64 block = vesk::RecordingDevice::kBlockFrames;
            const Int64 target = m_recordingStart + m_stepped / block * block;
            ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_project->cursorPosition() >= target; }));
            m_controller->tick();
            ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_view->hasPendingRefresh(); }));
        }
    }
    // One second recorded from `cursor` into 30 s of silence shown over `visible`.
    void recordASecondIntoThirtySecondsOfSilence(const Range& visible, Int64 cursor) {
        bindLive(revisionWithSilence(30 * 44100));
        m_controller->changeDisplayRange(visible);
        m_project->moveCursorToPosition(cursor);
        morva::test::pumpMainQueue();
        startRecording();
        record(44100);
    }
    void pauseRecording() {
        m_project->pause();
        ASSERT_TRUE(
            dispatch::pumpMainQueueUntil([&] { return m_view->mode() == ZBWaveDisplayMode::Normal; }));
        finishGenerations();
    }
    // What the view's next load gets: the held averages of its range, brought up to the cursor.
    ChannelData liveData() {
        return m_controller->avgDataForWaveViewRangeViewBounds(*m_view, m_view->representedRange(),
                                                               m_view->bounds());
    }
    // Each column's largest peak over the channels, against the frames it stands for: the sine's
    // amplitude from `recordedFrom` up to `recordedTo`, silence elsewhere; columns within one
    // column's width of either edge may hold both.
    static void expectSineBetween(const ChannelData& data, const Range& visible, Int64 recordedFrom,
                                  Int64 recordedTo) {
        ASSERT_EQ(data.size(), 2u);
        const auto columns = static_cast<Int64>(data[0].size());
        ASSERT_GT(columns, 0);
        const double framesPerColumn = static_cast<double>(visible.m_length) / static_cast<double>(columns);
        int sineColumns = 0;
        for (Int64 i = 0; i < columns; ++i) {
            const double first =
                static_cast<double>(visible.m_begin) + framesPerColumn * static_cast<double>(i);
            const double last = first + framesPerColumn;
            for (const auto& channel : data) {
                const vesk::Peak& peak = channel[static_cast<size_t>(i)];
                if (first >= static_cast<double>(recordedFrom) + framesPerColumn &&
                    last <= static_cast<double>(recordedTo) - framesPerColumn) {
                    ++sineColumns;
                    ASSERT_NEAR(peak.max, kAmplitude, 0.01) << "column " << i;
                    ASSERT_NEAR(peak.min, -kAmplitude, 0.01) << "column " << i;
                } else if (last <= static_cast<double>(recordedFrom) - framesPerColumn ||
                           first >= static_cast<double>(recordedTo) + framesPerColumn) {
                    ASSERT_EQ(peak.max, 0.0f) << "column " << i;
                    ASSERT_EQ(peak.min, 0.0f) << "column " << i;
                }
            }
        }
        EXPECT_GT(sineColumns, 0);
    }

    std::shared_ptr<audio::VirtualBackend> m_backend;
    std::unique_ptr<foundation::UserDefaults> m_defaults;
    Int64 m_recordingStart = 0;
    Int64 m_stepped = 0;
};

// With the banner shown no data is fetched, so the offset stays where the start put it.
TEST_F(LiveRecording, FetchingStartsHalfASecondBeforeTheCursor) {
    m_defaults->setBoolForKey(false, ZBWaveViewController::kUpdateDuringRecordingKey);
    bindLive(revisionWithSilence(200000));
    for (const auto& [cursor, offset] : {std::pair<Int64, Int64>{10000, 0}, {100000, 77950}}) {
        SCOPED_TRACE(cursor);
        m_project->moveCursorToPosition(cursor);
        morva::test::pumpMainQueue();
        EXPECT_EQ(m_controller->recordingDataUpdateOffset(), cursor) << "idle, it follows the cursor";
        startRecording(ZBWaveDisplayMode::RecordingHidden);
        EXPECT_EQ(m_controller->recordingDataUpdateOffset(), offset);
        pauseRecording();
    }
}

// Held data of 800 peaks per channel (all {9, 9}) over the visible range; the document is the
// staircase, so each written peak must be the document's own rendering of the new frames, which
// gain a tenth of a second (4,410 frames) in front.
TEST_F(LiveRecording, NewFramesAreWrittenAtTheirColumnOrWaitOrAreDropped) {
    const auto audio = revisionWithAudio(m_initial, 500000);
    const vesk::Peak held{9, 9};
    struct Case {
        const char* name;
        int channels;
        Range visible;
        std::vector<Range> fresh; // one request each
        Int64 column;             // of the last request; -1: nothing written
        Int64 count;              // asked of the rendering
        double accumulator;
    };
    const std::vector<Case> cases{
        {"8.54 peaks make 9", 2, Range(0, 441000), {Range(100000, 300)}, 173, 9, 0.0},
        {"a fraction waits", 2, Range(0, 4410000), {Range(100000, 100)}, -1, 0, 4510.0 / 4410000 * 800},
        {"and is added next time",
         2,
         Range(0, 4410000),
         {Range(100000, 100), Range(100100, 100)},
         17,
         2,
         0.0},
        {"past the held data: dropped whole", 2, Range(0, 441000), {Range(441500, 300)}, -1, 0, 0.0},
        {"nothing visible", 2, Range(0, 0), {Range(100000, 300)}, -1, 0, 0.25},
        {"another channel count", 1, Range(0, 441000), {Range(100000, 300)}, -1, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelData data(static_cast<size_t>(c.channels), std::vector<vesk::Peak>(800, held));
        double accumulator = c.visible.m_length == 0 ? 0.25 : 0.0;
        ::testing::internal::CaptureStderr();
        for (const Range& fresh : c.fresh)
            update_existing_data(data, fresh, c.visible, *m_document, audio, kRate, accumulator);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("src and dst data have different channel count!") != std::string::npos,
                  c.channels != 2);
        EXPECT_NEAR(accumulator, c.accumulator, 1e-9);

        ChannelData expected(static_cast<size_t>(c.channels), std::vector<vesk::Peak>(800, held));
        if (c.column >= 0) {
            const Int64 begin = c.fresh.back().m_begin - 4410;
            ChannelData rendered;
            ASSERT_TRUE(m_document->renderWaveFormEx(audio, Range(begin, c.fresh.back().m_length + 4410),
                                                     c.count, vesk::WaveDocument::WaveFormModePeaks,
                                                     rendered));
            for (size_t channel = 0; channel < expected.size(); ++channel)
                std::copy(rendered[channel].begin(), rendered[channel].end(),
                          expected[channel].begin() + c.column);
        }
        EXPECT_EQ(data, expected);
    }
}

TEST_F(LiveRecording, ANewDocumentGrowsLiveAndShowsWholeAfterwards) {
    bindLive(m_initial);
    startRecording();
    record(88200);
    const Int64 cursor = m_project->cursorPosition();
    EXPECT_GT(cursor, 88200 - vesk::RecordingDevice::kBlockFrames);
    // The load reads the recording's position on its worker; the main thread's news of that
    // position may still be queued.
    EXPECT_TRUE(dispatch::pumpMainQueueUntil(
        [&] { return m_view->documentLength() >= m_controller->recordingDataUpdateOffset(); }));
    uitest::saveSnapshot(uitest::display(*m_view), "live-recording");
    const Range visible = m_view->representedRange();
    EXPECT_EQ(visible.m_begin, 0) << "a recording under five seconds stays whole in view";
    expectSineBetween(liveData(), visible, 0, m_controller->recordingDataUpdateOffset());

    // The switch takes effect at once, both ways.
    m_defaults->setBoolForKey(false, ZBWaveViewController::kUpdateDuringRecordingKey);
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_view->mode(), ZBWaveDisplayMode::RecordingHidden);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_view->hasPendingRefresh(); }));
    uitest::saveSnapshot(uitest::display(*m_view), "live-recording-banner");
    m_defaults->setBoolForKey(true, ZBWaveViewController::kUpdateDuringRecordingKey);
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_view->mode(), ZBWaveDisplayMode::RecordingLive);

    pauseRecording();
    const Int64 length = m_document->lengthInFrames(m_project->activeRevisionID());
    EXPECT_EQ(m_view->mode(), ZBWaveDisplayMode::Normal);
    EXPECT_EQ(m_view->documentLength(), length) << "the finished revision is handed over";
    m_controller->scrollToSelectionVisibleIfNotVisibleAlready();
    EXPECT_EQ(m_project->visibleRange(), Range(0, length));

    // The recording as a whole, with the take's selection cleared so every column shows the fill.
    m_project->deselectAll();
    m_controller->tick();
    finishGenerations();
    const QImage whole = uitest::display(*m_view);
    uitest::saveSnapshot(whole, "recorded-document-whole");
    EXPECT_EQ(columnsOutsideTheTone(*m_view, whole, kAmplitude), "");
}

// The cursor stays inside the visible range, so the held averages grow request by request.
TEST_F(LiveRecording, InsideADocumentTheNewPeaksReachUpToTheCursorAndNoFurther) {
    recordASecondIntoThirtySecondsOfSilence(Range(5 * 44100, 10 * 44100), 10 * 44100);
    EXPECT_EQ(m_project->visibleRange(), Range(5 * 44100, 10 * 44100));
    const ChannelData data = liveData();
    expectSineBetween(data, m_view->representedRange(), 10 * 44100,
                      m_controller->recordingDataUpdateOffset());
    uitest::saveSnapshot(uitest::display(*m_view), "live-recording-inside");
}

TEST_F(LiveRecording, AtTheEndOfADocumentTheViewPagesWithTheRecording) {
    recordASecondIntoThirtySecondsOfSilence(Range(20 * 44100, 10 * 44100), 30 * 44100);
    const Range visible = m_project->visibleRange();
    EXPECT_EQ(visible.m_length, 10 * 44100);
    EXPECT_GT(visible.m_begin, 20 * 44100) << "paged along";
    expectSineBetween(liveData(), visible, 30 * 44100, m_controller->recordingDataUpdateOffset());

    pauseRecording();
    EXPECT_FALSE(m_controller->restoresWholeDocumentAfterRecording());
    EXPECT_EQ(m_project->allSelections().size(), 1u) << "the recorded range is selected";
}

// Without the whole document in view, the recorded range (selected) comes into view with half
// its length on either side.
TEST_F(LiveRecording, AfterwardsTheRecordedRangeComesIntoViewUnlessItShows) {
    bindDocument(1000);
    struct Case {
        const char* name;
        std::optional<Range> selection;
        Range shown;
        Range expected;
        bool beeps;
    };
    const std::vector<Case> cases{
        {"4 frames at 100", Range(100, 4), Range(500, 100), Range(98, 8), false},
        {"1 frame at 100", Range(100, 1), Range(500, 100), Range(98, 6), false},
        {"already visible", Range(100, 4), Range(50, 100), Range(50, 100), false},
        {"no selection", std::nullopt, Range(500, 100), Range(500, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_project->deselectAll();
        if (c.selection) m_project->selectRange(*c.selection);
        morva::test::pumpMainQueue();
        m_controller->changeDisplayRange(c.shown);
        const auto beeps = uip::beepCount();
        m_controller->scrollToSelectionVisibleIfNotVisibleAlready();
        EXPECT_EQ(m_project->visibleRange(), c.expected);
        EXPECT_EQ(uip::beepCount(), beeps + (c.beeps ? 1 : 0));
    }
}

} // namespace
} // namespace wavetest
