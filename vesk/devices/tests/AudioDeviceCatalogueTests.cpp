/*
 * Tests the device catalogue on a virtual backend whose devices, defaults and failures each test
 * sets up itself. A test alters device records, hands them to the backend and then enumerates or
 * looks devices up, so the order is always setup first, query second. The fixture's enumerate()
 * also catches what is logged to stderr, which lets a test check the warning along with the
 * devices left in the list. Covered are dropped and kept devices, a failing list, lookups, the
 * printed form and the default devices.
 */
#include "vesk/devices/AudioDeviceCatalogue.h"

#include "platform/audio/VirtualBackend.h"

#include <gtest/gtest.h>

using namespace vesk::devices;
using audio::VirtualBackend;

namespace {

using Streams = audio::Property<std::vector<uint32_t>>;
using Rates = audio::Property<std::vector<audio::RateRange>>;
using Text = audio::Property<std::string>;

// The warning as the engine's logger writes it, without the signature and line before it.
std::string warning(const std::string& message) {
    // The text runs from the bracket before the message to the brace after it, so a match means
    // the whole message and not a part of a longer one.
    return "] {\n\t" + message + "\n}\n";
}

class AudioDeviceCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { audio::setBackend(backend); }
    // The backend is set for the whole process, so it is taken away again before other tests run.
    void TearDown() override { audio::setBackend(nullptr); }

    // Enumerates one direction and returns what the logger wrote meanwhile.
    std::string enumerate(AudioObjectPropertyScope scope, std::vector<AudioDeviceInfo>& devices) {
        ::testing::internal::CaptureStderr();
        // Capturing must begin before this call and end after it: only what is logged between the
        // two is returned, and GoogleTest allows one capture of stderr at a time.
        devices = enumerateDeviesForScope(scope);
        return ::testing::internal::GetCapturedStderr();
    }

    // GoogleTest builds a new fixture for each test, so devices and failures set here do not carry
    // over to the next one.
    std::shared_ptr<VirtualBackend> backend = std::make_shared<VirtualBackend>();
};

// A device made here is named "Virtual " and its UID unless the test renames it, which is why the
// expected warnings speak of 'Virtual rateless'.
VirtualBackend::Device device(const std::string& uid, uint32_t inputs, uint32_t outputs) {
    return VirtualBackend::simpleDevice(uid, inputs, outputs);
}

} // namespace

TEST_F(AudioDeviceCatalogueTest, ListsEachDirectionWithItsReadableDevicesAndWarnings) {
    auto summed = device("summed", 0, 0);
    // Channels are added up over the streams of a direction: 1 + 1 gives 2 inputs, 2 + 4 gives 6
    // outputs.
    summed.record.inputStreams = Streams{{1, 1}};
    summed.record.outputStreams = Streams{{2, 4}};
    auto nameless = device("nameless", 1, 0);
    nameless.record.name = Text::failed(-3);
    auto makerless = device("makerless", 1, 0);
    makerless.record.manufacturer = Text::failed(-3);
    auto rateless = device("rateless", 1, 0);
    // Without rates a device is left out. An empty list and a failure at the size step give the
    // same warning, that no rates are named; a failure at the data step is reported as unreadable.
    rateless.record.nominalRates = Rates{};
    auto ratesUnreadable = device("rates-unreadable", 1, 0);
    ratesUnreadable.record.nominalRates = Rates::failed(-12, Rates::Step::Data);
    auto ratesSizeless = device("rates-sizeless", 1, 0);
    ratesSizeless.record.nominalRates = Rates::failed(-13, Rates::Step::Size);
    auto twoRanges = device("two-ranges", 1, 0);
    // Of each range only the upper end is listed, so these two give 48000 and 96000.
    twoRanges.record.nominalRates = Rates{{{8000, 48000}, {88200, 96000}}};
    auto uidless = device("uidless", 1, 0);
    uidless.record.uid.status = -7;
    auto configSizeless = device("config-sizeless", 0, 0);
    // The step that fails shows in the warning: the size step adds "their number" to the status,
    // the data step does not.
    configSizeless.record.inputStreams = Streams::failed(-8, Streams::Step::Size);
    auto configUnreadable = device("config-unreadable", 0, 0);
    configUnreadable.record.inputStreams = Streams::failed(-9, Streams::Step::Data);
    // 254 bytes is the longest text taken. This device stays in the list, while the next two, with
    // 255 bytes in the UID or the name, are dropped.
    auto longest = device(std::string(254, 'u'), 1, 0);
    longest.record.name.value = "Longest";
    auto tooLong = device(std::string(255, 'u'), 1, 0);
    tooLong.record.name.value = "Too long";
    auto longName = device("long-name", 1, 0);
    longName.record.name.value = std::string(255, 'n');
    auto badText = device("bad-text", 1, 0);
    // The bytes 0xff and 0xfe occur nowhere in UTF-8. Unlike a maker that cannot be read, a maker
    // that is not valid text drops the device.
    badText.record.manufacturer.value = "\xff\xfe";

    backend->setDevices({device("output-only", 0, 2), device("input-only", 3, 0), summed, nameless, makerless,
                         rateless, ratesUnreadable, ratesSizeless, twoRanges, uidless, configSizeless,
                         configUnreadable, longest, tooLong, longName, badText});

    std::vector<AudioDeviceInfo> outputs, inputs;
    // The log of the output pass is not kept; the warnings checked below come from the input pass
    // alone.
    enumerate(AudioObjectPropertyScope::Output, outputs);
    const std::string written = enumerate(AudioObjectPropertyScope::Input, inputs);

    // The sizes are asserted, not just expected, because the lines below index into both lists.
    ASSERT_EQ(outputs.size(), 2u);
    ASSERT_EQ(inputs.size(), 8u);
    EXPECT_EQ(outputs[0].uid, "output-only");
    EXPECT_EQ(outputs[0].channelCount, 2);
    EXPECT_EQ(outputs[1].uid, "summed");
    EXPECT_EQ(outputs[1].channelCount, 6);

    std::vector<std::string> uids;
    for (const auto& info : inputs)
        uids.push_back(info.uid);
    // Of the 16 devices nine are dropped for a fault and "output-only" has no inputs, which leaves
    // six. The monitors of the two outputs follow after them, making eight.
    EXPECT_EQ(uids,
              (std::vector<std::string>{"input-only", "summed", "nameless", "makerless", "two-ranges",
                                        std::string(254, 'u'), "output-only.monitor", "summed.monitor"}));
    EXPECT_EQ(inputs[0].channelCount, 3);
    EXPECT_EQ(inputs[1].channelCount, 2);
    EXPECT_EQ(inputs[2].name, "Unknown Device");
    EXPECT_EQ(inputs[3].manufacturer, "Unknown");
    EXPECT_EQ(inputs[4].supportedSampleRates, (std::vector<double>{48000, 96000}));
    EXPECT_EQ(inputs[7].channelCount, 6) << "a monitor has the channels of its output";

    // The warnings name a device by its name where that could be read, and 'nameless' by its UID.
    for (const char* expected :
         {"the name of device 'nameless' cannot be read (status -3)",
          "the maker of device 'Virtual makerless' cannot be read (status -3)",
          "device 'Virtual rateless' names no sample rates",
          "device 'Virtual rates-sizeless' names no sample rates",
          "the sample rates of device 'Virtual rates-unreadable' cannot be read",
          "a device's identifier cannot be read (status -7)",
          "the channels of device 'Virtual config-sizeless' cannot be read (status -8, their number)",
          "the channels of device 'Virtual config-unreadable' cannot be read (status -9)"})
        EXPECT_NE(written.find(warning(expected)), std::string::npos) << expected << "\nin:\n" << written;
    // Too long a UID or name, and text that is not UTF-8.
    size_t cStringWarnings = 0;
    // Counted rather than matched whole, since three devices share this wording: the overlong UID,
    // the overlong name and the maker that is not UTF-8. A fourth would mean that the 254-byte UID
    // was refused too.
    const std::string tooLongOrNotText = "longer than 254 bytes or not UTF-8";
    for (size_t at = written.find(tooLongOrNotText); at != std::string::npos;
         at = written.find(tooLongOrNotText, at + 1))
        ++cStringWarnings;
    EXPECT_EQ(cStringWarnings, 3u);
}

TEST_F(AudioDeviceCatalogueTest, AFailingDeviceListGivesNoDevices) {
    using List = audio::Property<std::vector<audio::DeviceRecord>>;
    const struct {
        audio::Status status;
        List::Step step;
        const char* message;
    } cases[] = {
        {audio::kNoServer, List::Step::Size,
         "the sound server's list of devices cannot be read: The sound server cannot be reached."},
        {audio::kTimedOut, List::Step::Data,
         "the sound server's list of devices cannot be read: The sound server did not answer in time."},
        {audio::kOutOfMemory, List::Step::Data, "Unable to allocate memory"},
    };
    // A healthy output is present, so an empty result can only come from the failure set in the
    // loop.
    backend->setDevices({device("out", 0, 2)});
    for (const auto& c : cases) {
        backend->setDeviceListFailure(c.status, c.step);
        std::vector<AudioDeviceInfo> devices;
        const std::string written = enumerate(AudioObjectPropertyScope::Output, devices);
        EXPECT_TRUE(devices.empty());
        EXPECT_NE(written.find(warning(c.message)), std::string::npos) << written;
        // enumerate() gives an empty list both for a failure and for no devices.
        // readDevicesForScope() tells them apart: it holds no value after a failure and an empty
        // list when there is nothing to list.
        EXPECT_FALSE(readDevicesForScope(AudioObjectPropertyScope::Output)) << "told as read";
    }
    // The failure stays set on the backend until it is replaced, so it is cleared with kNoErr
    // before the case of an empty list.
    backend->setDeviceListFailure(audio::kNoErr, List::Step::Data);
    backend->setDevices({});
    std::vector<AudioDeviceInfo> devices;
    EXPECT_EQ(enumerate(AudioObjectPropertyScope::Output, devices), "") << "an empty list is no failure";
    const auto read = readDevicesForScope(AudioObjectPropertyScope::Output);
    ASSERT_TRUE(read) << "an empty list told as unread";
    EXPECT_TRUE(read->empty());
}

TEST_F(AudioDeviceCatalogueTest, NoRoomForAStreamConfigurationEndsTheList) {
    auto starved = device("starved", 0, 0);
    // Out of memory is treated differently from other stream failures, which drop one device and
    // go on. Here the list ends at this device: "first" is kept, and "after" is missing although
    // nothing is wrong with it.
    starved.record.outputStreams = Streams::failed(audio::kOutOfMemory);
    backend->setDevices({device("first", 0, 2), starved, device("after", 0, 2)});
    std::vector<AudioDeviceInfo> devices;
    const std::string written = enumerate(AudioObjectPropertyScope::Output, devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].uid, "first");
    EXPECT_NE(written.find(warning("Unable to allocate memory")), std::string::npos) << written;
}

TEST_F(AudioDeviceCatalogueTest, LookupsFindTheFirstExactMatchElseThePlaceholder) {
    // Two devices share a UID and therefore an id, so neither lookup can tell them apart. The
    // differing names show which one was found: the earlier in the list.
    auto first = device("Dup", 0, 2);
    first.record.name.value = "first";
    auto second = device("Dup", 0, 2);
    second.record.name.value = "second";
    backend->setDevices({first, second, device("mic", 1, 0)});
    const auto outputs = enumerateOutputDevices();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].deviceID, outputs[1].deviceID) << "ids follow the UID";

    EXPECT_EQ(outputDeviceInfoForDeviceUID("Dup").name, "first");
    EXPECT_EQ(outputDeviceInfoForAudioDeviceID(outputs[0].deviceID).name, "first");
    EXPECT_EQ(inputDeviceInfoForDeviceUID("mic").channelCount, 1);
    const AudioDeviceID mic = inputDeviceInfoForDeviceUID("mic").deviceID;
    EXPECT_EQ(inputDeviceInfoForAudioDeviceID(mic).uid, "mic");

    // Case and a trailing space count in a UID, and a lookup stays within its direction: "mic" has
    // inputs only, so neither its UID nor its id is found among the outputs.
    for (const AudioDeviceInfo& missing :
         {outputDeviceInfoForDeviceUID("dup"), outputDeviceInfoForDeviceUID("Dup "),
          outputDeviceInfoForDeviceUID(""), outputDeviceInfoForDeviceUID("mic"),
          outputDeviceInfoForAudioDeviceID(mic), inputDeviceInfoForAudioDeviceID(kNoAudioDevice),
          inputDeviceInfoForAudioDeviceID(0)}) {
        EXPECT_EQ(missing.uid, "unknown");
        EXPECT_EQ(missing.name, "unknown");
        EXPECT_EQ(missing.manufacturer, "unknown");
        EXPECT_TRUE(missing.supportedSampleRates.empty());
        EXPECT_EQ(missing.channelCount, 0);
        // The placeholder carries id 0, and looking up 0 gives the placeholder again, not a
        // device.
        EXPECT_EQ(missing.deviceID, 0u);
    }
}

TEST_F(AudioDeviceCatalogueTest, InfoStringDescribesTheDevice) {
    auto card = device("usb-card", 0, 2);
    card.record.name.value = "USB Card";
    card.record.manufacturer.value = "Maker";
    // The range from 8000 to 48000 prints as its upper end, 48000, with the six decimals
    // std::to_string gives a double.
    card.record.nominalRates = Rates{{{44100, 44100}, {8000, 48000}}};
    backend->setDevices({card});
    const AudioDeviceInfo info = outputDeviceInfoForDeviceUID("usb-card");
    EXPECT_EQ(info.info_string(), "{\n"
                                  "\tdevice uid: usb-card\n"
                                  "\tdevice AudioDeviceID: " +
                                      std::to_string(info.deviceID) +
                                      "\n"
                                      "\tdevice name: USB Card\n"
                                      "\tdevice manufacturer: Maker\n"
                                      "\tdevice channelcount: 2\n"
                                      "\tsupported sample rates: {\n"
                                      "\t\t44100.000000\n"
                                      "\t\t48000.000000\n"
                                      "\t}\n"
                                      "}\n");
    // A lookup in an empty list gives the placeholder, which still prints every field; its rates
    // are an empty pair of braces.
    EXPECT_EQ(deviceInfoForDeviceUID({}, "x").info_string(),
              "{\n\tdevice uid: unknown\n\tdevice AudioDeviceID: 0\n"
              "\tdevice name: unknown\n\tdevice manufacturer: unknown\n"
              "\tdevice channelcount: 0\n"
              "\tsupported sample rates: {\n\t}\n}\n");
}

TEST_F(AudioDeviceCatalogueTest, DefaultsAreTheHardwaresOrNone) {
    backend->setDevices({device("mic", 1, 0), device("speakers", 0, 2)});
    // The monitor is made the default although "mic" is listed first, so the check fails if the
    // catalogue merely takes the first input.
    backend->setDefaultDevice(audio::Direction::Input, "speakers.monitor");
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Input),
              inputDeviceInfoForDeviceUID("speakers.monitor").deviceID);
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Output),
              outputDeviceInfoForDeviceUID("speakers").deviceID);

    // The failure is set for the output direction alone, and the input default is still found
    // further down.
    backend->setDefaultDeviceFailure(audio::Direction::Output, audio::kNoServer);
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Output), kNoAudioDevice);
    backend->setDevices({device("speakers", 0, 2)});
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Input),
              inputDeviceInfoForDeviceUID("speakers.monitor").deviceID);
    // The monitor goes when its output goes, so no input is left to be the default.
    backend->setDevices({});
    EXPECT_EQ(hardwareDefaultDeviceID(AudioObjectPropertyScope::Input), kNoAudioDevice);
}
