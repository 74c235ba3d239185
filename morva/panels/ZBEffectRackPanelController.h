// The effect rack of one document: the repository of every installed plug-in and the document's
// playback effect chain, which the user fills from the repository, reorders by dragging, bypasses,
// edits and removes members of, and finally applies to the selections (or the whole document) in
// one step, or cancels. The rack keeps no chain of its own: it shows and edits the document's, so
// effects opened from the menus while it is open join it too. Its window is a floating tool
// window above the editor window; the close box and Escape cancel.
// Made by the effects controller, which is its delegate (held weakly) and owns it until its close
// callback. Main thread only.
#pragma once

#include "morva/panels/EffectTransportSwitches.h"
#include "morva/panels/PanelController.h"
#include "vesk/foundation/AUCache.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class MorvaProject;
class MorvaProjectEventListener;
class NRUIButton;
class NRUIListView;
class NRUITransportButton;
class QMimeData;
class QTreeWidget;
class ZBEffectCellView;
class ZBEffectRackPanelController;
namespace vesk {
class AudioEffect;
}
namespace vesk::effects {
class AUEffect;
}

// The effects controller; held weakly by the rack. Every method is required.
class ZBEffectRackPanelControllerDelegate {
public:
    virtual ~ZBEffectRackPanelControllerDelegate() = default;
    virtual void effectRackControllerDidShowWindow(ZBEffectRackPanelController* rack) = 0;
    // The window will close.
    virtual void effectRackControllerDidCloseWindow(ZBEffectRackPanelController* rack) = 0;
    // One effect's or all effects' bypass changed.
    virtual void effectRackControllerDidToggleEffectBytpass(ZBEffectRackPanelController* rack) = 0;
    // A plug-in from the repository joined the chain.
    virtual void effectRackControllerDidAddEffectToChain(ZBEffectRackPanelController* rack,
                                                         std::shared_ptr<vesk::AudioEffect> effect) = 0;
    // The user removed one effect.
    virtual void effectRackControllerDidRemoveEffectFromChain(ZBEffectRackPanelController* rack,
                                                              std::shared_ptr<vesk::AudioEffect> effect) = 0;
    // The chain is about to be applied or dropped, or the project took these effects out of it.
    virtual void effectRackControllerDidRemoveEffectsFromChain(
        ZBEffectRackPanelController* rack, std::vector<std::shared_ptr<vesk::AudioEffect>> effects) = 0;
    // The user wants to edit an effect of the chain.
    virtual void
    effectRackControllerWantsToShowPannelForEffect(std::shared_ptr<vesk::AudioEffect> effect) = 0;
};

// How the repository is sorted: by "manu" (manufacturer) or "plug" (plug-in name), byte by byte.
struct ZBEffectRackSortDescriptor {
    std::string key;
    bool ascending = true;
};

class ZBEffectRackPanelController : public PanelController {
public:
    // What a dragged chain row carries: an XML property list {"fxn": row}.
    static constexpr const char* kEffectRowPasteboardType = "application/x-morva-effect-row";
    static constexpr double kChainRowHeight = 40;
    static constexpr double kRepositoryRowHeight = 22;

    // Registers the rack as the project's listener; destruction unregisters it.
    explicit ZBEffectRackPanelController(std::shared_ptr<MorvaProject> project);
    ~ZBEffectRackPanelController() override;

    void setDelegate(std::weak_ptr<ZBEffectRackPanelControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    // The last path component of the project's represented file, or "Untitled".
    QString representedFilename() const;
    // Whether a plug-in asked for from the repository is still being made.
    bool makingEffects() const { return m_effectsBeingMade > 0; }

    // Hands the chain to the project to render in one history step, empties the document's
    // chain and closes. Refused with a beep while the document records (the chain stays).
    void apply();
    // Also the close box and Escape: empties the document's chain and closes; the document is
    // unchanged.
    void cancelOperation() override;
    // The sender's switch on makes every member active, off bypasses every member.
    void bypassAll(QObject* sender);
    // Double action of both tables (the sender): a repository row joins the chain, a chain row
    // opens its effect's panel.
    void tableDoubleClicked(QObject* sender);
    // The chain cells' buttons; the sender's tag is the row.
    void bypassEffect(QObject* sender);
    void editEffect(QObject* sender);
    void removeEffect(QObject* sender);
    // Asks the delegate for the panel of the chain's effect at that index; outside the chain beeps.
    void showAUPanelForEffectIndex(int64_t index);

    // Fills the repository from the installed plug-ins, grouped by manufacturer.
    void loadRepo();
    // Copies the document's chain into the chain table's rows.
    void reload();
    // Reloads after the project took effects out of the chain, and tells the delegate which.
    void reloadAfterTheProjectChangedTheChain();
    // Refreshes the chain rows and the play and loop switches.
    void updateTransportState();

    // Sorts the repository and reloads its table.
    void tableViewSortDescriptorsDidChange(const ZBEffectRackSortDescriptor& descriptor);
    // Dragging a chain row: its pasteboard item; null for the repository, whose rows never drag.
    std::unique_ptr<QMimeData> tableViewPasteboardWriterForRow(const QObject* table, int64_t row) const;
    // A move onto the chain table while it holds two effects or more.
    bool tableViewValidateDrop(const QObject* table) const;
    // Exchanges the dragged effect with the one at the drop row (clamped into the chain) and
    // hands the new order to the document; false (nothing changes) for the repository, a source
    // outside the chain or the same row.
    bool tableViewAcceptDropRow(const QObject* table, const QMimeData& data, int64_t row);

    const std::vector<vesk::AUCacheEntry>& effectsRepo() const { return m_effectsRepo; }
    const std::vector<std::shared_ptr<vesk::AudioEffect>>& dspChain() const { return m_dspChain; }
    QTreeWidget* effectRepositoryTable() const { return m_effectRepositoryTable; }
    NRUIListView* effectRackTable() const { return m_effectRackTable; }
    NRUITransportButton* bypassButton() const { return m_switches.bypass; }
    NRUITransportButton* playButton() const { return m_switches.play; }
    NRUITransportButton* loopButton() const { return m_switches.loop; }
    NRUIButton* applyButton() const { return m_applyButton; }
    NRUIButton* cancelButton() const { return m_cancelButton; }

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    class ChainTableSource;
    void reloadRepositoryTable();
    void addRepositoryEntry(int64_t row);
    // The rest of an addition once its effect is made, or failed to be.
    void repositoryEffectMade(const std::shared_ptr<vesk::effects::AUEffect>& effect, bool made);
    bool isChainIndex(int64_t index) const;
    void configureCell(ZBEffectCellView& cell, int64_t row);
    void beginDraggingEffectRow(QObject* sender);

    std::shared_ptr<MorvaProject> m_project;
    std::vector<std::shared_ptr<vesk::AudioEffect>> m_dspChain;
    std::vector<vesk::AUCacheEntry> m_effectsRepo;
    std::vector<std::string> m_unreadableBundles; // shown after the repository, disabled
    std::weak_ptr<ZBEffectRackPanelControllerDelegate> m_delegate;
    int m_effectsBeingMade = 0;
    std::shared_ptr<MorvaProjectEventListener> m_listener;
    std::shared_ptr<MorvaProjectEventListener> m_chainListener;
    std::shared_ptr<ChainTableSource> m_chainSource;

    QTreeWidget* m_effectRepositoryTable = nullptr;
    NRUIListView* m_effectRackTable = nullptr;
    EffectTransportSwitches m_switches;
    NRUIButton* m_applyButton = nullptr;
    NRUIButton* m_cancelButton = nullptr;
};
