/*
 * Lets the user build the project's playback effect chain from a table of plug-ins, then apply or
 * drop it. The project holds the chain and m_dspChain is a copy taken by reload(); adding,
 * removing and reordering change the project first and then reload. Row tags are indexes into that
 * copy, so rows and copy have to be refreshed together. Additions finish later:
 * addRepositoryEntry() starts making the effect and repositoryEffectMade() puts it in the chain on
 * the main queue. The delegate hears of changes so that it can keep the effects' panels in step.
 */
#include "morva/panels/ZBEffectRackPanelController.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentedButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIOverlayScroller.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowButton.h"
#include "morva/panels/ChildWindowFollower.h"
#include "morva/panels/EffectInputCheck.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/ZBEffectCellView.h"
#include "morva/project/DocumentName.h"
#include "morva/project/MorvaProject.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Beep.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/foundation/Utils.h"

#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr QSize kContentSize(640, 420);
constexpr double kMargin = 12;
constexpr double kButtonBand = 50; // the switches and the window's buttons below the tables
constexpr double kRepositoryWidth = 290;
constexpr double kButtonWidth = 90;
constexpr double kButtonHeight = 26;
constexpr int kColumnIdentifier = Qt::UserRole;
const char* const kRowKey = "fxn";

// An entry's position in kRepositoryColumns is its column number in the table; sortKey is what
// sortRepository() understands, and identifier is only stored in the header item.
struct RepositoryColumn {
    const char* identifier;
    const char* sortKey;
    const char* title;
};
constexpr RepositoryColumn kRepositoryColumns[] = {{"MANU", "manu", "Manufacturer"},
                                                   {"PLUG", "plug", "Plug-in"}};

// The repository's two columns, their identifiers in the header item, coloured like the theme
// (header and scroll bar included); sorted only by the rack.
QTreeWidget* makeRepositoryTable(QWidget& content) {
    auto* table = new QTreeWidget(&content);
    auto* header = new QTreeWidgetItem;
    for (int column = 0; column < 2; ++column) {
        header->setText(column, QString::fromLatin1(kRepositoryColumns[column].title));
        header->setData(column, kColumnIdentifier,
                        QString::fromLatin1(kRepositoryColumns[column].identifier));
    }
    table->setHeaderItem(header);
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setDragEnabled(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The widget's own sorting is left off because a row number has to stay an index into
    // m_effectsRepo. A header click only moves the indicator; the rack then sorts its vector and
    // rebuilds the rows.
    table->header()->setSectionsClickable(true);
    table->header()->setSortIndicatorShown(true);
    table->setColumnWidth(0, 120);
    QPalette palette = table->palette();
    const QColor well = NRUIColor::uiBackgroundColorWithLevel(-1).toQColor();
    const QColor face = NRUIColor::uiBackgroundColorWithLevel(1).toQColor();
    const QColor text = NRUIColor::uiLabelFontColorWithLevel(0).toQColor();
    // Only the first element names the pair type, which the compiler needs to deduce the list; the
    // others are converted to it.
    for (auto [role, color] : {std::pair{QPalette::Base, well},
                               {QPalette::AlternateBase, well},
                               {QPalette::Window, well},
                               {QPalette::Button, face},
                               {QPalette::Text, text},
                               {QPalette::WindowText, text},
                               {QPalette::ButtonText, text}})
        palette.setColor(role, color);
    table->setPalette(palette);
    // The toolkit's floating scroller, as the chain list beside it has, not the platform's bar.
    NRUIAttachOverlayScroller(*table);
    return table;
}

// The chain's row under a point of the list: the first row whose cell reaches below it; below the
// last row, the row count.
int64_t chainRowAt(const NRUIListView& list, QPoint point) {
    // The cells have to come in row order from the top and lie inside the list, since mapFrom()
    // needs an ancestor. Mapping into each cell takes scrolling into account. With touching cells
    // 40 high, a point at 50 is at 50 in cell 0 and at 10 in cell 1, so the answer is 1; a point
    // above the first cell gives 0.
    const auto& cells = list.allCells();
    for (size_t row = 0; row < cells.size(); ++row)
        if (cells[row]->mapFrom(&list, point).y() < cells[row]->height()) return static_cast<int64_t>(row);
    return static_cast<int64_t>(cells.size());
}

// Lets the chain list take drops of its own rows and hands them to the rack.
class ChainDropTarget : public QObject {
public:
    // The list is the QObject parent and deletes the filter with itself. The rack is a plain
    // reference, so it has to outlive the list's drag events.
    ChainDropTarget(ZBEffectRackPanelController& rack, NRUIListView& list) : QObject(&list), m_rack(rack) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast holds only because the filter is installed on an NRUIListView and on nothing
        // else.
        auto* list = static_cast<NRUIListView*>(watched);
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Both have to
            // be answered, as a drag refused on entering gets no drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (carriesEffectRow(*drag) && m_rack.tableViewValidateDrop(list)) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // Returning true keeps the event from the list's own handling, whether the drag was
            // accepted or not.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // May be one past the last row when the drop is below the chain;
            // tableViewAcceptDropRow() clamps it.
            const int64_t row = chainRowAt(*list, drop->position().toPoint());
            // The drop is accepted only when the order really changed, so dropping a row onto
            // itself ends as a refused drag.
            if (carriesEffectRow(*drop) && m_rack.tableViewAcceptDropRow(list, *drop->mimeData(), row)) {
                drop->setDropAction(Qt::MoveAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The enter and move events derive from QDropEvent too, so this one test covers all three
    // cases above.
    static bool carriesEffectRow(const QDropEvent& event) {
        return event.mimeData()->hasFormat(ZBEffectRackPanelController::kEffectRowPasteboardType);
    }
    ZBEffectRackPanelController& m_rack;
};

// Shows the chain again when the project takes an effect out of it (one that cannot take a new
// format), so the rows are what plays.
class ChainListener : public MorvaProjectEventListener {
public:
    explicit ChainListener(ZBEffectRackPanelController* rack) : m_rack(rack) {}
    void projectDidBeginRecording(ProjectRef) override {}
    void projectDidChangePlaybackEffects(ProjectRef) override {
        if (m_rack) m_rack->reloadAfterTheProjectChangedTheChain();
    }

private:
    // The project shares ownership of the listener, so the pointer turns null by itself if the
    // rack is destroyed first.
    QPointer<ZBEffectRackPanelController> m_rack;
};

// Byte by byte (std::string compares as unsigned bytes), a prefix first. Stable, so that sorting
// by maker keeps each maker's plug-ins in the order of their names as loaded.
void sortRepository(std::vector<vesk::AUCacheEntry>& entries, const ZBEffectRackSortDescriptor& descriptor) {
    // A pointer to the member to compare lets one comparison serve both keys. An unknown key
    // leaves it null and the order as it was.
    std::string vesk::AUCacheEntry::*field = nullptr;
    if (descriptor.key == "manu") field = &vesk::AUCacheEntry::manufacturer;
    if (descriptor.key == "plug") field = &vesk::AUCacheEntry::name;
    if (!field) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const vesk::AUCacheEntry& a, const vesk::AUCacheEntry& b) {
                         // Descending swaps the operands instead of negating the result: a negated
                         // "less" would be true for equal values, which std::stable_sort does not
                         // allow. Equal makers thus keep their plug-ins in the same order in both
                         // directions.
                         return descriptor.ascending ? a.*field < b.*field : b.*field < a.*field;
                     });
}

} // namespace

// The chain list's rows: one cell per member of the rack's copy of the chain.
class ZBEffectRackPanelController::ChainTableSource : public NRListViewDelegate {
public:
    // Reads m_dspChain live through the rack, so the copy has to be updated before the list is
    // told to reload.
    explicit ChainTableSource(ZBEffectRackPanelController& rack) : m_rack(rack) {}
    int64_t numRowsInListView(NRUIListView&) override {
        return static_cast<int64_t>(m_rack.m_dspChain.size());
    }
    uip::View* cellForIndexInListView(int64_t row, NRUIListView&) override {
        auto* cell = uip::View::create<ZBEffectCellView>();
        m_rack.configureCell(*cell, row);
        return cell;
    }
    double cellHeightForIndexInListView(int64_t, NRUIListView&) override { return kChainRowHeight; }

private:
    ZBEffectRackPanelController& m_rack;
};

ZBEffectRackPanelController::ZBEffectRackPanelController(std::shared_ptr<MorvaProject> project)
    : PanelController(QStringLiteral("Effect Rack"), kContentSize), m_project(std::move(project)),
      m_listener(makeTransportListener(this, [this] { updateTransportState(); })),
      m_chainListener(std::make_shared<ChainListener>(this)),
      m_chainSource(std::make_shared<ChainTableSource>(*this)) {
    // From here on the project may call back, even before loadContent() has made the tables;
    // reload() and updateTransportState() therefore check for the chain table.
    m_project->registerListener(m_listener);
    m_project->registerListener(m_chainListener);
    // These names have to match the strings that the cells, the switches and the form buttons
    // send. The last one, like the cells' double click, comes from ZBEffectCellView through its
    // owner.
    respondTo("apply:", [this](QObject*) { apply(); });
    respondTo("bypassAll:", [this](QObject* sender) { bypassAll(sender); });
    respondTo("tableDoubleClicked:", [this](QObject* sender) { tableDoubleClicked(sender); });
    respondTo("bypassEffect:", [this](QObject* sender) { bypassEffect(sender); });
    respondTo("editEffect:", [this](QObject* sender) { editEffect(sender); });
    respondTo("removeEffect:", [this](QObject* sender) { removeEffect(sender); });
    respondTo("beginDraggingEffectRow:", [this](QObject* sender) { beginDraggingEffectRow(sender); });
}

ZBEffectRackPanelController::~ZBEffectRackPanelController() {
    // The listeners call into the rack, so the project has to let go of them before the rack's
    // members are destroyed.
    m_project->unregisterListener(m_listener);
    m_project->unregisterListener(m_chainListener);
}

QString ZBEffectRackPanelController::representedFilename() const {
    return QString::fromStdString(documentDisplayName(*m_project));
}

// --- Form ---------------------------------------------------------------------------------------

void ZBEffectRackPanelController::loadContent(QWidget& content) {
    // Frames here count y upwards from the bottom: the tables start at 50, above the button band,
    // and are 420 - 50 - 12 = 358 high, which leaves the margin at the top.
    const double tablesHeight = kContentSize.height() - kButtonBand - kMargin;
    m_effectRepositoryTable = makeRepositoryTable(content);
    QTreeWidget& repository = *m_effectRepositoryTable;
    uip::setWidgetFrame(repository, QRectF(kMargin, kButtonBand, kRepositoryWidth, tablesHeight));
    QObject::connect(repository.header(), &QHeaderView::sortIndicatorChanged, this,
                     [this](int column, Qt::SortOrder order) {
                         // The column indexes kRepositoryColumns below, so a signal without a
                         // valid section, such as -1, has to stop here.
                         if (column < 0 || column > 1) return;
                         tableViewSortDescriptorsDidChange(
                             {kRepositoryColumns[column].sortKey, order == Qt::AscendingOrder});
                     });
    QObject::connect(&repository, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // tableDoubleClicked() gets only the sender and reads the current item, so the clicked row
        // has to be made current first.
        m_effectRepositoryTable->setCurrentItem(item);
        tableDoubleClicked(m_effectRepositoryTable);
    });

    // The chain starts at 24 + 290 = 314 and takes what is left up to the right margin, 640 - 314
    // - 12 = 314.
    const double chainX = 2 * kMargin + kRepositoryWidth;
    m_effectRackTable = uip::View::create<NRUIListView>(
        QRectF(chainX, kButtonBand, kContentSize.width() - chainX - kMargin, tablesHeight), &content);
    m_effectRackTable->setAllowsSelection(false);
    m_effectRackTable->setDrawsBorder(true);

    m_switches = addEffectTransportSwitches(content, this, "bypassAll:");
    // Every member runs until the user says otherwise.
    m_switches.bypass->setOn(true);
    const double y = (kButtonBand - kButtonHeight) / 2;
    placeEffectTransportSwitches(m_switches, QPointF(kMargin, y + 1));
    // Laid out from the right: Apply starts at 640 - 12 - 90 = 538 and Cancel, 10 to its left, at
    // 438.
    const double applyX = kContentSize.width() - kMargin - kButtonWidth;
    m_applyButton = addFormButton(content, QRectF(applyX, y, kButtonWidth, kButtonHeight),
                                  QStringLiteral("Apply"), this, "apply:");
    m_cancelButton =
        addFormButton(content, QRectF(applyX - 10 - kButtonWidth, y, kButtonWidth, kButtonHeight),
                      QStringLiteral("Cancel"), this, "cancelOperation:");
}

void ZBEffectRackPanelController::windowDidLoad() {
    m_effectRackTable->setAcceptDrops(true);
    // Needs setAcceptDrops(true) as well, since Qt sends drag events only to widgets that accept
    // drops. The list owns the filter.
    m_effectRackTable->installEventFilter(new ChainDropTarget(*this, *m_effectRackTable));
    // Set before reload(), because the list gets its rows from this delegate.
    m_effectRackTable->setDelegate(m_chainSource);
    loadRepo();
    reload();
    updateTransportState();
    // Moving the indicator would emit sortIndicatorChanged and sort through the connection, but
    // only if it really moved. With the header's signals blocked, the explicit call below sorts
    // exactly once in either case.
    const QSignalBlocker quiet(m_effectRepositoryTable->header());
    m_effectRepositoryTable->header()->setSortIndicator(0, Qt::AscendingOrder);
    tableViewSortDescriptorsDidChange({"manu", true});
}

void ZBEffectRackPanelController::windowDidShow() {
    ChildWindowFollower::follow(*window());
    // Closing by the close box cancels the chain.
    if (auto* window = dynamic_cast<NRUIWindow*>(this->window()); window && window->closeButton()) {
        window->closeButton()->setTarget(this);
        window->closeButton()->setAction("cancelOperation:");
    }
    if (auto delegate = m_delegate.lock()) delegate->effectRackControllerDidShowWindow(this);
    updateTransportState();
    // Leaves no control with the keyboard focus when the window appears.
    if (QWidget* focus = window() ? window()->focusWidget() : nullptr) focus->clearFocus();
}

void ZBEffectRackPanelController::windowWillClose() {
    // The delegate owns the rack until this callback, so nothing here may use the rack after it.
    if (auto delegate = m_delegate.lock()) delegate->effectRackControllerDidCloseWindow(this);
}

// --- Repository ---------------------------------------------------------------------------------

void ZBEffectRackPanelController::loadRepo() {
    // Both lists are emptied before the cache is looked at, so without a cache no old entry can be
    // chosen by its index.
    m_effectsRepo.clear();
    m_unreadableBundles.clear();
    if (!vesk::g_AUCache) return;
    for (const std::string& manufacturer : vesk::g_AUCache->manufacturers()) {
        auto entries = vesk::g_AUCache->entriesForManufacturer(manufacturer);
        // Appending maker by maker keeps each maker's plug-ins in the cache's order, which the
        // stable sort by "manu" then preserves.
        m_effectsRepo.insert(m_effectsRepo.end(), entries.begin(), entries.end());
    }
    m_unreadableBundles = vesk::g_AUCache->unreadableBundles();
    // The lists can be loaded before the form exists; the table is then filled by a later call.
    if (m_effectRepositoryTable) reloadRepositoryTable();
}

void ZBEffectRackPanelController::tableViewSortDescriptorsDidChange(
    const ZBEffectRackSortDescriptor& descriptor) {
    // The vector is sorted before the rows are rebuilt from it, so row n shows m_effectsRepo[n]
    // again.
    sortRepository(m_effectsRepo, descriptor);
    reloadRepositoryTable();
}

void ZBEffectRackPanelController::reloadRepositoryTable() {
    // Readable plug-ins go in first, so that their row numbers equal their indexes in
    // m_effectsRepo. The unreadable ones follow at numbers from m_effectsRepo.size() on, which
    // addRepositoryEntry() refuses.
    m_effectRepositoryTable->clear();
    for (const auto& entry : m_effectsRepo) {
        auto* item = new QTreeWidgetItem(m_effectRepositoryTable, {QString::fromStdString(entry.manufacturer),
                                                                   QString::fromStdString(entry.name)});
        item->setSizeHint(0, QSize(0, static_cast<int>(kRepositoryRowHeight)));
    }
    // As in the plug-in menu: what the scan could not read is named, below the rest in any order,
    // and cannot be chosen.
    for (const std::string& bundle : m_unreadableBundles) {
        auto* item = new QTreeWidgetItem(m_effectRepositoryTable,
                                         {QStringLiteral("%1 could not be read")
                                              .arg(QFileInfo(QString::fromStdString(bundle)).fileName())});
        item->setFlags(Qt::NoItemFlags);
        // Spanning takes effect only once the item is in a tree, which the constructor above has
        // seen to.
        item->setFirstColumnSpanned(true);
        item->setSizeHint(0, QSize(0, static_cast<int>(kRepositoryRowHeight)));
    }
}

void ZBEffectRackPanelController::addRepositoryEntry(int64_t row) {
    // Row -1 stands for no current item. The upper bound also turns away the rows of unreadable
    // bundles: with 5 plug-ins, row 5 is the first of those.
    if (row < 0 || row >= static_cast<int64_t>(m_effectsRepo.size()) || !vesk::g_AUCache) return uip::beep();
    // Looked up again: a rescan may have dropped it.
    const auto entry = vesk::g_AUCache->entryByUID(m_effectsRepo[size_t(row)].uid);
    if (!entry) return uip::beep();
    if (!m_project->document()) return;
    // Instantiating may take a while: the rack lists the effect once it is made.
    auto effect = std::make_shared<vesk::effects::AUEffect>();
    // Counted before the start, so makingEffects() is true for the whole time, even if the
    // completion comes at once. repositoryEffectMade() takes it back.
    ++m_effectsBeingMade;
    effect->initLater(entry.value().description, m_project->workingFormat(),
                      [rack = QPointer(this), effect](bool made) {
                          // The hop puts the rest on the main thread, which the rack requires,
                          // whatever thread the completion runs on. The weak pointer is tested
                          // only there, as the rack may have closed meanwhile; the captured effect
                          // stays alive until then.
                          dispatch::mainQueue()->async([rack, effect, made] {
                              if (rack) rack->repositoryEffectMade(effect, made);
                          });
                      });
}

void ZBEffectRackPanelController::repositoryEffectMade(const std::shared_ptr<vesk::effects::AUEffect>& effect,
                                                       bool made) {
    // Comes before the early returns, so a failed effect or a closed document does not leave the
    // count raised.
    --m_effectsBeingMade;
    if (!made) {
        vesk::utils::os::messageBox("Audio Effect Init Error", effect->lastErrorMessage());
        return;
    }
    // The document may have closed while the plug-in was loading; the effect is then dropped.
    if (!m_project->document()) return;
    m_project->addPlaybackEffect(effect);
    // The row exists before the delegate is told and asked to open the effect's panel.
    reload();
    if (auto delegate = m_delegate.lock()) {
        delegate->effectRackControllerDidAddEffectToChain(this, effect);
        delegate->effectRackControllerWantsToShowPannelForEffect(effect);
    }
}

// --- Chain ----------------------------------------------------------------------------------------

bool ZBEffectRackPanelController::isChainIndex(int64_t index) const {
    return index >= 0 && index < static_cast<int64_t>(m_dspChain.size());
}

void ZBEffectRackPanelController::reload() {
    // Copies the pointers, not the effects: bypassing a member through m_dspChain acts on the same
    // object that the project holds.
    m_dspChain = m_project->playbackEffects();
    if (m_effectRackTable) m_effectRackTable->reloadData();
}

void ZBEffectRackPanelController::reloadAfterTheProjectChangedTheChain() {
    // The old chain has to be kept before reload() replaces it, and the survivors are then struck
    // out by pointer. From [A, B, C] to [A, C] leaves [B] for the delegate; a mere reordering or
    // an addition leaves nothing and the delegate is not called.
    std::vector<std::shared_ptr<vesk::AudioEffect>> gone = m_dspChain;
    reload();
    // An effect the project took out (one that cannot take a new format) takes its panel along.
    std::erase_if(
        gone, [&](const auto& effect) { return std::ranges::find(m_dspChain, effect) != m_dspChain.end(); });
    if (!gone.empty())
        if (auto delegate = m_delegate.lock())
            delegate->effectRackControllerDidRemoveEffectsFromChain(this, gone);
}

void ZBEffectRackPanelController::configureCell(ZBEffectCellView& cell, int64_t row) {
    // Also called on existing cells by updateTransportState(), when the list may still show more
    // rows than the chain has; such cells are left alone.
    if (!isChainIndex(row)) return;
    const auto& effect = m_dspChain[size_t(row)];
    // The cell's tag serves the double click and the drag, the buttons' tags their own actions.
    // All are the row, so they are only right until the chain's order changes and the list
    // reloads.
    cell.setNrtag(row);
    cell.setOwner(this);
    cell.effectNameField()->setTitle(QString::fromStdString(effect->descriptiveName()));
    NRUITransportButton& online = *cell.effectOnlineButton();
    // The switch is lit while the effect is active, the opposite of isBypassed().
    online.setOn(!effect->isBypassed());
    online.setNrtag(row);
    online.setTarget(this);
    online.setAction("bypassEffect:");
    for (auto [button, action] :
         {std::pair{cell.editButton(), "editEffect:"}, {cell.removeButton(), "removeEffect:"}}) {
        button->setNrtag(row);
        button->setTarget(this);
        button->setAction(action);
    }
}

void ZBEffectRackPanelController::updateTransportState() {
    // Updates the cells in place instead of reloading the list, so a button stays alive while its
    // own action is still being handled.
    if (!m_effectRackTable) return;
    const auto& cells = m_effectRackTable->allCells();
    for (size_t row = 0; row < cells.size(); ++row)
        if (auto* cell = dynamic_cast<ZBEffectCellView*>(cells[row]))
            configureCell(*cell, static_cast<int64_t>(row));
    mirrorDocumentTransport(m_switches, *m_project);
}

void ZBEffectRackPanelController::tableDoubleClicked(QObject* sender) {
    if (sender == m_effectRepositoryTable) {
        QTreeWidgetItem* item = m_effectRepositoryTable->currentItem();
        // Gives -1 without a current item, which addRepositoryEntry() answers with a beep.
        return addRepositoryEntry(item ? m_effectRepositoryTable->indexOfTopLevelItem(item) : -1);
    }
    // A cell has no selection to read, so its tag names the effect.
    if (auto* cell = dynamic_cast<ZBEffectCellView*>(sender)) return showAUPanelForEffectIndex(cell->nrtag());
    uip::beep();
}

void ZBEffectRackPanelController::showAUPanelForEffectIndex(int64_t index) {
    if (!isChainIndex(index)) return uip::beep();
    if (auto delegate = m_delegate.lock())
        delegate->effectRackControllerWantsToShowPannelForEffect(m_dspChain[size_t(index)]);
}

void ZBEffectRackPanelController::editEffect(QObject* sender) {
    auto* button = dynamic_cast<NRUISegmentedButton*>(sender);
    if (!button) return uip::beep();
    showAUPanelForEffectIndex(button->nrtag());
}

void ZBEffectRackPanelController::removeEffect(QObject* sender) {
    auto* button = dynamic_cast<NRUISegmentedButton*>(sender);
    // The tag is checked against the current chain, as it may have shrunk since the cell was set
    // up.
    if (!button || !isChainIndex(button->nrtag()) || !m_project->document()) return uip::beep();
    // Held by value: removing it may make the project notify the rack, whose reload() replaces
    // m_dspChain, and the delegate still needs the effect afterwards.
    const auto effect = m_dspChain[size_t(button->nrtag())];
    m_project->removePlaybackEffect(effect);
    if (auto delegate = m_delegate.lock())
        delegate->effectRackControllerDidRemoveEffectFromChain(this, effect);
    reload();
}

void ZBEffectRackPanelController::bypassEffect(QObject* sender) {
    auto* button = dynamic_cast<NRUITransportButton*>(sender);
    if (!button || !isChainIndex(button->nrtag())) return uip::beep();
    auto& effect = *m_dspChain[size_t(button->nrtag())];
    // Flips the effect's own state rather than following the button's; updateTransportState() then
    // sets the button to match.
    effect.setIsBypassed(!effect.isBypassed());
    updateTransportState();
    if (auto delegate = m_delegate.lock()) delegate->effectRackControllerDidToggleEffectBytpass(this);
}

void ZBEffectRackPanelController::bypassAll(QObject* sender) {
    auto* button = dynamic_cast<NRUITransportButton*>(sender);
    if (!button) return uip::beep();
    // Switch on means not bypassed, hence the negation. The rows are refreshed and the delegate
    // told once, after all members are set.
    for (const auto& effect : m_dspChain)
        effect->setIsBypassed(!button->isOn());
    updateTransportState();
    if (auto delegate = m_delegate.lock()) delegate->effectRackControllerDidToggleEffectBytpass(this);
}

// --- Reordering -----------------------------------------------------------------------------------

std::unique_ptr<QMimeData> ZBEffectRackPanelController::tableViewPasteboardWriterForRow(const QObject* table,
                                                                                        int64_t row) const {
    if (table != m_effectRackTable) return nullptr;
    // Written as an integer, since tableViewAcceptDropRow() refuses a row of another type.
    const foundation::PlistValue item(
        foundation::PlistValue::Dictionary{{kRowKey, foundation::PlistValue(row)}});
    auto data = std::make_unique<QMimeData>();
    data->setData(kEffectRowPasteboardType, QByteArray::fromStdString(foundation::toXmlPropertyList(item)));
    return data;
}

bool ZBEffectRackPanelController::tableViewValidateDrop(const QObject* table) const {
    // A single effect has no other to change places with.
    return table == m_effectRackTable && m_dspChain.size() >= 2;
}

bool ZBEffectRackPanelController::tableViewAcceptDropRow(const QObject* table, const QMimeData& data,
                                                         int64_t row) {
    // The empty chain has to be ruled out here: the clamp below would otherwise get an upper bound
    // of -1 under its lower bound 0, which std::clamp does not allow.
    if (table != m_effectRackTable || !m_project->document() || m_dspChain.empty()) return false;
    const QByteArray bytes = data.data(kEffectRowPasteboardType);
    const auto list = foundation::parsePropertyList(std::vector<char>(bytes.begin(), bytes.end()));
    // Data that does not parse or lacks the key gives null, and the drop is refused without
    // touching the chain.
    const foundation::PlistValue* source = list ? list->find(kRowKey) : nullptr;
    if (!source || !source->isInteger()) return false;
    const int64_t from = *source->toInt64();
    // With three effects, a drop below the last row arrives as 3 and becomes 2, the last member.
    const int64_t to = std::clamp<int64_t>(row, 0, static_cast<int64_t>(m_dspChain.size()) - 1);
    if (!isChainIndex(from) || from == to) return false;
    // The swap is made on a copy, and m_dspChain changes only when reload() reads the project's
    // chain back. Dragging row 0 of [A, B, C] onto row 2 gives [C, B, A]; B keeps its place,
    // unlike with an insertion.
    auto chain = m_dspChain;
    std::swap(chain[size_t(from)], chain[size_t(to)]);
    m_project->reorderPlaybackEffects(std::move(chain));
    reload();
    return true;
}

void ZBEffectRackPanelController::beginDraggingEffectRow(QObject* sender) {
    auto* cell = dynamic_cast<ZBEffectCellView*>(sender);
    if (!cell) return;
    auto data = tableViewPasteboardWriterForRow(m_effectRackTable, cell->nrtag());
    if (!data) return;
    // The list, not the cell, owns the drag: a drop reloads the list, which replaces its cells.
    auto* drag = new QDrag(m_effectRackTable);
    // QDrag takes ownership of the data, so the unique_ptr has to release it.
    drag->setMimeData(data.release());
    // Blocks until the drag ends, and a drop may have replaced the cell by then, so the cell must
    // not be used after this.
    drag->exec(Qt::MoveAction);
}

// --- Apply and cancel ---------------------------------------------------------------------------

void ZBEffectRackPanelController::apply() {
    // The checks come before the delegate or the project is told anything, so a refusal by any of
    // them leaves the chain and the window as they were.
    if (!m_project->document()) return;
    // The project ignores edits while recording: keep the chain rather than lose it.
    if (m_project->isRecording()) return uip::beep();
    // One still loading is checked by the project once it has loaded.
    for (const auto& effect : m_dspChain)
        if (const auto plugin = std::dynamic_pointer_cast<vesk::effects::AUEffect>(effect);
            plugin && !plugin->takingParameters() && !effectCanBeApplied(*plugin))
            return;
    // The delegate is told while m_dspChain still holds the effects, as the next call empties the
    // document's chain. It gets its own copy of the list, which a reload cannot change.
    if (auto delegate = m_delegate.lock())
        delegate->effectRackControllerDidRemoveEffectsFromChain(this, m_dspChain);
    m_project->applyPlaybackEffects();
    close();
}

void ZBEffectRackPanelController::cancelOperation() {
    // Same order as in apply(), but without its checks: cancelling goes through even while
    // recording or with an effect that could not be applied.
    if (auto delegate = m_delegate.lock())
        delegate->effectRackControllerDidRemoveEffectsFromChain(this, m_dspChain);
    m_project->clearPlaybackEffects();
    close();
}
