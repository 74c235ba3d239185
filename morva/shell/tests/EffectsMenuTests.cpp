// The Effects and Audio Units menus of a real editor window reach its effects controller through
// the responder chain: a fixed plug-in item previews its effect under a panel above the window,
// the rack item opens the rack, and an installed plug-in's item joins the rack's chain.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/ZBEffectsController.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/Responder.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/AUCache.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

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

TEST(ShellWindows, EffectsMenuItemsReachTheEffectsControllerOfTheKeyWindow) {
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

} // namespace
