// The Effects and Audio Units menus of a real editor window reach its effects controller through
// the responder chain: a fixed plug-in item previews its effect under a panel above the window,
// the rack item opens the rack, and an installed plug-in's item joins the rack's chain. A
// conversion that a plug-in of the rack cannot follow takes it out of what plays, in words.
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/ZBEffectRackPanelController.h"
#include "morva/panels/ZBEffectsController.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/AUCache.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

QAction* menuItem(QMenuBar& bar, const QString& menuTitle, const QString& title) {
    for (QAction* menu : bar.actions()) {
        if (!menu->menu() || menu->text() != menuTitle) continue;
        for (QAction* item : menu->menu()->findChildren<QAction*>())
            if (item->text() == title) return item;
    }
    return nullptr;
}

// Validated and triggered as a click on the item does.
void choose(QAction* item) {
    ASSERT_TRUE(item);
    ASSERT_TRUE(uip::validateMenuItem(item)) << item->text().toStdString();
    item->trigger();
}

TEST_F(ShellWindows, EffectsMenuItemsReachTheEffectsControllerOfTheKeyWindow) {
    plugins::testing::useTestPlugins();
    if (!vesk::g_AUCache) vesk::g_AUCache = std::make_shared<vesk::AUCache>();
    vesk::g_AUCache->scanSystemForAUs();
    const auto entries = vesk::g_AUCache->entries();
    const auto detune = std::find_if(entries.begin(), entries.end(), [](const vesk::AUCacheEntry& entry) {
        return entry.description.uri == plugins::testing::kDetune;
    });
    ASSERT_NE(detune, entries.end());
    MenuModel audioUnits = MainMenu::fixedAudioUnitsMenu();
    audioUnits.items.push_back(
        {QString::fromStdString(detune->name), "perform3rdPartyAUEffect:", {}, detune->uid, {}});
    MainMenu::setAudioUnitsMenu(audioUnits);

    auto window = ZBWaveEditorWindowController::create(documentWithTone(44100), {});
    window->showWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window->window(); }));
    ZBEffectsController* effects = window->effectsController();
    ASSERT_TRUE(effects);
    for (const char* action : {"performAUEffect:", "perform3rdPartyAUEffect:", "showEffectRack:", "amplify:"})
        EXPECT_EQ(uip::firstInChainAnswering(window->window(), action), effects) << action;
    QMenuBar& bar = *window->containerView()->menuBar();
    const auto document = window->waveDocument();

    choose(menuItem(bar, QStringLiteral("Effects"), QStringLiteral("Delay")));
    ASSERT_TRUE(processEventsUntil([&] {
        const auto panels = effects->auEffectPanelControllers();
        return panels.size() == 1 && panels[0]->window() && panels[0]->window()->isVisible();
    }));
    ZBAUEffectPanelController* delay = effects->auEffectPanelControllers()[0];
    EXPECT_EQ(delay->window()->parentWidget(), window->window());
    EXPECT_TRUE(delay->isSingleEffectMode());
    ASSERT_EQ(document->dspChain().size(), 1u);
    EXPECT_EQ(document->dspChain()[0]->descriptiveName(), "Delay");
    delay->cancelOperation();
    // No window manager here hands the keyboard back once the panel has gone.
    window->window()->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window->window(); }));

    choose(menuItem(bar, QStringLiteral("Effects"), QStringLiteral("Effect Rack...")));
    ASSERT_TRUE(processEventsUntil([&] { return effects->effectRackController() != nullptr; }));
    // Chosen twice, as a double click in the rack's own list does twice: two instances.
    for (const size_t instances : {1u, 2u}) {
        choose(menuItem(bar, QString::fromLatin1(MainMenu::kAudioUnitsTitle),
                        QString::fromStdString(detune->name)));
        ASSERT_TRUE(
            processEventsUntil([&] { return effects->auEffectPanelControllers().size() == instances; }));
        EXPECT_FALSE(effects->auEffectPanelControllers().back()->isSingleEffectMode());
        ASSERT_EQ(document->dspChain().size(), instances);
        EXPECT_EQ(document->dspChain().back()->descriptiveName(), detune->name);
    }
    EXPECT_NE(document->dspChain()[0], document->dspChain()[1]);

    effects->effectRackController()->cancelOperation();
    QCoreApplication::processEvents();
    EXPECT_TRUE(document->dspChain().empty());
    EXPECT_TRUE(effects->auEffectPanelControllers().empty());
    window->window()->close();
    QCoreApplication::processEvents();
    MainMenu::setAudioUnitsMenu(MainMenu::fixedAudioUnitsMenu());
}

// x42's stereo convolver runs only on two channels. After Convert to Mono the rack's chain and the
// document's are both empty, the user reads which plug-in left and why in a message box, and no
// developer error window opens (one would be modal: a timer notes and closes it).
TEST_F(ShellWindows, AConversionAPlugInCannotFollowTakesItOutOfTheRackInWords) {
    plugins::testing::useTestPlugins();
    if (!vesk::g_AUCache) vesk::g_AUCache = std::make_shared<vesk::AUCache>();
    vesk::g_AUCache->scanSystemForAUs();
    auto window = ZBWaveEditorWindowController::create(documentWithTone(44100, 2), {});
    window->showWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window->window(); }));
    ZBEffectsController& effects = *window->effectsController();
    effects.showEffectRack();
    ASSERT_TRUE(processEventsUntil([&] {
        return effects.effectRackController() && effects.effectRackController()->window()->isVisible();
    }));
    ZBEffectRackPanelController& rack = *effects.effectRackController();
    const auto& repository = rack.effectsRepo();
    const auto convolver =
        std::find_if(repository.begin(), repository.end(), [](const vesk::AUCacheEntry& entry) {
            return entry.description.uri == plugins::testing::kStereoConvolver;
        });
    ASSERT_NE(convolver, repository.end()) << "x42-plugins is not installed";
    QTreeWidget& list = *rack.effectRepositoryTable();
    list.setCurrentItem(list.topLevelItem(static_cast<int>(convolver - repository.begin())));
    rack.tableDoubleClicked(&list);
    const auto document = window->waveDocument();
    // The plug-in is made on a worker and joins the chain once it is ready.
    ASSERT_TRUE(processEventsUntil([&] { return document->dspChain().size() == 1; }));
    ASSERT_EQ(rack.dspChain(), document->dspChain());
    const std::string name = document->dspChain().front()->descriptiveName();
    // Its panel opens after it and comes up in front: until it has, it would take the keyboard
    // back from the editor activated below.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto panels = effects.auEffectPanelControllers();
        return panels.size() == 1 && QApplication::activeWindow() == panels.front()->window();
    }));

    std::vector<QString> reportWindows;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->windowTitle() == "Error") {
            reportWindows.push_back(modal->windowTitle());
            modal->close();
        }
    });
    watch.start(20);
    shownAlerts().clear();
    window->window()->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window->window(); }));
    choose(menuItem(*window->containerView()->menuBar(), QStringLiteral("Effects"),
                    QStringLiteral("Convert to Mono")));
    ASSERT_TRUE(processEventsUntil(
        [&] { return window->project()->workingFormat().channelCount == 1 && !shownAlerts().empty(); }, 60));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAlerts(), std::vector<std::string>{"\u201c" + name +
                                                      "\u201d cannot play the document's sound as it is now "
                                                      "(mono, 44100 Hz), so it was taken out of the effects "
                                                      "that play."});
    EXPECT_TRUE(reportWindows.empty()) << "a developer error window opened";
    EXPECT_TRUE(document->dspChain().empty());
    EXPECT_TRUE(rack.dspChain().empty()) << "the rack shows what plays";
    EXPECT_TRUE(rack.effectRackTable()->allCells().empty());
    uitest::saveSnapshot(rack.window()->grab().toImage(), "effect-rack-after-convert-to-mono");

    rack.cancelOperation();
    // The converted document is not saved.
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    window->window()->close();
    QCoreApplication::processEvents();
}

} // namespace
