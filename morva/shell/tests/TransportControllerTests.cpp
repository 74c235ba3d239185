/*
 * Drives the transport controller and its bar through a project on a virtual sound card, and
 * checks which commands are enabled, what they do, how menu items are retitled and how the buttons
 * look. The base fixture ties document, project and controller together, and derived fixtures add
 * parameter tables or a file read held back behind a queued command. Commands go in through
 * buttons, menu items or the project, and the tests run the event loop until the transport or the
 * bar has followed. Where something has to be still under way, a worker waits on a promise that
 * the test fulfils.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBDeviceSelectorController.h"
#include "morva/shell/ZBTransportController.h"
#include "morva/shell/ZBTransportView.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Beep.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/TempDir.h"
#include "vesk/foundation/Config.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

using namespace shelltest;
using vesk::TransportState;

namespace {

// A project bound to a document as its editor window binds it, with the transport controller
// configured; the virtual card's clock stands still, so a started run stays running.
class TransportTest : public ::testing::Test {
protected:
    // The project has its active revision before the controller is created on it. The callback
    // counts the beeps the controller asks for itself, while refusals of menu items and of the
    // Record button show in uip::beepCount; a test has to check the count that belongs to its
    // path.
    void open(std::shared_ptr<vesk::WaveDocument> opened) {
        document = std::move(opened);
        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(document->initialDocumentRevisionID());
        document->setPlaybackSourceRevision(project->activeRevisionID());
        controller = ZBTransportController::create(project, [this] { ++beeps; });
        controller->configureWithNewDocument();
        settle();
    }
    // The document is stopped and its events are delivered while the controller still exists; the
    // project is deinitialised only after the controller has been let go.
    void TearDown() override {
        if (document) (void)document->stop();
        settle();
        controller.reset();
        if (project) project->deinit();
    }
    // Five rounds, since handling one event may queue another. It does not wait for workers: a
    // result that comes from another thread needs processEventsUntil.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    ZBTransportView& bar() const { return *controller->transportView(); }
    // Waits for the bar and not only for the document, so the buttons have their playing style on
    // return. A failed assertion leaves just this helper, and the calling test goes on.
    void startPlaying() {
        project->play();
        ASSERT_TRUE(
            processEventsUntil([&] { return bar().transportState() == ZBTransportView::kStatePlaying; }));
    }
    void startRecording() {
        project->record();
        ASSERT_TRUE(
            processEventsUntil([&] { return bar().transportState() == ZBTransportView::kStateRecording; }));
    }
    // Gives back the item as validation left it, since its title, action and tag may all be
    // rewritten. The starting title "Item" is one the controller has no use for, so any other
    // title was put there by validation. The yes or no goes out through the pointer when there is
    // one.
    uip::MenuItemState validated(const std::string& action, int64_t tag = 0, bool* enabled = nullptr) const {
        uip::MenuItemState item{action, QStringLiteral("Item"), tag, false};
        const bool answer = controller->validateMenuItem(item);
        if (enabled) *enabled = answer;
        return item;
    }
    bool isEnabled(const std::string& action, int64_t tag = 0) const {
        bool enabled = false;
        validated(action, tag, &enabled);
        return enabled;
    }

    // Declared first, so it outlives the document, the project and the controller when the fixture
    // is destroyed.
    morva::test::VirtualCard card;
    std::shared_ptr<vesk::WaveDocument> document;
    std::shared_ptr<MorvaProject> project;
    std::shared_ptr<ZBTransportController> controller;
    int beeps = 0;
};

// One row of the validation table: a situation and, per menu command, whether it is enabled.
struct ValidationCase {
    const char* name;
    TransportState transport;
    // Here empty means a document of zero frames, locked the project's interface lock, and output
    // and input whether a device is configured for that direction.
    bool locked, empty, selection, output, input, markers;
    // play playSelection record pause stop speed5 speed9 nextMarker begin loop goto
    const char* expected;
};

// The flags follow the order given at the field. For "playing", "1 0 0 1 1 1 0 1 1 1 1" means that
// play is on, playSelection and record are off, pause, stop and tag 5 are on, tag 9 is off and the
// last four are on. The locked rows are all zero although they have devices, a selection and
// markers, so the lock goes before everything else.
const ValidationCase kValidationCases[] = {
    {"idle", TransportState::Idle, false, false, false, true, true, false, "1 0 1 0 0 1 0 0 1 1 1"},
    {"idle with a selection", TransportState::Idle, false, false, true, true, true, false,
     "1 1 1 0 0 1 0 0 1 1 1"},
    {"no output device", TransportState::Idle, false, false, true, false, true, false,
     "0 0 1 0 0 1 0 0 1 1 1"},
    {"no input device", TransportState::Idle, false, false, false, true, false, false,
     "1 0 0 0 0 1 0 0 1 1 1"},
    {"with markers", TransportState::Idle, false, false, false, true, true, true, "1 0 1 0 0 1 0 1 1 1 1"},
    {"empty document", TransportState::Idle, false, true, false, true, true, false, "0 0 1 0 0 1 0 0 0 1 1"},
    {"locked", TransportState::Idle, true, false, true, true, true, true, "0 0 0 0 0 0 0 0 0 0 0"},
    {"playing", TransportState::Playing, false, false, true, true, true, true, "1 0 0 1 1 1 0 1 1 1 1"},
    {"playing without output", TransportState::Playing, false, false, true, false, true, false,
     "0 0 0 1 1 1 0 0 1 1 1"},
    {"recording", TransportState::Recording, false, false, true, true, true, true, "1 0 1 1 1 0 0 0 0 0 0"},
    {"locked while recording", TransportState::Recording, true, false, true, true, true, true,
     "0 0 0 0 0 0 0 0 0 0 0"},
};

} // namespace

class TransportValidation : public TransportTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(TransportValidation, EnablesEachCommandByTheDocumentsState) {
    const ValidationCase& c = GetParam();
    open(documentWithTone(c.empty ? 0 : 4410));
    if (c.markers) {
        project->moveCursorToPosition(100);
        project->dropMarker();
        // The marker reaches the project's list through the event loop; without the wait the
        // commands could be validated before it is there.
        ASSERT_TRUE(processEventsUntil([&] { return !project->allMarkers().empty(); }));
    }
    if (c.selection) project->selectRange(vesk::Range(10, 100));
    if (c.transport == TransportState::Playing) startPlaying();
    if (c.transport == TransportState::Recording) startRecording();
    // The devices are taken away and the lock is set only after the transport runs. Done earlier,
    // the start itself might be refused, and a row such as "playing without output" could not be
    // set up.
    if (!c.output) vesk::cfg::g_syscfg.outputAudioDeviceID = vesk::devices::kNoAudioDevice;
    if (!c.input) vesk::cfg::g_syscfg.inputAudioDeviceID = vesk::devices::kNoAudioDevice;
    project->userInterfaceLocked = c.locked;

    std::ostringstream actual;
    // Has to keep the order of the flags in the table. The speed command stands here twice because
    // its tag decides: 5 has a speed behind it and 9 has none.
    const std::pair<const char*, int64_t> commands[] = {{"play:", 0},
                                                        {"playSelection:", 0},
                                                        {"record:", 0},
                                                        {"pause:", 0},
                                                        {"stopX:", 0},
                                                        {"changePlaybackSpeed:", 5},
                                                        {"changePlaybackSpeed:", 9},
                                                        {"gotoNextMarker:", 0},
                                                        {"gotoBeginning:", 0},
                                                        {"toggleLoop:", 0},
                                                        {"gotoCustomLocation:", 0}};
    // The bound names refer into the array itself, so comparing addresses finds the first element,
    // which gets no blank in front.
    for (const auto& [action, tag] : commands)
        actual << (&action == &commands[0].first ? "" : " ") << (isEnabled(action, tag) ? '1' : '0');
    EXPECT_EQ(actual.str(), c.expected);
}

// gtest takes only letters, digits and underscores in these names, so "no output device" becomes
// "no_output_device". The names of the rows must still differ from each other after that.
INSTANTIATE_TEST_SUITE_P(Situations, TransportValidation, ::testing::ValuesIn(kValidationCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(TransportTest, PlayAndRecordItemsAreRetitledAndPlayTurnsIntoPause) {
    open(documentWithTone(4410));
    // The item goes in with tag 0 and comes out with the Play item's tag. This mark is what lets
    // the controller know it again once its action is no longer "play:".
    auto play = validated("play:");
    EXPECT_EQ(play.title, "Play");
    EXPECT_EQ(play.action, "play:");
    EXPECT_EQ(play.tag, MainMenu::kPlayItemTag);
    EXPECT_EQ(validated("record:").title, "Record");

    startPlaying();
    // While playing, validation swaps the action as well as the title, so that triggering the same
    // item pauses.
    play = validated("play:");
    EXPECT_EQ(play.title, "Pause Playback");
    EXPECT_EQ(play.action, "pause:");
    // Known again by its tag after its action changed.
    play = validated("pause:", MainMenu::kPlayItemTag);
    EXPECT_EQ(play.title, "Pause Playback");
    (void)document->stop();
    ASSERT_TRUE(processEventsUntil([&] { return bar().transportState() == ZBTransportView::kStateIdle; }));

    startRecording();
    EXPECT_EQ(validated("pause:", MainMenu::kPlayItemTag).title, "Pause Recording");
    // Record changes its title only and keeps its action, so the press goes to the same command,
    // which pauses a recording that is running.
    EXPECT_EQ(validated("record:").title, "Pause Recording");
    EXPECT_EQ(validated("record:").action, "record:");
}

// Record is a document command: with a long command queued (no overlay yet) its item and button
// are off and a press already on its way is refused with a beep, not with the project's error.
// While recording it pauses, from the bar as from the menu.
TEST_F(TransportTest, RecordStartsOnlyWhereTheProjectAcceptsDocumentCommands) {
    open(documentWithTone(4410));
    // Collects the codes of the errors the project posts, to tell a press refused beforehand from
    // one that the project itself turned down.
    struct Errors : MorvaProjectEventListener {
        void projectDidBeginRecording(ProjectRef) override {}
        void projectDidPostError(ProjectRef, pxo::Error error) override { codes.push_back(error.code); }
        std::vector<int64_t> codes;
    };
    auto errors = std::make_shared<Errors>();
    project->registerListener(errors);
    ASSERT_TRUE(bar().recordButton()->isEnabled());

    std::promise<void> release;
    // Keeps the project's queue busy until the promise is fulfilled. The shared future can be
    // copied along with the closure, which a plain future could not. The empty function that is
    // returned leaves nothing to do afterwards.
    project->enqueueLongCommand([held = release.get_future().share()](MorvaProject::RevisionID) {
        held.wait();
        return std::function<void()>();
    });
    // The count is not reset for this test, so the later checks are made against its value now.
    const int64_t refusals = uip::beepCount();
    bar().recordButton()->performClick(); // pressed before the bar heard of the command
    ASSERT_TRUE(processEventsUntil([&] { return uip::beepCount() == refusals + 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return !bar().recordButton()->isEnabled(); }));
    EXPECT_FALSE(isEnabled("record:"));
    EXPECT_EQ(document->transportState(), TransportState::Idle);

    release.set_value();
    ASSERT_TRUE(processEventsUntil([&] { return bar().recordButton()->isEnabled(); }));
    EXPECT_TRUE(isEnabled("record:"));
    // Still empty after the queue has run dry: the refused press did not come back later as an
    // error.
    EXPECT_TRUE(errors->codes.empty());

    startRecording();
    EXPECT_TRUE(isEnabled("record:"));
    EXPECT_TRUE(bar().recordButton()->isEnabled());
    // This press pauses the recording, after which the document reports Idle. The beep count that
    // stays the same shows that the press was accepted.
    bar().recordButton()->performClick();
    ASSERT_TRUE(processEventsUntil([&] { return document->transportState() == TransportState::Idle; }));
    EXPECT_EQ(uip::beepCount(), refusals + 1);
}

TEST_F(TransportTest, TheMenusPlayItemPlaysThenPausesThenPlaysAgain) {
    open(documentWithTone(44100));
    // Set up with the tag and action of the menu bar's item and with the controller as its target,
    // so a trigger takes the menu's way and not a direct call.
    QAction item(QStringLiteral("Play"));
    uip::setMenuItemTag(&item, MainMenu::kPlayItemTag);
    uip::setMenuItemAction(&item, "play:", controller.get());

    item.trigger();
    ASSERT_TRUE(processEventsUntil([&] { return bar().transportState() == ZBTransportView::kStatePlaying; }));
    // Validation replaces "play:" with "pause:" in the item, which is why the second trigger
    // pauses playback.
    uip::validateMenuItem(&item);
    EXPECT_EQ(item.text(), "Pause Playback");
    item.trigger();
    ASSERT_TRUE(processEventsUntil([&] { return bar().transportState() == ZBTransportView::kStateIdle; }));
    EXPECT_EQ(document->transportState(), TransportState::Idle);
    // The swap has to be undone as well: an item left with "pause:" would not start playback on
    // the third trigger.
    uip::validateMenuItem(&item);
    EXPECT_EQ(item.text(), "Play");
    item.trigger();
    EXPECT_TRUE(processEventsUntil([&] { return document->transportState() == TransportState::Playing; }));
}

TEST_F(TransportTest, ExactlyTheItemOfTheCurrentSpeedIsCheckedAndUnknownTagsBeep) {
    open(documentWithTone(4410));
    std::vector<std::unique_ptr<QAction>> items;
    // Tags 0 and 9 are built along with the others, so that tags without a speed take part in the
    // checks too.
    for (int64_t tag = 0; tag <= 9; ++tag) {
        items.push_back(std::make_unique<QAction>(QString::number(tag)));
        uip::setMenuItemTag(items.back().get(), tag);
        uip::setMenuItemAction(items.back().get(), "changePlaybackSpeed:", controller.get());
    }
    // Validation refreshes the check mark before it is read. An item that is not enabled is left
    // out, even if it should carry a mark.
    const auto checkedTags = [&] {
        std::vector<int64_t> tags;
        for (auto& item : items)
            if (uip::validateMenuItem(item.get()) && item->isChecked())
                tags.push_back(uip::menuItemTag(item.get()));
        return tags;
    };
    // A new document stands at the speed of tag 5. Choosing tag 6 sets the rate to 1.3 and has to
    // move the mark, not add a second one.
    EXPECT_EQ(checkedTags(), (std::vector<int64_t>{5}));

    items[6]->trigger();
    EXPECT_FLOAT_EQ(document->playbackRate(), 1.3f);
    EXPECT_EQ(checkedTags(), (std::vector<int64_t>{6}));
    EXPECT_FALSE(uip::validateMenuItem(items[0].get()));
    EXPECT_FALSE(uip::validateMenuItem(items[9].get()));

    // Sent anyway, or by a sender without a tag: a beep, and the rate stays.
    for (QObject* sender : {static_cast<QObject*>(items[0].get()), static_cast<QObject*>(items[9].get()),
                            static_cast<QObject*>(nullptr)})
        controller->changePlaybackSpeed(sender);
    // One beep for each of the three senders, counted by the controller's own callback, since the
    // method was called directly and not through a menu item.
    EXPECT_EQ(beeps, 3);
    EXPECT_FLOAT_EQ(document->playbackRate(), 1.3f);
}

TEST_F(TransportTest, ABarMadeWhileTheDevicesAreChosenWaitsDisabledUntilTheirNotice) {
    std::promise<void> serverAnswers;
    // The choice runs on a worker and stays unfinished until the promise below is fulfilled, so
    // the bar is built while no answer is there.
    vesk::cfg::chooseDevicesMeanwhile([answered = serverAnswers.get_future().share()] { answered.wait(); });
    open(documentWithTone(4410)); // without waiting for the sound server
    EXPECT_FALSE(bar().playButton()->isEnabled());
    EXPECT_FALSE(bar().recordButton()->isEnabled());
    serverAnswers.set_value();
    // The choice has to be complete before the notice goes out, since the bar looks at the
    // configured devices when it hears the notice.
    vesk::cfg::waitForDeviceChoices();
    foundation::NotificationCenter::defaultCenter().post(
        ZBDeviceSelectorController::kDevicesDidChangeNotification);
    EXPECT_TRUE(bar().playButton()->isEnabled());
    EXPECT_TRUE(bar().recordButton()->isEnabled());
}

// Opening a sound file reads it into the new document on a worker, under the read's overlay; the
// reader here waits behind a held command, so the Space surely comes while it is under way.
class TransportOpeningReadTest : public TransportTest {
protected:
    // The good file holds 44100 frames and the bad one only text, so reading it fails. The
    // document starts empty: there is nothing to play until a read has brought audio in.
    void SetUp() override {
        writeWave(folder / "a.wav", 44100);
        testsupport::TempDir::writeAll(folder / "bad.wav", "RIFF, but no sound");
        open(documentWithTone(0));
    }
    // Lets the held command go before the project is shut down, also when the test ended early;
    // otherwise the worker would still be waiting on it.
    void TearDown() override {
        release();
        TransportTest::TearDown();
    }
    // Both the tests and TearDown call this. A promise throws when its value is set a second time,
    // so the flag lets only the first call through.
    void release() {
        if (!released) held.set_value();
        released = true;
    }
    // Commands run in their order, so the import cannot start before release. Call it once in a
    // test at most: get_future throws when it is asked again on the same promise.
    void readInBehindAHeldCommand(const std::string& name) {
        project->enqueueLongCommand([held = held.get_future().share()](MorvaProject::RevisionID) {
            held.wait();
            return std::function<void()>();
        });
        project->importFile(vesk::Path(folder / name), false);
    }
    // Space, as the menu bar's Play item takes it: validated when triggered, refused with a beep.
    void pressSpace() {
        // Built anew for each press, so no action swapped in by an earlier validation is left on
        // it.
        QAction item(QStringLiteral("Play"));
        uip::setMenuItemTag(&item, MainMenu::kPlayItemTag);
        uip::setMenuItemAction(&item, "play:", controller.get());
        item.trigger();
    }

    testsupport::TempDir folder;
    std::promise<void> held;
    bool released = false;
};

TEST_F(TransportOpeningReadTest, ASpacePressedWhileTheFileIsReadInPlaysOnceItsAudioIsThere) {
    readInBehindAHeldCommand("a.wav");
    // With this lock Play is normally refused, as the "locked" row of the table has it. The read
    // under way is what makes the difference here.
    project->userInterfaceLocked = true; // the read's overlay
    const int64_t refusals = uip::beepCount();
    pressSpace();
    // Gives a playback started too early the chance to show. At this point the press may neither
    // beep nor start anything.
    settle();
    EXPECT_EQ(uip::beepCount(), refusals);
    EXPECT_EQ(document->transportState(), TransportState::Idle);

    release();
    ASSERT_TRUE(processEventsUntil([&] { return document->transportState() == TransportState::Playing; }));
    // Shows that playback started with the audio of the read in place and not on the empty
    // document.
    EXPECT_EQ(document->lengthInFrames(project->activeRevisionID()), 44100);
    EXPECT_EQ(beeps, 0);
}

TEST_F(TransportOpeningReadTest, AFailedReadDropsTheKeptPlayForGood) {
    readInBehindAHeldCommand("bad.wav");
    pressSpace();
    release();
    ASSERT_TRUE(processEventsUntil([&] { return !project->isRunningLongCommand(); }));
    // The end of the command alone is not enough: a play kept by mistake could start only in the
    // events that follow, and the check for Idle would pass too soon.
    settle();
    EXPECT_EQ(document->transportState(), TransportState::Idle);
    // A later read brings audio: nobody asked to play it.
    project->importFile(vesk::Path(folder / "a.wav"), false);
    ASSERT_TRUE(processEventsUntil([&] { return !project->isRunningLongCommand(); }));
    settle();
    // Makes sure that the second read did bring audio in; without it the Idle state below would
    // prove nothing.
    ASSERT_EQ(document->lengthInFrames(project->activeRevisionID()), 44100);
    EXPECT_EQ(document->transportState(), TransportState::Idle);
}

TEST_F(TransportOpeningReadTest, WithoutAnOutputDeviceTheSpaceIsRefusedAtOnce) {
    vesk::cfg::g_syscfg.outputAudioDeviceID = vesk::devices::kNoAudioDevice;
    readInBehindAHeldCommand("a.wav");
    const int64_t refusals = uip::beepCount();
    pressSpace();
    // Checked before the event loop runs and while the read is still held, so the beep can only
    // come from the press itself.
    EXPECT_EQ(uip::beepCount(), refusals + 1);
    release();
    ASSERT_TRUE(processEventsUntil([&] { return !project->isRunningLongCommand(); }));
    // The refused press must not have been kept as well, so the read's last events are run before
    // the state is checked.
    settle();
    EXPECT_EQ(document->transportState(), TransportState::Idle);
}

// Start-up chooses the devices on a worker; the window may take a Space, a Play Selection or a
// Record before they are known.
struct DeviceChoiceCase {
    const char* name;
    const char* action;
    // What the choice left: the device made; none, though the card has it (its sound server
    // answered only after the choice had asked); or none on a card without devices.
    enum Choice { Made, MissedTheServer, NoDevices } choice;
    TransportState started; // unless the card has no devices
};

// The last column is the state awaited once the notice has come. For the rows without devices the
// test takes its other branch and checks for Idle directly.
const DeviceChoiceCase kDeviceChoiceCases[] = {
    {"PlayMade", "play:", DeviceChoiceCase::Made, TransportState::Playing},
    {"PlayAfterAMissedServer", "play:", DeviceChoiceCase::MissedTheServer, TransportState::Playing},
    {"PlayWithoutDevices", "play:", DeviceChoiceCase::NoDevices, TransportState::Idle},
    {"PlaySelectionMade", "playSelection:", DeviceChoiceCase::Made, TransportState::Playing},
    {"PlaySelectionWithoutDevices", "playSelection:", DeviceChoiceCase::NoDevices, TransportState::Idle},
    {"RecordMade", "record:", DeviceChoiceCase::Made, TransportState::Recording},
    {"RecordAfterAMissedServer", "record:", DeviceChoiceCase::MissedTheServer, TransportState::Recording},
    {"RecordWithoutDevices", "record:", DeviceChoiceCase::NoDevices, TransportState::Idle},
};

// Runs each row on a fixture of its own, so the devices removed from the card in one row are there
// again in the next.
class TransportDeviceChoice : public TransportTest, public ::testing::WithParamInterface<DeviceChoiceCase> {};

// Kept until the choice's notice, then run; a device the choice left missing is asked for again,
// and only a machine without one is told, in words, never with a bare beep.
TEST_P(TransportDeviceChoice, ACommandAskedMeanwhileWaitsForTheNoticeThenRunsOrSaysWhyNot) {
    const DeviceChoiceCase& c = GetParam();
    // Keeps the descriptions and not the codes, since this test is about the words the user is
    // told.
    struct Errors : MorvaProjectEventListener {
        void projectDidBeginRecording(ProjectRef) override {}
        void projectDidPostError(ProjectRef, pxo::Error error) override { told.push_back(error.description); }
        std::vector<std::string> told;
    };
    auto errors = std::make_shared<Errors>();
    std::promise<void> serverAnswers;
    // Bounded, so a command or validation that waited for the choice shows as a failure instead
    // of a hang.
    vesk::cfg::chooseDevicesMeanwhile([answered = serverAnswers.get_future().share(), c, this] {
        (void)answered.wait_for(dispatch::kStateWaitLimit);
        // The three outcomes part here. Made leaves the configuration alone, MissedTheServer
        // clears just the two configured ids, so that asking the card again finds its devices, and
        // NoDevices empties the card as well, so that asking again finds none.
        if (c.choice == DeviceChoiceCase::Made) return;
        if (c.choice == DeviceChoiceCase::NoDevices) card.backend->setDevices({});
        vesk::cfg::g_syscfg.outputAudioDeviceID = vesk::devices::kNoAudioDevice;
        vesk::cfg::g_syscfg.inputAudioDeviceID = vesk::devices::kNoAudioDevice;
    });
    open(documentWithTone(44100));
    project->registerListener(errors);
    // Needed by "playSelection:", which is enabled only with a selection; the other commands are
    // run with it too.
    project->selectRange(vesk::Range(10, 100));
    // While the choice is under way it is not yet known whether a device exists, and validation
    // has to say yes for the command to be asked at all.
    EXPECT_TRUE(isEnabled(c.action));
    ASSERT_TRUE(uip::sendAction(c.action, controller.get(), nullptr));
    // Still under way after both the validation and the command, which shows that neither of them
    // waited for its end.
    EXPECT_TRUE(vesk::cfg::deviceChoiceUnderWay());
    EXPECT_EQ(document->transportState(), TransportState::Idle);

    serverAnswers.set_value();
    vesk::cfg::waitForDeviceChoices();
    foundation::NotificationCenter::defaultCenter().post(
        ZBDeviceSelectorController::kDevicesDidChangeNotification);
    if (c.choice != DeviceChoiceCase::NoDevices) {
        EXPECT_TRUE(processEventsUntil([&] { return document->transportState() == c.started; }));
        EXPECT_TRUE(errors->told.empty());
    } else {
        ASSERT_TRUE(processEventsUntil([&] { return !errors->told.empty(); }));
        // Recording lacks an input and playing an output. The words are looked for inside the
        // description, so the text around them may differ.
        const std::string missing =
            std::string(c.action) == "record:" ? "No audio input device" : "No audio output device";
        EXPECT_NE(errors->told.front().find(missing), std::string::npos) << errors->told.front();
        EXPECT_EQ(document->transportState(), TransportState::Idle);
    }
    EXPECT_EQ(beeps, 0);
}

// The row names become test names unchanged, so they have to consist of letters and digits and
// differ from each other.
INSTANTIATE_TEST_SUITE_P(Commands, TransportDeviceChoice, ::testing::ValuesIn(kDeviceChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, BarStateTableStylesTheButtons) {
    open(documentWithTone(4410));
    ZBTransportView& view = bar();
    // Stop is turned off and Loop on before the rows run, so a state change that touched either
    // would show in the checks at the end of each row.
    view.stopButton()->setEnabled(false);
    view.loopButton()->setOn(true);
    struct Row {
        int32_t state;
        bool recordOn, playOn, recordEnabled, playEnabled, movesEnabled;
    };
    // State 2 is playing: Play is lit, Record is off and the four moves are on. State 3 is
    // recording: Record is lit, and Play and the moves are off. Idle comes last on purpose, as it
    // then has to undo what recording disabled.
    for (const Row& row : {Row{2, false, true, false, true, true}, Row{3, true, false, true, false, false},
                           Row{0, false, false, true, true, true}}) {
        view.setTransportState(row.state);
        SCOPED_TRACE(row.state);
        EXPECT_EQ(view.transportState(), row.state);
        EXPECT_EQ(view.recordButton()->isOn(), row.recordOn);
        EXPECT_EQ(view.playButton()->isOn(), row.playOn);
        EXPECT_EQ(view.recordButton()->isEnabled(), row.recordEnabled);
        EXPECT_EQ(view.playButton()->isEnabled(), row.playEnabled);
        for (auto* button : {view.prevButton(), view.nextButton(), view.beginButton(), view.endButton()})
            EXPECT_EQ(button->isEnabled(), row.movesEnabled);
        EXPECT_TRUE(view.pauseButton()->isEnabled());
        // The state never touches stop and loop.
        EXPECT_FALSE(view.stopButton()->isEnabled());
        EXPECT_TRUE(view.loopButton()->isOn());
    }
    // Playing, then an unknown state: stored, nothing restyled.
    view.setTransportState(2);
    view.setTransportState(7);
    EXPECT_EQ(view.transportState(), 7);
    EXPECT_TRUE(view.playButton()->isOn());
    EXPECT_FALSE(view.recordButton()->isEnabled());

    // Without devices neither play nor record is enabled when idle.
    vesk::cfg::g_syscfg.outputAudioDeviceID = vesk::devices::kNoAudioDevice;
    vesk::cfg::g_syscfg.inputAudioDeviceID = vesk::devices::kNoAudioDevice;
    // Set again after the devices are gone, so that the bar is styled with the changed
    // configuration.
    view.setTransportState(0);
    EXPECT_FALSE(view.playButton()->isEnabled());
    EXPECT_FALSE(view.recordButton()->isEnabled());
}

TEST_F(TransportTest, UnlockWhilePlayingRestoresThePlayingBar) {
    open(documentWithTone(44100));
    startPlaying();
    controller->lockUserInterface();
    for (auto* button : bar().buttonsInBarOrder())
        EXPECT_FALSE(button->isEnabled());
    // Unlocking has to return to the state the transport is in and not to an idle bar: Play stays
    // lit, and Record stays off although the other buttons come on.
    controller->unlockUserInterface();
    for (auto* button : {bar().prevButton(), bar().nextButton(), bar().beginButton(), bar().endButton(),
                         bar().stopButton(), bar().loopButton(), bar().pauseButton()})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(bar().recordButton()->isEnabled());
    EXPECT_TRUE(bar().playButton()->isOn());
    EXPECT_TRUE(bar().playButton()->isEnabled());
}

TEST_F(TransportTest, AnEmptyDocumentKeepsPlayDisabledThroughLockAndUnlock) {
    open(documentWithTone(0));
    EXPECT_FALSE(bar().playButton()->isEnabled());
    controller->lockUserInterface();
    // Play needs audio as well as a device, so unlocking must not enable every button alike.
    // Record needs no audio and does come back.
    controller->unlockUserInterface();
    EXPECT_FALSE(bar().playButton()->isEnabled());
    EXPECT_TRUE(bar().recordButton()->isEnabled());
    // Recording into it gives it audio, and Play comes on with the new revision.
    startRecording();
    // The virtual card moves only when it is stepped. Without this the recording would have no
    // frames, and the wait for a length above zero would fail.
    card.backend->step(4410);
    (void)document->stop();
    ASSERT_TRUE(processEventsUntil([&] { return bar().transportState() == ZBTransportView::kStateIdle; }));
    // The bar may be idle before the recorded revision has become the active one, so the length is
    // awaited separately. Only then can settle bring the bar the news.
    ASSERT_TRUE(
        processEventsUntil([&] { return document->lengthInFrames(project->activeRevisionID()) > 0; }));
    settle();
    EXPECT_TRUE(bar().playButton()->isEnabled());
}

TEST_F(TransportTest, ButtonsSendTheirActionsAndTheGridMovesGoToTheWaveform) {
    open(documentWithTone(44100));
    // Takes the actions that the transport controller does not handle itself, and notes their
    // names in the order they arrive.
    FakeWaveformResponder waveform;
    uip::setApplicationResponder(&waveform);
    bar().nextButton()->performClick();
    bar().prevButton()->performClick();
    bar().loopButton()->performClick();
    settle();
    // Just the two moves arrive here, in the order of the clicks. The loop click does not get this
    // far and shows in the document and on its button.
    EXPECT_EQ(waveform.received, (std::vector<std::string>{"next:", "previous:"}));
    EXPECT_TRUE(document->looping());
    EXPECT_TRUE(bar().loopButton()->isOn());

    bar().playButton()->performClick();
    ASSERT_TRUE(processEventsUntil([&] { return document->transportState() == TransportState::Playing; }));
    bar().stopButton()->performClick();
    ASSERT_TRUE(processEventsUntil([&] { return document->transportState() == TransportState::Idle; }));
    // The responder is local to the test, so it is taken off before it is destroyed.
    uip::setApplicationResponder(nullptr);
}

TEST_F(TransportTest, AfterARecordingTheWaveformIsAskedToShowTheSelection) {
    open(documentWithTone(4410));
    FakeWaveformResponder waveform;
    uip::setApplicationResponder(&waveform);
    startRecording();
    // Gives the recording some audio before it is stopped, as the card does not advance by itself.
    card.backend->step(2048);
    (void)document->stop();
    ASSERT_TRUE(processEventsUntil([&] { return !waveform.received.empty(); }));
    // The whole list is compared, so a second request or any other action sent along with it would
    // fail here.
    EXPECT_EQ(waveform.received, (std::vector<std::string>{"scrollToSelectionVisibleIfNotVisibleAlready:"}));
    uip::setApplicationResponder(nullptr);
}

TEST_F(TransportTest, ButtonsTouchAndAreCentredInTheBar) {
    open(documentWithTone(4410));
    const auto buttons = bar().buttonsInBarOrder();
    const QRectF bounds = bar().bounds();
    // All the buttons together are 378 wide, so the first begins 189 to the left of the middle: in
    // a bar 600 wide that would be at 111.
    EXPECT_DOUBLE_EQ(buttons.front()->frame().left(), bounds.width() / 2 - 378.0 / 2);
    for (size_t i = 1; i < buttons.size(); ++i)
        EXPECT_DOUBLE_EQ(buttons[i]->frame().left(), buttons[i - 1]->frame().right());
    EXPECT_DOUBLE_EQ(buttons.front()->frame().center().y(), bounds.height() / 2);
    // Listed from left to right, so comparing the tips also fixes the order of the buttons.
    const std::vector<QString> tips{"Stop",      "Play",         "Toggle Loop", "Pause", "Jump to begin",
                                    "Jump back", "Jump forward", "Jump to end", "Record"};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->toolTip(), tips[i]);
        EXPECT_FALSE(buttons[i]->icon().isNull()) << tips[i].toStdString();
    }
    // The two ends of the row have no neighbour: the first button is open on its left side, and
    // the last is open on its right side and draws no divider.
    EXPECT_FALSE(buttons.front()->closedLeft());
    EXPECT_FALSE(buttons.back()->closedRight());
    EXPECT_FALSE(buttons.back()->drawsDivider());
}

TEST_F(TransportTest, TheBarShowsTheButtonThatIsOnInBlueAndDisabledButtonsPaleInEachState) {
    // Put on the test clock before the bar is made, so that its colour fades move only when the
    // test advances them.
    uip::Animator& animator = testAnimator();
    open(documentWithTone(4410));
    // The darkest ink of each button's icon, enabled or not, over every picture.
    int darkestDisabled = 255, palestEnabled = 0;
    // Renders the bar once, saves the picture, and measures each button in it for two things: how
    // much of it is blue, and how dark its darkest pixel is.
    const auto expectPicture = [&](const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = renderedWidget(bar());
        uitest::saveSnapshot(image, QStringLiteral("transport-bar-%1").arg(name));
        for (NRUITransportButton* button : bar().buttonsInBarOrder()) {
            const QRectF area = areaYUp(bar(), *button);
            int blue = 0, darkest = 255;
            // The picture has two pixels for each unit of the view, hence the factor 2 on position
            // and size.
            const QRect pixels(static_cast<int>(2 * area.left()), static_cast<int>(2 * area.top()),
                               static_cast<int>(2 * area.width()), static_cast<int>(2 * area.height()));
            // Leaves out a margin of 4 pixels on each side, so a divider or a neighbour's colour
            // at the edge is not measured.
            for (int x = pixels.left() + 4; x < pixels.right() - 4; ++x) {
                for (int y = pixels.top() + 4; y < pixels.bottom() - 4; ++y) {
                    const QColor c = uitest::pixelYUp(image, x, y);
                    // The comparison adds one for each pixel whose blue exceeds its red by more
                    // than 80, which a grey or white pixel cannot do.
                    blue += c.blue() > c.red() + 80;
                    darkest = std::min(darkest, c.lightness());
                }
            }
            // More than a third of the area has to be blue for a button to count as lit. With 80
            // by 60 pixels that takes more than 1600 of the 4800; the margin is left out of the
            // count but not of the area.
            EXPECT_EQ(blue > pixels.width() * pixels.height() / 3, button->isOn())
                << button->toolTip().toStdString();
            // The on button's icon is white on blue, the record button's a red dot in every state.
            if (button->isOn() || button == bar().recordButton()) continue;
            if (button->isEnabled())
                palestEnabled = std::max(palestEnabled, darkest);
            else
                darkestDisabled = std::min(darkestDisabled, darkest);
        }
    };
    for (const auto& [state, name] : {std::pair{0, "idle"}, {2, "playing"}, {3, "recording"}}) {
        bar().setTransportState(state);
        animator.advance(1000); // the buttons' colour fades
        expectPicture(name);
    }
    // Back to idle before the lock, so that no lit button drops out of the measuring in the last
    // picture.
    bar().setTransportState(0);
    controller->lockUserInterface();
    animator.advance(1000);
    for (NRUITransportButton* button : bar().buttonsInBarOrder())
        EXPECT_FALSE(button->isEnabled());
    expectPicture("locked");
    // The palest enabled icon and the darkest disabled one are the closest pair over all the
    // pictures, so this one comparison covers every other pair. At least 21 steps of lightness
    // have to lie between them.
    EXPECT_LT(palestEnabled + 20, darkestDisabled) << "disabled icons are paler than every enabled one";
    // The animator is shared, so the tests that follow need it back on real time.
    animator.useTestClock(false);
}
