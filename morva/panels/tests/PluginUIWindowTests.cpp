// Plug-ins' own X11 interfaces in effect panels on a real window of the run's virtual X server:
// the fixture interface of the example amplifier (which writes what it sees to a log file), the
// broken and Gtk ones that must leave the generic view, and an installed guitarix interface.
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "morva/panels/PluginGenericView.h"
#include "morva/panels/PluginUIView.h"
#include "morva/panels/ZBAUEffectPanelController.h"
#include "morva/panels/ZBAUHostView.h"
#include "platform/plugins/PluginUI.h"
#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/RunSkip.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <fstream>

using namespace panels::test;
using plugins::testing::kGxZita;
using vesk::effects::AUEffect;

namespace {

const std::string kUiFixtures = kLv2UiFixtures;

class PanelRealWindowPluginUI : public PanelDocumentTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        PanelDocumentTest::SetUp();
        setenv("MORVA_FIXTURE_UI_LOG", m_log.c_str(), 1);
    }
    void TearDown() override { unsetenv("MORVA_FIXTURE_UI_LOG"); }

    std::shared_ptr<AUEffect> effect(const std::string& uri, const vesk::AudioFormat& format) {
        auto effect = std::make_shared<AUEffect>();
        EXPECT_TRUE(effect->init(vesk::AudioComponentDescription{uri}, format)) << effect->lastErrorMessage();
        return effect;
    }

    std::unique_ptr<ZBAUEffectPanelController> shown(std::shared_ptr<AUEffect> effect) {
        auto panel = std::make_unique<ZBAUEffectPanelController>(m_project, std::move(effect), *m_defaults);
        panel->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->window(), uitest::kStateWaitMs));
        return panel;
    }

    std::string logged() const { return testsupport::TempDir::readAll(m_log); }
    bool waitForLine(const std::string& line) const {
        return QTest::qWaitFor([&] { return logged().find(line + "\n") != std::string::npos; },
                               uitest::kStateWaitMs);
    }

    // The area of the panel's plug-in view as the X server shows it.
    static QImage viewOnScreen(ZBAUEffectPanelController& panel) {
        QWidget& view = *panel.auView();
        const QPoint origin = view.mapTo(panel.window(), QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(panel.window()->winId(), origin.x(), origin.y(), view.width(), view.height())
            .toImage();
    }
    static int colourCount(const QImage& image) {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        return static_cast<int>(colours.size());
    }

    std::string m_log = m_tempDir / "fixture-ui.log";
};

TEST_F(PanelRealWindowPluginUI, TheFixtureInterfaceEmbedsRefitsTheWindowSetsTheGainAndHearsPresets) {
    plugins::testing::useTestPlugins(kUiFixtures + "/x11");
    auto amp = effect(plugins::testing::kAmp, {44100, 1, 4});
    auto panel = shown(amp);
    ASSERT_TRUE(panel->pluginUIView());
    EXPECT_FALSE(panel->genericView());
    EXPECT_EQ(panel->auView(), panel->pluginUIView());

    const std::string parent = "parent " + std::to_string(panel->pluginUIView()->winId());
    EXPECT_TRUE(waitForLine(parent)) << logged();
    EXPECT_TRUE(waitForLine("instance-access yes"));
    EXPECT_TRUE(waitForLine("data-access yes"));
    EXPECT_TRUE(waitForLine("port 0 0")) << "it is shown the gain before it runs";

    // Its first idle sets the gain; it is not told back what it set itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return amp->controlValue(0) == -12; }, uitest::kStateWaitMs))
        << logged();
    // Its second asks for a larger size, and the panel refits around it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel->auView()->size() == QSize(560, 300); }, uitest::kStateWaitMs))
        << logged();
    const auto fitted = ZBAUEffectPanelController::fittedFrames(QSizeF(560, 300), 0);
    EXPECT_EQ(QSizeF(panel->contentView().size()), fitted.content);
    // It grew around its centre, where it was placed for the smaller interface: not right and down.
    const QRect available = panel->window()->screen()->availableGeometry();
    EXPECT_LE((panel->window()->frameGeometry().center() - available.center()).manhattanLength(), 2)
        << "the panel's frame is at " << panel->window()->frameGeometry().x() << ","
        << panel->window()->frameGeometry().y();
    // The backdrop is a native window: Qt takes its place back from the X server's reports, and
    // under load the report of the place it had on the way to this one can still be pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->auHostView()->geometry() == QRect(0, 46, 560, 300); },
                                uitest::kStateWaitMs))
        << "the backdrop rests at " << panel->auHostView()->y();
    EXPECT_EQ(logged().find("port 0 -12"), std::string::npos);
    // Its third sets the gain beyond its range: it is shown the value the gain took.
    EXPECT_TRUE(waitForLine("port 0 24")) << logged();
    EXPECT_EQ(amp->controlValue(0), 24);
    // What shows there is the interface's own window, in its blue.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = viewOnScreen(*panel);
            return shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(0x30, 0x70, 0xc0);
        },
        uitest::kStateWaitMs));

    const auto presets = panel->presetButton()->menu()->actions();
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets[0]->text(), "Quiet");
    presets[0]->trigger();
    EXPECT_TRUE(waitForLine("port 0 -20")) << logged();
    saveScreenSnapshot(*panel->window(), "effect-panel-fixture-ui");

    panel.reset();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return logged().find("cleanup") != std::string::npos; }, uitest::kStateWaitMs));
}

TEST_F(PanelRealWindowPluginUI, AnInterfaceThatAsksNoSizeIsMeasured) {
    plugins::testing::useTestPlugins(kUiFixtures + "/x11-unasking");
    auto panel = shown(effect(plugins::testing::kAmp, {44100, 1, 4}));
    ASSERT_TRUE(panel->pluginUIView());
    EXPECT_FALSE(panel->pluginUIView()->pluginUI().requestedSize());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel->auView()->size() == QSize(300, 120); }, uitest::kStateWaitMs));
    EXPECT_EQ(QSizeF(panel->contentView().size()), QSizeF(480, 320));
    EXPECT_EQ(QSizeF(panel->auHostView()->size()), QSizeF(300, 120));
}

// Typed through the X server, as into whatever window has the keyboard.
void xdotool(const std::string& arguments) {
    const testsupport::ToolRun run = testsupport::runTool("xdotool " + arguments);
    ASSERT_EQ(run.exitCode, 0) << "xdotool " << arguments << ": " << run.output;
}

TEST_F(PanelRealWindowPluginUI, EscapeInTheInterfaceClosesThePanelAndOtherKeysStayItsOwn) {
    plugins::testing::useTestPlugins(kUiFixtures + "/x11");
    auto panel = shown(effect(plugins::testing::kAmp, {44100, 1, 4}));
    ASSERT_TRUE(panel->pluginUIView());
    ASSERT_TRUE(waitForLine("parent " + std::to_string(panel->pluginUIView()->winId())));

    xdotool("windowfocus --sync " + std::to_string(panel->pluginUIView()->pluginUI().window()));
    xdotool("key a");
    EXPECT_TRUE(waitForLine("key a")) << logged();
    ASSERT_TRUE(panel->window()->isVisible());

    xdotool("key Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->window()->isVisible(); }, uitest::kStateWaitMs));
    EXPECT_EQ(logged().find("key Escape"), std::string::npos) << logged();
}

TEST_F(PanelRealWindowPluginUI, AnEffectMadeAnewAtAnotherRateGetsItsInterfaceAnew) {
    plugins::testing::useTestPlugins(kUiFixtures + "/x11-unasking");
    auto amp = effect(plugins::testing::kAmp, {44100, 1, 4});
    auto panel = shown(amp);
    ASSERT_TRUE(panel->pluginUIView());
    ASSERT_TRUE(QTest::qWaitFor([&] { return amp->controlValue(0) == -12; }, uitest::kStateWaitMs))
        << logged();

    ASSERT_TRUE(amp->remakeAtFormat({48000, 1, 4}));
    const auto secondParent = [&] {
        const std::string log = logged();
        return log.find("parent ", log.find("parent ") + 1);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondParent() != std::string::npos; }, uitest::kStateWaitMs))
        << logged();
    const std::string log = logged();
    EXPECT_LT(log.find("cleanup"), secondParent()) << "the old interface closed first";
    EXPECT_NE(log.find("port 0 -12", secondParent()), std::string::npos) << "the new one sees the gain kept";
    ASSERT_TRUE(panel->pluginUIView());
    EXPECT_EQ(panel->auView(), panel->pluginUIView());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel->auView()->size() == QSize(300, 120); }, uitest::kStateWaitMs));
}

// A file chosen in the plug-in's own interface (a patch:Set message it writes) reaches the plug-in
// as one chosen in the generic view does, and is what Apply finds.
TEST_F(PanelRealWindowPluginUI, AFileChosenInTheInterfaceReachesThePlugInAndStaysForApply) {
    plugins::testing::useTestPlugins(kUiFixtures + "/x11-file:" + kLv2Fixtures);
    const std::string file = m_tempDir / "half.txt";
    std::ofstream(file) << "0.5\n";
    setenv("MORVA_FIXTURE_UI_FILE", file.c_str(), 1);
    auto gain = effect(plugins::testing::kFileGain, {44100, 1, 4});
    ASSERT_TRUE(MorvaProject::refusalToApply(*gain).has_value());
    auto panel = shown(gain);
    ASSERT_TRUE(panel->pluginUIView()) << "the interface did not embed";
    ASSERT_TRUE(waitForLine("chose " + file)) << logged();
    // The interface's idle that wrote the line gave the file: it loads on the effect's queue.
    gain->waitForParameters();
    unsetenv("MORVA_FIXTURE_UI_FILE");
    EXPECT_EQ(gain->parameterValue(plugins::testing::kGainFile), plugins::ParameterValue(file));
    EXPECT_FALSE(MorvaProject::refusalToApply(*gain).has_value());
    vesk::SampleChunk chunk(1, std::vector<float>(64, 1.0f));
    ASSERT_TRUE(gain->process(chunk));
    EXPECT_FLOAT_EQ(chunk[0].back(), 0.5f);
}

// An interface may read its instance as it closes: made anew, the effect frees the old instance only
// after the old interface has closed.
TEST_F(PanelRealWindowPluginUI, AnInterfaceClosesBeforeTheInstanceItReadsIsReplaced) {
    plugins::testing::useTestPlugins(kUiFixtures + "/x11-touching");
    auto amp = effect(plugins::testing::kAmp, {44100, 1, 4});
    auto panel = shown(amp);
    ASSERT_TRUE(panel->pluginUIView());
    // Its first idle sets the gain, which a render hands to the instance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return amp->controlValue(0) == -12; }, uitest::kStateWaitMs))
        << logged();
    vesk::SampleChunk chunk(1, std::vector<float>(64, 0.5f));
    ASSERT_TRUE(amp->process(chunk));

    const PluginUIView* closed = panel->pluginUIView();
    ASSERT_TRUE(amp->remakeAtFormat({48000, 1, 4}));
    EXPECT_TRUE(waitForLine("cleanup gain -12")) << logged();
    // Then the interface of the new instance.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->pluginUIView() && panel->pluginUIView() != closed; },
                                uitest::kStateWaitMs));
    EXPECT_EQ(panel->auView(), panel->pluginUIView());
}

TEST_F(PanelRealWindowPluginUI, GtkAndBrokenInterfacesLeaveTheGenericView) {
    struct Case {
        std::string uiCase;
        bool bundleError; // the console line for a library that cannot be loaded
    };
    const Case cases[] = {
        {"gtk", false},           {"unknown-feature", false}, {"missing-binary", true},
        {"no-descriptor", false}, {"refuses", false},
    };
    for (const auto& c : cases) {
        plugins::testing::useTestPlugins(kUiFixtures + "/" + c.uiCase);
        ::testing::internal::CaptureStderr();
        auto panel = shown(effect(plugins::testing::kAmp, {44100, 1, 4}));
        const std::string console = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(panel->pluginUIView()) << c.uiCase;
        ASSERT_TRUE(panel->genericView()) << c.uiCase;
        EXPECT_TRUE(panel->genericView()->isVisible()) << c.uiCase;
        EXPECT_EQ(panel->auView()->size(), panel->genericView()->naturalSize()) << c.uiCase;
        EXPECT_EQ(console.find("Error loading AU view's bundle\n") != std::string::npos, c.bundleError)
            << c.uiCase << ": " << console;
    }
}

TEST_F(PanelRealWindowPluginUI, GxZitasOwnInterfaceEmbeds) {
    plugins::testing::useTestPlugins();
    if (!plugins::testing::worldFor(kGxZita)->effect(kGxZita))
        MORVA_SKIP_MISSING("guitarix-lv2 is not installed");
    auto panel = shown(effect(kGxZita, {44100, 2, 4}));
    ASSERT_TRUE(panel->pluginUIView());
    const QSize size = panel->auView()->size();
    EXPECT_GT(size.width(), 100);
    EXPECT_GT(size.height(), 50);
    // It draws itself in its idles: its area fills with more than the backdrop's few colours.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return colourCount(viewOnScreen(*panel)) > 16; }, uitest::kStateWaitMs));
    EXPECT_FALSE(panel->pluginUIView()->pluginUI().isClosed());
    saveScreenSnapshot(*panel->window(), "effect-panel-gxzita-ui");
}

} // namespace
