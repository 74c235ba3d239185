#include "vesk/devices/HardwareDeviceFactory.h"

#include "platform/audio/VirtualBackend.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/foundation/Config.h"

#include <gtest/gtest.h>

using namespace vesk::devices;

namespace {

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

TEST_F(HardwareDeviceFactoryTest, DefaultsAreTheCataloguesAndNoDeviceIsMadeYet) {
    auto backend = std::make_shared<audio::VirtualBackend>();
    backend->setDevices({audio::VirtualBackend::simpleDevice("mic", 1, 0),
                         audio::VirtualBackend::simpleDevice("speakers", 0, 2)});
    audio::setBackend(backend);
    EXPECT_EQ(defaultInputDeviceID(), inputDeviceInfoForDeviceUID("mic").deviceID);
    EXPECT_EQ(defaultOutputDeviceID(), outputDeviceInfoForDeviceUID("speakers").deviceID);

    for (AudioDeviceID id : {defaultOutputDeviceID(), kNoAudioDevice, AudioDeviceID(4242)}) {
        pxo::Error error;
        EXPECT_FALSE(createOutputDevice(id, error));
        EXPECT_EQ(error.description, "No audio output device is available.");
        EXPECT_FALSE(createInputDevice(id, error));
        EXPECT_EQ(error.description, "No audio input device is available.");
    }
    EXPECT_FALSE(g_outputDevice);
    EXPECT_FALSE(g_inputDevice);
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
    EXPECT_TRUE(vesk::cfg::init(error));
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.description, "No audio output device is available.");
    EXPECT_EQ(vesk::cfg::inputAudioDeviceID(), kNoAudioDevice);
    EXPECT_EQ(vesk::cfg::outputAudioDeviceID(), kNoAudioDevice);
    EXPECT_NE(written.find("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDevices) failed: -1"),
              std::string::npos)
        << written;
}
