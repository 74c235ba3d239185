// The Audio Units menu of a launched program: it says it is looking for plug-ins while the
// catalogue is read (held here by the lock other processes' scans wait on), then lists the makers
// and their plug-ins in the order a person reads them.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/AudioUnitsMenu.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace shelltest;

namespace {

QMenu* audioUnitsMenu(QMenuBar& bar) {
    for (QAction* menu : bar.actions())
        if (menu->menu() && menu->text() == QLatin1String(MainMenu::kAudioUnitsTitle)) return menu->menu();
    return nullptr;
}

std::vector<QString> titles(const QMenu& menu) {
    std::vector<QString> result;
    for (QAction* item : menu.actions())
        result.push_back(item->text());
    return result;
}

void snapshot(QMenu& menu, const QString& name) {
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, uitest::kStateWaitMs));
    uitest::saveSnapshot(menu.grab().toImage(), name);
    menu.hide();
}

TEST(AudioUnitsMenu, SaysItIsLookingForPlugInsUntilTheCatalogueArrives) {
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "morva-au-menu-XXXXXX";
    std::string folder = cache.string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    std::filesystem::create_directories(folder + "/morva");
    const int lock = ::open((folder + "/morva/plugins.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Only the fixture bundles, so the catalogue is read quickly once the lock goes, and one whose
    // reading aborts.
    plugins::testing::useTestPlugins();
    const std::string path = std::getenv("LV2_PATH");
    const std::string broken = folder + "/lv2/broken.lv2";
    std::filesystem::create_directories(broken);
    std::ofstream(broken + "/manifest.ttl") << "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
                                               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                               "<urn:morva-tests:broken> a dman:DynManifest ;\n"
                                               "    lv2:binary <file://"
                                            << kLv2DynamicManifests << "/aborting.so> .\n";
    setenv("LV2_PATH", (path.substr(path.find(':') + 1) + ":" + folder + "/lv2").c_str(), 1);

    auto delegate = AppDelegate::create();
    delegate->setTerminationReply([](bool) {});
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(delegate->editorControllers().size(), 1u);
    QMenuBar& bar = *delegate->editorControllers().front()->containerView()->menuBar();
    QMenu* menu = audioUnitsMenu(bar);
    ASSERT_TRUE(menu);
    const QString looking = QStringLiteral("Looking for plug-ins\u2026");
    EXPECT_EQ(titles(*menu).back(), looking);
    EXPECT_FALSE(menu->actions().back()->isEnabled());
    snapshot(*menu, "audio-units-menu-looking");

    ::close(lock);
    ASSERT_TRUE(processEventsUntil([&] { return titles(*menu).back() != looking; }, 60));
    const auto shown = titles(*menu);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), looking), 0);
    EXPECT_NE(std::find(shown.begin(), shown.end(), QStringLiteral("Acme")), shown.end());
    // The bundle that could not be read is named last, as a note that cannot be chosen.
    EXPECT_EQ(shown.back(), QStringLiteral("broken.lv2 could not be read"));
    EXPECT_FALSE(menu->actions().back()->isEnabled());
    EXPECT_TRUE(menu->actions()[menu->actions().size() - 2]->isSeparator());
    snapshot(*menu, "audio-units-menu-listed");

    for (const auto& controller : std::vector(delegate->editorControllers()))
        controller->window()->close();
    QCoreApplication::processEvents();
    AppDelegate::waitForAudioUnitScan();
    std::filesystem::remove_all(folder);
}

// Makers and their plug-ins read as a person reads them: case and accents do not split the
// alphabet, numbers count up, makers that differ only in case stay apart, and the unknown maker
// comes last.
TEST(AudioUnitsMenu, MakersAndTheirPlugInsAreInReadingOrder) {
    const std::pair<std::string, std::string> installed[] = {
        {"ZynAddSubFX Team", "ZynReverb"},
        {"ndc Plugs", "amsynth"},
        {"x42", "Convolver 10"},
        {"x42", "Convolver 2"},
        {"Éole Audio", "Brise"},
        {"apple", "Cider"},
        {"Apple", "Orchard"},
        {"Calf Studio Gear", "Vinyl"},
        {"Calf Studio Gear", "Éclat"},
        {"Calf Studio Gear", "delay"},
        {"LSP", "Ádám"},
        {"Unknown", "Mystery"},
        {"Unknown", "Anonymous"},
    };
    std::vector<vesk::AUCacheEntry> entries;
    for (const auto& [maker, name] : installed)
        entries.push_back({static_cast<vesk::Int64>(entries.size() + 1), {}, name, maker});

    const MenuModel menu = audioUnitsMenuFor(entries);
    const size_t fixed = MainMenu::fixedAudioUnitsMenu().items.size();
    ASSERT_EQ(menu.items.size(), fixed + 9);
    std::vector<std::pair<QString, std::vector<QString>>> listed;
    for (size_t i = fixed; i < menu.items.size(); ++i) {
        listed.push_back({menu.items[i].title, {}});
        for (const MenuItemModel& item : menu.items[i].submenu)
            listed.back().second.push_back(item.title);
    }
    const std::vector<std::pair<QString, std::vector<QString>>> expected = {
        {"Apple", {"Orchard"}},
        {"apple", {"Cider"}},
        {"Calf Studio Gear", {"delay", "Éclat", "Vinyl"}},
        {"Éole Audio", {"Brise"}},
        {"LSP", {"Ádám"}},
        {"ndc Plugs", {"amsynth"}},
        {"x42", {"Convolver 2", "Convolver 10"}},
        {"ZynAddSubFX Team", {"ZynReverb"}},
        {"Unknown", {"Anonymous", "Mystery"}},
    };
    EXPECT_EQ(listed, expected);
}

} // namespace
