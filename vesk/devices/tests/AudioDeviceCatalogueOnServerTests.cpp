/*
 * Runs the device catalogue against a real sound server with a null sink, and checks what it
 * reports for that sink and its monitor. One test looks at the defaults and at ids across repeated
 * lookups. The other loads and unloads a further sink through pactl while the catalogue is in use,
 * to see which ids change.
 */
#include "vesk/devices/AudioDeviceCatalogue.h"

#include "platform/audio/tests/PrivateSoundServer.h"

#include <gtest/gtest.h>

using namespace vesk::devices;
using morva::test::kNullSink;

namespace {

class AudioDeviceCatalogueOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        // Takes away a backend set earlier in the process, so that the lookups reach the server.
        audio::setBackend(nullptr);
    }
};

// A second null sink, unloaded when the test ends.
class SecondSink {
public:
    bool load() {
        // pactl prints the index of the module it loaded, which unload() needs. Loading twice
        // without unload() between would overwrite the index and leave the first module on the
        // server.
        const auto index = morva::test::pactl("load-module module-null-sink sink_name=morva_second_sink");
        if (index) m_module = std::stoi(*index);
        return index.has_value();
    }
    void unload() {
        if (m_module >= 0) morva::test::pactl("unload-module " + std::to_string(m_module));
        // Forgetting the index makes a further call do nothing, so the destructor may follow an
        // explicit unload().
        m_module = -1;
    }
    ~SecondSink() { unload(); }

private:
    int m_module = -1;
};

} // namespace

TEST_F(AudioDeviceCatalogueOnServer, TheNullSinkIsTheDefaultOutputAndItsMonitorTheDefaultInput) {
    const AudioDeviceInfo sink = outputDeviceInfoForDeviceUID(kNullSink);
    const AudioDeviceInfo monitor = inputDeviceInfoForDeviceUID(kNullSink + ".monitor");
    // A UID that is not found gives a placeholder whose UID is "unknown", so these two lines stop
    // the test before it compares placeholders.
    ASSERT_EQ(sink.uid, kNullSink);
    ASSERT_EQ(monitor.uid, kNullSink + ".monitor");
    EXPECT_EQ(sink.channelCount, 2);
    EXPECT_EQ(monitor.channelCount, 2);
    EXPECT_EQ(sink.supportedSampleRates, (std::vector<double>{48000}));
    EXPECT_EQ(sink.manufacturer, "Unknown") << "a null sink names no vendor";
    for (AudioDeviceID id : {sink.deviceID, monitor.deviceID}) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, kNoAudioDevice);
    }
    EXPECT_NE(sink.deviceID, monitor.deviceID);
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Output), sink.deviceID);
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Input), monitor.deviceID);
    EXPECT_EQ(outputDeviceInfoForDeviceUID(kNullSink).deviceID, sink.deviceID)
        << "ids hold across enumerations";
    EXPECT_EQ(outputDeviceInfoForAudioDeviceID(sink.deviceID).uid, kNullSink);
}

TEST_F(AudioDeviceCatalogueOnServer, ASinkLoadedMeanwhileGetsANewIdAndKeepsItWhenItReturns) {
    const std::vector<AudioDeviceInfo> before = enumerateOutputDevices();
    const AudioDeviceID nullSink = outputDeviceInfoForDeviceUID(kNullSink).deviceID;
    SecondSink second;
    ASSERT_TRUE(second.load()) << "pactl could not load a second null sink";
    const AudioDeviceInfo added = outputDeviceInfoForDeviceUID("morva_second_sink");
    ASSERT_EQ(added.uid, "morva_second_sink");
    for (const auto& device : before)
        EXPECT_NE(device.deviceID, added.deviceID);
    EXPECT_EQ(inputDeviceInfoForDeviceUID("morva_second_sink.monitor").channelCount, added.channelCount);

    second.unload();
    EXPECT_EQ(outputDeviceInfoForDeviceUID("morva_second_sink").uid, "unknown");
    // The sink comes back as a newly loaded module, yet its id must be the earlier one: the id
    // goes with the UID, not with the module.
    ASSERT_TRUE(second.load());
    EXPECT_EQ(outputDeviceInfoForDeviceUID("morva_second_sink").deviceID, added.deviceID);
    EXPECT_EQ(outputDeviceInfoForDeviceUID(kNullSink).deviceID, nullSink);
}
