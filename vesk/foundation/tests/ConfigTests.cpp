/*
 * Checks how audio devices are chosen at start-up and afterwards, through a fake factory whose ids
 * open, fail or fail once as each test asks. A choice goes from vesk::cfg to the installed
 * factory, and its result shows in three places: the stored id, the has-device flag and the
 * g_inputDevice or g_outputDevice global. A failed choice leaves all three saying none. Choices
 * can also run on a worker, and then the id getters wait for the queued ones to end.
 */
#include "platform/dispatch/Dispatch.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/Config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

// The real devices live in the device layer; these stand-ins only tell instances apart.
namespace vesk {
class PlaybackDevice {
public:
    devices::AudioDeviceID id;
};
class RecordingDevice {
public:
    devices::AudioDeviceID id;
};
} // namespace vesk

namespace {

using vesk::devices::AudioDeviceID;
using vesk::devices::kNoAudioDevice;

// Devices whose ids are in `working` open; `failOnce` ids fail on their first attempt only.
class FakeFactory : public vesk::devices::DeviceFactory {
public:
    AudioDeviceID defaultInput = 3, defaultOutput = 4;
    std::set<AudioDeviceID> working{3, 4};
    std::set<AudioDeviceID> failOnce;
    int inputAttempts = 0, outputAttempts = 0;

    AudioDeviceID defaultInputDeviceID() override { return defaultInput; }
    AudioDeviceID defaultOutputDeviceID() override { return defaultOutput; }
    Result<std::shared_ptr<vesk::RecordingDevice>> makeInputDevice(AudioDeviceID id,
                                                                   const vesk::AudioFormat& f) override {
        ++inputAttempts;
        if (!opens(id, f)) return PXO_ERROR(21, "input device did not open");
        return std::make_shared<vesk::RecordingDevice>(vesk::RecordingDevice{id});
    }
    Result<std::shared_ptr<vesk::PlaybackDevice>> makeOutputDevice(AudioDeviceID id,
                                                                   const vesk::AudioFormat& f) override {
        ++outputAttempts;
        if (!opens(id, f)) return PXO_ERROR(22, "output device did not open");
        return std::make_shared<vesk::PlaybackDevice>(vesk::PlaybackDevice{id});
    }

private:
    // Both directions open through here, so an id in `working` or `failOnce` serves input and
    // output alike.
    bool opens(AudioDeviceID id, const vesk::AudioFormat& format) {
        EXPECT_EQ(format, vesk::formats::k44Khz32BitStereo);
        // erase returns how many ids it removed: the first attempt gives 1 and uses the failure
        // up, the second gives 0 and falls through to `working`. An id meant to open on its second
        // attempt must be in both sets.
        if (failOnce.erase(id)) return false;
        return working.count(id) > 0;
    }
};

// gtest makes a new fixture for each test, so the attempt counts and id sets start afresh. The
// installed factory and the device globals outlive a fixture, which is why TearDown clears them.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { vesk::devices::setDeviceFactory(factory); }
    void TearDown() override {
        vesk::devices::setDeviceFactory(nullptr);
        vesk::devices::g_inputDevice.reset();
        vesk::devices::g_outputDevice.reset();
    }
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
};

} // namespace

TEST_F(ConfigTest, InitWithWorkingDevicesStoresTheEngineDefaults) {
    // Emptied first, so the cache checked at the end can only be one that init made.
    vesk::g_AUCache.reset();
    pxo::Error error;
    ASSERT_TRUE(vesk::cfg::init(error));
    EXPECT_EQ(vesk::cfg::waveDocumentFileExtensions(), std::vector<vesk::Path>{vesk::Path("rix2")});
    EXPECT_EQ(vesk::cfg::waveDocumentHumanReadableName(), "Vesk Audio File Version 2 (.rix2)");
    EXPECT_EQ(vesk::cfg::multiTrackProjectFileExtension(), vesk::Path("zolp"));
    EXPECT_EQ(vesk::cfg::multiTrackProjectHumanReadableName(), "Vesk Multi Track Project (.zolp)");
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), 3u);
    EXPECT_EQ(vesk::cfg::outputAudioDeviceID(), 4u);
    EXPECT_TRUE(vesk::cfg::hasInputAudioDevice());
    EXPECT_TRUE(vesk::cfg::hasOutputAudioDevice());
    ASSERT_TRUE(vesk::devices::g_inputDevice);
    EXPECT_EQ(vesk::devices::g_outputDevice->id, 4u);
    ASSERT_TRUE(vesk::g_AUCache);
    EXPECT_TRUE(vesk::g_AUCache->entries().empty());
    EXPECT_EQ(vesk::g_AUCache->nextUID(), 1);
}

TEST_F(ConfigTest, InitWhenNoDeviceOpensRecordsNoneAndStillSucceeds) {
    factory->working.clear();
    factory->defaultInput = 7;
    pxo::Error error;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(vesk::cfg::init(error));
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("couldn't create input device with id 7"), std::string::npos) << written;
    EXPECT_NE(written.find("couldn't create output device with id 4"), std::string::npos) << written;
    // Both directions failed into one error object, input with 21 and output with 22; the caller
    // is left with the output's.
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), kNoAudioDevice);
    EXPECT_FALSE(vesk::cfg::hasInputAudioDevice());
    EXPECT_FALSE(vesk::cfg::hasOutputAudioDevice());
    EXPECT_FALSE(vesk::devices::g_inputDevice);
    EXPECT_FALSE(vesk::devices::g_outputDevice);
    EXPECT_TRUE(vesk::g_AUCache);
}

TEST_F(ConfigTest, NullFactoryReportsNoDeviceCleanly) {
    vesk::devices::setDeviceFactory(nullptr);
    pxo::Error error;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(vesk::cfg::init(error));
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(vesk::cfg::hasInputAudioDevice());
    EXPECT_FALSE(vesk::cfg::hasOutputAudioDevice());
    EXPECT_NE(error.description.find("No audio output device"), std::string::npos);
    // Asking for the system default again when there is none is the current choice: nothing to do.
    pxo::Error again;
    EXPECT_TRUE(vesk::cfg::setOutputAudioDevice(vesk::devices::defaultOutputDeviceID(), again));
    EXPECT_TRUE(vesk::cfg::setInputAudioDevice(vesk::devices::defaultInputDeviceID(), again));
    EXPECT_EQ(again.code, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(vesk::devices::outputDevice());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("g_outputDevice is nullptr!!!!"),
              std::string::npos);
}

TEST_F(ConfigTest, DevicesChosenMeanwhileAreChosenInOrderBeforeAnyoneSeesThem) {
    // TearDown clears the device globals but not what vesk::cfg stored, so the test resets that
    // itself.
    vesk::cfg::resetToDefaults();
    factory->working.insert(9);
    std::promise<void> serverAnswers;
    // The first choice blocks on the promise, as one asking a slow server would. A shared_future
    // can be copied, and the lambda with it; a plain future would make it move-only.
    vesk::cfg::chooseDevicesMeanwhile([answered = serverAnswers.get_future().share()] {
        answered.wait();
        pxo::Error error;
        EXPECT_TRUE(vesk::cfg::chooseDefaultDevices(error));
    });
    // The user's stored choice comes after the defaults, and sets its device without waiting for itself.
    vesk::cfg::chooseDevicesMeanwhile([] {
        pxo::Error error;
        EXPECT_TRUE(vesk::cfg::setOutputAudioDevice(9, error));
    });
    // The getter runs on its own thread because it must block: the 50 ms wait has to time out
    // while the first choice is held. After set_value the defaults give 4, the queued choice then
    // gives 9, and the getter returns only that last id.
    auto output = std::async(std::launch::async, [] { return vesk::cfg::outputAudioDeviceID(); });
    EXPECT_EQ(output.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    serverAnswers.set_value();
    EXPECT_EQ(output.get(), 9u);
    EXPECT_TRUE(vesk::cfg::hasInputAudioDevice());
    EXPECT_EQ(vesk::devices::g_outputDevice->id, 9u);
}

// A choice's end is told on the main queue once its own work is done, while a choice queued behind
// it still asks its server: the first is told at once, and sees the second still under way.
TEST_F(ConfigTest, AChoicesEndIsToldOnceItIsOverWithoutWaitingForTheChoiceBehindIt) {
    vesk::cfg::resetToDefaults();
    factory->working.insert(9);
    std::promise<void> secondAnswers;
    std::vector<std::string> told;
    vesk::cfg::chooseDevicesMeanwhile(
        [] {
            pxo::Error error;
            EXPECT_TRUE(vesk::cfg::setOutputAudioDevice(9, error));
        },
        [&] { told.push_back(vesk::cfg::deviceChoiceUnderWay() ? "first, another under way" : "first"); });
    vesk::cfg::chooseDevicesMeanwhile(
        [answered = secondAnswers.get_future().share()] { answered.wait(); },
        [&] { told.push_back(vesk::cfg::deviceChoiceUnderWay() ? "second, another under way" : "second"); });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::string>{"first, another under way"});
    // Reads the global, not outputAudioDeviceID(): the second choice is still held, and a getter
    // that waits for it would block this thread before set_value below could release it.
    EXPECT_EQ(vesk::devices::g_outputDevice->id, 9u);
    secondAnswers.set_value();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told.back(), "second");
    EXPECT_FALSE(vesk::cfg::deviceChoiceUnderWay());
}

// A factory that may wait (a sound server's) is asked on a worker: init returns while the server
// has not answered, and the readers see the defaults it answers.
TEST_F(ConfigTest, InitLeavesASlowServersDefaultsToAWorkerAndTheReadersWaitForThem) {
    struct SlowFactory : FakeFactory {
        // Must be set before init asks for the default input, since waiting on an empty
        // shared_future is undefined.
        std::shared_future<void> answers;
        bool mayWait() const override { return true; }
        AudioDeviceID defaultInputDeviceID() override {
            answers.wait();
            return FakeFactory::defaultInputDeviceID();
        }
    };
    auto slow = std::make_shared<SlowFactory>();
    std::promise<void> serverAnswers;
    slow->answers = serverAnswers.get_future().share();
    vesk::devices::setDeviceFactory(slow);
    pxo::Error error;
    ASSERT_TRUE(vesk::cfg::init(error)); // returns with the server still silent
    EXPECT_TRUE(vesk::cfg::deviceChoiceUnderWay());
    serverAnswers.set_value();
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), 3u);
    EXPECT_EQ(vesk::cfg::outputAudioDeviceID(), 4u);
    EXPECT_EQ(error.code, 0);
}

TEST_F(ConfigTest, ChoosingTheCurrentDeviceMakesNoNewOne) {
    pxo::Error error;
    ASSERT_TRUE(vesk::cfg::init(error));
    // Holding a copy keeps the first device alive, so its address cannot be reused and equal
    // pointers mean the same device.
    const auto device = vesk::devices::g_outputDevice;
    EXPECT_TRUE(vesk::cfg::setOutputAudioDevice(4, error));
    // The one attempt is init's; choosing 4 while 4 is stored never reaches the factory.
    EXPECT_EQ(factory->outputAttempts, 1);
    EXPECT_EQ(vesk::devices::g_outputDevice, device);
}

TEST_F(ConfigTest, FailedChoiceStoresNoneAndTheSameIdTriesAgain) {
    pxo::Error error;
    ASSERT_TRUE(vesk::cfg::init(error));
    factory->working.insert(9);
    factory->failOnce.insert(9);

    EXPECT_FALSE(vesk::cfg::setOutputAudioDevice(9, error));
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(vesk::cfg::outputAudioDeviceID(), kNoAudioDevice);
    EXPECT_FALSE(vesk::cfg::hasOutputAudioDevice());
    EXPECT_FALSE(vesk::devices::g_outputDevice);
    EXPECT_TRUE(vesk::devices::g_inputDevice); // the other direction is untouched

    // The failure stored none, so 9 is not the current choice and is tried again. The three
    // attempts are 4 from init, 9 failing and 9 opening.
    EXPECT_TRUE(vesk::cfg::setOutputAudioDevice(9, error));
    EXPECT_EQ(factory->outputAttempts, 3);
    EXPECT_EQ(vesk::cfg::outputAudioDeviceID(), 9u);
    EXPECT_EQ(vesk::devices::g_outputDevice->id, 9u);

    factory->failOnce.insert(3);
    // 5 is not in `working`, so it fails and drops input 3, which init had opened. Without that
    // step 3 would still be current and choosing it would ask the factory nothing; now 3 fails
    // once through failOnce and then opens.
    EXPECT_FALSE(vesk::cfg::setInputAudioDevice(5, error));
    EXPECT_EQ(error.code, 21);
    EXPECT_FALSE(vesk::cfg::hasInputAudioDevice());
    EXPECT_FALSE(vesk::cfg::setInputAudioDevice(3, error));
    EXPECT_TRUE(vesk::cfg::setInputAudioDevice(3, error));
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), 3u);
}

TEST_F(ConfigTest, ADeviceMadeAgainForTheSameIdIsNewAndAFailedInputLeavesTheOutput) {
    pxo::Error error;
    ASSERT_TRUE(vesk::devices::createOutputDevice(4, error));
    const auto first = vesk::devices::g_outputDevice;
    // createOutputDevice makes a device even for the id already open, where
    // cfg::setOutputAudioDevice keeps the old one. `first` is still held, so the new device cannot
    // land at its address.
    ASSERT_TRUE(vesk::devices::createOutputDevice(4, error));
    EXPECT_NE(vesk::devices::g_outputDevice, first);
    EXPECT_EQ(vesk::devices::g_outputDevice->id, 4u);

    ASSERT_TRUE(vesk::devices::createInputDevice(3, error));
    // 99 is not in `working`; the failed attempt also drops the input device made for 3.
    EXPECT_FALSE(vesk::devices::createInputDevice(99, error));
    EXPECT_EQ(error.code, 21);
    EXPECT_FALSE(vesk::devices::g_inputDevice);
    EXPECT_EQ(vesk::devices::outputDevice(), vesk::devices::g_outputDevice);
}
