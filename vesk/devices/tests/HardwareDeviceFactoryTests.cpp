/*
 * Exercises making the global input and output devices through the installed factory, first on a
 * virtual audio backend, then with the sound server absent. The fixture installs the factory and
 * each test its backend, since enumeration, default ids and device creation all depend on the
 * backend in place. A successful create call leaves a new, not yet running device in the global
 * pointer; a refused one leaves the pointer empty and describes the error.
 */
#include "vesk/devices/HardwareDeviceFactory.h"

#include "platform/audio/VirtualBackend.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Config.h"

#include <gtest/gtest.h>

using namespace vesk::devices;

namespace {

// The factory, the backend and both device pointers outlive a test, so teardown clears all four.
// Otherwise the next test could still hold a device made on this test's card.
class HardwareDeviceFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { setDeviceFactory(std::make_shared<HardwareDeviceFactory>()); }
    void TearDown() override {
        setDeviceFactory(nullptr);
        audio::setBackend(nullptr);
        g_inputDevice.reset();
        g_outputDevice.reset();
    }
};

} // namespace

TEST_F(HardwareDeviceFactoryTest, DefaultsAreTheCataloguesAndDevicesAreMadeInitialisedNeverStarted) {
    auto backend = std::make_shared<audio::VirtualBackend>();
    backend->setDevices({audio::VirtualBackend::simpleDevice("mic", 1, 0),
                         audio::VirtualBackend::simpleDevice("speakers", 0, 2)});
    audio::setBackend(backend);
    EXPECT_EQ(defaultInputDeviceID(), inputDeviceInfoForDeviceUID("mic").deviceID);
    EXPECT_EQ(defaultOutputDeviceID(), outputDeviceInfoForDeviceUID("speakers").deviceID);

    {
        pxo::Error error;
        ASSERT_TRUE(createInputDevice(defaultInputDeviceID(), error));
        // Holding a copy keeps the first device alive, so the second cannot be given the same
        // address and the comparison below tells two objects apart.
        const auto first = g_inputDevice;
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->isRunning()); // no capture stream is open
        EXPECT_EQ(first->deviceDescription().format, vesk::formats::k44Khz32BitStereo);
        ASSERT_TRUE(createInputDevice(defaultInputDeviceID(), error));
        EXPECT_NE(g_inputDevice, first);
        // A refused request also lets go of the device made just above: the pointer is expected to
        // be empty afterwards, not to keep its last good value.
        EXPECT_FALSE(createInputDevice(kNoAudioDevice, error));
        EXPECT_EQ(error.description, "No audio input device is available.");
        EXPECT_FALSE(createInputDevice(4242, error)); // an id no present device has
        EXPECT_EQ(error.description, "No audio input device is available.");
        EXPECT_FALSE(g_inputDevice);
    }

    pxo::Error error;
    ASSERT_TRUE(createOutputDevice(defaultOutputDeviceID(), error));
    const auto first = g_outputDevice;
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isRunning()); // initialised, never started
    EXPECT_EQ(first->deviceDescription().inputFormat, vesk::formats::k44Khz32BitStereo);
    ASSERT_TRUE(createOutputDevice(defaultOutputDeviceID(), error));
    EXPECT_NE(g_outputDevice, first); // the same id again makes a new device

    EXPECT_FALSE(createOutputDevice(kNoAudioDevice, error));
    EXPECT_EQ(error.description, "No audio output device is available.");
    EXPECT_FALSE(createOutputDevice(4242, error));
    EXPECT_EQ(error.description, "No audio output device is available.");
    EXPECT_FALSE(g_outputDevice);
}

TEST_F(HardwareDeviceFactoryTest, StartsWithoutASoundServer) {
    morva::test::ScopedAbsentSoundServer absent;
    audio::setBackend(nullptr); // the sound server's backend, made afresh
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(enumerateOutputDevices().empty());
    EXPECT_TRUE(enumerateInputDevices().empty());
    EXPECT_EQ(defaultOutputDeviceID(), kNoAudioDevice);
    EXPECT_EQ(defaultInputDeviceID(), kNoAudioDevice);

    pxo::Error error;
    // Having no device does not make init fail; the problem is told on stderr and the ids read as
    // kNoAudioDevice.
    EXPECT_TRUE(vesk::cfg::init(error));
    // Asked of the server on a worker, which the readers wait for.
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), kNoAudioDevice);
    // Taken after the input id has been read, because that read waits for the worker, whose
    // messages are then part of the text.
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("couldn't create output device"), std::string::npos) << written;
    EXPECT_EQ(vesk::cfg::outputAudioDeviceID(), kNoAudioDevice);
    EXPECT_NE(written.find("list of devices cannot be read: The sound server cannot be reached."),
              std::string::npos)
        << written;
}
