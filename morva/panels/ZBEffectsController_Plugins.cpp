// The effects controller's plug-in commands, their panels and the effect rack.
#include "morva/panels/PluginEffectTags.h"
#include "morva/panels/ZBEffectsController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/MenuItemTitle.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/Utils.h"

#include <QAction>

#include <algorithm>

namespace {

// The panel goes once the close that reported it is over.
void releaseLater(std::unique_ptr<ZBAUEffectPanelController>& panel) {
    // release() empties the pointer without destroying the panel, so the list entry can be erased
    // straight afterwards while the panel is still running its own close; Qt deletes it when
    // control is back in the event loop.
    if (panel) panel.release()->deleteLater();
}

} // namespace

void ZBEffectsController::respondToPluginCommands() {
    // The menu item is the sender: its tag picks the plug-in, its title names a fixed item's effect.
    respondTo("performAUEffect:", [this](QObject* sender) {
        // qobject_cast gives null for a sender that is no QAction, so such a call goes on with tag
        // 0 and an empty title.
        const auto* item = qobject_cast<QAction*>(sender);
        performAUEffect(item ? uip::menuItemTag(item) : 0,
                        item ? uip::menuItemTitle(item).toStdString() : std::string());
    });
    respondTo("perform3rdPartyAUEffect:", [this](QObject* sender) {
        const auto* item = qobject_cast<QAction*>(sender);
        perform3rdPartyAUEffect(item ? uip::menuItemTag(item) : -1);
    });
    respondTo("showEffectRack:", [this](QObject*) { showEffectRack(); });
}

// Takes one of two routes. When the plug-in list is already known, the tag is resolved at once and
// the command runs in this call; otherwise a pick is registered, a worker resolves the tag, and
// the command resumes on the main queue with that same pick.
void ZBEffectsController::performAUEffect(int64_t tag, const std::string& title) {
    // Both ends of the range are valid tags. The check is made on the 64-bit value, before the
    // casts to int below.
    if (tag < kFirstPluginEffectTag || tag > kLastPluginEffectTag) {
        m_beep();
        return;
    }
    // Without an installed candidate the plug-in layer names the failure, as for any plug-in that
    // cannot be found.
    const int channels = m_project->workingFormat().channelCount;
    if (knownPlugins()) {
        performPluginCommand(pluginForTag(static_cast<int>(tag), channels, *knownPlugins())
                                 .value_or(vesk::AudioComponentDescription{}),
                             title);
        return;
    }
    // The launch scan has not yet handed over what it found: the tag's candidates are looked up on
    // a worker, which may wait for that scan.
    auto pick = beginPick(title);
    // The worker holds the controller only weakly, so a long search does not keep it alive, and it
    // works on the channel count read beforehand rather than on the project.
    dispatch::globalQueue(dispatch::Priority::High)
        ->async([weak = weak_from_this(), pick, tag = static_cast<int>(tag), channels, title] {
            // Called from the worker, so it only queues the request; showLooking then decides on
            // the main queue whether a panel is still wanted.
            const auto looking = [weak, pick = std::weak_ptr(pick)] {
                dispatch::mainQueue()->async([weak, pick] {
                    if (const auto self = weak.lock()) self->showLooking(pick);
                });
            };
            // The stop token lets endPick interrupt the search when the user gives up.
            const auto description =
                pluginForTag(tag, channels, installedCandidatesForTag(tag, pick->stop.get_token(), looking));
            dispatch::mainQueue()->async([weak, pick, description, title] {
                const auto self = weak.lock();
                // The user may have given up during the search, which takes the pick off the list;
                // its result is then dropped. A live pick is handed on, so a looking panel already
                // open serves the instantiation as well.
                if (!self || !self->isPicking(pick)) return;
                self->performPluginCommand(description.value_or(vesk::AudioComponentDescription{}), title,
                                           pick);
            });
        });
}

// The uid comes from the menu item's tag, and one the cache does not hold only beeps. No title is
// passed, so the effect keeps the name it has; the cached name serves the looking panel alone.
void ZBEffectsController::perform3rdPartyAUEffect(int64_t uid) {
    const auto entry = vesk::g_AUCache->entryByUID(uid);
    if (!entry) {
        m_beep();
        return;
    }
    performPluginCommand(entry.value().description, std::nullopt, beginPick(entry.value().name));
}

// Common end of both commands. The pick is null when the caller had nothing to look up; a pick
// that is passed in must be ended on every early return, or it would stay listed and its looking
// panel would stay open.
void ZBEffectsController::performPluginCommand(const vesk::AudioComponentDescription& description,
                                               const std::optional<std::string>& title,
                                               std::shared_ptr<PluginPick> pick) {
    // A second preview of the same plug-in would only stack under the first; the rack, like its own
    // list, takes as many instances as are asked for.
    const auto open =
        std::find_if(m_auEffectPanels.begin(), m_auEffectPanels.end(), [&](const EffectPanel& shown) {
            // An empty uri matches nothing, so two plug-ins without one are not taken for the
            // same.
            return !description.uri.empty() && shown.uri == description.uri;
        });
    if (isSingleEffectMode() && open != m_auEffectPanels.end()) {
        // Ended but not given up: the looking panel goes, and no stop is requested.
        if (pick) endPick(pick.get(), false);
        open->panel->showWindow(m_window);
        return;
    }
    if (!m_project->document()) {
        if (pick) endPick(pick.get(), false);
        m_beep();
        return;
    }
    // Made only after the early returns above, so those leave no new pick behind.
    if (!pick) pick = beginPick(title.value_or(std::string()));
    // Instantiating may take a while: the effect plays and shows its panel once it is made.
    auto effect = std::make_shared<vesk::effects::AUEffect>();
    const std::weak_ptr<PluginPick> picked = pick;
    // Both callbacks hop to the main queue, where the pick list and the panels are handled. The
    // completion holds the pick and the effect strongly, which keeps them alive until the result
    // is in; the looking callback needs only a weak pick.
    effect->initLater(
        description, m_project->workingFormat(),
        [weak = weak_from_this(), pick, effect, description, title](bool made) {
            dispatch::mainQueue()->async([weak, pick, effect, description, title, made] {
                if (const auto self = weak.lock())
                    self->pluginEffectMade(pick, effect, description, title, made);
            });
        },
        [weak = weak_from_this(), picked] {
            dispatch::mainQueue()->async([weak, picked] {
                if (const auto self = weak.lock()) self->showLooking(picked);
            });
        },
        pick->stop.get_token());
}

void ZBEffectsController::pluginEffectMade(const std::shared_ptr<PluginPick>& pick,
                                           const std::shared_ptr<vesk::effects::AUEffect>& effect,
                                           const vesk::AudioComponentDescription& description,
                                           const std::optional<std::string>& title, bool made) {
    // A pick given up leaves no trace: its effect was never in the chain.
    if (!isPicking(pick)) return;
    // Ended before the outcome is looked at, so the looking panel is dismissed ahead of either the
    // error message or the effect's own panel.
    endPick(pick.get(), false);
    if (!made) {
        vesk::utils::os::messageBox("Audio Effect Init Error", effect->lastErrorMessage());
        m_beep();
        return;
    }
    // Checked again because the document may have gone while the plug-in was being made.
    if (!m_project->document()) return;
    if (title) effect->m_name = *title;
    // Restores the files that were set when a panel for this uri was last closed, as
    // effectPanelControllerDidCloseWindow stored them. This happens before the effect joins the
    // playback chain.
    if (const auto chosen = m_chosenFiles.find(description.uri); chosen != m_chosenFiles.end())
        for (const auto& [parameter, path] : chosen->second)
            effect->setParameterLater(parameter, path);
    // The effect joins the chain first, so that the reloaded rack can list it.
    m_project->addPlaybackEffect(effect);
    reloadRack();
    showAUEffectPanelForEffect(effect, isSingleEffectMode(), description.uri);
}

// Being in m_picks is what marks a pick as under way; endPick takes it out, and late results test
// for it with isPicking.
std::shared_ptr<ZBEffectsController::PluginPick> ZBEffectsController::beginPick(const std::string& name) {
    auto pick = std::make_shared<PluginPick>();
    pick->name = QString::fromStdString(name);
    m_picks.push_back(pick);
    return pick;
}

// Compares identity, not name: two picks of the same plug-in are separate and end separately.
bool ZBEffectsController::isPicking(const std::shared_ptr<PluginPick>& pick) const {
    return std::find(m_picks.begin(), m_picks.end(), pick) != m_picks.end();
}

void ZBEffectsController::showLooking(const std::weak_ptr<PluginPick>& picked) {
    const auto pick = picked.lock();
    // The request was queued, so the pick may have ended since, or an earlier request may already
    // have opened the panel.
    if (!pick || !isPicking(pick) || pick->looking) return;
    // The pick owns this panel, so the callback holds the pick weakly; a strong reference would
    // form a cycle and neither would be freed.
    pick->looking = std::make_unique<PluginLookingPanel>(pick->name, [weak = weak_from_this(), picked] {
        const auto self = weak.lock();
        if (const auto pick = picked.lock(); self && pick) self->endPick(pick.get(), true);
    });
    pick->looking->showWindow(m_window);
}

// Ending a pick twice is harmless, as one no longer listed returns at once. With givenUp the work
// behind it is also asked to stop; without it only the list entry and the looking panel go.
void ZBEffectsController::endPick(const PluginPick* pick, bool givenUp) {
    const auto found =
        std::find_if(m_picks.begin(), m_picks.end(),
                     [&](const std::shared_ptr<PluginPick>& open) { return open.get() == pick; });
    if (found == m_picks.end()) return;
    // Keeps the pick alive past the erase, which may drop the last other reference.
    const std::shared_ptr<PluginPick> ended = *found;
    // Erased before the stop and the dismissal, so anything those set off already finds the pick
    // ended.
    m_picks.erase(found);
    // Its making may be held up in the scanner, which the stop ends; the effect then goes unused.
    if (givenUp) ended->stop.request_stop();
    if (ended->looking) {
        ended->looking->dismiss();
        // It may be closing now, from its own Cancel.
        ended->looking.release()->deleteLater();
    }
}

void ZBEffectsController::giveUpPicks() {
    // Works on a copy, because endPick erases from m_picks during the loop.
    for (const auto& pick : std::vector(m_picks))
        endPick(pick.get(), true);
}

// Picks without a panel yet are skipped. The pointers are borrowed and last only as long as their
// picks stay listed.
std::vector<PluginLookingPanel*> ZBEffectsController::pluginLookingPanels() const {
    std::vector<PluginLookingPanel*> panels;
    for (const auto& pick : m_picks)
        if (pick->looking) panels.push_back(pick->looking.get());
    return panels;
}

// Builds the panel and lists it now but shows it later. The uri ties the panel to its plug-in for
// the single-preview check and for the remembered files.
void ZBEffectsController::showAUEffectPanelForEffect(std::shared_ptr<vesk::effects::AUEffect> effect,
                                                     bool singleEffectMode, std::string uri) {
    auto panel = std::make_unique<ZBAUEffectPanelController>(m_project, std::move(effect), m_defaults);
    panel->setDelegate(weak_from_this());
    panel->setSingleEffectMode(singleEffectMode);
    panel->contentView();
    // Shown on the next pass of the run loop, as a menu command's panel is, above the editor window;
    // unless it was closed before.
    dispatch::mainQueue()->async([weak = weak_from_this(), shown = panel.get()] {
        // The captured pointer may be stale by now, so isOpen looks it up in the list before it is
        // used.
        auto self = weak.lock();
        if (self && self->isOpen(shown)) shown->showWindow(self->m_window);
    });
    m_auEffectPanels.push_back({std::move(panel), std::move(uri)});
}

// Returns a snapshot, so callers can close panels while looping over it although each close alters
// m_auEffectPanels.
std::vector<ZBAUEffectPanelController*> ZBEffectsController::auEffectPanelControllers() const {
    std::vector<ZBAUEffectPanelController*> panels;
    for (const EffectPanel& shown : m_auEffectPanels)
        panels.push_back(shown.panel.get());
    return panels;
}

ZBAUEffectPanelController* ZBEffectsController::panelShowing(const vesk::AudioEffect* effect) const {
    for (const EffectPanel& shown : m_auEffectPanels)
        if (shown.panel->effect().get() == effect) return shown.panel.get();
    return nullptr;
}

void ZBEffectsController::removeFromChain(const std::shared_ptr<vesk::effects::AUEffect>& effect) {
    m_project->removePlaybackEffect(effect);
}

void ZBEffectsController::reloadRack() {
    if (m_effectRack) m_effectRack->reload();
}

// In single effect mode the preview leaves the playback chain before the effect is applied to the
// selected ranges, so that it does not also play over the result. Otherwise the effect stays in
// the chain and only the rack is refreshed.
void ZBEffectsController::effectPanelControllerDidApply(ZBAUEffectPanelController* panel) {
    if (panel->isSingleEffectMode()) {
        removeFromChain(panel->effect());
        applyEffectOnSelectedRanges(panel->effect());
    }
    reloadRack();
}

void ZBEffectsController::effectPanelControllerDidCancel(ZBAUEffectPanelController* panel) {
    if (panel->isSingleEffectMode()) removeFromChain(panel->effect());
    reloadRack();
}

// Last stop of a panel: it takes a preview out of the chain, remembers the files set in it, then
// drops the panel. The files must be read while the list entry and its uri still exist.
void ZBEffectsController::effectPanelControllerDidCloseWindow(ZBAUEffectPanelController* panel) {
    if (panel->isSingleEffectMode()) removeFromChain(panel->effect());
    const auto closed = std::find_if(m_auEffectPanels.begin(), m_auEffectPanels.end(),
                                     [&](const EffectPanel& shown) { return shown.panel.get() == panel; });
    // The uri is the key that pluginEffectMade looks the files up by, so a panel without one
    // stores nothing.
    if (closed != m_auEffectPanels.end() && !closed->uri.empty()) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& parameter : panel->effect()->parameters()) {
            const auto value = parameter.isPath && parameter.writable
                                   ? panel->effect()->parameterValue(parameter.uri)
                                   : std::nullopt;
            // Keeps a value only if it is a non-empty string: a parameter that is no path, is not
            // writable or has no value leaves a null pointer here and is skipped.
            if (const auto* path = value ? std::get_if<std::string>(&*value) : nullptr;
                path && !path->empty())
                files.emplace_back(parameter.uri, *path);
        }
        // A close with no files set leaves an earlier selection for this uri in place; otherwise
        // the new list replaces the old one whole.
        if (!files.empty()) m_chosenFiles[closed->uri] = std::move(files);
    }
    if (closed != m_auEffectPanels.end()) {
        releaseLater(closed->panel);
        m_auEffectPanels.erase(closed);
    }
    reloadRack();
}

void ZBEffectsController::effectPanelDidToggleEffectBytpass(ZBAUEffectPanelController*) {
    if (m_effectRack) m_effectRack->updateTransportState();
}

// Compares addresses and never dereferences the argument, so it can be asked about a panel that
// may already be deleted.
bool ZBEffectsController::isOpen(const ZBAUEffectPanelController* panel) const {
    return std::any_of(m_auEffectPanels.begin(), m_auEffectPanels.end(),
                       [&](const EffectPanel& open) { return open.panel.get() == panel; });
}

// For an unshown panel the direct call still clears the chain and the list, so the show queued by
// showAUEffectPanelForEffect finds it gone and does nothing.
void ZBEffectsController::closeAUEffectPanel(ZBAUEffectPanelController* panel) {
    // A panel not shown yet has no window to close: it is closed as if it had.
    if (panel->window())
        panel->close();
    else
        effectPanelControllerDidCloseWindow(panel);
}

void ZBEffectsController::closeAUEffectPanels() {
    // Each close takes its panel out of the list.
    for (ZBAUEffectPanelController* panel : auEffectPanelControllers())
        closeAUEffectPanel(panel);
}

void ZBEffectsController::showEffectRack() {
    // One rack is kept until its window closes; the next call then makes a new one.
    if (!m_effectRack) {
        m_effectRack = std::make_unique<ZBEffectRackPanelController>(m_project);
        m_effectRack->setDelegate(weak_from_this());
    }
    // Set on every call, since the represented file can change while the rack exists.
    m_effectRack->setTitle(QStringLiteral("Effect Rack [%1]").arg(m_effectRack->representedFilename()));
    m_effectRack->showWindow(m_window);
}

void ZBEffectsController::effectRackControllerDidCloseWindow(ZBEffectRackPanelController*) {
    // The rack is reporting its own close, so it is handed to deleteLater rather than destroyed
    // inside that call. m_effectRack is null from here on, which turns reloadRack into a no-op.
    if (m_effectRack) m_effectRack.release()->deleteLater();
    for (ZBAUEffectPanelController* panel : auEffectPanelControllers())
        panel->updateTransportState();
}

void ZBEffectsController::effectRackControllerDidToggleEffectBytpass(ZBEffectRackPanelController*) {
    for (ZBAUEffectPanelController* panel : auEffectPanelControllers())
        panel->updateTransportState();
}

// Several panels may show one effect. With two of them, allOfThem false closes the first in list
// order and true closes both.
void ZBEffectsController::closePanelsShowing(const vesk::AudioEffect* effect, bool allOfThem) {
    for (ZBAUEffectPanelController* panel : auEffectPanelControllers()) {
        if (panel->effect().get() != effect) continue;
        closeAUEffectPanel(panel);
        if (!allOfThem) return;
    }
}

void ZBEffectsController::effectRackControllerDidRemoveEffectFromChain(
    ZBEffectRackPanelController*, std::shared_ptr<vesk::AudioEffect> effect) {
    closePanelsShowing(effect.get(), false);
}

void ZBEffectsController::effectRackControllerDidRemoveEffectsFromChain(
    ZBEffectRackPanelController*, std::vector<std::shared_ptr<vesk::AudioEffect>> effects) {
    for (const auto& effect : effects)
        closePanelsShowing(effect.get(), true);
}

void ZBEffectsController::effectRackControllerWantsToShowPannelForEffect(
    std::shared_ptr<vesk::AudioEffect> effect) {
    // The cast gives null for an effect that is not a plug-in, which has no panel to show here.
    auto plugin = std::dynamic_pointer_cast<vesk::effects::AUEffect>(effect);
    if (!plugin) {
        m_beep();
        return;
    }
    // An open panel is brought forward instead of being doubled.
    if (ZBAUEffectPanelController* shown = panelShowing(plugin.get())) {
        shown->showWindow(m_window);
        if (shown->window()) shown->window()->activateWindow();
        return;
    }
    // The effect came from the rack, so it is not added to the chain again; only a panel is made
    // for it.
    showAUEffectPanelForEffect(std::move(plugin), isSingleEffectMode());
}
