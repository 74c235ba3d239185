// The effects controller's plug-in commands with real installed plug-ins on a real bundle: the
// fixed items and the Audio Units menu's entries preview in the document's chain under a panel,
// apply as one step or cancel without a trace, refuse with the init error box, and join the rack.
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "morva/panels/PluginGenericView.h"
#include "morva/panels/PluginUIView.h"
#include "morva/panels/ZBEffectCellView.h"
#include "morva/panels/ZBEffectsController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/RunSkip.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/Utils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace panels::test;

namespace {

struct Alert {
    std::string message, informativeText;
    bool operator==(const Alert&) const = default;
};

void PrintTo(const Alert& alert, std::ostream* out) {
    *out << '"' << alert.message << "\" / \"" << alert.informativeText << '"';
}

class EffectsControllerPlugins : public PanelDocumentTest {
protected:
    void SetUp() override {
        PanelDocumentTest::SetUp();
        plugins::testing::useTestPlugins(kLv2Fixtures);
        if (!vesk::g_AUCache) vesk::g_AUCache = std::make_shared<vesk::AUCache>();
        vesk::g_AUCache->scanSystemForAUs();
        vesk::utils::os::setAlertPresenter([this](const std::string& message, const std::string& text) {
            m_alerts.push_back({message, text});
        });
        m_editorWindow = std::make_unique<QWidget>();
        m_editorWindow->resize(800, 500);
        m_controller = std::make_shared<ZBEffectsController>(m_project, m_editorWindow.get(), *m_defaults,
                                                             [this] { ++m_beeps; });
    }
    void TearDown() override {
        m_controller->destroyEverything();
        m_controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vesk::utils::os::setAlertPresenter({});
        m_document->clearDSPChain();
        PanelDocumentTest::TearDown();
    }

    // The plug-in commands, once the effect each asks for is made (or failed to be).
    void performAUEffect(int64_t tag, const std::string& title) {
        m_controller->performAUEffect(tag, title);
        waitForPluginEffects();
    }
    void perform3rdPartyAUEffect(int64_t uid) {
        m_controller->perform3rdPartyAUEffect(uid);
        waitForPluginEffects();
    }
    void waitForPluginEffects() {
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_controller->makingPluginEffects(); }));
    }

    std::vector<std::string> chainNames() const {
        std::vector<std::string> names;
        for (const auto& effect : m_document->dspChain())
            names.push_back(effect->descriptiveName());
        return names;
    }
    ZBAUEffectPanelController* onlyPanel() const {
        const auto panels = m_controller->auEffectPanelControllers();
        return panels.size() == 1 ? panels.front() : nullptr;
    }
    // Which of Apply, Cancel and Close the panel shows.
    static std::string windowButtons(const ZBAUEffectPanelController& panel) {
        std::string shown;
        if (panel.applyButton()->isVisibleTo(panel.window())) shown += "Apply ";
        if (panel.cancelButton()->isVisibleTo(panel.window())) shown += "Cancel ";
        if (panel.closeButton()->isVisibleTo(panel.window())) shown += "Close";
        return shown;
    }
    int64_t uidOf(const std::string& uri) const {
        for (const auto& entry : vesk::g_AUCache->entries())
            if (entry.description.uri == uri) return entry.uid;
        ADD_FAILURE() << uri << " is not installed";
        return -1;
    }

    std::unique_ptr<QWidget> m_editorWindow;
    std::shared_ptr<ZBEffectsController> m_controller;
    std::vector<Alert> m_alerts;
    int m_beeps = 0;
};

TEST_F(EffectsControllerPlugins, TheDelayItemPreviewsUnderASingleEffectPanelAndCancelLeavesNoTrace) {
    const auto before = folderDigest(bundlePath());
    performAUEffect(1, "Delay");
    pumpMainQueue();
    ZBAUEffectPanelController* panel = onlyPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(chainNames(), std::vector<std::string>{"Delay"});
    EXPECT_EQ(m_document->dspChain().front(), panel->effect()) << "the panel shows the effect that plays";
    EXPECT_EQ(panel->effect()->m_manufacturer,
              vesk::utils::audio::audioUnitManufactuerer({plugins::testing::kDelay}));
    ASSERT_TRUE(panel->window() && panel->window()->isVisible());
    EXPECT_EQ(panel->window()->parentWidget(), m_editorWindow.get());
    EXPECT_TRUE(panel->window()->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(windowButtons(*panel), "Apply Cancel ");
    saveWindowSnapshot(*panel->window(), QStringLiteral("effects-controller-delay-single"));

    performAUEffect(1, "Delay");
    pumpMainQueue();
    EXPECT_EQ(onlyPanel(), panel) << "the open panel comes forward, no second one";
    EXPECT_EQ(chainNames(), std::vector<std::string>{"Delay"});

    panel->cancelOperation();
    pumpUntilIdle();
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
    EXPECT_TRUE(m_document->dspChain().empty());
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(folderDigest(bundlePath()), before);
    EXPECT_EQ(m_beeps, 0);
}

// Meant for the thread-sanitizer build too: the effect leaves the playing chain and renders into
// the document while the free-running card keeps playing.
TEST_F(EffectsControllerPlugins, ApplyWhilePlayingIsOneStepNamedAfterTheItemAndEmptiesTheChain) {
    m_card.runFreely();
    m_project->selectAll();
    m_project->toggleLoop();
    m_project->play();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginPlayback") == 1; }));
    const auto before = samples(m_audio);
    performAUEffect(1, "Delay");
    pumpMainQueue();
    ASSERT_TRUE(onlyPanel());
    // Playback runs through the effect for a while before it is applied.
    dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));
    onlyPanel()->apply();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_project->activeRevisionID() != m_audio; }));
    pumpMainQueue();
    const auto applied = m_project->activeRevisionID();
    EXPECT_EQ(m_document->documentRevisionByID(applied).label, "Delay");
    EXPECT_EQ(m_document->documentRevisionByID(applied).previousRevisionUID, m_audio) << "one step";
    EXPECT_TRUE(m_document->dspChain().empty());
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
    EXPECT_NE(samples(applied), before);
    EXPECT_EQ(m_document->transportState(), vesk::TransportState::Playing)
        << "the edit resumes playback where it was";
    m_project->stop();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(
        [&] { return m_document->transportState() == vesk::TransportState::Idle; }));
    EXPECT_EQ(m_listener->count("error(0)"), 0);
}

TEST_F(EffectsControllerPlugins, CommandsWithoutAPluginShowTheInitErrorBoxOrBeepAndLeaveTheChain) {
    const Alert notFound{"Audio Effect Init Error",
                         "Couldn't find an AudioUnit for the given component description."};
    performAUEffect(17, "Beep");
    EXPECT_EQ(m_alerts, std::vector<Alert>{notFound});
    EXPECT_EQ(m_beeps, 1);

    // Nothing to look up: a beep without a box.
    m_alerts.clear();
    performAUEffect(0, "");
    performAUEffect(18, "");
    perform3rdPartyAUEffect(vesk::g_AUCache->nextUID());
    EXPECT_TRUE(m_alerts.empty());
    EXPECT_EQ(m_beeps, 4);

    // A plug-in that is listed but cannot run here (mono, its binary missing).
    perform3rdPartyAUEffect(uidOf(plugins::testing::kAcmeEcho));
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts[0].message, "Audio Effect Init Error");
    EXPECT_FALSE(m_alerts[0].informativeText.empty());
    EXPECT_EQ(m_beeps, 5);

    // Only the fixture bundles installed: the delay item has no candidate.
    m_alerts.clear();
    ::setenv("LV2_PATH", kLv2Fixtures, 1);
    plugins::forgetInstalledEffects();
    performAUEffect(1, "Delay");
    plugins::testing::useTestPlugins(kLv2Fixtures);
    EXPECT_EQ(m_alerts, std::vector<Alert>{notFound});
    EXPECT_EQ(m_beeps, 6);

    pumpMainQueue();
    EXPECT_TRUE(m_document->dspChain().empty());
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
}

// Apply on a plug-in without its file says so in a message box and keeps the panel open for the
// file; chosen in the panel, Apply waits for it to load and applies. A panel the menu opens again
// for that plug-in starts with the file.
TEST_F(EffectsControllerPlugins, ApplyWithoutTheFileAsksForItAndTheMenuOpensThePlugInAgainWithIt) {
    using plugins::testing::kImpulseResponse;
    using plugins::testing::kStereoConvolver;
    if (!plugins::testing::worldFor(kStereoConvolver)->effect(kStereoConvolver))
        MORVA_SKIP_MISSING("the x42 convolver is not installed");
    ASSERT_EQ(m_project->workingFormat().channelCount, 2);
    perform3rdPartyAUEffect(uidOf(kStereoConvolver));
    pumpMainQueue();
    ZBAUEffectPanelController* panel = onlyPanel();
    ASSERT_TRUE(panel && panel->genericView());
    panel->apply();
    pumpMainQueue();
    const Alert noFile{"The effect has no file for \u201cImpulse Response\u201d.",
                       "Choose the file in the effect's panel, then apply."};
    EXPECT_EQ(m_alerts, std::vector<Alert>{noFile});
    EXPECT_EQ(onlyPanel(), panel) << "the panel stays open for the file";
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);

    // A unit impulse: the applied range is the audio as it was, in place.
    testsupport::TempDir folder;
    const std::string unitImpulse = folder / "unit.wav";
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    plugins::testing::writeMonoWave(unitImpulse, impulse, 44100);
    panel->genericView()->setFileChooser([&](const QString&) { return std::optional(unitImpulse); });
    panel->genericView()->chooseFile(0);
    panel->apply();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_project->activeRevisionID() != m_audio; }));
    pumpMainQueue();
    EXPECT_EQ(m_alerts.size(), 1u);
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
    const auto before = samples(m_audio), after = samples(m_project->activeRevisionID());
    ASSERT_EQ(after.size(), before.size());
    for (size_t c = 0; c < before.size(); ++c) {
        ASSERT_EQ(after[c].size(), before[c].size());
        size_t differing = 0;
        for (size_t i = 0; i < before[c].size(); ++i)
            if (std::fabs(after[c][i] - before[c][i]) > 1e-5f * std::max(1.0f, std::fabs(before[c][i])))
                ++differing;
        EXPECT_EQ(differing, 0u) << "channel " << c;
    }

    perform3rdPartyAUEffect(uidOf(kStereoConvolver));
    pumpMainQueue();
    ASSERT_TRUE(onlyPanel());
    onlyPanel()->effect()->waitForParameters();
    EXPECT_EQ(onlyPanel()->effect()->parameterValue(kImpulseResponse), plugins::ParameterValue(unitImpulse));
    EXPECT_EQ(onlyPanel()->effect()->missingFile(), std::nullopt);
}

TEST_F(EffectsControllerPlugins, AnAudioUnitsMenuEntryOpensByItsUidUnderItsOwnName) {
    perform3rdPartyAUEffect(uidOf(plugins::testing::kDetune));
    pumpMainQueue();
    ASSERT_TRUE(onlyPanel());
    EXPECT_EQ(chainNames(), std::vector<std::string>{
                                vesk::g_AUCache->entryByUID(uidOf(plugins::testing::kDetune)).value().name});
    onlyPanel()->window()->close(); // the close box
    pumpMainQueue();
    EXPECT_TRUE(m_document->dspChain().empty());
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
}

// A pick the plug-in scanner holds up (no scan has listed the plug-ins yet, and the first one sits in
// a hanging bundle) says it is looking for the plug-in; Cancel gives the pick up at once, without
// waiting on the scanner, and leaves no panel and no effect.
TEST_F(EffectsControllerPlugins, APickTheScannerHoldsUpSaysItIsLookingAndCancelGivesItUp) {
    namespace fs = std::filesystem;
    const testsupport::TempDir folder;
    const fs::path lv2 = fs::path(folder.path()) / "lv2", cache = fs::path(folder.path()) / "cache";
    fs::create_directories(lv2);
    fs::create_directory_symlink("/usr/lib/lv2/mda.lv2", lv2 / "mda.lv2");
    const auto writeHangingBundle = [&] {
        fs::create_directories(lv2 / "stuck.lv2");
        std::ofstream(lv2 / "stuck.lv2/manifest.ttl")
            << "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               "<urn:morva-tests:stuck> a dman:DynManifest ;\n    lv2:binary <file://"
            << kLv2DynamicManifests << "/hanging.so> .\n";
    };
    const std::string cacheHome = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    setenv("LV2_PATH", lv2.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);

    struct Case {
        const char* what;
        std::function<void()> pick;
        QString name; // as the command names the plug-in
    };
    const int64_t delay = uidOf(plugins::testing::kDelay);
    const Case cases[] = {
        {"a fixed item", [&] { m_controller->performAUEffect(1, "Delay"); }, "Delay"},
        {"an Audio Units item", [&] { m_controller->perform3rdPartyAUEffect(delay); },
         QString::fromStdString(vesk::g_AUCache->entryByUID(delay).value().name)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing remembered: the pick waits for a scan, which the hanging bundle holds up.
        writeHangingBundle();
        fs::remove_all(cache);
        plugins::forgetInstalledEffects();
        c.pick();
        ASSERT_TRUE(
            dispatch::pumpMainQueueUntil([&] { return !m_controller->pluginLookingPanels().empty(); }));
        PluginLookingPanel& looking = *m_controller->pluginLookingPanels().front();
        ASSERT_TRUE(looking.window() && looking.window()->isVisible());
        EXPECT_EQ(looking.window()->windowTitle(),
                  QStringLiteral("Looking for \u201C%1\u201D\u2026").arg(c.name));
        EXPECT_EQ(looking.window()->parentWidget(), m_editorWindow.get());
        if (&c == cases) (void)checkedWindowSnapshot(*looking.window(), QStringLiteral("plugin-looking"));

        NRUIButton& cancel = *looking.cancelButton();
        QTest::mouseClick(&cancel, Qt::LeftButton, {}, cancel.rect().center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_controller->makingPluginEffects()) << "given up without waiting";
        EXPECT_TRUE(m_controller->pluginLookingPanels().empty());
        // The stopped scan lets go of the scanner, and the pick's jobs end without a trace.
        EXPECT_FALSE(plugins::latestInstalledEffects());
        fs::remove_all(lv2 / "stuck.lv2");
        ASSERT_TRUE(plugins::awaitInstalledEffects());
        pumpUntilIdle();
        EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
        EXPECT_TRUE(m_document->dspChain().empty());
        EXPECT_TRUE(m_alerts.empty());
        EXPECT_EQ(m_beeps, 0);
    }
    if (cacheHome.empty())
        unsetenv("XDG_CACHE_HOME");
    else
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    plugins::testing::useTestPlugins(kLv2Fixtures);
}

TEST_F(EffectsControllerPlugins, WithTheRackOpenPluginsJoinItsChainAndClosingItClosesTheirPanels) {
    const auto before = folderDigest(bundlePath());
    m_controller->showEffectRack();
    pumpMainQueue();
    ZBEffectRackPanelController* rack = m_controller->effectRackController();
    ASSERT_TRUE(rack && rack->window() && rack->window()->isVisible());
    EXPECT_EQ(rack->window()->parentWidget(), m_editorWindow.get());
    EXPECT_FALSE(m_controller->isSingleEffectMode());
    m_controller->showEffectRack();
    EXPECT_EQ(m_controller->effectRackController(), rack);

    performAUEffect(1, "Delay");
    perform3rdPartyAUEffect(uidOf(plugins::testing::kDetune));
    pumpMainQueue();
    const auto chain = m_document->dspChain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(rack->dspChain(), chain) << "the rack shows the chain afresh";
    const auto panels = m_controller->auEffectPanelControllers();
    ASSERT_EQ(panels.size(), 2u);
    for (ZBAUEffectPanelController* panel : panels)
        EXPECT_EQ(windowButtons(*panel), "Close");
    saveWindowSnapshot(*panels[0]->window(), QStringLiteral("effects-controller-delay-rack"));
    saveWindowSnapshot(*rack->window(), QStringLiteral("effects-controller-rack"));

    // Bypass switched in a panel shows in the rack's row, and the rack's bypass-all in every panel.
    const auto rowSwitch = [&](size_t row) {
        return dynamic_cast<ZBEffectCellView&>(*rack->effectRackTable()->allCells().at(row))
            .effectOnlineButton()
            ->isOn();
    };
    panels[0]->toggleBypass();
    EXPECT_FALSE(rowSwitch(0));
    EXPECT_TRUE(rowSwitch(1));
    rack->bypassButton()->setOn(false);
    rack->bypassAll(rack->bypassButton());
    for (ZBAUEffectPanelController* panel : panels)
        EXPECT_FALSE(panel->bypassButton()->isOn());
    rack->bypassButton()->setOn(true);
    rack->bypassAll(rack->bypassButton());
    for (ZBAUEffectPanelController* panel : panels)
        EXPECT_TRUE(panel->bypassButton()->isOn());

    // The rack asks for a member's panel: the open one comes forward; a built-in effect beeps.
    m_controller->effectRackControllerWantsToShowPannelForEffect(chain[1]);
    EXPECT_EQ(m_controller->auEffectPanelControllers(), panels);
    m_controller->effectRackControllerWantsToShowPannelForEffect(std::make_shared<vesk::effects::Gain>());
    EXPECT_EQ(m_beeps, 1);
    // A rack panel's Close keeps its effect in the chain; asked again, it opens anew.
    panels[1]->justClose();
    EXPECT_EQ(m_document->dspChain(), chain);
    m_controller->effectRackControllerWantsToShowPannelForEffect(chain[1]);
    pumpMainQueue();
    ASSERT_EQ(m_controller->auEffectPanelControllers().size(), 2u);
    EXPECT_EQ(windowButtons(*m_controller->auEffectPanelControllers()[1]), "Close");

    // Its panel is to show on the next pass: the rack closing first closes it too.
    performAUEffect(2, "Distortion");
    ASSERT_EQ(m_document->dspChain().size(), 3u);
    rack->cancelOperation(); // the close box and Escape
    pumpMainQueue();
    EXPECT_EQ(m_controller->effectRackController(), nullptr);
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());
    EXPECT_TRUE(m_document->dspChain().empty());
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(folderDigest(bundlePath()), before);

    performAUEffect(15, "Pitch");
    pumpMainQueue();
    ASSERT_TRUE(onlyPanel());
    EXPECT_EQ(windowButtons(*onlyPanel()), "Apply Cancel ") << "single-effect mode again";
}

// A conversion that takes a plug-in out of the rack's chain (a stereo delay at mono) closes its
// panel, so a re-add shows one panel for the one entry.
TEST_F(EffectsControllerPlugins, APlugInAConversionTakesOutOfTheRackTakesItsPanelAlong) {
    m_controller->showEffectRack();
    pumpMainQueue();
    perform3rdPartyAUEffect(uidOf(plugins::testing::kDelay));
    pumpMainQueue();
    ASSERT_EQ(m_document->dspChain().size(), 1u);
    ASSERT_EQ(m_controller->auEffectPanelControllers().size(), 1u);

    m_project->convertToMonoMixdown();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_document->dspChain().empty(); }));
    pumpMainQueue();
    EXPECT_TRUE(m_controller->auEffectPanelControllers().empty());

    m_project->setActiveRevisionID(m_audio);
    perform3rdPartyAUEffect(uidOf(plugins::testing::kDelay));
    pumpMainQueue();
    ASSERT_EQ(m_document->dspChain().size(), 1u);
    EXPECT_EQ(m_controller->auEffectPanelControllers().size(), 1u);
}

// On the run's X server, as the user meets them: a plug-in that cannot do its work here says so
// beside its presets, and its Apply says why and what to do in a message box, applies nothing and
// keeps the panel open; the rack's Apply refuses the chain that holds it. LSP's profiler shows its
// own X11 window; the IR reverb, whose GTK window cannot be shown here, the generic view.
class PanelRealWindowEffectsControllerPlugins : public EffectsControllerPlugins {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        EffectsControllerPlugins::SetUp();
    }
    void TearDown() override {
        if (m_controller) EffectsControllerPlugins::TearDown();
    }
};

TEST_F(PanelRealWindowEffectsControllerPlugins, APlugInThatCannotWorkHereSaysSoAndApplyRefusesInWords) {
    using plugins::testing::kIrReverb;
    const std::string profiler = "http://lsp-plug.in/plugins/lv2/profiler_stereo";
    struct Case {
        std::string uri;
        bool ownWindow;
        QString note;
        Alert refusal;
        QString snapshot;
    };
    const Case cases[] = {
        {profiler,
         true,
         "Measures sound: cannot be applied",
         {"\u201cLSP Profiler Stereo\u201d measures sound rather than changing it, so it cannot be applied.",
          "To change the sound, choose another effect."},
         "effect-panel-refused-lsp-profiler"},
        {kIrReverb,
         false,
         "Set up in a window not shown here",
         {"\u201cIR\u201d is set up only in its own window, which Morva cannot show.",
          "Choose another effect, or use this one in a program that can show its window."},
         "effect-panel-refused-ir-reverb"},
    };
    ASSERT_EQ(m_project->workingFormat().channelCount, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        m_alerts.clear();
        perform3rdPartyAUEffect(uidOf(c.uri));
        pumpMainQueue();
        ZBAUEffectPanelController* panel = onlyPanel();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window(), uitest::kStateWaitMs));
        EXPECT_EQ(panel->pluginUIView() != nullptr, c.ownWindow);
        const auto screen = [&] {
            return QGuiApplication::primaryScreen()->grabWindow(panel->window()->winId()).toImage();
        };
        if (c.ownWindow) {
            // It draws itself in its idles.
            const QRect view(panel->auView()->mapTo(panel->window(), QPoint()), panel->auView()->size());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QImage shown = screen();
                    return inkAgainst(shown, view, commonColour(shown, view)) > 1000;
                },
                uitest::kStateWaitMs));
        }
        EXPECT_TRUE(panel->limitNote()->isVisibleTo(panel->window()));
        EXPECT_EQ(panel->limitNote()->title(), c.note);
        EXPECT_EQ(panel->limitNote()->toolTip().toStdString(), c.refusal.message);
        // Pictured once the plug-in's own window, placed and drawn in its idles, has settled beside
        // the note.
        const QRect note(panel->limitNote()->mapTo(panel->window(), QPoint()), panel->limitNote()->size());
        const auto noteShows = [&](const QImage& shown) {
            return inkAgainst(shown, textArea(note), commonColour(shown, note)) > 20;
        };
        (void)QTest::qWaitFor([&] { return noteShows(screen()); }, uitest::kStateWaitMs);
        const QImage shown = saveScreenSnapshot(*panel->window(), c.snapshot);
        EXPECT_TRUE(noteShows(shown)) << "the note shows";

        NRUIButton& apply = *panel->applyButton();
        QTest::mouseClick(&apply, Qt::LeftButton, {}, apply.rect().center());
        QCoreApplication::processEvents();
        pumpUntilIdle();
        EXPECT_EQ(m_alerts, std::vector<Alert>{c.refusal});
        EXPECT_EQ(onlyPanel(), panel) << "the panel stays open";
        EXPECT_TRUE(panel->window()->isVisible());
        EXPECT_EQ(m_project->activeRevisionID(), m_audio);
        panel->cancelOperation();
        pumpUntilIdle();
        EXPECT_TRUE(m_document->dspChain().empty());
    }

    // In the rack, beside an effect that works.
    m_alerts.clear();
    m_controller->showEffectRack();
    performAUEffect(1, "Delay");
    perform3rdPartyAUEffect(uidOf(profiler));
    pumpMainQueue();
    ZBEffectRackPanelController* rack = m_controller->effectRackController();
    ASSERT_TRUE(rack);
    ASSERT_EQ(m_document->dspChain().size(), 2u);
    rack->apply();
    pumpUntilIdle();
    EXPECT_EQ(m_alerts, std::vector<Alert>{cases[0].refusal});
    EXPECT_EQ(m_controller->effectRackController(), rack) << "the rack stays open";
    EXPECT_EQ(m_document->dspChain().size(), 2u);
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
}

} // namespace
