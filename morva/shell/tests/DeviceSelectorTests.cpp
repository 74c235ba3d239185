#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedTextCell.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBDeviceSelectorController.h"
#include "morva/shell/ZBTransportController.h"
#include "morva/shell/ZBTransportView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/foundation/Config.h"

#include <QCoreApplication>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

using namespace shelltest;
using vesk::TransportState;

namespace {

const uip::Color kGreen = uip::Color::rgb(0, 1, 0);
const uip::Color kGray = uip::Color::white(0.5f);

// Speakers and a microphone (the card's), headphones, and a USB output that refuses to open
// until the test mends it.
class DeviceSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDevices(audio::kStreamFailed);
        document = documentWithTone(44100 * 2);
        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(document->initialDocumentRevisionID());
        document->setPlaybackSourceRevision(project->activeRevisionID());
        selector = ZBDeviceSelectorController::create(
            project, {[this] { ++beeps; }, [this](const pxo::Error& error) { errors.push_back(error); }, {}});
        transport = ZBTransportController::create(project);
        selector->configureWithNewDocument();
        transport->configureWithNewDocument();
        selector->showDevicePopup(selector->view());
        // The devices come from a worker.
        ASSERT_TRUE(processEventsUntil([&] { return selector->numRowsInListView(outputs()) == 3; }));
    }
    void TearDown() override {
        (void)document->stop();
        QCoreApplication::processEvents();
        selector.reset();
        transport.reset();
        project->deinit();
        vesk::devices::g_outputDevice.reset();
        vesk::devices::g_inputDevice.reset();
    }
    void setDevices(audio::Status usbOpen) {
        auto speakers = audio::VirtualBackend::simpleDevice("speakers", 0, 2, 44100);
        auto headphones = audio::VirtualBackend::simpleDevice("headphones", 0, 2, 44100);
        auto usb = audio::VirtualBackend::simpleDevice("usb", 0, 2, 44100);
        usb.openStatus = usbOpen;
        auto mic = audio::VirtualBackend::simpleDevice("mic", 2, 0, 44100);
        card.backend->setDevices({speakers, headphones, usb, mic});
    }
    // Clicks the row and lets the choice it makes on a worker end and be told.
    void click(NRUIListView& list, int64_t row) {
        selector->listViewUserDidClickCellAtIndex(list, row);
        vesk::cfg::waitForDeviceChoices();
        // What the choice told the main queue, which it did before it ended.
        QCoreApplication::processEvents();
    }
    NRUIListView& outputs() const { return *selector->outputDeviceListView(); }
    NRUIListView& inputs() const { return *selector->inputDeviceListView(); }
    int64_t outputRow(const std::string& uid) const {
        const auto devices = vesk::devices::enumerateOutputDevices();
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].uid == uid) return int64_t(i);
        ADD_FAILURE() << uid;
        return -1;
    }
    std::vector<std::string> greenOutputs() const {
        std::vector<std::string> green;
        const auto devices = vesk::devices::enumerateOutputDevices();
        for (int64_t row = 0; row < int64_t(devices.size()); ++row)
            if (selector->cellDataForIndexInListView(row, outputs()).color == kGreen)
                green.push_back(devices[size_t(row)].uid);
        return green;
    }
    static std::string storedUID(const char* key) {
        return foundation::UserDefaults::standard().stringForKey(key);
    }

    morva::test::VirtualCard card;
    std::shared_ptr<vesk::WaveDocument> document;
    std::shared_ptr<MorvaProject> project;
    std::shared_ptr<ZBDeviceSelectorController> selector;
    std::shared_ptr<ZBTransportController> transport;
    int beeps = 0;
    std::vector<pxo::Error> errors;
};

} // namespace

TEST_F(DeviceSelectorTest, ListsTheDevicesPresentNowWithTheCurrentOnesGreen) {
    const auto names = [&](NRUIListView& list) {
        std::vector<QString> titles;
        for (int64_t row = 0; row < selector->numRowsInListView(list); ++row)
            titles.push_back(*selector->cellDataForIndexInListView(row, list).title);
        return titles;
    };
    EXPECT_EQ(names(outputs()).size(), 3u);
    // The microphone and the three monitors of the outputs.
    EXPECT_EQ(names(inputs()).size(), 4u);
    EXPECT_EQ(greenOutputs(), (std::vector<std::string>{"speakers"}));
    EXPECT_EQ(selector->cellDataForIndexInListView(outputRow("headphones"), outputs()).color, kGray);
    EXPECT_EQ(outputs().allCells().size(), 3u);
    EXPECT_NE(dynamic_cast<NRUIListViewColorTaggedTextCell*>(outputs().allCells().front()), nullptr);

    const auto outOfBounds = selector->cellDataForIndexInListView(3, outputs());
    EXPECT_EQ(outOfBounds.title, "LOL OUT OF BOUNDS!");
    EXPECT_EQ(outOfBounds.color, uip::Color::rgb(1, 0, 0));
    auto stranger = std::unique_ptr<NRUIListView>(uip::View::create<NRUIListView>(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(selector->cellDataForIndexInListView(0, *stranger).title, "ERROR!");
    EXPECT_EQ(selector->numRowsInListView(*stranger), 0);

    // A device plugged in since: listed at the next opening.
    auto dock = audio::VirtualBackend::simpleDevice("dock", 0, 2, 44100);
    auto speakers = audio::VirtualBackend::simpleDevice("speakers", 0, 2, 44100);
    card.backend->setDevices({speakers, dock});
    selector->showDevicePopup(selector->view());
    ASSERT_TRUE(processEventsUntil([&] { return names(outputs()).size() == 2u; }));
    EXPECT_EQ(outputs().allCells().size(), 2u);
}

namespace {

// The lists of the popover that say they wait for the sound server.
int waitingWords(ZBDeviceSelectorController& selector) {
    int shown = 0;
    for (auto* widget : selector.devicePopover()->findChildren<QWidget*>())
        if (auto* words = dynamic_cast<NRUILabel*>(widget))
            shown +=
                words->isVisible() && words->title() == ZBDeviceSelectorController::kWaitingForServerText;
    return shown;
}

} // namespace

// A sound server that cannot be asked (absent, or silent past its time limit) leaves the words up
// for as long as no list has been read, not only while an asking is under way; once it answers,
// the device notice its coming brings fills the popover that stayed open.
TEST_F(DeviceSelectorTest, UntilAListIsReadThePopoverSaysItWaitsThenFillsWhileOpen) {
    std::atomic<bool> answers{false};
    std::atomic<int> asked{0};
    // Held by the hooks and by each asking in flight, whose copy goes once its answer is posted.
    const auto inFlight = std::make_shared<int>();
    auto waiting = ZBDeviceSelectorController::create(
        project, {{}, {}, [&answers, &asked, inFlight] {
                      ++asked;
                      if (!answers) return ZBDeviceSelectorController::DeviceLists{{}, {}, false};
                      return ZBDeviceSelectorController::DeviceLists{vesk::devices::enumerateInputDevices(),
                                                                     vesk::devices::enumerateOutputDevices()};
                  }});
    const long idle = inFlight.use_count();
    waiting->showDevicePopup(waiting->view());
    ASSERT_TRUE(processEventsUntil([&] { return asked == 1 && inFlight.use_count() == idle; }));
    dispatch::drainMainQueue();
    EXPECT_EQ(waitingWords(*waiting), 2) << "the failed asking took the words away";
    uitest::saveSnapshot(waiting->devicePopover()->grab().toImage(),
                         QStringLiteral("device-popover-unanswered"));

    answers = true;
    foundation::NotificationCenter::defaultCenter().post(
        ZBDeviceSelectorController::kDevicesDidChangeNotification);
    ASSERT_TRUE(processEventsUntil([&] {
        return waiting->numRowsInListView(*waiting->outputDeviceListView()) == 3 &&
               waiting->numRowsInListView(*waiting->inputDeviceListView()) == 4;
    })) << "the open popover was not filled";
    EXPECT_EQ(waitingWords(*waiting), 0);
    uitest::saveSnapshot(waiting->devicePopover()->grab().toImage(),
                         QStringLiteral("device-popover-answered"));
    waiting->devicePopover()->hide();
}

// A sound server that does not answer holds neither the popover nor the window: it shows what
// was last listed (nothing yet) at once, asks once however often it opens, and fills in when the
// answer comes, also for a list whose controller has gone meanwhile.
TEST_F(DeviceSelectorTest, APopoverAskingASilentServerShowsAtOnceAndFillsInOnTheAnswer) {
    std::promise<void> answer;
    std::atomic<int> asked{0}, listed{0};
    const auto listWhenAnswered = [&asked, &listed, answered = answer.get_future().share()] {
        ++asked;
        answered.wait();
        ZBDeviceSelectorController::DeviceLists lists{vesk::devices::enumerateInputDevices(),
                                                      vesk::devices::enumerateOutputDevices()};
        ++listed;
        return lists;
    };
    auto waiting = ZBDeviceSelectorController::create(project, {{}, {}, listWhenAnswered});
    auto gone = ZBDeviceSelectorController::create(project, {{}, {}, listWhenAnswered});
    gone->showDevicePopup(gone->view());
    gone.reset();
    waiting->showDevicePopup(waiting->view());
    waiting->showDevicePopup(waiting->view());
    EXPECT_TRUE(waiting->devicePopover()->isVisible());
    EXPECT_EQ(waiting->numRowsInListView(*waiting->outputDeviceListView()), 0);
    // Each empty list says why it is empty.
    EXPECT_EQ(waitingWords(*waiting), 2);
    uitest::saveSnapshot(waiting->devicePopover()->grab().toImage(),
                         QStringLiteral("device-popover-waiting"));

    answer.set_value();
    ASSERT_TRUE(processEventsUntil([&] {
        return waiting->numRowsInListView(*waiting->outputDeviceListView()) == 3 &&
               waiting->numRowsInListView(*waiting->inputDeviceListView()) == 4 && listed == 2;
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(waitingWords(*waiting), 0);
    EXPECT_EQ(waiting->outputDeviceListView()->allCells().size(), 3u);
    waiting->devicePopover()->hide();
}

// A click while another device choice still asks a silent server returns at once: its choice
// follows the one under way on a worker, and the lists, the stored device and the other windows
// learn it when it has been made.
TEST_F(DeviceSelectorTest, AClickWhileAChoiceAsksASilentServerReturnsAtOnceAndChoosesAfterIt) {
    int notices = 0;
    const auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBDeviceSelectorController::kDevicesDidChangeNotification, nullptr,
        [&](const foundation::Notification&) { ++notices; });
    const int64_t headphones = outputRow("headphones");
    std::promise<void> answer;
    std::promise<void> clicked;
    vesk::cfg::chooseDevicesMeanwhile([answered = answer.get_future().share()] { answered.wait(); });
    // Answers by itself should the click wait for it, rather than hold the test for good.
    std::atomic<bool> answeredLate{false};
    auto watchdog = std::async(std::launch::async, [&, done = clicked.get_future()] {
        if (done.wait_for(dispatch::kStateWaitLimit) == std::future_status::ready) return;
        answeredLate = true;
        answer.set_value();
    });
    selector->listViewUserDidClickCellAtIndex(outputs(), headphones);
    clicked.set_value();
    watchdog.get();
    ASSERT_FALSE(answeredLate) << "the click waited for the choice under way";
    QCoreApplication::processEvents();
    EXPECT_EQ(greenOutputs(), (std::vector<std::string>{"speakers"}));
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(vesk::cfg::deviceChoiceUnderWay());

    answer.set_value();
    ASSERT_TRUE(processEventsUntil([&] { return notices == 1; }));
    EXPECT_EQ(greenOutputs(), (std::vector<std::string>{"headphones"}));
    EXPECT_EQ(storedUID(MorvaDefaultsKeys::kOutputDeviceUID), "headphones");
    EXPECT_FALSE(vesk::cfg::deviceChoiceUnderWay()) << "told before its choice had ended";
    EXPECT_TRUE(errors.empty());
}

TEST_F(DeviceSelectorTest, ClickingTheCurrentDeviceDoesNothingAndBeyondTheEndBeeps) {
    foundation::UserDefaults::standard().setObjectForKey(std::string("untouched"),
                                                         MorvaDefaultsKeys::kOutputDeviceUID);
    const auto cells = outputs().allCells();
    click(outputs(), outputRow("speakers"));
    EXPECT_EQ(outputs().allCells(), cells); // not even a reload
    EXPECT_EQ(storedUID(MorvaDefaultsKeys::kOutputDeviceUID), "untouched");
    EXPECT_EQ(beeps, 0);
    click(outputs(), 3);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DeviceSelectorTest, ChoosingAnInputMarksItAndRemembersItsUID) {
    const auto devices = vesk::devices::enumerateInputDevices();
    const auto monitor =
        std::find_if(devices.begin(), devices.end(), [](const auto& device) { return device.uid != "mic"; });
    ASSERT_NE(monitor, devices.end());
    click(inputs(), monitor - devices.begin());
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), monitor->deviceID);
    EXPECT_EQ(storedUID(MorvaDefaultsKeys::kInputDeviceUID), monitor->uid);
    EXPECT_EQ(selector->cellDataForIndexInListView(monitor - devices.begin(), inputs()).color, kGreen);
}

TEST_F(DeviceSelectorTest, AFailingDeviceShowsTheErrorAndASecondClickTriesAgain) {
    click(outputs(), outputRow("usb"));
    ASSERT_EQ(errors.size(), 1u);
    // Remembered for the next launch, which falls back to the default when it still fails.
    EXPECT_EQ(storedUID(MorvaDefaultsKeys::kOutputDeviceUID), "usb");
    EXPECT_FALSE(vesk::cfg::hasOutputAudioDevice());
    EXPECT_TRUE(greenOutputs().empty());
    EXPECT_FALSE(transport->transportView()->playButton()->isEnabled());
    bool playEnabled = true;
    uip::MenuItemState play{"play:", QStringLiteral("Play"), 0, false};
    playEnabled = transport->validateMenuItem(play);
    EXPECT_FALSE(playEnabled);

    // Plugged in properly now: the same row works.
    setDevices(audio::kNoErr);
    click(outputs(), outputRow("usb"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(greenOutputs(), (std::vector<std::string>{"usb"}));
    EXPECT_TRUE(transport->transportView()->playButton()->isEnabled());
}

// The card plays only what the test steps, and steps it once, before waiting for the reports: a
// test that stepped it on every turn while it waited would play on as far as the reports lag.
TEST_F(DeviceSelectorTest, SwitchingTheOutputWhilePlayingGoesOnFromTheSamePlace) {
    constexpr int64_t kOnSpeakers = 16 * 512, kOnHeadphones = 4 * 512;
    project->play();
    card.backend->step(kOnSpeakers);
    ASSERT_TRUE(processEventsUntil([&] { return project->cursorPosition() > 4410; }));
    const int64_t before = project->cursorPosition();
    click(outputs(), outputRow("headphones"));
    EXPECT_EQ(greenOutputs(), (std::vector<std::string>{"headphones"}));
    EXPECT_EQ(document->transportState(), TransportState::Playing);
    // The new run began on the headphones with the click (opening them does not wait here).
    card.backend->step(kOnHeadphones);
    EXPECT_GT(document->playbackPeakForChannel(0), 0.1f);
    // The switch stops the run, which puts the cursor at 0 until the new run reports where it plays.
    ASSERT_TRUE(processEventsUntil([&] { return project->cursorPosition() > 0; }));
    EXPECT_GE(project->cursorPosition(), before);
    EXPECT_LE(project->cursorPosition(), kOnSpeakers + kOnHeadphones);
}

TEST_F(DeviceSelectorTest, TheSliderSetsTheVolumeWhichANewWindowOpensWith) {
    NRUISlider& slider = *selector->outputVolumeSlider();
    EXPECT_FLOAT_EQ(slider.floatValue(), document->playbackVolume());
    slider.setFloatValue(0.75f);
    slider.performClick();
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(document->playbackVolume(), 0.75f);
    EXPECT_FLOAT_EQ(foundation::UserDefaults::standard().floatForKey(MorvaDefaultsKeys::kOutputMixerGain),
                    0.75f);
    EXPECT_EQ(slider.valueTitleFormatter()(0.75f, 0.75f), "75 %");

    auto window = ZBWaveEditorWindowController::create(newDocument(), {});
    window->showWindow();
    EXPECT_FLOAT_EQ(window->waveDocument()->playbackVolume(), 0.75f);
    window->window()->close();
    QCoreApplication::processEvents();
    foundation::UserDefaults::standard().setFloatForKey(1.0f, MorvaDefaultsKeys::kOutputMixerGain);
}

TEST_F(DeviceSelectorTest, TheSliderDoesNotAnimateDuringPlayback) {
    EXPECT_TRUE(selector->outputVolumeSlider()->animates());
    project->play();
    ASSERT_TRUE(processEventsUntil([&] { return !selector->outputVolumeSlider()->animates(); }));
    (void)document->stop();
    EXPECT_TRUE(processEventsUntil([&] { return selector->outputVolumeSlider()->animates(); }));
}

TEST_F(DeviceSelectorTest, APopoverFirstAskedForDuringPlaybackHasAStillSlider) {
    const auto late = ZBDeviceSelectorController::create(project);
    project->play();
    ASSERT_TRUE(processEventsUntil([&] { return !selector->outputVolumeSlider()->animates(); }));
    EXPECT_FALSE(late->outputVolumeSlider()->animates());
    EXPECT_EQ(late->outputVolumeSlider()->valueTitleFormatter()(0.5f, 0.5f), "50 %");
    (void)document->stop();
    EXPECT_TRUE(processEventsUntil([&] { return late->outputVolumeSlider()->animates(); }));
}

TEST_F(DeviceSelectorTest, ThePopoverTagsEachRowInItsColourUnderItsTitleAndSlidesToTheVolume) {
    uip::Animator& animator = testAnimator();
    NRUISlider& slider = *selector->outputVolumeSlider();
    slider.setFloatValue(0.6f);
    QWidget& popover = *selector->devicePopover();
    // The slider places its value text while it draws, and slides it in.
    (void)renderedWidget(popover);
    animator.advance(1000);
    const QImage image = renderedWidget(popover);
    uitest::saveSnapshot(image, QStringLiteral("device-popover"));
    const auto at = [&](double x, double y) {
        return uitest::pixelYUp(image, static_cast<int>(2 * x), static_cast<int>(2 * y));
    };

    for (NRUIListView* list : {&inputs(), &outputs()}) {
        ASSERT_EQ(list->allCells().size(), static_cast<size_t>(selector->numRowsInListView(*list)));
        for (int64_t row = 0; row < selector->numRowsInListView(*list); ++row) {
            const QRectF cell = areaYUp(popover, *list->allCells()[static_cast<size_t>(row)]);
            const auto data = selector->cellDataForIndexInListView(row, *list);
            SCOPED_TRACE(data.title->toStdString());
            const QColor tag = at(cell.left() + 3, cell.center().y()), wanted = data.color->toQColor();
            EXPECT_LE(std::abs(tag.red() - wanted.red()) + std::abs(tag.green() - wanted.green()) +
                          std::abs(tag.blue() - wanted.blue()),
                      6)
                << "the tag: " << tag.name().toStdString();
            const QColor face = at(cell.right() - 4, cell.center().y());
            const QRectF title = uitest::inkBounds(image, cell.adjusted(16, 2, -2, -2), face, 30);
            ASSERT_FALSE(title.isNull());
            EXPECT_GT(title.width(), 40) << "the title";
            EXPECT_NEAR(title.center().y(), cell.center().y(), 3);
        }
        EXPECT_EQ(selector->cellDataForIndexInListView(0, *list).color, kGreen) << "the current device first";
    }

    // The blue fill runs from the track's left end to the handle at 60 %.
    const QRectF area = areaYUp(popover, slider);
    double sixty = -1;
    for (double x = 0; x < area.width() && sixty < 0; x += 0.5)
        if (slider.floatValueForPoint({x, area.height() / 2}) >= 0.6f) sixty = area.left() + x;
    ASSERT_GT(sixty, 0);
    double fillEnd = -1, fillStart = -1;
    for (double y = area.top(); y < area.bottom(); y += 0.5) {
        for (double x = area.left(); x < area.right(); x += 0.5) {
            const QColor c = at(x, y);
            if (c.blue() > c.red() + 40 && c.hsvSaturation() > 100) {
                fillEnd = std::max(fillEnd, x);
                fillStart = fillStart < 0 ? x : std::min(fillStart, x);
            }
        }
    }
    EXPECT_NEAR(fillEnd, sixty, 10) << "the handle covers the fill's end";
    EXPECT_LT(fillStart, area.left() + 0.2 * area.width());

    const QImage button = renderedWidget(*selector->view());
    uitest::saveSnapshot(button, QStringLiteral("device-button"));
    const QSizeF size = selector->view()->size();
    const QRectF icon = uitest::inkBounds(button, QRectF(QPointF(), size), uitest::pixelYUp(button, 1, 1));
    ASSERT_FALSE(icon.isNull()) << "the speaker";
    EXPECT_NEAR(icon.center().x(), size.width() / 2, 3);
    EXPECT_NEAR(icon.center().y(), size.height() / 2, 3);
    animator.useTestClock(false);
}
