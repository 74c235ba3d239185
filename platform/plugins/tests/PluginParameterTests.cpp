// Parameters a plug-in takes by message and the state it keeps: a fixture that reads a gain from
// the file it is sent, and the x42 convolver, which turns a click into the impulse response file
// it holds and keeps that file in its state.
#include "platform/dispatch/Dispatch.h"
#include "platform/plugins/HostFeatures.h"
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/RunSkip.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

namespace plugins {
namespace {

using namespace plugins::testing;

// Every instance here is created at this rate, and the convolver's response file is written at it
// too, so file and output can be compared sample for sample.
constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

// Runs blocks of the value given until the plug-in has run every message and its worker's replies.
void runUntilSettled(PluginInstance& instance, int channels = 1) {
    // The blocks start as silence and are reused without being cleared. Since `run` works in
    // place, what one pass puts out is the input of the next, so nothing here should be read as a
    // measurement.
    std::vector<std::vector<float>> blocks(static_cast<size_t>(channels), std::vector<float>(kBlock));
    std::vector<float*> pointers;
    for (auto& block : blocks)
        pointers.push_back(block.data());
    // A steady clock keeps the limit right if the system time changes. The loop tests it only
    // after a pass, so at least one block runs.
    const auto giveUp = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    do {
        // The block has to run before `settled` is asked, because messages are taken up in `run`.
        // The short sleep further down leaves the worker time to reply before the next block.
        instance.run(pointers.data(), kBlock);
        if (instance.settled()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < giveUp);
    // `FAIL` returns from this function only, which is why it returns void. The calling test is
    // marked failed but carries on with its next line.
    FAIL() << "the plug-in's worker never finished";
}

// Measures the gain by running one block of 0.5 in place and dividing the first sample by 0.5: an
// output of 0.125 gives 0.25. Only that sample is read, so the gain must already hold at the start
// of the block. The instance must be connected and active.
float gainOf(PluginInstance& instance) {
    std::vector<float> block(kBlock, 0.5f);
    float* channels[] = {block.data()};
    instance.run(channels, kBlock);
    return block.front() / 0.5f;
}

TEST(PluginParameters, AFileSentAsAMessageIsReadByTheWorkerAndReportedBack) {
    useTestPlugins(kLv2Fixtures);
    auto instance = PluginInstance::create(worldFor(kFileGain), kFileGain, kRate);
    ASSERT_TRUE(instance);
    const auto& parameters = instance->parameters();
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0].label, "Gain File");
    EXPECT_TRUE(parameters[0].isPath);
    EXPECT_EQ(parameters[1].label, "Level");
    EXPECT_TRUE(parameters[1].isNumber);
    EXPECT_EQ(parameters[1].minimum, 0.0);
    EXPECT_EQ(parameters[1].maximum, 2.0);
    EXPECT_EQ(parameters[1].defaultValue, 1.0);
    ASSERT_TRUE(instance->connectPorts());
    instance->activate();
    EXPECT_EQ(gainOf(*instance), 0.0f) << "silent without its file";
    EXPECT_FALSE(instance->parameterValue(kGainFile));

    // Each row breaks one rule: the parameter must exist, the value's kind must match it, a path
    // must not be empty and a number must be finite. The strings are spelled as `std::string` so
    // that the value holds a path.
    const struct {
        const char* what;
        std::string uri;
        ParameterValue value;
    } refused[] = {
        {"an unknown parameter", kFileGain + "#nothing", std::string("/tmp/x")},
        {"a number for a file", kGainFile, 1.0},
        {"an empty path", kGainFile, std::string()},
        {"a path for a number", kFileGainLevel, std::string("/tmp/x")},
        {"a number that is not finite", kFileGainLevel, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& refusal : refused)
        EXPECT_FALSE(instance->setParameter(refusal.uri, refusal.value)) << refusal.what;

    testsupport::TempDir folder;
    const std::string file = folder / "gain.txt";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before its path is sent.
    std::ofstream(file) << "0.25\n";
    ASSERT_TRUE(instance->setParameter(kGainFile, file));
    ASSERT_TRUE(instance->setParameter(kFileGainLevel, 2.0));
    // Setting a parameter only queues a message. The report comes back once blocks have run, so
    // this check must stay ahead of `runUntilSettled`.
    EXPECT_FALSE(instance->reportedParameter(kGainFile)) << "nothing has run yet";
    runUntilSettled(*instance);
    EXPECT_TRUE(instance->reportedParameter(kGainFile));
    EXPECT_TRUE(instance->reportedParameter(kFileGainLevel));
    EXPECT_EQ(instance->parameterValue(kGainFile), ParameterValue(file));
    EXPECT_EQ(instance->parameterValue(kFileGainLevel), ParameterValue(2.0));
    // The file's 0.25 times the level of 2.0 gives 0.5.
    EXPECT_FLOAT_EQ(gainOf(*instance), 0.5f);

    // A file the worker cannot read is sent but never confirmed; the plug-in keeps the gain it had.
    ASSERT_TRUE(instance->setParameter(kGainFile, folder / "missing.txt"));
    runUntilSettled(*instance);
    // The same parameter was reported earlier, so sending a new value must clear that report;
    // otherwise the old confirmation would pass for the new file.
    EXPECT_FALSE(instance->reportedParameter(kGainFile));
    EXPECT_FLOAT_EQ(gainOf(*instance), 0.5f);
}

// What an interface's message sets: a patch:Set of one of the plug-in's parameters, read within
// the size the interface gave; anything else sets nothing.
TEST(PluginParameters, AnInterfacesPatchSetNamesTheParameterAndValueItSets) {
    useTestPlugins(kLv2Fixtures);
    // The instance is neither connected nor activated, as these messages are only decoded and
    // never run.
    auto instance = PluginInstance::create(worldFor(kFileGain), kFileGain, kRate);
    ASSERT_TRUE(instance);
    // The messages must be built with the instance's own map: URIDs are numbers that mean
    // something only within the map that gave them.
    LV2_URID_Map* map = instance->hostFeatures().uridMap();
    const auto id = [&](const std::string& uri) { return map->map(map->handle, uri.c_str()); };
    const auto message = [&](const std::string& type, const std::string& property, const std::string& path) {
        // Atoms need 64-bit alignment, which a byte vector would not promise. The 128 words give
        // the forge 1024 bytes, and what it leaves unused stays zero.
        std::vector<uint64_t> buffer(128);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.data()), buffer.size() * 8);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, id(type));
        lv2_atom_forge_key(&forge, id(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, id(property));
        lv2_atom_forge_key(&forge, id(LV2_PATCH__value));
        // The length passed leaves out the terminating null, which the forge adds itself.
        lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
        lv2_atom_forge_pop(&forge, &frame);
        return buffer;
    };
    // A size of 0 stands for the atom's own total, its 8-byte header plus the body size written
    // there. Any other size plays an interface that gave fewer bytes.
    const auto setBy = [&](const std::vector<uint64_t>& buffer, uint32_t size = 0) {
        const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
        return instance->parameterSetBy(atom, size ? size : lv2_atom_total_size(atom));
    };
    const auto set = setBy(message(LV2_PATCH__Set, kGainFile, "/tmp/half.txt"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->first, kGainFile);
    EXPECT_EQ(set->second, ParameterValue(std::string("/tmp/half.txt")));
    EXPECT_FALSE(setBy(message(LV2_PATCH__Get, kGainFile, "/tmp/half.txt"))) << "not a set";
    EXPECT_FALSE(setBy(message(LV2_PATCH__Set, kFileGain + "#none", "/tmp/half.txt"))) << "not its parameter";
    // 16 bytes hold just the atom header (8) and the object's id and type (8), so both properties
    // lie past the end. The header still claims the full size, so the reader must go by the size
    // it is given.
    EXPECT_FALSE(setBy(message(LV2_PATCH__Set, kGainFile, "/tmp/half.txt"), 16)) << "cut short";
}

TEST(PluginParameters, MessagesGoToAndRepliesComeFromThePortsDesignatedForThem) {
    useTestPlugins(kLv2Fixtures);
    auto instance = PluginInstance::create(worldFor(kDesignatedFileGain), kDesignatedFileGain, kRate);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->connectPorts());
    instance->activate();
    testsupport::TempDir folder;
    const std::string file = folder / "gain.txt";
    std::ofstream(file) << "0.25\n";
    ASSERT_TRUE(instance->setParameter(kGainFile, file));
    ASSERT_TRUE(instance->setParameter(kFileGainLevel, 2.0));
    runUntilSettled(*instance);
    EXPECT_TRUE(instance->reportedParameter(kGainFile)) << "the file reached the control port";
    // The other output's level of 0 is not what the plug-in holds.
    EXPECT_EQ(instance->parameterValue(kFileGainLevel), ParameterValue(2.0));
    EXPECT_FLOAT_EQ(gainOf(*instance), 0.5f);
}

std::unique_ptr<PluginInstance> makeConvolver() {
    auto convolver = PluginInstance::create(worldFor(kConvolver), kConvolver, kRate);
    // This function returns a value, so the fatal `ASSERT` macros cannot be used in it. A failed
    // creation comes back as null for the caller to check.
    if (!convolver) return nullptr;
    // Without its buffered mode the convolver adds no latency.
    EXPECT_TRUE(convolver->setPortValue(2, 0));
    EXPECT_TRUE(convolver->connectPorts());
    convolver->activate();
    return convolver;
}

// Returns the error in dB first and the tail second. The callback overwrites the samples with the
// convolver's output, using whatever length it is handed.
std::pair<double, double> clickThrough(PluginInstance& convolver, const std::vector<float>& response) {
    return clickAgainst(response, kBlock, [&](std::vector<float>& samples) {
        float* channels[] = {samples.data()};
        convolver.run(channels, static_cast<uint32_t>(samples.size()));
    });
}

// The installed convolver takes no file by message (its worker turns the request down), so the
// host gives it the file as state, as a saved session would; its state then keeps the file for
// another instance.
TEST(PluginParameters, TheConvolverTakesItsImpulseResponseAsStateAndKeepsItThere) {
    useTestPlugins();
    if (!worldFor(kConvolver)->effect(kConvolver)) MORVA_SKIP_MISSING("the x42 convolver is not installed");
    auto convolver = makeConvolver();
    ASSERT_TRUE(convolver);
    ASSERT_TRUE(convolver->keepsState());

    const auto response = decayingRing();
    testsupport::TempDir folder;
    const std::string file = folder / "response.wav";
    writeMonoWave(file, response, static_cast<uint32_t>(kRate));

    auto state = convolver->saveState();
    ASSERT_TRUE(state) << "a convolver without a file saves an empty state";
    StateProperty property{kImpulseResponse, LV2_ATOM__Path, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                           std::vector<uint8_t>(file.begin(), file.end())};
    // An LV2 path is a null-terminated string and the terminator counts as part of the value; the
    // copy from `file` does not include it.
    property.value.push_back(0);
    state->push_back(property);
    ASSERT_TRUE(convolver->restoreState(*state));
    // The click must wait until the restore has settled, or it could be measured before the
    // response is in place.
    runUntilSettled(*convolver);
    EXPECT_TRUE(convolver->reportedParameter(kImpulseResponse));
    EXPECT_EQ(convolver->parameterValue(kImpulseResponse), ParameterValue(file));
    const auto [errorDb, tail] = clickThrough(*convolver, response);
    std::printf("click through the convolver against its impulse response: %.1f dB, tail %.2g\n", errorDb,
                tail);
    EXPECT_LT(errorDb, -60) << "the output is not the impulse response";
    EXPECT_LT(tail, 1e-4) << "the output rings on past the impulse response";

    const auto saved = convolver->saveState();
    ASSERT_TRUE(saved);
    const auto kept = std::ranges::find(*saved, kImpulseResponse, &StateProperty::key);
    ASSERT_NE(kept, saved->end());
    // Comparing as a C string relies on the saved value carrying its own terminating null.
    EXPECT_STREQ(reinterpret_cast<const char*>(kept->value.data()), file.c_str());
    // The first instance is destroyed before the second is made, so the file can reach the second
    // only through `saved`. The folder stays in scope, so the path still leads to a file.
    convolver.reset();
    auto reopened = makeConvolver();
    ASSERT_TRUE(reopened->restoreState(*saved));
    runUntilSettled(*reopened);
    EXPECT_LT(clickThrough(*reopened, response).first, -60) << "the reopened convolver lost its file";
}

} // namespace
} // namespace plugins
