// Which interface of a plug-in is embedded, and how each broken one fails, over the example
// amplifier with one interface case at a time on the plug-in path. None of these reaches a window:
// every failure comes before the interface would open one.
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/PluginUI.h"
#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/RunSkip.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using plugins::PluginUI;
using plugins::testing::kGxZita;

const std::string kUiFixtures = kLv2UiFixtures;

std::unique_ptr<plugins::PluginInstance> ampWithInterfaces(const std::string& uiCase) {
    plugins::testing::useTestPlugins(uiCase.empty() ? std::string() : kUiFixtures + "/" + uiCase);
    return plugins::PluginInstance::create(plugins::testing::worldFor(plugins::testing::kAmp),
                                           plugins::testing::kAmp, 44100);
}

TEST(PluginUI, OnlyAnX11InterfaceWhoseRequiredFeaturesWeGiveIsChosen) {
    struct Case {
        std::string uiCase;
        std::optional<std::string> chosen;
    };
    const std::string prefix = plugins::testing::kFixturePrefix;
    const Case cases[] = {
        {"", std::nullopt},
        {"x11", prefix + "amp-ui"},
        {"gtk", std::nullopt},
        {"unknown-feature", std::nullopt},
        {"missing-binary", prefix + "amp-ui"}, // found here, fails to load
    };
    for (const auto& c : cases) {
        const auto amp = ampWithInterfaces(c.uiCase);
        ASSERT_TRUE(amp) << c.uiCase;
        const auto found = PluginUI::findEmbeddable(*amp);
        ASSERT_EQ(found.has_value(), c.chosen.has_value()) << c.uiCase;
        if (!found) continue;
        EXPECT_EQ(found->uri, *c.chosen);
        EXPECT_EQ(found->bundlePath, kUiFixtures + "/" + c.uiCase + "/morva-ui.lv2/");
    }
}

// A plug-in is set up out of sight only when every interface it has is one we cannot show that
// works on the instance itself, and nothing else sets it: one that asks nothing of the instance
// shows only its ports and messages, which the generic view shows too; a preset or a parameter
// taken by message sets the plug-in, and so do its controls once its interface says it follows
// them (one that follows none may keep the setting in the instance alone).
TEST(PluginUI, OnlyUnshownInterfacesThatReachIntoTheInstanceOfAPlugInWithNothingElseToSetHideIt) {
    using plugins::testing::kFileGain;
    using plugins::testing::kFullLifeCycle;
    const std::string amp = plugins::testing::kAmp;
    struct Case {
        std::string uiCase;
        std::string uri;
        bool outOfSight;
    };
    const Case cases[] = {
        {"", amp, false},
        {"x11", amp, false},
        {"gtk", amp, false},
        {"unknown-feature", amp, false},
        {"gtk-reaching", amp, true},                    // a gain control it does not follow
        {"gtk-reaching-following", amp, false},         // the gain control it follows
        {"gtk-reaching-file", kFileGain, false},        // its file and level by message
        {"gtk-reaching-preset", kFullLifeCycle, false}, // a preset
        {"gtk-reaching-portless", kFullLifeCycle, true},
    };
    for (const auto& c : cases) {
        plugins::testing::useTestPlugins((c.uiCase.empty() ? "" : kUiFixtures + "/" + c.uiCase + ":") +
                                         kLv2Fixtures);
        EXPECT_EQ(PluginUI::setUpOnlyInUnshownInterfaces(*plugins::testing::worldFor(c.uri), c.uri),
                  c.outOfSight)
            << c.uiCase;
    }
    EXPECT_FALSE(PluginUI::setUpOnlyInUnshownInterfaces(*plugins::testing::worldFor("urn:none-such"),
                                                        "urn:none-such"));
}

TEST(PluginUI, EachBrokenInterfaceFailsAtItsOwnStep) {
    struct Case {
        std::string uiCase;
        PluginUI::Failure failure;
    };
    const Case cases[] = {
        {"missing-binary", PluginUI::Failure::LibraryNotLoaded},
        {"no-descriptor", PluginUI::Failure::NoDescriptor},
        {"refuses", PluginUI::Failure::InstantiationFailed},
    };
    for (const auto& c : cases) {
        const auto amp = ampWithInterfaces(c.uiCase);
        ASSERT_TRUE(amp) << c.uiCase;
        const auto found = PluginUI::findEmbeddable(*amp);
        ASSERT_TRUE(found) << c.uiCase;
        bool wrote = false;
        auto created = PluginUI::create(*found, *amp, 0, {[&](uint32_t, float) { wrote = true; }, {}, {}});
        EXPECT_FALSE(created.ui) << c.uiCase;
        EXPECT_EQ(created.failure, c.failure) << c.uiCase;
        EXPECT_FALSE(wrote);
    }
}

// Toolkit libraries (pango under x42's interfaces) register types that outlive them; loaded
// again after an unload they fail, or crash on the type system's dangling names.
TEST(PluginUI, AnInterfaceWhoseLibraryRegistersATypeOpensAgainAfterClosing) {
    const auto amp = ampWithInterfaces("typed");
    ASSERT_TRUE(amp);
    const auto found = PluginUI::findEmbeddable(*amp);
    ASSERT_TRUE(found);
    for (int opening = 1; opening <= 2; ++opening) {
        auto created = PluginUI::create(*found, *amp, 0, {});
        EXPECT_TRUE(created.ui) << "opening " << opening;
    }
}

TEST(PluginUI, GxZitasInterfaceIsAnEmbeddableX11One) {
    plugins::testing::useTestPlugins();
    if (!plugins::testing::worldFor(kGxZita)->effect(kGxZita))
        MORVA_SKIP_MISSING("guitarix-lv2 is not installed");
    const auto zita = plugins::PluginInstance::create(plugins::testing::worldFor(kGxZita), kGxZita, 44100);
    ASSERT_TRUE(zita);
    const auto found = PluginUI::findEmbeddable(*zita);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->binaryPath, "/usr/lib/lv2/gx_zita_rev1.lv2/gx_zita_rev1_gui.so");
}

} // namespace
